/*
 * Filters the Close events of watched windows: each one is refused and its window hidden, and the
 * program also ends when the tray callback answers false.
 */
#include "WindowCloseHider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

WindowCloseHider::WindowCloseHider(QObject *parent)
    : QObject(parent) {}

void WindowCloseHider::watch(QWindow *window) {
    window->installEventFilter(this);
}

void WindowCloseHider::setTrayAvailable(std::function<bool()> available) {
    m_trayAvailable = std::move(available);
}

bool WindowCloseHider::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return QObject::eventFilter(watched, event);
    // Ignoring the event reports the close as refused, and returning true below keeps it from the
    // window's own handler.
    event->ignore();
    window->hide();
    if (m_trayAvailable && !m_trayAvailable()) {
        emit quitRequested();
        QCoreApplication::exit(0);
    }
    return true;
}
