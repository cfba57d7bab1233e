#pragma once

#include "QueryCache.h"

class ServiceClient;

// The dashboard answer in the shared query cache. The home page and the canvas editor's queue
// section read the same entry, so a refresh by one is fresh for the other.
namespace DashboardQuery {

inline const QString kKey = QStringLiteral("dashboard");
constexpr int kStaleTimeMs = 10'000;
constexpr int kRefetchIntervalMs = 12'000;

/// Fresh for 10 s, asked again every 12 s while shown.
QueryOptions options();
/// GET /api/dashboard through `client`; the request lives as long as `cache` so that an
/// entry is never left waiting when a page goes away mid-request.
QueryFetcher fetcher(ServiceClient &client, QueryCache *cache);

} // namespace DashboardQuery
