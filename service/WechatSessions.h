#pragma once

#include "Clock.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>

// The WeChat QR codes handed out and not yet used up. A code is waiting until its scan
// address is opened, then scanned until the confirm step names a WeChat identity, then
// confirmed until a status request collects it. Codes live in memory only and expire.
class WechatSessions {
public:
    enum class State { Missing, Expired, Waiting, Scanned, Confirmed };

    static constexpr int kDefaultSeconds = 60;
    static constexpr int kMaximumSeconds = 600;

    WechatSessions(Clock clock, int capacity = 10000);

    /// `requested` seconds within 1..600; the default for anything not positive.
    static int clampExpiry(int requested);

    /// A new key valid for `seconds`; nothing when too many codes are live.
    std::optional<QString> create(int seconds);
    State state(const QString &key);
    /// Waiting → scanned. False when the key is missing or expired.
    bool markScanned(const QString &key);
    /// Scanned (or waiting) → confirmed as `openId`. False when missing or expired.
    bool confirm(const QString &key, const QString &openId);
    /// The identity of a confirmed code, removing the code so it is collected only once.
    std::optional<QString> collect(const QString &key);

private:
    struct Session {
        qint64 expiresMs = 0;
        State state = State::Waiting;
        QString openId;
    };
    void dropExpired(qint64 now);
    Session *live(const QString &key, State *reported);

    Clock m_clock;
    int m_capacity;
    std::mutex m_mutex;
    QHash<QString, Session> m_sessions;
    // Keys that expired recently, so that a late poll hears "expired" rather than "unknown".
    QHash<QString, qint64> m_expired;
};
