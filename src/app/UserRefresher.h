#pragma once

#include <QObject>
#include <memory>

class AuthStore;
class Clock;
class RefreshLoop;

// Keeps the signed-in user current while a sign-in token exists: refreshUserInfo at once,
// every 30 s and on window attention (at most every 15 s). A token change restarts it.
class UserRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 30'000;
    static constexpr int kThrottleMs = 15'000;

    UserRefresher(AuthStore &auth, Clock &clock, QObject *parent = nullptr);
    ~UserRefresher() override;

    /// The window gained focus or became visible again.
    void windowAttention();

private:
    void restart();

    AuthStore &m_auth;
    std::unique_ptr<RefreshLoop> m_loop;
};
