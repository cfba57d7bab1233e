#pragma once

#include "ToastService.h"

#include <QStringList>

// The toasts on screen as "kind: text", oldest first.
inline QStringList shownToasts() {
    QStringList shown;
    for (const ToastModel::Entry &entry : ToastService::instance()->model()->entries())
        shown.append(entry.kind + QStringLiteral(": ") + entry.text);
    return shown;
}
