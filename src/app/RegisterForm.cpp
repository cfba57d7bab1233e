/*
 * Holds the three registration fields with a message for each, and sends the account request once
 * the messages are all empty. A setter stores its value, announces it and then works out the
 * message through the static checks. Submitting repeats the three checks on the stored values, so
 * fields that were never edited are covered too, and then hands the request to the inherited run.
 */
#include "RegisterForm.h"

#include "AppTexts.h"
#include "AuthStore.h"

#include <algorithm>

RegisterForm::RegisterForm(QObject *parent)
    : RegisterForm(ServiceClient::instance(), AuthStore::instance(), parent) {}

RegisterForm::RegisterForm(ServiceClient &client, AuthStore *auth, QObject *parent)
    : AccountForm(client, auth, parent) {}

QString RegisterForm::usernameProblem(const QString &username) {
    if (username.isEmpty())
        return AppTexts::enterUserName();
    // Plain ASCII ranges are compared because QChar's own letter test would also accept letters of
    // other scripts.
    const bool allowed = std::all_of(username.cbegin(), username.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    });
    // Lengths 3 and 20 both pass. "ab" and "a-b" fail for different reasons but get the same
    // message.
    if (!allowed || username.size() < 3 || username.size() > 20)
        return AppTexts::userNameRule();
    return {};
}

QString RegisterForm::passwordProblem(const QString &password) {
    if (password.isEmpty())
        return AppTexts::enterPassword();
    if (password.size() < 6)
        return AppTexts::passwordTooShort();
    return {};
}

QString RegisterForm::confirmPasswordProblem(const QString &password, const QString &confirm) {
    // Tested before the comparison, since an empty confirmation would otherwise match an empty
    // password and pass.
    if (confirm.isEmpty())
        return AppTexts::enterPasswordAgain();
    if (confirm != password)
        return AppTexts::passwordsDiffer();
    return {};
}

void RegisterForm::setUsername(const QString &value) {
    if (value == m_username)
        return;
    m_username = value;
    emit valuesChanged();
    m_usernameError = usernameProblem(m_username);
    emit errorsChanged();
}

void RegisterForm::setPassword(const QString &value) {
    if (value == m_password)
        return;
    m_password = value;
    emit valuesChanged();
    m_passwordError = passwordProblem(m_password);
    // Until the confirmation has been edited or submitted, typing a password does not complain
    // about it. Afterwards, changing the password from "abcdef" to "abcdefg" marks an unchanged
    // confirmation "abcdef" as different.
    if (m_confirmChecked)
        m_confirmPasswordError = confirmPasswordProblem(m_password, m_confirmPassword);
    emit errorsChanged();
}

void RegisterForm::setConfirmPassword(const QString &value) {
    if (value == m_confirmPassword)
        return;
    m_confirmPassword = value;
    m_confirmChecked = true;
    emit valuesChanged();
    m_confirmPasswordError = confirmPasswordProblem(m_password, m_confirmPassword);
    emit errorsChanged();
}

bool RegisterForm::submit() {
    m_usernameError = usernameProblem(m_username);
    m_passwordError = passwordProblem(m_password);
    m_confirmPasswordError = confirmPasswordProblem(m_password, m_confirmPassword);
    // From the first submit on, password edits also refresh the confirmation's message, even if
    // that field was never touched.
    m_confirmChecked = true;
    emit errorsChanged();
    if (!m_usernameError.isEmpty() || !m_passwordError.isEmpty() ||
        !m_confirmPasswordError.isEmpty())
        return false;
    // The values are captured as copies, so editing a field afterwards does not alter the request.
    run(
        [this, username = m_username, password = m_password,
         confirm = m_confirmPassword](AccountApi &api, ServiceCallback<SignInAnswer> done) {
            api.registerAccount(username, password, confirm, this, std::move(done));
        },
        AppTexts::registered(), AppTexts::registerFailed());
    return true;
}
