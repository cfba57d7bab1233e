/*
 * Runs one account request at a time for a form and turns its answer into a stored session or an
 * error toast.
 */
#include "AccountForm.h"

#include "AuthStore.h"
#include "ToastService.h"

AccountForm::AccountForm(ServiceClient &client, AuthStore *auth, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_auth(auth) {}

void AccountForm::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void AccountForm::run(const std::function<void(AccountApi &, ServiceCallback<SignInAnswer>)> &send,
                      const QString &successText, const QString &fallbackText) {
    if (m_busy)
        return;
    setBusy(true);
    AccountApi api(m_client);
    send(api, [this, successText, fallbackText](Result<SignInAnswer> answer) {
        // Cleared first on both paths, so the form can be submitted again after a failure.
        setBusy(false);
        if (!answer.ok()) {
            const QString text = answer.error().isEmpty() ? fallbackText : answer.error();
            ToastService::instance()->error(text);
            return;
        }
        // The session is stored before signedIn() is emitted, so its listeners already find it;
        // without a store this step is skipped.
        if (m_auth)
            m_auth->setAuth(answer.value().token, answer.value().user);
        ToastService::instance()->success(successText);
        emit signedIn();
    });
}
