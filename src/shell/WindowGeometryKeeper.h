#pragma once

#include "WindowPlacement.h"

#include <QObject>
#include <QPointer>
#include <memory>

class CoalescingWriter;
class KeyValueStore;
class QScreen;
class QWindow;
class StateStorage;

// Remembers the main window's size, position and maximised state in the profile's settings.
// A move or resize is written 400 ms after it settles and never later than 1 s after it began,
// and at once on flush().
class WindowGeometryKeeper : public QObject {
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("yunque:window");

    explicit WindowGeometryKeeper(StateStorage *storage, QObject *parent = nullptr);
    ~WindowGeometryKeeper() override;

    /// The placement for the next window from what `settings` holds and the screens there are
    /// now.
    static WindowPlacement::Placement restore(const KeyValueStore &settings, QSize defaultSize,
                                              QSize minimumSize);
    static QList<QRect> availableScreens();

    /// Starts following `window`; its normal geometry before it was maximised is kept.
    void watch(QWindow *window);
    /// Writes a pending change now (at quit).
    void flush();

private:
    void capture();

    std::unique_ptr<CoalescingWriter> m_writer;
    QPointer<QWindow> m_window;
    WindowPlacement::Saved m_saved;
    quint64 m_revision = 0;
};
