/*
 * Sets up one HTTP server in the constructor, limits first and then each area's routes through a
 * shared router, so a new object lacks only its socket. bind() has to succeed before run(), which
 * blocks its thread until another thread calls stop(). Route handlers keep references to the
 * context, so it must outlive the server.
 */
#include "ServiceServer.h"

#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QHostAddress>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace {

constexpr size_t kHandlerThreads = 16;
// Room for the multipart framing around the largest allowed file.
constexpr size_t kFormOverheadBytes = 1024 * 1024;

} // namespace

ServiceServer::ServiceServer(ServiceContext &context)
    : m_server(std::make_unique<httplib::Server>()) {
    // The server calls this when listening begins and deletes the pool itself, hence the bare new.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kHandlerThreads); };
    m_server->set_payload_max_length(size_t(context.options.uploadLimitBytes) + kFormOverheadBytes);
    // Idle keep-alive connections hold a handler thread, and stop() waits for each of them.
    m_server->set_keep_alive_timeout(2);
    m_server->set_read_timeout(30);
    m_server->set_write_timeout(30);
    m_router = std::make_unique<ApiRouter>(*m_server, context.accounts, context.options.adminToken);
    addAccountRoutes(*m_router, context);
    addWechatRoutes(*m_router, context);
    addUploadRoutes(*m_router, context);
    addBillingRoutes(*m_router, context);
    addNoticeRoutes(*m_router, context);
    addCatalogRoutes(*m_router, context);
    addSupportRoutes(*m_router, context);
    addDashboardRoutes(*m_router, context);
    addAdminRoutes(*m_router, context);
    addImageGatewayRoutes(*m_router, context);
    addChatGatewayRoutes(*m_router, context);
    addVideoGatewayRoutes(*m_router, context);
    addReleaseRoutes(*m_router, context);
}

// Defined here, where both member types are complete, because unique_ptr needs that to delete
// them.
ServiceServer::~ServiceServer() = default;

int ServiceServer::bind(const QString &address, int port) {
    const std::string host = address.toStdString();
    if (port == 0)
        return m_server->bind_to_any_port(host);
    // bind_to_port() reports only success, so the requested port is given back to match what
    // bind_to_any_port() returns.
    return m_server->bind_to_port(host, port) ? port : -1;
}

bool ServiceServer::run() {
    return m_server->listen_after_bind();
}

void ServiceServer::stop() {
    // A stop before listening has begun would be lost, and run() would then serve for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After the deadline stop() goes on anyway, so a run() that never began cannot hang the
    // caller.
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_server->stop();
}

QString ServiceServer::localUrl(const QString &address, int port) {
    QHostAddress host(address);
    if (host == QHostAddress::AnyIPv4 || host == QHostAddress::AnyIPv6 || host == QHostAddress::Any)
        host = QHostAddress::LocalHost;
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return QStringLiteral("http://%1:%2").arg(name).arg(port);
}
