/*
 * Serves a signed-in user's dashboard, computed from the user id and the start of the current day.
 */
#include "ApiRouter.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QDateTime>

void addDashboardRoutes(ApiRouter &router, ServiceContext &context) {
    router.get("/api/dashboard", Access::User, [&context](const ApiRequest &request) {
        // "Today" is the service machine's local calendar day.
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(context.clock());
        // startOfDay() also copes with dates whose midnight is skipped by a clock change.
        const qint64 dayStart = now.date().startOfDay().toMSecsSinceEpoch();
        return ApiReply::data(context.generations.dashboard(request.userId(), dayStart));
    });
}
