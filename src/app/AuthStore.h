#pragma once

#include "PersistedStore.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class SecretStore;
class ServiceClient;
class StateStorage;

// Who is signed in. `user` and `isAuthenticated` are persisted under "yunque:auth"; the token
// lives only in the credential store (entry "auth-token") and in memory. At start the two are
// restored together: a stored sign-in whose token cannot be read restores as signed out and
// says why. The window never waits for the credential store: after `credentialPatienceMs`
// without an answer the store counts as hydrated (the sign-in card shows), and a token that
// arrives later still signs in unless someone signed in or out meanwhile.
class AuthStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// True from a successful sign-in until sign-out.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed)
    /// The signed-in user as last reported by the service; empty when signed out.
    Q_PROPERTY(QVariantMap user READ userMap NOTIFY changed)
    /// True once the stored sign-in has been restored (or found missing or unreadable).
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    /// True while a stored sign-in waits for the credential store to give its token.
    Q_PROPERTY(bool restoring READ restoring NOTIFY restoringChanged)

public:
    static inline const QString storageKey = QStringLiteral("yunque:auth");
    static inline const QString tokenSecretName = QStringLiteral("auth-token");
    static constexpr int kCredentialPatienceMs = 3000;

    /// Restores at once from `storage`; the token follows when `secrets` answers.
    AuthStore(StateStorage *storage, SecretStore *secrets, ServiceClient &client,
              QObject *parent = nullptr, int credentialPatienceMs = kCredentialPatienceMs);
    ~AuthStore() override;

    static AuthStore *instance();
    static AuthStore *create(QQmlEngine *, QJSEngine *);

    QString token() const { return m_token; }
    std::optional<QJsonObject> user() const { return m_user; }
    bool isAuthenticated() const { return m_authenticated; }
    QVariantMap userMap() const;
    bool hydrated() const { return m_hydrated; }
    bool restoring() const { return m_restoring; }

    /// Signs in with a token and user record from the service.
    void setAuth(const QString &token, const QJsonObject &user);
    /// Signs out locally; nothing is sent to the service.
    Q_INVOKABLE void logout();
    /// Fetches the user record and merges it into `user` when signed in; a failure changes
    /// nothing and is not reported.
    Q_INVOKABLE void refreshUserInfo() { refreshUserInfo({}); }
    /// The same, calling `done` once the answer (or failure) has been taken in, or at once when
    /// nobody is signed in.
    void refreshUserInfo(std::function<void()> done);

    /// The user record after a refresh: `current` with the fields of `answer` merged in.
    static QJsonObject mergeUserInfo(const QJsonObject &current, const QJsonObject &answer);

signals:
    void changed();
    /// The token was set, replaced or cleared.
    void tokenChanged();
    void hydratedChanged();
    void restoringChanged();

private:
    void restoreToken(const QJsonObject &user);
    void apply(const QString &token, const std::optional<QJsonObject> &user, bool authenticated);
    void setHydrated();
    void setRestoring(bool restoring);
    QJsonObject persistedState() const;

    SecretStore *m_secrets;
    ServiceClient &m_client;
    std::unique_ptr<PersistedStore> m_persisted;
    std::optional<QJsonObject> m_restoredUser;
    QString m_token;
    std::optional<QJsonObject> m_user;
    bool m_authenticated = false;
    bool m_hydrated = false;
    bool m_restoring = false;
    QTimer m_patience;
    // Bumped by every sign-in and sign-out, so that a late token read or user refresh
    // never overrides a newer state.
    quint64 m_generation = 0;
};
