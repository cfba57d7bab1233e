/*
 * Ties a clock timer and the cache's change signal to the one dashboard key. Requests go out
 * through the cache and news comes back as entryChanged, after which a view reads entry(). Without
 * a cache, or once it is destroyed, asking does nothing.
 */
#include "DashboardSubscription.h"

#include "Clock.h"
#include "DashboardQuery.h"

DashboardSubscription::DashboardSubscription(ServiceClient &client, QueryCache *cache, Clock &clock,
                                             QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_cache(cache)
    , m_timer(clock.createTimer(this)) {
    connect(m_timer, &ClockTimer::timeout, this, &DashboardSubscription::fetch);
    if (m_cache)
        connect(m_cache, &QueryCache::entryChanged, this, [this](const QString &key) {
            // The signal names the entry that changed; entries under other keys are ignored.
            if (key == DashboardQuery::kKey)
                emit entryChanged();
        });
}

bool DashboardSubscription::setActive(bool active) {
    if (m_active == active)
        return false;
    m_active = active;
    if (m_active) {
        // Asks at once, since the timer's first tick comes only after a full interval.
        fetch();
        m_timer->start(DashboardQuery::kRefetchIntervalMs);
    } else {
        m_timer->stop();
    }
    return true;
}

void DashboardSubscription::fetch() {
    if (m_cache)
        m_cache->fetch(DashboardQuery::kKey, DashboardQuery::fetcher(m_client, m_cache),
                       DashboardQuery::options());
}

void DashboardSubscription::refetch() {
    if (m_cache)
        m_cache->refetch(DashboardQuery::kKey, DashboardQuery::fetcher(m_client, m_cache),
                         DashboardQuery::options());
}

QueryCache::Entry DashboardSubscription::entry() const {
    return m_cache ? m_cache->entry(DashboardQuery::kKey) : QueryCache::Entry{};
}
