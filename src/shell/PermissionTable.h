#pragma once

#include "Result.h"

#include <QSet>
#include <QString>
#include <QUrl>

// Where a call to the host comes from: the window's label and the page it shows.
struct PageOrigin {
    QString window;
    QUrl page;
};

// The native operations the pages may call, compiled into the program: one grant, for the
// window "main" showing pages built into the program (qrc:). Anything else, and every
// operation outside the grant, is refused before it does anything.
class PermissionTable {
public:
    static PermissionTable program();

    Result<void> check(const PageOrigin &origin, const QString &operation) const;

    bool isGranted(const QString &operation) const { return m_granted.contains(operation); }

private:
    QString m_window;
    QSet<QString> m_granted;
    QSet<QString> m_offered; // granted or not, every operation some service has
};
