/*
 * Turns a conversation into one chat-completion call and its answer into a single result.
 * requestBody() builds the JSON; while the answer arrives, each piece goes to an EventStreamReader
 * and, up to a limit, to a raw copy, and the completion handler picks one of the two by content
 * type. The reader and the raw copy are held by shared pointers in both callbacks, so they live as
 * long as the transfer needs them. buildUserMessage() stands apart: it prepares a message that a
 * caller can place in the array to send.
 */
#include "TextProtocol.h"

#include "AiConfig.h"
#include "EventStreamReader.h"
#include "GatewayErrors.h"
#include "GenerationTexts.h"
#include "ModelSelection.h"
#include "ServiceClient.h"

#include <QJsonDocument>
#include <QTimer>

namespace {

// An answer that is not a stream is one small JSON object; more is not kept for it.
constexpr qsizetype kPlainAnswerLimit = 4 << 20;

// A missing key or a value of another type at any level reads as empty, so callers take an empty
// string to mean that there is no error.
QString errorOf(const QJsonObject &object) {
    return object.value(QLatin1String("error"))
        .toObject()
        .value(QLatin1String("message"))
        .toString();
}

} // namespace

TextProtocol::TextProtocol(ServiceClient &client, MediaStore *media)
    : m_client(client)
    , m_references(client, media) {}

QJsonObject TextProtocol::requestBody(const AiConfig &config, const QJsonArray &messages) {
    // A blank model falls back to textModel; the chosen name is trimmed only when it is resolved
    // below.
    const QString reference = config.model.trimmed().isEmpty() ? config.textModel : config.model;
    QJsonArray sent;
    const QString system = config.systemPrompt.trimmed();
    if (!system.isEmpty())
        sent.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), system}});
    // Each message is rebuilt from its role and content alone, so other keys a caller keeps in it
    // are not sent. The content is copied as a JSON value and may be a string or an array of
    // parts.
    for (const QJsonValue message : messages) {
        const QJsonObject object = message.toObject();
        sent.append(
            QJsonObject{{QStringLiteral("role"), object.value(QLatin1String("role"))},
                        {QStringLiteral("content"), object.value(QLatin1String("content"))}});
    }
    return {{QStringLiteral("model"),
             ModelSelection::resolveModelRequestConfig(config, reference.trimmed()).model},
            {QStringLiteral("messages"), sent},
            {QStringLiteral("stream"), true}};
}

Result<QString> TextProtocol::readPlainAnswer(const QByteArray &body) {
    // A body that does not parse becomes an empty object and ends as a success with empty text,
    // which requestImageQuestion() replaces with kNoContentText.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue code = answer.value(QLatin1String("code"));
    // The code is judged independently of the HTTP status: {"code": 7, "msg": "busy"} fails with
    // the sanitised "busy", while a code of 0 or none goes on to the error object.
    if (code.isDouble() && code.toDouble() != 0) {
        QString message = answer.value(QLatin1String("msg")).toString();
        if (message.isEmpty())
            message = errorOf(answer);
        return Result<QString>::failure(message.isEmpty() ? GatewayErrors::kFallbackText
                                                          : GatewayErrors::sanitize(message));
    }
    if (const QString error = errorOf(answer); !error.isEmpty())
        return Result<QString>::failure(GatewayErrors::sanitize(error));
    // at(0) of an empty array gives an undefined value, so an answer without choices reads as
    // empty text.
    return Result<QString>::success(answer.value(QLatin1String("choices"))
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value(QLatin1String("message"))
                                        .toObject()
                                        .value(QLatin1String("content"))
                                        .toString());
}

