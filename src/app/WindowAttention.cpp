/*
 * Turns a window's focus and visibility changes into one attention signal; coming back from hidden
 * can raise it twice, once for each, so receivers need to tolerate repeats.
 */
#include "WindowAttention.h"

WindowAttention::WindowAttention(QWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window) {
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window && m_window->isActive())
            emit attention();
    });
    connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        const bool hidden = visibility == QWindow::Hidden || visibility == QWindow::Minimized;
        if (m_hidden && !hidden)
            emit attention();
        m_hidden = hidden;
    });
}
