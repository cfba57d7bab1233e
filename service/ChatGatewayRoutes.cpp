/*
 * Answers chat completion requests, either as one JSON body or as server-sent events. The handler
 * checks the body, asks the gateway to admit the request and only then has ChatAnswer write the
 * text. The ticket from admit() carries the failure mode, which whole() and streamed() consult
 * before they report the outcome through gateway.finish(). A stream that is made to stall ends
 * without that report.
 */
#include "ApiRouter.h"
#include "ChatAnswer.h"
#include "ModelCatalog.h"
#include "RequestFields.h"
#include "Routes.h"
#include "Secrets.h"
#include "ServiceContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <thread>

namespace {

constexpr qsizetype kMostMessages = 200;
constexpr qsizetype kLongestName = 128;
// A stream that the failure switch holds open gives up after this long.
constexpr auto kLongestStall = std::chrono::minutes(10);
const QString kStreamFailure = QStringLiteral("upstream provider stream interrupted");

ApiReply invalid(const QString &message) {
    return GenerationGateway::providerError(400, message, QStringLiteral("invalid_request_error"));
}

bool isWellFormed(const QJsonArray &messages) {
    if (messages.isEmpty() || messages.size() > kMostMessages)
        return false;
    // An entry that is not an object turns into an empty one here and fails for want of a role.
    // Role names and the parts inside an array are not checked, because ChatAnswer skips those it
    // does not know.
    for (const QJsonValue value : messages) {
        const QJsonObject message = value.toObject();
        const QJsonValue content = message.value(QLatin1String("content"));
        if (!message.value(QLatin1String("role")).isString() ||
            !(content.isString() || content.isArray()))
            return false;
    }
    return true;
}

// The fields that all chunks of one answer repeat. The random id is drawn when the object is built
// and kept by its copies, so one request must use one Completion throughout.
struct Completion {
    QString id = QStringLiteral("chatcmpl-") + Secrets::randomId();
    qint64 created = 0;
    QString model;

