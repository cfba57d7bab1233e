#pragma once

#include "Clock.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <limits>

// A Clock for tests: time stands still until advance() moves it, firing every timer that
// falls due on the way, in order. Starts at 2024-05-01 10:00 local time.
class ManualClock : public Clock {
public:
    qint64 now = QDateTime(QDate(2024, 5, 1), QTime(10, 0)).toMSecsSinceEpoch();

    qint64 nowMs() const override { return now; }

    ClockTimer *createTimer(QObject *parent) override {
        auto *timer = new Timer(this, parent);
        m_timers.append(timer);
        return timer;
    }

    /// Moves time forward by `ms`, firing due timers at their own moments.
    void advance(qint64 ms) {
        const qint64 target = now + ms;
        while (true) {
            Timer *next = nullptr;
            for (const QPointer<Timer> &timer : std::as_const(m_timers)) {
                if (timer && timer->active && timer->due <= target &&
                    (!next || timer->due < next->due))
                    next = timer;
            }
            if (!next)
                break;
            now = next->due;
            if (next->singleShot)
                next->active = false;
            else
                next->due += std::max(1, next->interval);
            emit next->timeout();
        }
        now = target;
    }

    /// Number of timers that are running.
    int activeTimers() const {
        return int(
            std::count_if(m_timers.cbegin(), m_timers.cend(),
                          [](const QPointer<Timer> &timer) { return timer && timer->active; }));
    }

private:
    class Timer : public ClockTimer {
    public:
        Timer(ManualClock *clock, QObject *parent)
            : ClockTimer(parent)
            , m_clock(clock) {}

        void start(int intervalMs) override {
            interval = intervalMs;
            due = m_clock->now + intervalMs;
            active = true;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
        void setSingleShot(bool value) override { singleShot = value; }

        ManualClock *m_clock;
        int interval = 0;
        qint64 due = std::numeric_limits<qint64>::max();
        bool active = false;
        bool singleShot = false;
    };

    QList<QPointer<Timer>> m_timers;
};
