/*
 * Turns calls on the online service into transport requests and judges the answers. Each request
 * goes through send(), which gives the transport a callback wrapped around a Finisher. The
 * Finisher interprets the raw answer, calls the caller's callback and returns the outcome, from
 * which send() logs and remembers failures. request() and upload() unwrap the JSON envelope,
 * download() yields bytes, while exchange() and fetch() hand over the raw answer.
 */
#include "ServiceClient.h"

#include "AppTexts.h"
#include "NetworkAccess.h"
#include "NetworkTransport.h"
#include "ServiceAddress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>

// Each call is logged at debug level (QT_LOGGING_RULES="yunque.service.debug=true"), each
// failure as a warning.
Q_LOGGING_CATEGORY(lcServiceClient, "yunque.service", QtInfoMsg)

namespace {

const QString kFallbackFailure = AppTexts::requestFailed();
constexpr double kSuccessCode = 20000;

// Decides whether the token may go along with a fetch. Ports are compared as written: an address
// with ":443" does not match one that leaves the port out.
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(-1) == b.port(-1);
}

// How a raw answer ended, for the failure log.
Result<void> answerOutcome(const TransportAnswer &answer) {
    switch (answer.outcome) {
    case TransportAnswer::Outcome::Cancelled:
        return Result<void>::cancelled();
    case TransportAnswer::Outcome::NetworkFailure:
        return Result<void>::failure(answer.errorText);
    case TransportAnswer::Outcome::Answered:
        break;
    }
    // Status 0 means that no HTTP status exists, and it counts as success here.
    if (answer.httpStatus != 0 && (answer.httpStatus < 200 || answer.httpStatus > 299))
        return Result<void>::failure(QStringLiteral("HTTP %1").arg(answer.httpStatus));
    return Result<void>::success();
}

} // namespace

ServiceCall ServiceCall::withJson(QByteArray method, QString path, const QJsonObject &body) {
    return {std::move(method),
            std::move(path),
            QJsonDocument(body).toJson(QJsonDocument::Compact),
            {},
            {},
            {}};
}

// Expects a path without a query. Empty values are left out and the separator changes only after a
// pair is written: "/x" with a="1 2", b="" and c="3" gives "/x?a=1%202&c=3".
QString ServiceCall::pathWithQuery(QString path, const QList<std::pair<QString, QString>> &query) {
    QChar separator = QLatin1Char('?');
    for (const auto &[name, value] : query) {
        if (value.isEmpty())
            continue;
        path += separator + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(value));
        separator = QLatin1Char('&');
    }
    return path;
}

ServiceClient::ServiceClient(ServiceTransport &transport, std::function<QUrl()> baseUrl,
                             QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_baseUrl(std::move(baseUrl)) {}

ServiceClient &ServiceClient::instance() {
    // Must be initialised before the client, which keeps a reference to it; as a static it lives
    // on until the program's static objects are destroyed.
    static NetworkTransport transport(NetworkAccess::manager());
    static ServiceClient *client =
        new ServiceClient(transport, &ServiceAddress::baseUrl, QCoreApplication::instance());
    return *client;
}

// Asks for the base address on each call, so a change applies from the next request. The path must
// start with "/", because all trailing slashes of the base are removed.
QUrl ServiceClient::addressOf(const QString &path) const {
    QString base = m_baseUrl().toString();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

void ServiceClient::addToken(TransportRequest &request) const {
    if (!m_token.isEmpty())
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + m_token.toUtf8()));
}

