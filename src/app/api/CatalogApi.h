#pragma once

#include "ServiceClient.h"

#include <QJsonObject>

// The service's model catalogue.
class CatalogApi {
public:
    /// The client id this program sends.
    static inline const QString kClientId = QStringLiteral("yunque-desktop");

    explicit CatalogApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    /// The catalogue: up to four lists "llm", "text-to-image", "video", "audio" of entries
    /// with `model`, `name`, `tags`, `isDefault`, `paramSchema`. An answer that is not an
    /// object gives an empty object. `clientId` goes into the query as `appKey` when it is
    /// not empty.
    void getClientModelConfig(const QString &clientId, QObject *context,
                              ServiceCallback<QJsonObject> done);

private:
    ServiceClient &m_client;
};
