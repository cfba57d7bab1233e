/*
 * Registers the routes for signing in, registering, reading and changing the profile, and paging
 * through the account log. The handlers check the request's fields first, then call
 * `context.accounts`, and turn its result into an `ApiReply`. Login and registration both end in
 * `signInAnswer`, so a new account is signed in at once. The handlers hold `context` by reference,
 * so it must outlive the router that keeps them.
 */
#include "ApiRouter.h"
#include "RequestFields.h"
#include "Routes.h"
#include "ServiceContext.h"

namespace {

constexpr int kMaximumPageSize = 100;

// Clients that sign in: 1 is the desktop client.
bool isKnownTerminal(qint64 terminal) {
    return terminal >= 1 && terminal <= 9;
}

// Callers pass the id of an account that was just verified or created, so a missing row here is
// answered as a server error (500) and not as a mistake in the request.
ApiReply signInAnswer(ServiceContext &context, qint64 userId, int terminal) {
    const QString token = context.accounts.issueToken(userId, terminal);
    const std::optional<UserRow> user = context.accounts.user(userId);
    if (!user)
        return ApiReply::failure(500, QStringLiteral("服务内部错误"));
    return ApiReply::data(
        QJsonObject{{"token", token}, {"user", context.accounts.userJson(*user)}});
}

// An absent terminal counts as 1, but one that is present and unusable gives nothing, which the
// callers answer as an invalid field. For example, no field gives 1, 3 gives 3, and 12 gives
// nothing.
std::optional<int> terminalOf(const QJsonObject &body) {
    if (!body.contains(QLatin1String("terminal")))
        return 1;
    const std::optional<qint64> terminal = RequestFields::integer(body, "terminal");
    if (!terminal || !isKnownTerminal(*terminal))
        return std::nullopt;
    // The value was range-checked as a 64-bit number first, so this narrowing cannot turn a huge
    // number into an accepted one.
    return int(*terminal);
}

// The stored form of an avatar: empty, or the path of a picture uploaded to this service
// (given as that path or as the full address). Anything else, such as an outside address
// that every viewer of the leaderboard would fetch, is refused.
std::optional<QString> avatarPath(ServiceContext &context, const QString &value) {
    // An empty value is a valid choice that clears the avatar, so it returns a present but empty
    // string, distinct from the `nullopt` of a refusal.
    if (value.isEmpty())
        return QString();
    QString path = value;
    // The slash is part of the comparison so that a longer host name that merely begins with the
    // public address does not match. Only the address itself is cut off, so the remaining path
    // still starts with "/".
    if (!context.publicUrl.isEmpty() && path.startsWith(context.publicUrl + QLatin1Char('/')))
        path = path.mid(context.publicUrl.size());
    const QString prefix = QStringLiteral("/uploads/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    // The lookup takes what follows the prefix, so "/uploads/abc.png" is searched as "abc.png".
    // The upload must exist and be recorded as an image.
    const std::optional<StoredUpload> upload = context.uploads.find(path.mid(prefix.size()));
    if (!upload || !upload->mimeType.startsWith(QLatin1String("image/")))
        return std::nullopt;
    // Gives the path from the upload's own record instead of echoing the text the client sent.
    return upload->path();
}

} // namespace

void addAccountRoutes(ApiRouter &router, ServiceContext &context) {
    router.post("/api/auth/login", Access::Public, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> username = RequestFields::text(*body, "username");
        const std::optional<QString> password = RequestFields::text(*body, "password");
        if (!username || username->isEmpty())
            return RequestFields::invalid("username");
        if (!password || password->isEmpty())
            return RequestFields::invalid("password");
        const std::optional<int> terminal = terminalOf(*body);
        if (!terminal)
            return RequestFields::invalid("terminal");
        // The error text is the same for an unknown name and a wrong password, so passing it on
        // does not tell the client which one it was.
        const Result<qint64> userId = context.accounts.verifyLogin(*username, *password);
        if (!userId.ok())
            return ApiReply::failure(400, userId.error());
        return signInAnswer(context, userId.value(), *terminal);
    });

