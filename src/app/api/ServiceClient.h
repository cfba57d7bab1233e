#pragma once

#include "AppTexts.h"
#include "Result.h"
#include "ServiceTransport.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

/// How a service call reports its end: the value, or the user-facing failure text
/// (kRequestCancelledText when it was cancelled).
template <typename T> using ServiceCallback = std::function<void(Result<T>)>;

// One call to a service endpoint.
struct ServiceCall {
    QByteArray method = "GET";
    /// Begins with "/"; may carry a query that is already URL-encoded.
    QString path;
    /// JSON text, or empty.
    QByteArray body;
    /// Added to (or replacing) the default headers.
    QList<std::pair<QByteArray, QByteArray>> headers;
    /// What the log shows instead of the path, for paths that carry a secret (a scan key).
    QString logLabel;
    /// When not empty, the body is a multipart form of these parts instead of `body`.
    QList<FormPart> form = {};
    /// When set, the body is streamed from this file instead of `body`.
    QString bodyFile = {};

    static ServiceCall get(QString path) { return {"GET", std::move(path), {}, {}, {}, {}}; }
    static ServiceCall withJson(QByteArray method, QString path, const QJsonObject &body);
    /// `path` followed by "?name=value&…" for the items whose value is not empty, each
    /// URL-encoded; `path` alone when none is left.
    static QString pathWithQuery(QString path, const QList<std::pair<QString, QString>> &query);
};

/// Failure text for a success answer that lacks what the caller needs.
inline const QString kIncompleteAnswerText = AppTexts::answerIncomplete();

// One failed call, kept for diagnostics. Holds no token and no body.
struct ServiceFailure {
    QDateTime at;
    QByteArray method;
    QString label;
    int httpStatus = 0;
    QString message;
};

// The one place through which the program calls the online service. It builds every
// request (base address, JSON content type, bearer token when there is one, no caching),
// judges the answer envelope (`code` 20000 is the only success) and maps every failure to a
// text for the user. Calls run on the UI thread and may overlap; each reads the token when
// it starts. Every callback takes a context object: when the context is destroyed first,
// the request is aborted and the callback never runs.
class ServiceClient : public QObject {
    Q_OBJECT

public:
    ServiceClient(ServiceTransport &transport, std::function<QUrl()> baseUrl,
                  QObject *parent = nullptr);

    /// The program's client: the network through NetworkAccess::manager(), the address from
    /// ServiceAddress::baseUrl().
    static ServiceClient &instance();

    /// The sign-in token sent as "Authorization: Bearer <token>"; empty for none.
    void setToken(const QString &token) { m_token = token; }
    bool hasToken() const { return !m_token.isEmpty(); }
    QUrl baseUrl() const { return m_baseUrl(); }

    /// Performs `call` and hands the envelope's `data` to `done`.
    void request(const ServiceCall &call, QObject *context, ServiceCallback<QJsonValue> done,
                 const TransferHooks &hooks = {});
    /// Sends `file` as the single multipart field "file" by POST to `path`; the answer is
    /// judged like that of request().
    void upload(const QString &path, const UploadFile &file, QObject *context,
                ServiceCallback<QJsonValue> done, const TransferHooks &hooks = {});
    /// Fetches the bytes at `address` (absolute, or a path on the service). The token goes
    /// only to the service's own origin. Any status other than 2xx fails.
    void download(const QString &address, QObject *context, ServiceCallback<QByteArray> done,
                  const TransferHooks &hooks = {});

    /// Performs `call` like request() but hands over the answer as it came, whatever its
    /// status, for the endpoints that do not answer with the envelope (the generation gateway).
    void exchange(const ServiceCall &call, QObject *context,
                  std::function<void(TransportAnswer)> done, const TransferHooks &hooks = {});
    /// GETs `address` (absolute, or a path on the service) and hands over the answer as it
    /// came. The token goes only to the service's own origin.
    void fetch(const QString &address, QObject *context, std::function<void(TransportAnswer)> done,
               const TransferHooks &hooks = {});

    /// The most recent failures, oldest first; at most kFailuresKept.
    QList<ServiceFailure> recentFailures() const { return m_failures; }
    static constexpr int kFailuresKept = 20;

    /// The envelope's `data`, or the failure text of the answer (the one envelope reader).
    static Result<QJsonValue> judgeEnvelope(const TransportAnswer &answer);

private:
    /// Turns the transport's answer into the caller's result, hands it over and returns how it
    /// ended, for the log.
    using Finisher = std::function<Result<void>(const TransportAnswer &)>;

    void send(const TransportRequest &request, const QString &label, QObject *context,
              const TransferHooks &hooks, Finisher finish);
    static Finisher envelopeFinisher(ServiceCallback<QJsonValue> done);
    TransportRequest prepare(const ServiceCall &call) const;
    TransportRequest prepareFetch(const QString &address, QString *label) const;
    static Result<QByteArray> judgeDownload(const TransportAnswer &answer);
    void remember(ServiceFailure failure);
    QUrl addressOf(const QString &path) const;
    void addToken(TransportRequest &request) const;

    ServiceTransport &m_transport;
    std::function<QUrl()> m_baseUrl;
    QString m_token;
    QList<ServiceFailure> m_failures;
};
