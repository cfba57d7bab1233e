/*
 * Ties a refresh loop to the sign-in token: construction and every token change stop the loop,
 * then start it again only when the token is not empty.
 */
#include "UserRefresher.h"

#include "AuthStore.h"
#include "RefreshLoop.h"

UserRefresher::UserRefresher(AuthStore &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_loop(std::make_unique<RefreshLoop>(clock, kIntervalMs, kThrottleMs,
                                           [this] { m_auth.refreshUserInfo(); })) {
    connect(&auth, &AuthStore::tokenChanged, this, &UserRefresher::restart);
    restart();
}

UserRefresher::~UserRefresher() = default;

void UserRefresher::windowAttention() {
    m_loop->attention();
}

void UserRefresher::restart() {
    m_loop->stop();
    if (!m_auth.token().isEmpty())
        m_loop->start();
}