TransportRequest ServiceClient::prepare(const ServiceCall &call) const {
    TransportRequest request;
    request.method = call.method;
    request.url = addressOf(call.path);
    request.body = call.body;
    request.form = call.form;
    request.bodyFile = call.bodyFile;
    // A multipart form needs its own Content-Type with the boundary, which the transport's form
    // supplies; a JSON type here would hide it.
    if (call.form.isEmpty())
        request.headers.append(
            std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    for (const auto &header : call.headers) {
        // A call's header replaces an earlier one of the same name in any letter case, so
        // "content-type" overrides the JSON default instead of being sent beside it.
        request.headers.removeIf([&header](const auto &present) {
            return present.first.compare(header.first, Qt::CaseInsensitive) == 0;
        });
        request.headers.append(header);
    }
    addToken(request);
    return request;
}

void ServiceClient::request(const ServiceCall &call, QObject *context,
                            ServiceCallback<QJsonValue> done, const TransferHooks &hooks) {
    // The query is cut off for the log: "/api/x?appKey=1" is logged as "/api/x".
    const QString label =
        call.logLabel.isEmpty() ? call.path.section(QLatin1Char('?'), 0, 0) : call.logLabel;
    send(prepare(call), label, context, hooks, envelopeFinisher(std::move(done)));
}

void ServiceClient::exchange(const ServiceCall &call, QObject *context,
                             std::function<void(TransportAnswer)> done,
                             const TransferHooks &hooks) {
    const QString label =
        call.logLabel.isEmpty() ? call.path.section(QLatin1Char('?'), 0, 0) : call.logLabel;
    send(prepare(call), label, context, hooks,
         [done = std::move(done)](const TransportAnswer &answer) {
             // The caller gets the answer whatever its status; the outcome returned afterwards
             // serves only the log and the list of failures.
             done(answer);
             return answerOutcome(answer);
         });
}

void ServiceClient::upload(const QString &path, const UploadFile &file, QObject *context,
                           ServiceCallback<QJsonValue> done, const TransferHooks &hooks) {
    TransportRequest request;
    request.method = "POST";
    request.url = addressOf(path);
    // The transport builds the multipart form from this file, so no Content-Type is set here.
    request.upload = file;
    addToken(request);
    send(request, path, context, hooks, envelopeFinisher(std::move(done)));
}

// Prepares a GET-style fetch of an address that may be relative to the service or point elsewhere.
// The label leaves out query and user info, and shortens a data: address, which holds its whole
// content, to "data:".
TransportRequest ServiceClient::prepareFetch(const QString &address, QString *label) const {
    TransportRequest request;
    request.url = QUrl(ServiceAddress::resolveAvatarUrl(address, m_baseUrl()));
    // Other hosts must not receive the sign-in token, so it is added only for the service's own
    // origin.
    if (sameOrigin(request.url, m_baseUrl()))
        addToken(request);
    *label = request.url.scheme() == QLatin1String("data")
                 ? QStringLiteral("data:")
                 : request.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return request;
}

void ServiceClient::download(const QString &address, QObject *context,
                             ServiceCallback<QByteArray> done, const TransferHooks &hooks) {
    QString label;
    TransportRequest request = prepareFetch(address, &label);
    send(request, label, context, hooks, [done = std::move(done)](const TransportAnswer &answer) {
        Result<QByteArray> result = judgeDownload(answer);
        // Taken before the result is moved into the callback, after which it can no longer be
        // read.
        Result<void> outcome =
            result.ok() ? Result<void>::success() : Result<void>::failureOf(result);
        done(std::move(result));
        return outcome;
    });
}

void ServiceClient::fetch(const QString &address, QObject *context,
                          std::function<void(TransportAnswer)> done, const TransferHooks &hooks) {
    QString label;
    TransportRequest request = prepareFetch(address, &label);
    send(request, label, context, hooks, [done = std::move(done)](const TransportAnswer &answer) {
        done(answer);
        return answerOutcome(answer);
    });
}

// The one way out to the transport. The callback holds copies of method, label and timer, so it
// needs nothing from this client, which may be gone when the answer arrives.
void ServiceClient::send(const TransportRequest &request, const QString &label, QObject *context,
                         const TransferHooks &hooks, Finisher finish) {
    const QByteArray method = request.method;
    QElapsedTimer timer;
    timer.start();
    QPointer<ServiceClient> self(this);
    m_transport.send(
        request, context, hooks,
        [self, method, label, timer, finish = std::move(finish)](const TransportAnswer &answer) {
            // Runs the caller's callback, so the time logged below includes it, and the callback
            // may even destroy this client; hence the check of `self` before remembering.
            const Result<void> outcome = finish(answer);
            qCDebug(lcServiceClient).noquote()
                << method << label << "->" << answer.httpStatus << "in" << timer.elapsed() << "ms";
            const QString failure = outcome.cause();
            // A cancelled call is no failure: it gets the debug line but neither a warning nor an
            // entry in the list.
            if (outcome.ok() || outcome.isCancelled() || failure.isEmpty())
                return;
            qCWarning(lcServiceClient).noquote() << method << label << "failed:" << failure;
            if (self)
                self->remember(
                    {QDateTime::currentDateTimeUtc(), method, label, answer.httpStatus, failure});
        });
}

// Wraps a JSON callback as a Finisher. The callback is called for each judged answer, good or bad,
// and the outcome is copied out before the result is moved away.
ServiceClient::Finisher ServiceClient::envelopeFinisher(ServiceCallback<QJsonValue> done) {
    return [done = std::move(done)](const TransportAnswer &answer) {
        Result<QJsonValue> result = judgeEnvelope(answer);
        Result<void> outcome =
            result.ok() ? Result<void>::success() : Result<void>::failureOf(result);
        done(std::move(result));
        return outcome;
    };
}

// Reads an envelope of `code`, `message` and `data`. The HTTP status is not consulted, so an error
// status whose body carries a message still gives the user that message.
Result<QJsonValue> ServiceClient::judgeEnvelope(const TransportAnswer &answer) {
    switch (answer.outcome) {
    case TransportAnswer::Outcome::Cancelled:
        return Result<QJsonValue>::cancelled();
    case TransportAnswer::Outcome::NetworkFailure:
        return Result<QJsonValue>::failure(answer.errorText);
    case TransportAnswer::Outcome::Answered:
        break;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Result<QJsonValue>::failure(
            AppTexts::answerUnreadable().arg(parseError.errorString()));
    const QJsonObject envelope = document.object();
    const QJsonValue code = envelope.value(QLatin1String("code"));
    // The code must be a JSON number; the text "20000" is a failure. A body that is valid JSON but
    // not an object reads as an empty envelope and ends here with the fallback text.
    if (!code.isDouble() || code.toDouble() != kSuccessCode) {
        const QString message = envelope.value(QLatin1String("message")).toString();
        return Result<QJsonValue>::failure(message.isEmpty() ? kFallbackFailure : message);
    }
    // A missing `data` is still a success and gives an undefined value, which toObject() in
    // callers turns into an empty object.
    return Result<QJsonValue>::success(envelope.value(QLatin1String("data")));
}

// Unlike judgeEnvelope(), this goes by the HTTP status, since the body is arbitrary bytes with no
// envelope to inspect.
Result<QByteArray> ServiceClient::judgeDownload(const TransportAnswer &answer) {
    switch (answer.outcome) {
    case TransportAnswer::Outcome::Cancelled:
        return Result<QByteArray>::cancelled();
    case TransportAnswer::Outcome::NetworkFailure:
        return Result<QByteArray>::failure(answer.errorText);
    case TransportAnswer::Outcome::Answered:
        break;
    }
    // data: addresses carry no HTTP status.
    if (answer.httpStatus != 0 && (answer.httpStatus < 200 || answer.httpStatus > 299))
        return Result<QByteArray>::failure(AppTexts::downloadFailedStatus().arg(answer.httpStatus));
    return Result<QByteArray>::success(answer.body);
}

// Keeps the newest kFailuresKept entries, oldest first, so a long run of failures cannot grow the
// list without limit.
void ServiceClient::remember(ServiceFailure failure) {
    m_failures.append(std::move(failure));
    while (m_failures.size() > kFailuresKept)
        m_failures.removeFirst();
}
