/*
 * Serves the announcement and maintenance notice to anyone, reading the store on each request; the
 * handlers hold a reference to the context, which must outlive them.
 */
#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

void addNoticeRoutes(ApiRouter &router, ServiceContext &context) {
    router.get("/api/announcement/current", Access::Public, [&context](const ApiRequest &) {
        const std::optional<QJsonObject> announcement = context.notices.announcement();
        // Having no active announcement is a normal answer, a JSON null.
        return ApiReply::data(announcement ? QJsonValue(*announcement)
                                           : QJsonValue(QJsonValue::Null));
    });

    router.get("/api/ai-models/maintenance", Access::Public, [&context](const ApiRequest &) {
        return ApiReply::data(context.notices.maintenance());
    });
}
