#pragma once

#include "ServiceClient.h"

#include <QJsonObject>

// The service's live dashboard.
class DashboardApi {
public:
    explicit DashboardApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    /// `todayOverview`, `myOverview`, `queue`, `todayTop`, `allTimeTop` as the service sent
    /// them; an answer that is not an object gives an empty object.
    void fetchDashboard(QObject *context, ServiceCallback<QJsonObject> done);

private:
    ServiceClient &m_client;
};
