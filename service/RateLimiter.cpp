/*
 * Keeps the admitted times of an account oldest first, so expired ones leave from the front before
 * the rest are counted.
 */
#include "RateLimiter.h"

bool RateLimiter::admit(qint64 userId, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    std::deque<qint64> &recent = m_recent[userId];
    while (!recent.empty() && recent.front() <= nowMs - kWindowMs)
        recent.pop_front();
    if (qsizetype(recent.size()) >= m_perMinute)
        return false;
    recent.push_back(nowMs);
    return true;
}
