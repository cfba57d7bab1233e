/*
 * Fetches the dashboard through the service client and passes its data on as a JSON object, unread
 * and unchecked; failures reach the same callback as a failed result.
 */
#include "DashboardApi.h"

void DashboardApi::fetchDashboard(QObject *context, ServiceCallback<QJsonObject> done) {
    m_client.request(ServiceCall::get(QStringLiteral("/api/dashboard")), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         if (!result.ok())
                             return done(Result<QJsonObject>::failureOf(result));
                         done(Result<QJsonObject>::success(result.value().toObject()));
                     });
}
