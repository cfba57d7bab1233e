#pragma once

#include "QueryCache.h"

#include <QObject>
#include <QPointer>

class Clock;
class ClockTimer;
class ServiceClient;

// Keeps the shared dashboard answer current for a view that shows it: asks when the view
// becomes active and every 12 s while it stays active, unless the answer is still fresh (10 s;
// another view may have asked meanwhile), and tells when the cached entry changes.
class DashboardSubscription : public QObject {
    Q_OBJECT

public:
    DashboardSubscription(ServiceClient &client, QueryCache *cache, Clock &clock,
                          QObject *parent = nullptr);

    bool active() const { return m_active; }
    /// Starts or stops the asking; false when the state was already `active`.
    bool setActive(bool active);
    /// Asks unless the answer is still fresh.
    void fetch();
    /// Asks even when the answer is fresh.
    void refetch();
    /// The cached answer, its state and failure (an empty entry without a cache).
    QueryCache::Entry entry() const;

signals:
    void entryChanged();

private:
    ServiceClient &m_client;
    QPointer<QueryCache> m_cache;
    ClockTimer *m_timer;
    bool m_active = false;
};
