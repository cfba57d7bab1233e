#pragma once

#include <QString>
#include <memory>

namespace httplib {
class Server;
}

class ApiRouter;
struct ServiceContext;

// The HTTP server: every area's routes on one cpp-httplib server with a pool of handler
// threads, the body size limit and the envelope for every error.
class ServiceServer {
public:
    explicit ServiceServer(ServiceContext &context);
    ~ServiceServer();

    /// Binds `address`:`port` (0 picks a free port); gives the port, or -1 on failure.
    int bind(const QString &address, int port);
    /// Serves until stop(); false when serving could not start.
    bool run();
    /// Ends run(), waiting for it to have started; call it from another thread.
    void stop();

    /// The address a client on this machine reaches a server bound to `address`:`port` at.
    static QString localUrl(const QString &address, int port);

private:
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<ApiRouter> m_router;
};
