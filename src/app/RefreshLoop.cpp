/*
 * Runs one action from a repeating clock timer and on window attention; both paths go through run,
 * which stamps the start time that attention measures its throttle against.
 */
#include "RefreshLoop.h"

#include "Clock.h"

RefreshLoop::RefreshLoop(Clock &clock, int intervalMs, int throttleMs, std::function<void()> action,
                         QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timer(clock.createTimer(this))
    , m_intervalMs(intervalMs)
    , m_throttleMs(throttleMs)
    , m_action(std::move(action)) {
    connect(m_timer, &ClockTimer::timeout, this, &RefreshLoop::run);
}

void RefreshLoop::start() {
    m_running = true;
    m_timer->start(m_intervalMs);
    run();
}

void RefreshLoop::stop() {
    m_running = false;
    m_timer->stop();
    m_lastStartedAt = 0;
}

void RefreshLoop::attention() {
    if (!m_running || m_clock.nowMs() - m_lastStartedAt < m_throttleMs)
        return;
    run();
}

void RefreshLoop::run() {
    // Stamped before the action, so a resetThrottle called from inside the action is not
    // overwritten.
    m_lastStartedAt = m_clock.nowMs();
    m_action();
}
