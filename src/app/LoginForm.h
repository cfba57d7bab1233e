#pragma once

#include "AccountForm.h"

// The "登录" tab: user name and password, both required, sent as typed.
class LoginForm : public AccountForm {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY valuesChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY valuesChanged)
    /// The field's message below it, or empty.
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    /// The program's service client and sign-in store.
    explicit LoginForm(QObject *parent = nullptr);
    LoginForm(ServiceClient &client, AuthStore *auth, QObject *parent = nullptr);

    QString username() const { return m_username; }
    QString password() const { return m_password; }
    /// Editing a field checks it.
    void setUsername(const QString &value);
    void setPassword(const QString &value);
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }

    /// Checks every field and, when all pass, signs in. False when a field is wrong.
    Q_INVOKABLE bool submit();

signals:
    void valuesChanged();
    void errorsChanged();

private:
    QString m_username;
    QString m_password;
    QString m_usernameError;
    QString m_passwordError;
};
