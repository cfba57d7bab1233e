#pragma once

#include "AccountApi.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class AuthStore;
class ServiceClient;

// What the sign-in and registration forms share: the busy state while the request runs and
// the ending of a sign-in (store the session and greet, or report the failure).
class AccountForm : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    /// True while the request runs; a second submit is ignored meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    bool busy() const { return m_busy; }

signals:
    void busyChanged();
    /// The session was stored; the requested page replaces the card.
    void signedIn();

protected:
    AccountForm(ServiceClient &client, AuthStore *auth, QObject *parent);

    /// Sends `send`'s request unless one is running; ends it with `successText` or the failure
    /// text (`fallbackText` when the failure has none).
    void run(const std::function<void(AccountApi &, ServiceCallback<SignInAnswer>)> &send,
             const QString &successText, const QString &fallbackText);

    ServiceClient &m_client;
    AuthStore *m_auth;

private:
    void setBusy(bool busy);

    bool m_busy = false;
};
