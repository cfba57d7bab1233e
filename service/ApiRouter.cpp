/*
 * Puts a layer over the httplib server that checks access, runs handlers and writes their replies.
 * add() registers a closure that calls run() for the peer and credential checks, gets an ApiReply
 * back as a value, and lets writeTo() put it on the response. The constructor installs fallbacks
 * for errors raised outside the handlers, which answerError() turns into the same JSON envelope,
 * using the patterns kept in m_routes. Those closures capture `this`, so the router must stay at
 * its address for as long as the server serves, and routes must be added before serving starts
 * because m_routes has no lock.
 */
#include "ApiRouter.h"

#include "AccountStore.h"
#include "Secrets.h"
#include "ServiceDatabase.h"

#include <QJsonDocument>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <memory>

namespace {

// JSON bodies are small; anything larger is refused before it is parsed.
constexpr size_t kMaximumJsonBytes = 256 * 1024;

std::string envelopeText(const QJsonObject &envelope) {
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString();
}

// The code follows from the status, so 404 gives 40400. `data` is present as null, which gives
// failures the same three keys as successes.
QJsonObject failureEnvelope(int status, const QString &message) {
    return {{"code", status * 100}, {"message", message}, {"data", QJsonValue::Null}};
}

// Messages for errors that no handler answered. A status without a case still gets a usable text
// holding its number, such as 500.
QString statusText(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("请求格式错误");
    case 404:
        return QStringLiteral("接口不存在");
    case 405:
        return QStringLiteral("不支持该请求方法");
    case 413:
        return QStringLiteral("请求内容过大");
    case 414:
        return QStringLiteral("请求地址过长");
    default:
        return QStringLiteral("请求失败（HTTP %1）").arg(status);
    }
}

} // namespace

// Kind and HTTP status keep their defaults, Envelope and 200; only the envelope is filled in.
ApiReply ApiReply::data(QJsonValue value) {
    ApiReply reply;
    reply.m_envelope = {{"code", EnvelopeCode::kSuccess}, {"message", "ok"}, {"data", value}};
    return reply;
}

ApiReply ApiReply::failure(int status, const QString &message) {
    ApiReply reply;
    reply.m_status = status;
    reply.m_envelope = failureEnvelope(status, message);
    return reply;
}

ApiReply ApiReply::content(std::string bytes, std::string contentType, int status) {
    ApiReply reply;
    reply.m_kind = Kind::Content;
    reply.m_status = status;
    reply.m_bytes = std::move(bytes);
    reply.m_contentType = std::move(contentType);
    return reply;
}

// The title is escaped here, but bodyHtml goes in as it is, so callers must escape any text they
// place in it. Both values are filled in by one arg() call, so a "%2" inside the title is not
// taken for a placeholder.
ApiReply ApiReply::html(const QString &title, const QString &bodyHtml, int status) {
    const QString page =
        QStringLiteral("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\">"
                       "<title>%1</title><style>body{font-family:sans-serif;max-width:28rem;"
                       "margin:3rem auto;padding:0 1rem;line-height:1.6}button{font-size:1rem;"
                       "padding:.5rem 1.5rem}input{font-size:1rem;padding:.3rem}</style></head>"
                       "<body><h1>%1</h1>%2</body></html>")
            .arg(title.toHtmlEscaped(), bodyHtml);
    return content(page.toStdString(), "text/html; charset=utf-8", status);
}

// Only the path is stored. The file is opened in writeTo(), so a missing one shows up there as a
// 404, not here.
ApiReply ApiReply::file(QString path, std::string contentType) {
    ApiReply reply;
    reply.m_kind = Kind::File;
    reply.m_path = std::move(path);
    reply.m_contentType = std::move(contentType);
    return reply;
}

// `produce` is stored, not run. It runs while the server sends the body, after the handler has
// returned, so whatever it captures must live that long.
ApiReply ApiReply::stream(std::string contentType,
                          std::function<void(const ChunkWriter &)> produce) {
    ApiReply reply;
    reply.m_kind = Kind::Stream;
    reply.m_contentType = std::move(contentType);
    reply.m_produce = std::move(produce);
    return reply;
}

