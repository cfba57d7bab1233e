/*
 * Starts HTTP requests and returns each as a HostFetch stream. The URL gate is asked before
 * anything is sent, and again for each redirect through a callback given to the stream. Errors
 * found before sending also arrive through the stream, after fetch() has returned.
 */
#include "NativeHttpClient.h"

#include "HostFetch.h"
#include "ShellTexts.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

NativeHttpClient::NativeHttpClient(QNetworkAccessManager *network, UrlGate gate, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_gate(std::move(gate)) {}

HostFetch *NativeHttpClient::fetch(const FetchRequest &request) {
    auto *stream = new HostFetch(this);
    if (m_gate) {
        if (const Result<void> allowed = m_gate(request.url); !allowed.ok()) {
            stream->failLater(allowed.error());
            return stream;
        }
    }
    // Still needed when no gate was given, since then nothing has looked at the address yet.
    if (!request.url.isValid() || request.url.scheme().isEmpty()) {
        stream->failLater(ShellTexts::invalidRequestAddress().arg(request.url.toString()));
        return stream;
    }
    QNetworkRequest networkRequest(request.url);
    // Every redirect passes the same gate as the first address, and never goes from https
    // down to http.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::UserVerifiedRedirectPolicy);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // An empty method means GET, and "post" is sent as "POST".
    const QByteArray verb =
        request.method.isEmpty() ? QByteArrayLiteral("GET") : request.method.toUpper().toLatin1();
    const bool secure =
        request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Redirects arrive after this function has returned, so the lambda keeps its own copy of the
    // gate. A request that starts on http may move to https if the gate allows the target.
    auto redirectGate = [gate = m_gate, secure](const QUrl &target) -> QString {
        if (secure && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            return ShellTexts::redirectNotAllowed().arg(target.toString());
        if (!gate)
            return {};
        const Result<void> allowed = gate(target);
        return allowed.ok() ? QString() : allowed.error();
    };
    // An empty body is sent as no body at all, whatever the verb. The stream is attached before
    // control returns to the event loop, so it is connected when the reply's events arrive.
    stream->attach(request.body.isEmpty()
                       ? m_network->sendCustomRequest(networkRequest, verb)
                       : m_network->sendCustomRequest(networkRequest, verb, request.body),
                   std::move(redirectGate));
    return stream;
}
