#include "ApiRouter.h"
#include "ModelCatalog.h"
#include "Routes.h"
#include "ServiceContext.h"

void addCatalogRoutes(ApiRouter &router, ServiceContext &) {
    // Every client id gets the same catalogue; appKey is accepted and not interpreted.
    router.get("/api/ai-models/client-config", Access::OptionalUser,
               [](const ApiRequest &) { return ApiReply::data(ModelCatalog::json()); });
}