    router.post("/api/auth/register", Access::Public, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> username = RequestFields::text(*body, "username");
        const std::optional<QString> password = RequestFields::text(*body, "password");
        const std::optional<QString> confirmation = RequestFields::text(*body, "confirmPassword");
        // Only the presence of the three texts is checked here. Empty or badly formed values go on
        // to `registerUser`, whose rules give a specific message for each.
        if (!username)
            return RequestFields::invalid("username");
        if (!password)
            return RequestFields::invalid("password");
        if (!confirmation)
            return RequestFields::invalid("confirmPassword");
        const std::optional<int> terminal = terminalOf(*body);
        if (!terminal)
            return RequestFields::invalid("terminal");
        const Result<qint64> userId =
            context.accounts.registerUser(*username, *password, *confirmation);
        if (!userId.ok())
            return ApiReply::failure(400, userId.error());
        return signInAnswer(context, userId.value(), *terminal);
    });

    router.get("/api/user/info", Access::User, [&context](const ApiRequest &request) {
        const std::optional<UserRow> user = context.accounts.user(request.userId());
        // The request was already tied to a user id, so this covers an account row that can no
        // longer be found; the client is told to sign in again.
        if (!user)
            return ApiReply::failure(401, QStringLiteral("登录已失效，请重新登录"));
        return ApiReply::data(context.accounts.userJson(*user));
    });

    router.patch("/api/user/update-field", Access::User, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> field = RequestFields::text(*body, "field");
        const std::optional<QString> value = RequestFields::text(*body, "value");
        if (!field)
            return RequestFields::invalid("field");
        if (!value)
            return RequestFields::invalid("value");
        // The field name is compared with fixed names and never reaches the SQL, so a client
        // cannot change other columns such as the points. A new editable field needs its own
        // branch with its own check.
        if (*field == QLatin1String("nickname")) {
            const Result<void> changed = context.accounts.setNickname(request.userId(), *value);
            if (!changed.ok())
                return ApiReply::failure(400, changed.error());
            return ApiReply::data(QJsonValue::Null);
        }
        if (*field == QLatin1String("avatar")) {
            const std::optional<QString> path = avatarPath(context, *value);
            if (!path)
                return ApiReply::failure(400, QStringLiteral("头像须为上传到本服务的图片"));
            // `setAvatar` does no checking of its own, so it must get the result of `avatarPath`,
            // not the raw value.
            context.accounts.setAvatar(request.userId(), *path);
            return ApiReply::data(QJsonValue::Null);
        }
        return ApiReply::failure(400, QStringLiteral("不支持修改该字段"));
    });

    router.get("/api/user/account-log", Access::User, [&context](const ApiRequest &request) {
        int page = 1;
        int pageSize = 20;
        // Starts as true so that an absent parameter keeps its default and passes the checks
        // below. It is true again when `pageSize` is read, because a failed `page` has already
        // returned.
        bool ok = true;
        if (request.hasParameter("page"))
            page = request.parameter("page").toInt(&ok);
        // `toInt` clears `ok` for text that is not a number or does not fit an int. With the upper
        // limit and pages of at most 100 entries, the row offset stays below 100 million.
        if (!ok || page < 1 || page > 1000000)
            return RequestFields::invalid("page");
        if (request.hasParameter("pageSize"))
            pageSize = request.parameter("pageSize").toInt(&ok);
        if (!ok || pageSize < 1)
            return RequestFields::invalid("pageSize");
        // Too large a page size is lowered, not refused: 500 gives pages of 100, and the answer
        // reports the size used. An empty action means no filter.
        return ApiReply::data(context.accounts.accountLog(request.userId(), page,
                                                          std::min(pageSize, kMaximumPageSize),
                                                          request.parameter("action")));
    });
}
