/*
 * Registers the admin endpoints for announcements, maintenance, account points, recorded
 * generations and simulated gateway failures. A handler that takes a body parses it as a JSON
 * object, reads the fields, answers the first bad one through RequestFields::invalid, and only
 * then calls a store in the ServiceContext, so a refused request changes nothing. The lambdas hold
 * the context by reference, so it must outlive the router. ApiRouter checks the peer address and
 * the admin token before a handler runs, which is why none of them looks at either.
 */
#include "ApiRouter.h"
#include "RequestFields.h"
#include "Routes.h"
#include "ServiceContext.h"

namespace {

// Compared with QString::size(), so it counts UTF-16 units, not bytes: 10000 passes and 10001 is
// refused.
constexpr qsizetype kMaximumNoticeLength = 10000;

// Keeps "left out" apart from "bad": a missing field gives an empty string, while one that cannot
// be read as text or is too long gives nullopt, which the callers turn into a refusal.
std::optional<QString> noticeText(const QJsonObject &body, const char *name) {
    if (!body.contains(QLatin1String(name)))
        return QString();
    std::optional<QString> text = RequestFields::text(body, name);
    if (!text || text->size() > kMaximumNoticeLength)
        return std::nullopt;
    return text;
}

} // namespace

// Endpoints for whoever runs the service: only from this machine, only with the admin token.
void addAdminRoutes(ApiRouter &router, ServiceContext &context) {
    router.put("/api/admin/announcement", Access::Admin, [&context](const ApiRequest &request) {
        // The status and empty message are placeholders: jsonBody() replaces the reply on each
        // path where it returns nothing.
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> title = noticeText(*body, "title");
        const std::optional<QString> content = noticeText(*body, "content");
        if (!title)
            return RequestFields::invalid("title");
        // The title may be left out but the content may not. Missing content arrives here as an
        // empty string, so the isEmpty() test catches it too.
        if (!content || content->isEmpty())
            return RequestFields::invalid("content");
        return ApiReply::data(context.notices.publishAnnouncement(*title, *content));
    });

    router.remove("/api/admin/announcement", Access::Admin, [&context](const ApiRequest &) {
        context.notices.withdrawAnnouncement();
        return ApiReply::data(QJsonValue::Null);
    });

    router.put("/api/admin/maintenance", Access::Admin, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        // value() gives an undefined value for a missing key, so the isBool() test refuses a
        // missing field as well as "true" or 1.
        const QJsonValue enabled = body->value(QLatin1String("enabled"));
        const std::optional<QString> title = noticeText(*body, "title");
        const std::optional<QString> content = noticeText(*body, "content");
        if (!enabled.isBool())
            return RequestFields::invalid("enabled");
        if (!title)
            return RequestFields::invalid("title");
        // Empty content is accepted here, unlike for an announcement, so {"enabled": false} alone
        // is a full request.
        if (!content)
            return RequestFields::invalid("content");
        return ApiReply::data(context.notices.setMaintenance(enabled.toBool(), *title, *content));
    });

    router.post("/api/admin/points", Access::Admin, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> username = RequestFields::text(*body, "username");
        const std::optional<qint64> amount = RequestFields::integer(*body, "amount");
        if (!username)
            return RequestFields::invalid("username");
        // Zero would change nothing and is refused. A negative amount passes this check and goes
        // on to changePoints(), whose error becomes a 400.
        if (!amount || *amount == 0)
            return RequestFields::invalid("amount");
        const std::optional<UserRow> user = context.accounts.userByName(*username);
        if (!user)
            return ApiReply::failure(404, QStringLiteral("用户不存在"));
        const Result<qint64> balance =
            context.accounts.changePoints(user->id, *amount, LedgerKinds::adminGift());
        if (!balance.ok())
            return ApiReply::failure(400, balance.error());
        return ApiReply::data(QJsonObject{{"power", balance.value()}});
    });

    // Records a generation, so the dashboard can be shown with figures before anything
    // generates; the generation gateway records its own.
    router.post("/api/admin/generations", Access::Admin, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<QString> username = RequestFields::text(*body, "username");
        const std::optional<QString> kind = RequestFields::text(*body, "kind");
        // The model is optional and never refused: without one it is empty, and a longer one is
        // cut to 128 UTF-16 units.
        const QString model = RequestFields::text(*body, "model").value_or(QString()).left(128);
        // Falls back to kSuccess when no text can be read, so the isKnownStatus() test below
        // refuses only a status that was given as text.
        const QString status =
            RequestFields::text(*body, "status").value_or(GenerationLog::kSuccess);
        if (!username)
            return RequestFields::invalid("username");
        if (!kind || (*kind != QLatin1String("image") && *kind != QLatin1String("video")))
            return RequestFields::invalid("kind");
        if (!GenerationLog::isKnownStatus(status))
            return RequestFields::invalid("status");
        const std::optional<UserRow> user = context.accounts.userByName(*username);
        if (!user)
            return ApiReply::failure(404, QStringLiteral("用户不存在"));
        return ApiReply::data(
            QJsonObject{{"id", context.generations.start(user->id, *kind, model, status)}});
    });

    // Makes the generation gateway fail in one of the ways real gateways do, for the next
    // `count` generation requests (0 or missing: until switched off with "off").
    router.put("/api/admin/gateway-failure", Access::Admin, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = request.jsonBody(&failure);
        if (!body)
            return failure;
        const std::optional<FailureSwitch::Mode> mode =
            FailureSwitch::modeNamed(RequestFields::text(*body, "mode").value_or(QString()));
        if (!mode)
            return RequestFields::invalid("mode");
        // The contains() test separates a missing status, which takes the mode's default, from one
        // that is present but not an integer, which stays empty and is refused below.
        const std::optional<qint64> status = body->contains(QLatin1String("status"))
                                                 ? RequestFields::integer(*body, "status")
                                                 : FailureSwitch::defaultStatus(*mode);
        // Applies to the mode's default as well as to a given status. The bounds here and on the
        // count also make the int conversions below exact.
        if (!status || *status < 200 || *status > 599)
            return RequestFields::invalid("status");
        const std::optional<qint64> count =
            body->contains(QLatin1String("count")) ? RequestFields::integer(*body, "count") : 0;
        if (!count || *count < 0 || *count > 1000000)
            return RequestFields::invalid("count");
        context.gateway.failures().set(*mode, int(*status), int(*count));
        return ApiReply::data(QJsonObject{
            {"mode", FailureSwitch::name(*mode)}, {"status", *status}, {"count", *count}});
    });
}