void ApiReply::writeTo(httplib::Response &response) const {
    response.status = m_status;
    // Set before the kind is looked at, so pictures and files are not cached either, and browsers
    // keep to the declared content type.
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    switch (m_kind) {
    case Kind::Envelope:
        response.set_content(envelopeText(m_envelope), "application/json; charset=utf-8");
        return;
    case Kind::Content:
        response.set_content(m_bytes, m_contentType);
        return;
    case Kind::Stream:
        // The function is copied into the provider because this reply is a local of the route's
        // closure and is gone by the time the body is sent.
        response.set_chunked_content_provider(
            m_contentType, [produce = m_produce](size_t, httplib::DataSink &sink) {
                // One call of the provider writes the whole body. The writer passes on false once
                // the sink takes no more, so `produce` can stop early; done() then ends the
                // chunked body.
                produce([&sink](const std::string &piece) {
                    return sink.is_writable() && sink.write(piece.data(), piece.size());
                });
                sink.done();
                return true;
            });
        return;
    case Kind::File:
        break;
    }
    // Shared because the provider is held in a std::function, which must be copyable, and an
    // ifstream is not. The file closes when the last copy of the provider goes.
    auto stream = std::make_shared<std::ifstream>(m_path.toStdString(), std::ios::binary);
    stream->seekg(0, std::ios::end);
    // The position at the end of the file is its size. A file that could not be opened leaves the
    // stream failed and gives -1, which becomes the 404 below.
    const std::streamoff size = stream->good() ? std::streamoff(stream->tellg()) : -1;
    if (size < 0) {
        response.status = 404;
        response.set_content(envelopeText(failureEnvelope(404, QStringLiteral("文件不存在"))),
                             "application/json; charset=utf-8");
        return;
    }
    // httplib calls this repeatedly with a growing offset until `size` bytes are sent, and each
    // call sends at most 64 KiB. A file of 150000 bytes goes out as 65536, 65536 and 18928.
    response.set_content_provider(size_t(size), m_contentType,
                                  [stream](size_t offset, size_t length, httplib::DataSink &sink) {
                                      std::vector<char> buffer(std::min<size_t>(length, 64 * 1024));
                                      stream->seekg(std::streamoff(offset));
                                      stream->read(buffer.data(), std::streamsize(buffer.size()));
                                      const std::streamsize read = stream->gcount();
                                      // A read that yields nothing, as when the file has shrunk
                                      // since it was measured, returns false and ends the transfer
                                      // instead of repeating the same offset.
                                      return read > 0 && sink.write(buffer.data(), size_t(read));
                                  });
}

// Index 0 is the whole matched path and captures start at 1. An index the pattern does not have
// gives an empty string.
QString ApiRequest::pathPart(int index) const {
    if (index < 0 || size_t(index) >= m_request.matches.size())
        return {};
    return QString::fromStdString(m_request.matches[size_t(index)].str());
}

QString ApiRequest::parameter(const char *name) const {
    return QString::fromStdString(m_request.get_param_value(name));
}

bool ApiRequest::hasParameter(const char *name) const {
    return m_request.has_param(name);
}

// Whenever this returns nothing, `*failure` has been set, and on success it is untouched; handlers
// rely on that to return it unchecked. The pointer must not be null.
std::optional<QJsonObject> ApiRequest::jsonBody(ApiReply *failure) const {
    if (m_request.body.size() > kMaximumJsonBytes) {
        *failure = ApiReply::failure(413, statusText(413));
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(m_request.body), &error);
    // Valid JSON that is not an object, such as [1], is refused like a syntax error, so handlers
    // can look up keys at once. An empty body fails to parse and ends here too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *failure = ApiReply::failure(400, QStringLiteral("请求内容不是有效的 JSON 对象"));
        return std::nullopt;
    }
    return document.object();
}

QString ApiRequest::bearerToken() const {
    const std::string header = m_request.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    // The scheme is matched with its exact case and one space. A bare "Bearer " counts as no
    // token, and "Bearer abc " gives "abc" after trimming.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return QString::fromStdString(header.substr(prefix.size())).trimmed();
}

ApiRouter::ApiRouter(httplib::Server &server, AccountStore &accounts, QString adminToken)
    : m_server(server)
    , m_accounts(accounts)
    , m_adminToken(std::move(adminToken)) {
    // httplib calls this for statuses from 400 up, so it also sees failures that a handler has
    // already written. Without the test below, their messages would be replaced by the general
    // ones.
    m_server.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request &request, httplib::Response &response) {
            // Replies made here or by a handler already carry their body, or at least their
            // type (the gateway's deliberately empty failures).
            if (!response.body.empty() || response.has_header("Content-Type"))
                return httplib::Server::HandlerResponse::Unhandled;
            answerError(request, response);
            return httplib::Server::HandlerResponse::Handled;
        }));
    // The route closure already catches std::exception. This covers what gets past it, such as a
    // thrown value of another type.
    m_server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, const std::exception_ptr &) {
            ApiReply::failure(500, QStringLiteral("服务内部错误")).writeTo(response);
        });
}

// rfind() with position 0 is a prefix test. The whole 127.x range counts, and the last form is how
// a dual-stack socket reports an IPv4 peer, as in ::ffff:127.0.0.1.
bool ApiRouter::isLoopback(const std::string &address) {
    return address == "::1" || address.rfind("127.", 0) == 0 ||
           address.rfind("::ffff:127.", 0) == 0;
}

