/*
 * Supplies real time behind the Clock interface: wall-clock milliseconds and timers backed by
 * QTimer. Code that takes a Clock can be given another implementation and then runs on that one's
 * time.
 */
#include "Clock.h"

#include <QDateTime>
#include <QTimer>

namespace {

class SystemTimer : public ClockTimer {
public:
    explicit SystemTimer(QObject *parent)
        : ClockTimer(parent) {
        // Passes the inner timer's signal on as this object's own, so users connect to ClockTimer
        // alone.
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }

    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setSingleShot(bool singleShot) override { m_timer.setSingleShot(singleShot); }

private:
    QTimer m_timer;
};

class SystemClock : public Clock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // The parent owns the new timer; with a null parent the caller must delete it.
    ClockTimer *createTimer(QObject *parent) override { return new SystemTimer(parent); }
};

} // namespace

// Goes through nowMs(), so the date follows whatever time the concrete clock reports.
QDate Clock::today() const {
    return QDateTime::fromMSecsSinceEpoch(nowMs()).date();
}

Clock &Clock::system() {
    static SystemClock clock;
    return clock;
}
