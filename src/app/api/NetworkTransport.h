#pragma once

#include "ServiceTransport.h"

class QNetworkAccessManager;

// Sends service requests through a QNetworkAccessManager (the program's one by default),
// with caching off. A cancelled token aborts the reply.
class NetworkTransport : public ServiceTransport {
public:
    explicit NetworkTransport(QNetworkAccessManager *manager);

    void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
              std::function<void(TransportAnswer)> done) override;

private:
    QNetworkAccessManager *m_manager;
};