    // The finish reason tells a client where the answer ends: streamed() passes null until the
    // closing chunk, which has an empty delta and "stop".
    QJsonObject chunk(const QJsonObject &delta, const QJsonValue &finishReason) const {
        return {{"id", id},
                {"object", "chat.completion.chunk"},
                {"created", created},
                {"model", model},
                {"choices", QJsonArray{QJsonObject{
                                {"index", 0}, {"delta", delta}, {"finish_reason", finishReason}}}}};
    }
};

// Compact JSON escapes line breaks inside strings, so the payload stays on one data line and the
// blank line after it is what ends the event.
std::string event(const QJsonObject &payload) {
    return "data: " + QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

// Sends `answer` piece by piece (as exactly "text/event-stream", which httplib never
// compresses: a compressed stream would arrive all at once); under the failure switch the stream
// breaks off half-way with an error event, or stalls there.
ApiReply streamed(GenerationGateway &gateway, const GatewayTicket &ticket,
                  const Completion &completion, const QString &answer, int delayMs) {
    // The ticket, completion and answer are copied into the writer, so it does not depend on the
    // caller's locals. The gateway is held by reference and has to outlive the stream.
    return ApiReply::stream("text/event-stream", [&gateway, ticket, completion, answer,
                                                  delayMs](const ApiReply::ChunkWriter &write) {
        const QStringList pieces = ChatAnswer::pieces(answer);
        // Any mode other than Off stops at half, rounded down: of 9 pieces, 4 are sent.
        const qsizetype breakAt =
            ticket.failure == FailureSwitch::Mode::Off ? pieces.size() : pieces.size() / 2;
        // The result of each write is kept in open, and once it is false no further pieces are
        // written.
        bool open = write(
            event(completion.chunk({{"role", "assistant"}, {"content", ""}}, QJsonValue::Null)));
        for (qsizetype i = 0; open && i < breakAt; ++i) {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            open = write(event(completion.chunk({{"content", pieces.at(i)}}, QJsonValue::Null)));
        }
        if (ticket.failure == FailureSwitch::Mode::TaskNeverEnds) {
            const auto until = std::chrono::steady_clock::now() + kLongestStall;
            // A line that starts with a colon is a comment in server-sent events, so the client
            // receives no answer data, while each write still shows whether the connection is
            // open. The loop ends when a write fails or the time limit is reached.
            while (open && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                open = write(": waiting\n\n");
            }
            return;
        }
        if (ticket.failure == FailureSwitch::Mode::TaskFails) {
            // Reported even when the client has already gone; only the error event depends on
            // open.
            gateway.finish(ticket, false);
            if (open)
                write(event({{"error", QJsonObject{{"message", kStreamFailure},
                                                   {"type", "upstream_error"}}}}));
            return;
        }
        // finish() returns before the closing events go out, so a client that reacts to [DONE]
        // does so after the outcome was reported.
        gateway.finish(ticket, true);
        if (open && write(event(completion.chunk({}, QStringLiteral("stop")))))
            write("data: [DONE]\n\n");
    });
}

ApiReply whole(GenerationGateway &gateway, const GatewayTicket &ticket,
               const Completion &completion, const QString &answer) {
    // TaskFails is the one mode that changes a whole answer. Its error goes out through
    // providerJson() just as a success does, so the "error" key in the body is what sets it apart.
    if (ticket.failure == FailureSwitch::Mode::TaskFails) {
        gateway.finish(ticket, false);
        return GenerationGateway::providerJson(
            {{"error", QJsonObject{{"message", kStreamFailure}, {"type", "upstream_error"}}}});
    }
    gateway.finish(ticket, true);
    // The usage figure is the answer's length in UTF-16 units, not a tokenizer's count.
    const qsizetype length = answer.size();
    return GenerationGateway::providerJson(
        {{"id", completion.id},
         {"object", "chat.completion"},
         {"created", completion.created},
         {"model", completion.model},
         {"choices", QJsonArray{QJsonObject{
                         {"index", 0},
                         {"message", QJsonObject{{"role", "assistant"}, {"content", answer}}},
                         {"finish_reason", "stop"}}}},
         {"usage", QJsonObject{{"completion_tokens", length}}}});
}

} // namespace

// Chat completions in the OpenAI format: streamed as server-sent events when the request
// asks for a stream, as OpenAI does.
void addChatGatewayRoutes(ApiRouter &router, ServiceContext &context) {
    router.post("/gw/v1/chat/completions", Access::OptionalUser,
                [&context](const ApiRequest &request) {
                    // A starting value for jsonBody() to replace, returned only when there is no
                    // body. In the size limit, Base64 turns 3 bytes into 4 characters: an upload
                    // limit of 3 MiB allows 4 MiB, plus 64 KiB for the rest of the JSON.
                    ApiReply failure = invalid({});
                    // Pictures travel inline, so a request may be as large as an upload in Base64.
                    const std::optional<QJsonObject> body = GenerationGateway::jsonBody(
                        request, context.uploads.limitBytes() / 3 * 4 + 64 * 1024,
                        GenerationGateway::Style::Provider, &failure);
                    if (!body)
                        return failure;
                    const QString model = RequestFields::text(*body, "model").value_or(QString());
                    // A missing or wrongly typed value becomes an empty array, which
                    // isWellFormed() refuses.
                    const QJsonArray messages = body->value(QLatin1String("messages")).toArray();
                    if (model.trimmed().isEmpty() || model.size() > kLongestName)
                        return invalid(QStringLiteral("参数错误：model"));
                    if (!isWellFormed(messages))
                        return invalid(QStringLiteral("参数错误：messages"));
                    const QJsonValue stream = body->value(QLatin1String("stream"));

                    // The body checks stand before this call, so a malformed request gets its 400
                    // without reaching admit(). The result is either a finished refusal, passed on
                    // as it is, or a ticket.
                    auto admitted = context.gateway.admit(
                        request, GenerationGateway::Style::Provider,
                        {QString(), model, ModelCatalog::price(QStringLiteral("llm"), model),
                         QStringLiteral("文本生成 · ") + model});
                    if (ApiReply *refusal = std::get_if<ApiReply>(&admitted))
                        return *refusal;
                    const GatewayTicket ticket = std::get<GatewayTicket>(admitted);

                    Completion completion;
                    // The clock counts milliseconds and the OpenAI format seconds: 1700000000500
                    // becomes 1700000000.
                    completion.created = context.clock() / 1000;
                    completion.model = model;
                    const QString answer = ChatAnswer::write(model, messages);
                    // toBool() is false for a missing value and for anything that is not a JSON
                    // boolean, so those requests get a whole answer.
                    if (!stream.toBool())
                        return whole(context.gateway, ticket, completion, answer);
                    return streamed(context.gateway, ticket, completion, answer,
                                    context.options.chatPieceDelayMs);
                });
}
