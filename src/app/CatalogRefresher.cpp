/*
 * Ties a refresh loop to the sign-in token and turns its fetches into catalogueChanged signals. A
 * token change runs restart(), which discards the session object that scopes the calls and builds
 * a new one before the loop starts, because fetch() uses it as context.
 */
#include "CatalogRefresher.h"

#include "AuthStore.h"
#include "CatalogApi.h"
#include "RefreshLoop.h"

#include <QJsonDocument>
#include <QPointer>

CatalogRefresher::CatalogRefresher(AuthStore &auth, ServiceClient &client, Clock &clock,
                                   QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_client(client)
    , m_loop(std::make_unique<RefreshLoop>(clock, kIntervalMs, kThrottleMs, [this] { fetch(); })) {
    connect(&auth, &AuthStore::tokenChanged, this, &CatalogRefresher::restart);
    restart();
}

CatalogRefresher::~CatalogRefresher() = default;

void CatalogRefresher::windowAttention() {
    m_loop->attention();
}

void CatalogRefresher::restart() {
    m_loop->stop();
    if (m_session)
        m_session.release()->deleteLater();
    // Forgotten so that the first answer for a new token is reported even if it equals the
    // previous one.
    m_lastApplied.clear();
    if (m_auth.token().isEmpty())
        return;
    m_session = std::make_unique<QObject>();
    m_loop->start();
}

void CatalogRefresher::fetch() {
    // Both checks below are needed: after deleteLater() the old session still exists for a while,
    // so a non-null pointer alone does not prove it is current.
    QPointer<QObject> session(m_session.get());
    CatalogApi(m_client).getClientModelConfig(
        CatalogApi::kClientId, m_session.get(), [this, session](Result<QJsonObject> answer) {
            // An answer for an earlier token is dropped.
            if (!session || session != m_session.get())
                return;
            if (!answer.ok()) {
                m_loop->resetThrottle();
                return;
            }
            if (answer.value().isEmpty())
                return;
            // QJsonObject keeps its keys sorted, so answers differing only in key order give the
            // same text.
            const QString text =
                QString::fromUtf8(QJsonDocument(answer.value()).toJson(QJsonDocument::Compact));
            if (text == m_lastApplied)
                return;
            m_lastApplied = text;
            emit catalogueChanged(answer.value());
        });
}
