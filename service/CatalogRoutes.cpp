#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// The model catalogue ships inside the program (data/catalog.json).
QJsonObject catalogue() {
    static const QJsonObject loaded = [] {
        QFile file(QStringLiteral(":/yunque-service/catalog.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return loaded;
}

} // namespace

void addCatalogRoutes(ApiRouter &router, ServiceContext &) {
    // Every client id gets the same catalogue; appKey is accepted and not interpreted.
    router.get("/api/ai-models/client-config", Access::OptionalUser,
               [](const ApiRequest &) { return ApiReply::data(catalogue()); });
}
