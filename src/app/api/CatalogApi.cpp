/*
 * Fetches the model catalogue from the service and hands it on as a JSON object.
 * ServiceCall::pathWithQuery() drops an empty client id from the address. A failed call keeps its
 * failure, moved over by failureOf() to the object-typed result.
 */
#include "CatalogApi.h"

void CatalogApi::getClientModelConfig(const QString &clientId, QObject *context,
                                      ServiceCallback<QJsonObject> done) {
    const QString path = ServiceCall::pathWithQuery(QStringLiteral("/api/ai-models/client-config"),
                                                    {{QStringLiteral("appKey"), clientId}});
    m_client.request(ServiceCall::get(path), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         if (!result.ok())
                             return done(Result<QJsonObject>::failureOf(result));
                         done(Result<QJsonObject>::success(result.value().toObject()));
                     });
}
