/*
 * Adapts the dashboard request to the cache's general fetcher form, handing on an object answer as
 * a JSON value and a failure as a failure.
 */
#include "DashboardQuery.h"

#include "DashboardApi.h"

namespace DashboardQuery {

QueryOptions options() {
    QueryOptions result;
    result.staleTimeMs = kStaleTimeMs;
    result.refetchIntervalMs = kRefetchIntervalMs;
    return result;
}

QueryFetcher fetcher(ServiceClient &client, QueryCache *cache) {
    // `client` is held by reference, so it must outlive the fetcher.
    return [&client, cache](std::function<void(Result<QJsonValue>)> done) {
        DashboardApi(client).fetchDashboard(cache, [done](Result<QJsonObject> answer) {
            if (!answer.ok())
                return done(Result<QJsonValue>::failureOf(answer));
            done(Result<QJsonValue>::success(answer.value()));
        });
    };
}

} // namespace DashboardQuery
