#pragma once

#include <QJsonObject>
#include <QObject>
#include <memory>

class AuthStore;
class Clock;
class RefreshLoop;
class ServiceClient;

// Keeps the model catalogue current while a sign-in token exists: fetches it at once, every
// 60 s and on window attention (at most every 15 s; a failure lifts that limit), and reports
// only answers that differ from the last one reported. A token change ends the loop and drops
// answers still on their way; the next token starts afresh.
class CatalogRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 60'000;
    static constexpr int kThrottleMs = 15'000;

    CatalogRefresher(AuthStore &auth, ServiceClient &client, Clock &clock,
                     QObject *parent = nullptr);
    ~CatalogRefresher() override;

    /// The window gained focus or became visible again.
    void windowAttention();

signals:
    /// A catalogue that differs from the last one reported.
    void catalogueChanged(const QJsonObject &catalogue);

private:
    void restart();
    void fetch();

    AuthStore &m_auth;
    ServiceClient &m_client;
    std::unique_ptr<RefreshLoop> m_loop;
    // Owns the calls of the current token; replacing it aborts them.
    std::unique_ptr<QObject> m_session;
    QString m_lastApplied;
};
