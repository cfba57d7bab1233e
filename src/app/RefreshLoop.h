#pragma once

#include <QObject>
#include <functional>

class Clock;
class ClockTimer;

// A background refresh: runs its action at once when started, then every `intervalMs`, and
// when the window gains attention (focus, or visible again) unless the last run started less
// than `throttleMs` ago. The scheduled runs ignore the throttle.
class RefreshLoop : public QObject {
    Q_OBJECT
public:
    RefreshLoop(Clock &clock, int intervalMs, int throttleMs, std::function<void()> action,
                QObject *parent = nullptr);

    void start();
    void stop();
    bool isRunning() const { return m_running; }
    /// The window gained focus or became visible again.
    void attention();
    /// The last run failed: the next attention runs at once.
    void resetThrottle() { m_lastStartedAt = 0; }

private:
    void run();

    Clock &m_clock;
    ClockTimer *m_timer;
    int m_intervalMs;
    int m_throttleMs;
    std::function<void()> m_action;
    qint64 m_lastStartedAt = 0;
    bool m_running = false;
};
