#pragma once

#include "AccountForm.h"

// The "注册" tab: user name, password and its confirmation. Each field is checked when it is
// edited and all are checked on submit; the confirmation is checked again whenever the
// password changes once it has been edited.
class RegisterForm : public AccountForm {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY valuesChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY valuesChanged)
    Q_PROPERTY(
        QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY valuesChanged)
    /// The field's message below it, or empty.
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmPasswordError READ confirmPasswordError NOTIFY errorsChanged)

public:
    /// The program's service client and sign-in store.
    explicit RegisterForm(QObject *parent = nullptr);
    RegisterForm(ServiceClient &client, AuthStore *auth, QObject *parent = nullptr);

    /// The message for each field's value, or empty when it passes. An empty field reports
    /// only its required message.
    static QString usernameProblem(const QString &username);
    static QString passwordProblem(const QString &password);
    static QString confirmPasswordProblem(const QString &password, const QString &confirm);

    QString username() const { return m_username; }
    QString password() const { return m_password; }
    QString confirmPassword() const { return m_confirmPassword; }
    void setUsername(const QString &value);
    void setPassword(const QString &value);
    void setConfirmPassword(const QString &value);
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmPasswordError() const { return m_confirmPasswordError; }

    /// Checks every field and, when all pass, registers. False when a field is wrong.
    Q_INVOKABLE bool submit();

signals:
    void valuesChanged();
    void errorsChanged();

private:
    QString m_username;
    QString m_password;
    QString m_confirmPassword;
    QString m_usernameError;
    QString m_passwordError;
    QString m_confirmPasswordError;
    bool m_confirmChecked = false;
};
