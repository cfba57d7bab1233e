/*
 * Lets generation requests in, charges them and later settles them, with refusals written in the
 * caller's style. admit runs its checks in a fixed order and ends either in a refusal or in a
 * ticket that records the account, the points taken and the log row. The caller does the work and
 * hands the ticket to finish, which closes the log row and returns the points on failure. jsonBody
 * and the provider helpers are static and touch no shared state, so routes can use them before
 * asking for admission.
 */
#include "GenerationGateway.h"

#include "AccountStore.h"
#include "GenerationLog.h"
#include "ServiceOptions.h"

#include <QJsonDocument>
#include <httplib.h>

namespace {

const QString kNoPoints = QStringLiteral("积分不足，请充值或开通会员");

// What a failing upstream provider's error looks like through a thin gateway.
const QString kUpstreamMessage =
    QStringLiteral("Upstream provider error: openai returned 502 Bad Gateway (request timed out)");

const char kProxyPage[] = "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>\r\n"
                          "<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>"
                          "\r\n</body>\r\n</html>\r\n";

} // namespace

GenerationGateway::GenerationGateway(AccountStore &accounts, GenerationLog &generations,
                                     const ServiceOptions &options)
    : m_accounts(accounts)
    , m_generations(generations)
    , m_limiter(options.gatewayRequestsPerMinute) {}

ApiReply GenerationGateway::providerJson(const QJsonObject &body, int status) {
    return ApiReply::content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                             "application/json; charset=utf-8", status);
}

// The status goes out twice, as the HTTP status and as error.code in the body.
ApiReply GenerationGateway::providerError(int status, const QString &message, const QString &type) {
    return providerJson(
        QJsonObject{{"error", QJsonObject{{"message", message}, {"type", type}, {"code", status}}}},
        status);
}

// Writes to `failure` only when it returns nullopt, and without a null check, so callers must pass
// a real reply.
std::optional<QJsonObject> GenerationGateway::jsonBody(const ApiRequest &request, qint64 limitBytes,
                                                       Style style, ApiReply *failure) {
    const auto refuse = [style](int status, const QString &message) {
        return style == Style::Provider
                   ? providerError(status, message, QStringLiteral("invalid_request_error"))
                   : ApiReply::failure(status, message);
    };
    const std::string &body = request.http().body;
    // Checked before parsing, so an oversized body costs no parse; a body of exactly limitBytes
    // passes.
    if (qint64(body.size()) > limitBytes) {
        *failure = refuse(413, QStringLiteral("请求内容过大"));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &error);
    // An empty body is a parse error and a valid JSON array fails isObject, so both get the 400.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *failure = refuse(400, QStringLiteral("请求内容不是有效的 JSON 对象"));
        return std::nullopt;
    }
    return document.object();
}

ApiReply GenerationGateway::deliberateFailure(const FailureSwitch::Failure &failure, Style style) {
    switch (failure.mode) {
    case FailureSwitch::Mode::UpstreamError:
        // The envelope's code is the status times 100, so 502 gives 50200; the provider style
        // repeats the status itself.
        if (style == Style::Envelope)
            return ApiReply::content(QJsonDocument(QJsonObject{{"code", failure.status * 100},
                                                               {"message", kUpstreamMessage},
                                                               {"data", QJsonValue::Null}})
                                         .toJson(QJsonDocument::Compact)
                                         .toStdString(),
                                     "application/json; charset=utf-8", failure.status);
        return providerError(failure.status, kUpstreamMessage, QStringLiteral("upstream_error"));
    case FailureSwitch::Mode::NonJson:
        return ApiReply::content(kProxyPage, "text/html", failure.status);
    // admit calls this for three modes, so the one that lands here is EmptyBody.
    default:
        return ApiReply::content(std::string(), "text/plain", failure.status);
    }
}

std::variant<GatewayTicket, ApiReply> GenerationGateway::admit(const ApiRequest &request,
                                                               Style style, const Charge &charge) {
    const auto refuse = [style](int status, const QString &message, const char *type) {
        return style == Style::Provider ? providerError(status, message, QLatin1String(type))
                                        : ApiReply::failure(status, message);
    };
    // Sign-in comes first because the limiter below counts by user id.
    if (!request.signedIn())
        return refuse(401, QStringLiteral("登录已失效，请重新登录"), "unauthorized");
    if (!m_limiter.admit(request.userId(), m_accounts.now()))
        return refuse(429, QStringLiteral("请求过于频繁，请稍后再试"), "rate_limited");
    const FailureSwitch::Failure failure = m_failures.take();
    // The two task modes are not answered here but travel on in ticket.failure for the caller to
    // act out. Returning before the charge means a deliberate failure takes no points and starts
    // no log row.
    if (failure.mode == FailureSwitch::Mode::UpstreamError ||
        failure.mode == FailureSwitch::Mode::NonJson ||
        failure.mode == FailureSwitch::Mode::EmptyBody)
        return deliberateFailure(failure, style);

    GatewayTicket ticket;
    ticket.userId = request.userId();
    ticket.charged = charge.points;
    ticket.description = charge.description;
    ticket.failure = failure.mode;
    // The charge comes before the log row, so a refused charge leaves no row behind. A free
    // request skips the account change.
    if (charge.points > 0) {
        const Result<qint64> balance = m_accounts.changePoints(
            ticket.userId, -charge.points, LedgerKinds::consumption(charge.description));
        if (!balance.ok())
            return refuse(402, kNoPoints, "insufficient_points");
    }
    // An empty kind leaves generationId at 0, which finish takes as no row to close.
    if (!charge.kind.isEmpty())
        ticket.generationId = m_generations.start(ticket.userId, charge.kind, charge.model,
                                                  GenerationLog::kProcessing, charge.queuedMs);
    return ticket;
}

// Call it once per ticket: nothing here marks a ticket as settled, so a second failing call would
// give the points back again.
void GenerationGateway::finish(const GatewayTicket &ticket, bool succeeded) {
    if (ticket.generationId != 0)
        m_generations.setStatus(ticket.generationId,
                                succeeded ? GenerationLog::kSuccess : GenerationLog::kFailed);
    if (!succeeded && ticket.charged > 0)
        m_accounts.changePoints(ticket.userId, ticket.charged,
                                LedgerKinds::refund(ticket.description));
}
