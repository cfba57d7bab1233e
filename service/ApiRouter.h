#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class AccountStore;

// Envelope codes besides success (20000): the HTTP status times 100.
namespace EnvelopeCode {
constexpr int kSuccess = 20000;
} // namespace EnvelopeCode

// What a handler answers: envelope data, an envelope failure, or raw content (pictures,
// pages).
class ApiReply {
public:
    static ApiReply data(QJsonValue value);
    /// An envelope failure with HTTP status `status` and code `status` × 100.
    static ApiReply failure(int status, const QString &message);
    static ApiReply content(std::string bytes, std::string contentType, int status = 200);
    static ApiReply html(const QString &title, const QString &bodyHtml, int status = 200);
    /// A file streamed from disk.
    static ApiReply file(QString path, std::string contentType);
    /// Writes one piece of a streamed body; false once the client has gone.
    using ChunkWriter = std::function<bool(const std::string &)>;
    /// A body sent in chunks while `produce` writes them (server-sent events).
    static ApiReply stream(std::string contentType,
                           std::function<void(const ChunkWriter &)> produce);

    void writeTo(httplib::Response &response) const;

private:
    enum class Kind { Envelope, Content, File, Stream };
    Kind m_kind = Kind::Envelope;
    int m_status = 200;
    QJsonObject m_envelope;
    std::string m_bytes;
    std::string m_contentType;
    QString m_path;
    std::function<void(const ChunkWriter &)> m_produce;
};

// One request as a handler sees it.
class ApiRequest {
public:
    ApiRequest(const httplib::Request &request, std::optional<qint64> userId)
        : m_request(request)
        , m_userId(userId) {}

    const httplib::Request &http() const { return m_request; }
    /// The signed-in account; set for every route that needs one.
    qint64 userId() const { return m_userId.value_or(0); }
    bool signedIn() const { return m_userId.has_value(); }
    /// The `index`-th capture of the route's pattern (from 1), decoded.
    QString pathPart(int index) const;
    /// A query (or form) parameter; empty when missing.
    QString parameter(const char *name) const;
    bool hasParameter(const char *name) const;
    /// The body as a JSON object; a failure reply when it is not one.
    std::optional<QJsonObject> jsonBody(ApiReply *failure) const;
    /// The sign-in token of the Authorization header, or empty.
    QString bearerToken() const;

private:
    const httplib::Request &m_request;
    std::optional<qint64> m_userId;
};

// Which peers and credentials a route needs.
enum class Access {
    /// Anyone.
    Public,
    /// Anyone; the account is looked up when a token is sent.
    OptionalUser,
    /// A valid sign-in token.
    User,
    /// A peer on this machine: the simulated scan and payment steps.
    Loopback,
    /// A peer on this machine with the admin token.
    Admin,
};

// Routes of the service: each a method, a path pattern, the access it needs and a handler.
// Turns every failure (malformed body, unknown path or method, oversized body, an exception
// in a handler) into an envelope with a matching HTTP status.
class ApiRouter {
public:
    using Handler = std::function<ApiReply(const ApiRequest &)>;

    ApiRouter(httplib::Server &server, AccountStore &accounts, QString adminToken);

    void get(const std::string &pattern, Access access, Handler handler);
    void post(const std::string &pattern, Access access, Handler handler);
    void put(const std::string &pattern, Access access, Handler handler);
    void patch(const std::string &pattern, Access access, Handler handler);
    void remove(const std::string &pattern, Access access, Handler handler);

    static bool isLoopback(const std::string &address);

private:
    void add(const char *method, const std::string &pattern, Access access, Handler handler);
    ApiReply run(const httplib::Request &request, Access access, const Handler &handler);
    void answerError(const httplib::Request &request, httplib::Response &response);

    httplib::Server &m_server;
    AccountStore &m_accounts;
    QString m_adminToken;
    std::vector<std::pair<std::string, std::regex>> m_routes;
};
