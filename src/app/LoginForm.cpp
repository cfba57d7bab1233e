/*
 * Checks the user name and password as they change and again on submit, then hands the login call
 * to run() of the base form.
 */
#include "LoginForm.h"

#include "AppTexts.h"
#include "AuthStore.h"

namespace {

// Returns an empty string for valid input. Only emptiness is tested, so a value of spaces passes.
QString required(const QString &value, const char *message) {
    return value.isEmpty() ? QString::fromUtf8(message) : QString();
}

} // namespace

LoginForm::LoginForm(QObject *parent)
    : LoginForm(ServiceClient::instance(), AuthStore::instance(), parent) {}

LoginForm::LoginForm(ServiceClient &client, AuthStore *auth, QObject *parent)
    : AccountForm(client, auth, parent) {}

void LoginForm::setUsername(const QString &value) {
    if (value == m_username)
        return;
    m_username = value;
    emit valuesChanged();
    m_usernameError = required(m_username, "请输入用户名");
    emit errorsChanged();
}

void LoginForm::setPassword(const QString &value) {
    if (value == m_password)
        return;
    m_password = value;
    emit valuesChanged();
    m_passwordError = required(m_password, "请输入密码");
    emit errorsChanged();
}

// Both fields are checked before returning, so both messages can appear at once. False means
// nothing was sent; true means only that the login was handed to run(), not that it succeeded.
bool LoginForm::submit() {
    m_usernameError = required(m_username, "请输入用户名");
    m_passwordError = required(m_password, "请输入密码");
    emit errorsChanged();
    if (!m_usernameError.isEmpty() || !m_passwordError.isEmpty())
        return false;
    // Sent as typed: a password may begin or end with a space.
    run(
        [this, username = m_username, password = m_password](AccountApi &api,
                                                             ServiceCallback<SignInAnswer> done) {
            // Uses the copies captured at submit, so later edits to the fields do not alter this
            // request.
            api.login(username, password, this, std::move(done));
        },
        AppTexts::signedIn(), AppTexts::signInFailed());
    return true;
}