void ApiRouter::answerError(const httplib::Request &request, httplib::Response &response) {
    int status = response.status;
    if (status == 404) {
        // A known path asked with another method.
        std::string allowed;
        // The server reports 404 for a wrong method too, so the path is tried against the routes
        // of the other methods. A GET on /api/admin/announcement matches two of them and is
        // answered with 405 and "Allow: PUT, DELETE".
        for (const auto &[method, pattern] : m_routes) {
            if (method != request.method && std::regex_match(request.path, pattern))
                allowed += (allowed.empty() ? "" : ", ") + method;
        }
        if (!allowed.empty()) {
            status = 405;
            response.set_header("Allow", allowed);
        }
    }
    ApiReply::failure(status, statusText(status)).writeTo(response);
}

// Returns the refusal itself when a check fails, so the handler runs only for requests that meet
// the route's access level.
ApiReply ApiRouter::run(const httplib::Request &request, Access access, const Handler &handler) {
    std::optional<qint64> userId;
    // Exists only to read the bearer token, as no account is known yet; the handler gets a fresh
    // ApiRequest below.
    const ApiRequest probe(request, std::nullopt);
    switch (access) {
    case Access::Public:
        break;
    case Access::OptionalUser:
        // A failed lookup is not an error here: the handler still runs and can ask signedIn().
        userId = m_accounts.authenticate(probe.bearerToken());
        break;
    case Access::User:
        userId = m_accounts.authenticate(probe.bearerToken());
        if (!userId)
            return ApiReply::failure(401, QStringLiteral("登录已失效，请重新登录"));
        break;
    case Access::Loopback:
    case Access::Admin:
        // The address is checked before the token, so a remote peer gets 403 whatever token it
        // sends. No account is looked up for these two levels, so userId() is 0 in their handlers.
        if (!isLoopback(request.remote_addr))
            return ApiReply::failure(403, QStringLiteral("仅允许在本机访问"));
        // The time taken must not tell a caller how much of a guessed token was right, as an
        // ordinary comparison could.
        if (access == Access::Admin &&
            !Secrets::equalInConstantTime(
                QByteArray::fromStdString(request.get_header_value("X-Admin-Token")),
                m_adminToken.toUtf8()))
            return ApiReply::failure(401, QStringLiteral("管理口令无效"));
        break;
    }
    return handler(ApiRequest(request, userId));
}

void ApiRouter::add(const char *method, const std::string &pattern, Access access,
                    Handler handler) {
    // Compiled here for answerError(); the server gets the pattern text separately for its own
    // matching. A malformed pattern throws std::regex_error at registration, not during a request.
    m_routes.emplace_back(method, std::regex(pattern));
    auto serve = [this, access, pattern, handler = std::move(handler)](
                     const httplib::Request &request, httplib::Response &response) {
        // Prepared first, so that when run() throws the assignment never happens and this 500 is
        // what gets written. The details go to stderr only.
        ApiReply reply = ApiReply::failure(500, QStringLiteral("服务内部错误"));
        try {
            reply = run(request, access, handler);
        } catch (const std::exception &error) {
            // The pattern, not the path: paths may carry scan keys and payment tickets.
            std::fprintf(stderr, "yunque-service: %s %s failed: %s\n", request.method.c_str(),
                         pattern.c_str(), error.what());
        }
        reply.writeTo(response);
    };
    // A std::string makes the comparisons below compare text rather than pointers. The last branch
    // takes whatever is left as DELETE, so a new verb needs a branch of its own.
    const std::string verb = method;
    if (verb == "GET")
        m_server.Get(pattern, serve);
    else if (verb == "POST")
        m_server.Post(pattern, serve);
    else if (verb == "PUT")
        m_server.Put(pattern, serve);
    else if (verb == "PATCH")
        m_server.Patch(pattern, serve);
    else
        m_server.Delete(pattern, serve);
}

void ApiRouter::get(const std::string &pattern, Access access, Handler handler) {
    add("GET", pattern, access, std::move(handler));
}

void ApiRouter::post(const std::string &pattern, Access access, Handler handler) {
    add("POST", pattern, access, std::move(handler));
}

void ApiRouter::put(const std::string &pattern, Access access, Handler handler) {
    add("PUT", pattern, access, std::move(handler));
}

void ApiRouter::patch(const std::string &pattern, Access access, Handler handler) {
    add("PATCH", pattern, access, std::move(handler));
}

// Registers a DELETE route; `delete` is a keyword and cannot be the name.
void ApiRouter::remove(const std::string &pattern, Access access, Handler handler) {
    add("DELETE", pattern, access, std::move(handler));
}
