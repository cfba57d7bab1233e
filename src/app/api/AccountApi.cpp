/*
 * Turns account operations into calls on the service client, and the JSON answers into typed
 * results. A call goes out with the caller's context object, and the caller's callback is moved
 * into the lambda that receives the answer. That lambda passes a failed result on, then picks out
 * what it needs. Sign-in, QR code, user and upload answers lacking a required part become failures
 * as well, whereas scan statuses and account logs are read leniently. Login and registration share
 * one path for their answers, and the two kinds of scan poll share another.
 */
#include "AccountApi.h"

#include "AppTexts.h"
#include "JsonRead.h"

#include <QJsonArray>

// Rejects nothing: data that isn't an object reads as an empty one, giving a status with no error
// and no user.
WechatScanStatus WechatScanStatus::fromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    WechatScanStatus status;
    const QJsonValue error = object.value(QLatin1String("error"));
    if (JsonRead::truthy(error)) {
        const QString text = JsonRead::text(error);
        // An error without readable text still sets the field, using the expiry text, because the
        // scan flow ends the run on the field being set and shows its content.
        status.error = text.isEmpty() ? AppTexts::qrExpired() : text;
    }
    status.isScan = JsonRead::truthy(object.value(QLatin1String("is_scan")));
    status.isProcessing = JsonRead::truthy(object.value(QLatin1String("is_processing")));
    status.token = JsonRead::text(object.value(QLatin1String("token")));
    // Left unset unless the answer holds an object, so a missing user can be told apart from an
    // empty one.
    if (object.value(QLatin1String("user")).isObject())
        status.user = object.value(QLatin1String("user")).toObject();
    status.success = JsonRead::truthy(object.value(QLatin1String("success")));
    return status;
}

// No field is required: an entry is built even from a record that lacks some of them.
AccountLogEntry AccountLogEntry::fromJson(const QJsonObject &object) {
    AccountLogEntry entry;
    entry.consumeSourceDesc = JsonRead::text(object.value(QLatin1String("consumeSourceDesc")));
    entry.accountTypeDesc = JsonRead::text(object.value(QLatin1String("accountTypeDesc")));
    entry.accountType = JsonRead::text(object.value(QLatin1String("accountType")));
    entry.amount = JsonRead::number(object.value(QLatin1String("amount")));
    entry.createdAt = JsonRead::text(object.value(QLatin1String("createdAt")));
    return entry;
}

void AccountApi::login(const QString &username, const QString &password, QObject *context,
                       ServiceCallback<SignInAnswer> done) {
    signIn(ServiceCall::withJson(
               "POST", QStringLiteral("/api/auth/login"),
               {{"username", username}, {"password", password}, {"terminal", kTerminal}}),
           context, std::move(done));
}

void AccountApi::registerAccount(const QString &username, const QString &password,
                                 const QString &confirmPassword, QObject *context,
                                 ServiceCallback<SignInAnswer> done) {
    signIn(ServiceCall::withJson("POST", QStringLiteral("/api/auth/register"),
                                 {{"username", username},
                                  {"password", password},
                                  {"confirmPassword", confirmPassword},
                                  {"terminal", kTerminal}}),
           context, std::move(done));
}

// Both login and registration must come back with a token and a user; this is where that is
// enforced, so a caller that gets a success can rely on having both.
void AccountApi::signIn(const ServiceCall &call, QObject *context,
                        ServiceCallback<SignInAnswer> done) {
    // The callback is moved into the lambda because the answer arrives after this method's own
    // parameters may be gone.
    m_client.request(call, context, [done = std::move(done)](Result<QJsonValue> result) {
        if (!result.ok())
            return done(Result<SignInAnswer>::failureOf(result));
        const QJsonObject data = result.value().toObject();
        SignInAnswer answer{JsonRead::text(data.value(QLatin1String("token"))),
                            data.value(QLatin1String("user")).toObject()};
        // The user is tested on the raw value: toObject() has already turned a missing one into an
        // empty object, which would look like a real answer.
        if (answer.token.isEmpty() || !data.value(QLatin1String("user")).isObject())
            return done(Result<SignInAnswer>::failure(kIncompleteAnswerText));
        done(Result<SignInAnswer>::success(std::move(answer)));
    });
}

void AccountApi::getWechatQrcode(int expireSeconds, QObject *context,
                                 ServiceCallback<WechatQrcode> done) {
    const QString path = ServiceCall::pathWithQuery(
        QStringLiteral("/api/auth/wechat-qrcode"),
        {{QStringLiteral("expire_seconds"), QString::number(expireSeconds)}});
    m_client.request(
        ServiceCall::get(path), context, [done = std::move(done)](Result<QJsonValue> result) {
            if (!result.ok())
                return done(Result<WechatQrcode>::failureOf(result));
            const QJsonObject data = result.value().toObject();
            WechatQrcode code;
            code.url = JsonRead::text(data.value(QLatin1String("url")));
            code.key = JsonRead::text(data.value(QLatin1String("key")));
            // A missing lifetime reads as 0 and leaves the struct's default in place; 90.7 becomes
            // 90.
            const double seconds = JsonRead::number(data.value(QLatin1String("expire_seconds")), 0);
            // Capped before the conversion, since a double outside int's range has no defined
            // result. The cap also keeps the scan flow's conversion to milliseconds within int:
            // 86400 * 1000 is 86,400,000.
            if (seconds >= 1)
                code.expireSeconds = int(std::min(seconds, 86400.0));
            // Both parts are needed: the address to show the picture, the key to ask for its
            // status.
            if (code.url.isEmpty() || code.key.isEmpty())
                return done(Result<WechatQrcode>::failure(kIncompleteAnswerText));
            done(Result<WechatQrcode>::success(code));
        });
}

