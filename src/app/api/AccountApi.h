#pragma once

#include "ServiceClient.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The answer of a sign-in (password, registration, WeChat): the token and the user record.
struct SignInAnswer {
    QString token;
    /// username, nickname, avatar, userNo, power, spendablePower, membershipLevel,
    /// billingPreference, isTester, as the service sent them.
    QJsonObject user;
};

// A WeChat QR code for sign-in or linking.
struct WechatQrcode {
    /// Address of the QR picture.
    QString url;
    /// Scan key for the status requests.
    QString key;
    /// Seconds until the code expires; 60 when the service does not say.
    int expireSeconds = 60;
};

// One answer of a QR status request, for either variant.
struct WechatScanStatus {
    /// The service's error text; set when the code is expired, unknown or refused.
    std::optional<QString> error;
    bool isScan = false;
    bool isProcessing = false;
    /// Sign-in variant: the session, once the scan is confirmed.
    QString token;
    std::optional<QJsonObject> user;
    /// Linking variant: true once the WeChat account is linked.
    bool success = false;

    /// The sign-in variant is done: scanned, with a token and a user.
    bool signedIn() const { return isScan && !token.isEmpty() && user.has_value(); }
    /// The linking variant is done: scanned and linked.
    bool linked() const { return isScan && success; }

    static WechatScanStatus fromJson(const QJsonValue &data);
};

// Which page of the account log to fetch; empty fields are left out of the query.
struct AccountLogQuery {
    std::optional<int> page;
    std::optional<int> pageSize;
    QString action;
};

// One movement of points.
struct AccountLogEntry {
    QString consumeSourceDesc;
    QString accountTypeDesc;
    QString accountType;
    double amount = 0;
    QString createdAt;

    static AccountLogEntry fromJson(const QJsonObject &object);
};

// What the service gave back for an uploaded file.
struct UploadedFile {
    QString url;
    /// Bytes, or -1 when the service did not say.
    qint64 size = -1;
    /// Empty when the service did not say.
    QString mimetype;
};

// Accounts: sign-in, registration, WeChat QR codes, the user record, uploads and the
// account log.
class AccountApi {
public:
    /// `terminal` of every sign-in from this desktop client.
    static constexpr int kTerminal = 1;

    explicit AccountApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    void login(const QString &username, const QString &password, QObject *context,
               ServiceCallback<SignInAnswer> done);
    void registerAccount(const QString &username, const QString &password,
                         const QString &confirmPassword, QObject *context,
                         ServiceCallback<SignInAnswer> done);
    void getWechatQrcode(int expireSeconds, QObject *context, ServiceCallback<WechatQrcode> done);
    void getWechatQrcodeStatus(const QString &key, QObject *context,
                               ServiceCallback<WechatScanStatus> done);
    void getWechatQrcodeBindStatus(const QString &key, QObject *context,
                                   ServiceCallback<WechatScanStatus> done);
    void getUserInfo(QObject *context, ServiceCallback<QJsonObject> done);
    /// Changes one field of the user record ("nickname" or "avatar").
    void updateUserField(const QString &field, const QJsonValue &value, QObject *context,
                         ServiceCallback<void> done);
    void uploadFile(const UploadFile &file, QObject *context, ServiceCallback<UploadedFile> done,
                    const TransferHooks &hooks = {});
    void getAccountLogs(const AccountLogQuery &query, QObject *context,
                        ServiceCallback<QList<AccountLogEntry>> done);

private:
    void signIn(const ServiceCall &call, QObject *context, ServiceCallback<SignInAnswer> done);
    void scanStatus(const QString &pathPrefix, const QString &key, QObject *context,
                    ServiceCallback<WechatScanStatus> done);

    ServiceClient &m_client;
};