void TextProtocol::requestImageQuestion(const AiConfig &config, const QJsonArray &messages,
                                        const std::function<void(const QString &)> &onText,
                                        const GenerationOptions &options, QObject *context,
                                        const std::function<void(Result<QString>)> &done) {
    // Stopping the transfer is also how an error event ends the read early.
    const CancelToken abort;
    // The link runs one way: the caller's token cancels abort, but an abort after an error event
    // leaves the caller's token untouched. A token cancelled beforehand is passed on directly,
    // without relying on onCancel() to report it.
    if (options.cancel.isCancelled())
        abort.cancel();
    else
        options.cancel.onCancel(context, [abort] { abort.cancel(); });

    auto reader = std::make_shared<EventStreamReader>();
    reader->onText = onText;
    auto raw = std::make_shared<QByteArray>();
    TransferHooks hooks{abort, {}, {}, {}};
    hooks.onData = [reader, raw, abort](const QByteArray &chunk) {
        // The size is tested before appending, so the copy may pass 4194304 bytes by one piece;
        // later pieces reach only the reader.
        if (raw->size() <= kPlainAnswerLimit)
            raw->append(chunk);
        reader->feed(chunk);
        if (!reader->error().isEmpty())
            abort.cancel();
    };

    ServiceCall call = ServiceCall::withJson("POST", QStringLiteral("/gw/v1/chat/completions"),
                                             requestBody(config, messages));
    call.headers.append(std::pair<QByteArray, QByteArray>("Accept", "text/event-stream"));
    m_client.exchange(
        call, context,
        [reader, raw, onText, cancel = options.cancel, done](const TransportAnswer &answer) {
            const auto fail = [done](const QString &text) { done(Result<QString>::failure(text)); };
            // This must come before the cancellation check: the data hook cancels the transfer
            // itself after an error event, and the service's message would otherwise be reported
            // as a cancelled request.
            if (!reader->error().isEmpty())
                return fail(GatewayErrors::sanitize(reader->error()));
            if (cancel.isCancelled() || answer.outcome == TransportAnswer::Outcome::Cancelled)
                return done(Result<QString>::cancelled());
            if (answer.outcome == TransportAnswer::Outcome::NetworkFailure)
                return fail(
                    answer.errorText.isEmpty()
                        ? GatewayErrors::kFallbackText
                        : GatewayErrors::sanitize(GenerationTexts::networkRequestFailedPrefix() +
                                                  answer.errorText));
            if (answer.httpStatus < 200 || answer.httpStatus > 299)
                return fail(GatewayErrors::httpErrorMessage(answer.httpStatus, answer.body));
            QString text;
            // Everything that is not plainly JSON, an empty content type included, is read as a
            // stream.
            if (answer.contentType.contains("json") &&
                !answer.contentType.contains("event-stream")) {
                Result<QString> plain = readPlainAnswer(*raw);
                if (!plain.ok())
                    return fail(plain.error());
                text = plain.value();
            } else {
                // The last event may lack its closing empty line, so finish() can still add text
                // or an error; hence the second look at error().
                reader->finish();
                if (!reader->error().isEmpty())
                    return fail(GatewayErrors::sanitize(reader->error()));
                text = reader->text();
            }
            // The placeholder also goes through onText, so a view that follows the stream shows
            // the same text as the final result.
            if (text.isEmpty()) {
                text = kNoContentText;
                if (onText)
                    onText(text);
            }
            done(Result<QString>::success(text));
        },
        hooks);
}

void TextProtocol::buildUserMessage(const QString &prompt, const QList<ReferenceImage> &pictures,
                                    const CancelToken &cancel, QObject *context,
                                    std::function<void(Result<QJsonObject>)> done) {
    m_references.toDataUrls(
        pictures, cancel, context, [prompt, done = std::move(done)](Result<QStringList> urls) {
            if (!urls.ok())
                return done(Result<QJsonObject>::failureOf(urls));
            QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")}};
            // Without pictures the content is a plain string; with them it becomes an array that
            // starts with the text part.
            if (urls.value().isEmpty()) {
                message.insert(QStringLiteral("content"), prompt);
                return done(Result<QJsonObject>::success(message));
            }
            QJsonArray parts{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                         {QStringLiteral("text"), prompt}}};
            for (const QString &url : urls.value())
                parts.append(QJsonObject{
                    {QStringLiteral("type"), QStringLiteral("image_url")},
                    {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), url}}}});
            message.insert(QStringLiteral("content"), parts);
            done(Result<QJsonObject>::success(message));
        });
}
