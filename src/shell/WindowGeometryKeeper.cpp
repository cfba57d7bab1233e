/*
 * Follows one window's normal frame and maximised flag and stores them as JSON under storageKey.
 * After watch() has taken the starting state, the window's change signals run capture(), which
 * hands a differing state to a CoalescingWriter for a delayed write. restore() is the way back: it
 * reads the stored text and lets WindowPlacement fit it to the screens.
 */
#include "WindowGeometryKeeper.h"

#include "CoalescingWriter.h"
#include "KeyValueStore.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

WindowGeometryKeeper::WindowGeometryKeeper(StateStorage *storage, QObject *parent)
    : QObject(parent)
    , m_writer(std::make_unique<CoalescingWriter>(storage, storageKey, 400, nullptr, 1000)) {}

WindowGeometryKeeper::~WindowGeometryKeeper() = default;

QList<QRect> WindowGeometryKeeper::availableScreens() {
    QList<QRect> screens;
    // The primary screen goes first because WindowPlacement::place() falls back on the first
    // entry; the loop below skips it so that it is not listed twice.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    return screens;
}

WindowPlacement::Placement WindowGeometryKeeper::restore(const KeyValueStore &settings,
                                                         QSize defaultSize, QSize minimumSize) {
    const std::optional<QString> text = settings.value(storageKey);
    return WindowPlacement::place(text ? WindowPlacement::fromJson(*text) : std::nullopt,
                                  availableScreens(), defaultSize, minimumSize);
}

void WindowGeometryKeeper::watch(QWindow *window) {
    m_window = window;
    // The baseline for capture(), so that watching alone requests no write.
    m_saved = {window->geometry(), window->windowStates().testFlag(Qt::WindowMaximized)};
    for (const auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged,
                              &QWindow::heightChanged}) {
        connect(window, signal, this, &WindowGeometryKeeper::capture);
    }
    connect(window, &QWindow::windowStateChanged, this, &WindowGeometryKeeper::capture);
}

void WindowGeometryKeeper::capture() {
    if (!m_window)
        return;
    const Qt::WindowStates states = m_window->windowStates();
    // A minimised window reopens as it was before; a maximised or full-screen one keeps the
    // normal frame it had, so that leaving the maximised state returns to it.
    if (states.testFlag(Qt::WindowMinimized))
        return;
    // Starting from the last state keeps the normal frame while the window is maximised: a
    // 1000x700 window becomes 1000x700 with the flag set.
    WindowPlacement::Saved next = m_saved;
    next.maximized = states.testFlag(Qt::WindowMaximized);
    if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen)) && m_window->isVisible())
        next.geometry = m_window->geometry();
    if (next == m_saved)
        return;
    m_saved = next;
    // The lambda holds its own copy of the state, so a later capture() cannot change what this
    // request writes.
    m_writer->request(++m_revision, [saved = m_saved] { return WindowPlacement::toJson(saved); });
}

void WindowGeometryKeeper::flush() {
    m_writer->flush();
}
