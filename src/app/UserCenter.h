#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AccountLogModel;
class AuthStore;
class ServiceClient;
template <typename T> class Result;

// What the user status bar and the user centre drawer show of the signed-in user, and the
// drawer's actions: nickname, avatar, copying the user number, opening the account log.
class UserCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The nickname, else the user name, else "未登录".
    Q_PROPERTY(QString displayName READ displayName NOTIFY userChanged)
    /// The user name, for the "@" line; empty when it equals the display name.
    Q_PROPERTY(QString handle READ handle NOTIFY userChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY userChanged)
    Q_PROPERTY(QString userNo READ userNo NOTIFY userChanged)
    /// spendablePower, else power, else 0, with zh-CN thousands grouping.
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY userChanged)
    /// The avatar's address resolved against the service; empty when there is none.
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    /// The user record's membershipLevel, for MembershipBadge.
    Q_PROPERTY(QVariant membershipLevel READ membershipLevel NOTIFY userChanged)
    /// The level's name; empty without a level.
    Q_PROPERTY(QString levelName READ levelName NOTIFY userChanged)
    Q_PROPERTY(bool savingNickname READ savingNickname NOTIFY busyChanged)
    Q_PROPERTY(bool uploadingAvatar READ uploadingAvatar NOTIFY busyChanged)
    Q_PROPERTY(AccountLogModel *log READ log CONSTANT)

public:
    static constexpr int kNicknameLength = 32;
    static constexpr qint64 kAvatarFileLimit = 20 * 1024 * 1024;
    /// Side of the square picture that is uploaded.
    static constexpr int kAvatarSide = 256;

    /// The program's service client and sign-in store.
    explicit UserCenter(QObject *parent = nullptr);
    UserCenter(ServiceClient &client, AuthStore *auth, QObject *parent = nullptr);
    ~UserCenter() override;

    static QString displayNameOf(const QJsonObject &user);
    /// spendablePower, else power, else 0.
    static double balanceOf(const QJsonObject &user);
    static QString groupedNumber(double value);
    /// Reads the picture at `path`, cuts its centred square and scales it to kAvatarSide as PNG.
    /// Runs off the UI thread.
    static Result<QByteArray> prepareAvatarOffThread(const QString &path);

    QString displayName() const { return displayNameOf(user()); }
    QString handle() const;
    QString nickname() const;
    QString userNo() const;
    QString balanceText() const { return groupedNumber(balanceOf(user())); }
    QString avatarUrl() const;
    QVariant membershipLevel() const;
    QString levelName() const;
    bool savingNickname() const { return m_savingNickname; }
    bool uploadingAvatar() const { return m_uploadingAvatar; }
    AccountLogModel *log() const { return m_log; }

    /// The drawer opened: refresh the user and reload the account log.
    Q_INVOKABLE void opened();
    /// Saves the trimmed nickname; emits nicknameSaved() when done. Returns false (with the
    /// warning "昵称不能为空") for empty text, sending nothing.
    Q_INVOKABLE bool saveNickname(const QString &text);
    /// Uploads the picture at `path` (a local path or file URL) as the new avatar.
    Q_INVOKABLE void uploadAvatar(const QString &path);
    /// Copies the user number to the clipboard.
    Q_INVOKABLE void copyUid();

signals:
    void userChanged();
    void busyChanged();
    void nicknameSaved();

private:
    QJsonObject user() const;
    void avatarPrepared(const Result<QByteArray> &prepared);
    void avatarFailed(const QString &text);

    ServiceClient &m_client;
    QPointer<AuthStore> m_auth;
    AccountLogModel *m_log;
    bool m_savingNickname = false;
    bool m_uploadingAvatar = false;
};