void AccountApi::getWechatQrcodeStatus(const QString &key, QObject *context,
                                       ServiceCallback<WechatScanStatus> done) {
    scanStatus(QStringLiteral("/api/auth/wechat-qrcode-status/"), key, context, std::move(done));
}

void AccountApi::getWechatQrcodeBindStatus(const QString &key, QObject *context,
                                           ServiceCallback<WechatScanStatus> done) {
    scanStatus(QStringLiteral("/api/auth/wechat-qrcode-bind-status/"), key, context,
               std::move(done));
}

// Sign-in and linking differ only in the path prefix; the answers are parsed alike, and the caller
// decides which fields count as confirmation.
void AccountApi::scanStatus(const QString &pathPrefix, const QString &key, QObject *context,
                            ServiceCallback<WechatScanStatus> done) {
    // Encoding keeps the key a single path segment: "a/b+c" is sent as "a%2Fb%2Bc", where a bare
    // slash would change the path.
    ServiceCall call =
        ServiceCall::get(pathPrefix + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    // The key lets whoever holds it collect the sign-in; it stays out of the log.
    call.logLabel = pathPrefix + QStringLiteral("…");
    m_client.request(call, context, [done = std::move(done)](Result<QJsonValue> result) {
        if (!result.ok())
            return done(Result<WechatScanStatus>::failureOf(result));
        done(Result<WechatScanStatus>::success(WechatScanStatus::fromJson(result.value())));
    });
}

void AccountApi::getUserInfo(QObject *context, ServiceCallback<QJsonObject> done) {
    m_client.request(ServiceCall::get(QStringLiteral("/api/user/info")), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         if (!result.ok())
                             return done(Result<QJsonObject>::failureOf(result));
                         // Tested explicitly because toObject() would turn any other value into an
                         // empty object, and the caller would receive an empty user as a success.
                         if (!result.value().isObject())
                             return done(Result<QJsonObject>::failure(kIncompleteAnswerText));
                         done(Result<QJsonObject>::success(result.value().toObject()));
                     });
}

// The value is a QJsonValue, so fields of other types than text fit as well. Only success or
// failure is reported; the content of the answer is dropped, so a caller that wants the updated
// record has to fetch it, as UserCenter does through the store's refresh.
void AccountApi::updateUserField(const QString &field, const QJsonValue &value, QObject *context,
                                 ServiceCallback<void> done) {
    m_client.request(ServiceCall::withJson("PATCH", QStringLiteral("/api/user/update-field"),
                                           {{"field", field}, {"value", value}}),
                     context, [done = std::move(done)](const Result<QJsonValue> &result) {
                         done(result.ok() ? Result<void>::success()
                                          : Result<void>::failureOf(result));
                     });
}

void AccountApi::uploadFile(const UploadFile &file, QObject *context,
                            ServiceCallback<UploadedFile> done, const TransferHooks &hooks) {
    m_client.upload(
        QStringLiteral("/api/upload/file"), file, context,
        [done = std::move(done)](Result<QJsonValue> result) {
            if (!result.ok())
                return done(Result<UploadedFile>::failureOf(result));
            const QJsonObject data = result.value().toObject();
            UploadedFile uploaded;
            uploaded.url = JsonRead::text(data.value(QLatin1String("url")));
            // A missing size becomes -1, which keeps it distinct from a file of 0 bytes.
            uploaded.size = qint64(JsonRead::number(data.value(QLatin1String("size")), -1));
            uploaded.mimetype = JsonRead::text(data.value(QLatin1String("mimetype")));
            // The address is the one required part, since it is what a caller goes on to store, as
            // with the avatar field; size and type may be missing.
            if (uploaded.url.isEmpty())
                return done(Result<UploadedFile>::failure(kIncompleteAnswerText));
            done(Result<UploadedFile>::success(uploaded));
        },
        hooks);
}

void AccountApi::getAccountLogs(const AccountLogQuery &query, QObject *context,
                                ServiceCallback<QList<AccountLogEntry>> done) {
    // Turns an unset number into an empty string, so the three parameters reach pathWithQuery() in
    // one form: page 2 without a page size gives "2" and "".
    auto number = [](const std::optional<int> &value) {
        return value ? QString::number(*value) : QString();
    };
    const QString path =
        ServiceCall::pathWithQuery(QStringLiteral("/api/user/account-log"),
                                   {{QStringLiteral("page"), number(query.page)},
                                    {QStringLiteral("pageSize"), number(query.pageSize)},
                                    {QStringLiteral("action"), query.action}});
    m_client.request(ServiceCall::get(path), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         if (!result.ok())
                             return done(Result<QList<AccountLogEntry>>::failureOf(result));
                         // An answer without an items array converts step by step to an empty
                         // array, so it ends as a success with no entries, not as a failure.
                         QList<AccountLogEntry> entries;
                         const QJsonArray items =
                             result.value().toObject().value(QLatin1String("items")).toArray();
                         for (const QJsonValue item : items) {
                             // Items that aren't objects are skipped, so the list can be shorter
                             // than the array received; the order of the others is kept.
                             if (item.isObject())
                                 entries.append(AccountLogEntry::fromJson(item.toObject()));
                         }
                         done(Result<QList<AccountLogEntry>>::success(std::move(entries)));
                     });
}
