#include "WindowCloseHider.h"

#include <QEvent>
#include <QWindow>

WindowCloseHider::WindowCloseHider(QObject *parent)
    : QObject(parent) {}

void WindowCloseHider::watch(QWindow *window) {
    window->installEventFilter(this);
}

bool WindowCloseHider::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return QObject::eventFilter(watched, event);
    event->ignore();
    window->hide();
    return true;
}
