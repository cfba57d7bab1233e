#pragma once

#include <QHash>
#include <deque>
#include <mutex>

// Admits at most a set number of requests per account within any sliding minute.
class RateLimiter {
public:
    static constexpr qint64 kWindowMs = 60 * 1000;

    explicit RateLimiter(int perMinute)
        : m_perMinute(perMinute) {}

    /// Counts a request of `userId` at `nowMs`; false when the account is over its limit
    /// (a refused request does not count).
    bool admit(qint64 userId, qint64 nowMs);

private:
    int m_perMinute;
    std::mutex m_mutex;
    QHash<qint64, std::deque<qint64>> m_recent;
};
