/*
 * Keeps each QR code's state in a hash guarded by one mutex. No timer runs: creating a code or
 * looking one up first moves overdue codes to a list of expired keys. The public methods lock,
 * then reach a code through live(), which also reports why a key has none.
 */
#include "WechatSessions.h"

#include "Secrets.h"

namespace {

constexpr qint64 kRememberExpiredMs = 10 * 60 * 1000;

} // namespace

WechatSessions::WechatSessions(Clock clock, int capacity)
    : m_clock(std::move(clock))
    , m_capacity(capacity) {}

int WechatSessions::clampExpiry(int requested) {
    if (requested <= 0)
        return kDefaultSeconds;
    return std::min(requested, kMaximumSeconds);
}

// The caller must hold m_mutex.
void WechatSessions::dropExpired(qint64 now) {
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->expiresMs <= now) {
            // Stores the time of removal, not of expiry, so the ten minutes start when a call
            // first notices the overdue code.
            m_expired.insert(it.key(), now);
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    m_expired.removeIf([now](auto entry) { return now - entry.value() > kRememberExpiredMs; });
}

std::optional<QString> WechatSessions::create(int seconds) {
    std::lock_guard lock(m_mutex);
    const qint64 now = m_clock();
    dropExpired(now);
    // Checked after the cleanup, so overdue codes don't take up capacity.
    if (m_sessions.size() >= m_capacity)
        return std::nullopt;
    const QString key = Secrets::randomToken(24);
    // The lifetime is fixed here; scanning or confirming doesn't extend it.
    m_sessions.insert(key, {now + qint64(clampExpiry(seconds)) * 1000, State::Waiting, {}});
    return key;
}

// The pointer leads into m_sessions, so use it only under the lock and before the hash changes.
WechatSessions::Session *WechatSessions::live(const QString &key, State *reported) {
    dropExpired(m_clock());
    const auto it = m_sessions.find(key);
    if (it == m_sessions.end()) {
        *reported = m_expired.contains(key) ? State::Expired : State::Missing;
        return nullptr;
    }
    *reported = it->state;
    return &*it;
}

WechatSessions::State WechatSessions::state(const QString &key) {
    std::lock_guard lock(m_mutex);
    State reported;
    live(key, &reported);
    return reported;
}

bool WechatSessions::markScanned(const QString &key) {
    std::lock_guard lock(m_mutex);
    State reported;
    Session *session = live(key, &reported);
    if (!session)
        return false;
    // A confirmed code must not fall back to Scanned when its page is reopened.
    if (session->state == State::Waiting)
        session->state = State::Scanned;
    return true;
}

bool WechatSessions::confirm(const QString &key, const QString &openId) {
    std::lock_guard lock(m_mutex);
    State reported;
    Session *session = live(key, &reported);
    // The first confirmation wins; a later one can't replace the identity.
    if (!session || session->state == State::Confirmed)
        return false;
    session->state = State::Confirmed;
    session->openId = openId;
    return true;
}

std::optional<QString> WechatSessions::collect(const QString &key) {
    std::lock_guard lock(m_mutex);
    State reported;
    Session *session = live(key, &reported);
    if (!session || session->state != State::Confirmed)
        return std::nullopt;
    // Copied first, since remove() destroys the session. The key then reads as Missing, not
    // Expired.
    const QString openId = session->openId;
    m_sessions.remove(key);
    return openId;
}
