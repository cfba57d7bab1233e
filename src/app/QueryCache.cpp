/*
 * Keeps the last JSON answer of each query under its key and decides when it must be loaded again.
 * Observers pass their key, fetcher and options to fetch, which skips fresh data, or to refetch,
 * which does not. Both end in start, which runs the fetcher and writes the outcome into the shared
 * entry. The entryChanged signal then reaches the observers, and each one passes on only changes
 * to its own key.
 */
#include "QueryCache.h"

#include <QDateTime>
#include <QGuiApplication>

QueryCache::QueryCache(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

QueryCache *QueryCache::instance() {
    static QueryCache cache;
    return &cache;
}

bool QueryCache::isFresh(const QString &key, const QueryOptions &options) const {
    const auto it = m_entries.constFind(key);
    // A stored error makes the entry stale at once, even beside recent data, so the next fetch
    // tries again.
    if (it == m_entries.cend() || !it->data || !it->error.isEmpty())
        return false;
    // The limit itself is stale: with 30000 ms, data fetched at 1000 is fresh at 30999 and stale
    // at 31000.
    return now() - it->fetchedAtMs < options.staleTimeMs;
}

void QueryCache::fetch(const QString &key, const QueryFetcher &fetcher,
                       const QueryOptions &options) {
    if (isFresh(key, options))
        return;
    refetch(key, fetcher, options);
}

void QueryCache::refetch(const QString &key, const QueryFetcher &fetcher,
                         const QueryOptions &options) {
    // An unknown key reads as a default entry that is not fetching, and nothing is inserted. A
    // caller that returns here gets the running request's outcome through entryChanged; its own
    // fetcher and options are not used.
    if (m_entries.value(key).fetching)
        return;
    start(key, fetcher, options.retry);
}

void QueryCache::start(const QString &key, const QueryFetcher &fetcher, int attemptsLeft) {
    m_entries[key].fetching = true;
    emit entryChanged(key);
    // The answer may arrive after the cache is gone, so the callback checks a guarded pointer.
    QPointer<QueryCache> self(this);
    fetcher([self, key, fetcher, attemptsLeft](Result<QJsonValue> result) {
        if (!self)
            return;
        if (!result.ok() && attemptsLeft > 0) {
            // The entry stays marked as fetching between attempts, so other callers keep joining.
            // With retry 2 the fetcher runs at most three times.
            self->start(key, fetcher, attemptsLeft - 1);
            return;
        }
        // Looked up again because inserting other keys in the meantime may have moved the entries
        // of the hash.
        Entry &entry = self->m_entries[key];
        entry.fetching = false;
        if (result.ok()) {
            entry.data = result.value();
            entry.fetchedAtMs = self->now();
            entry.error.clear();
        } else {
            // Earlier data and its fetch time stay, so a page can still show them beside the
            // error.
            entry.error = result.error();
        }
        emit self->entryChanged(key);
    });
}

void QueryCache::setData(const QString &key, const QJsonValue &data) {
    Entry &entry = m_entries[key];
    entry.data = data;
    entry.fetchedAtMs = now();
    entry.error.clear();
    emit entryChanged(key);
}

void QueryCache::invalidate(const QString &key) {
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    it->fetchedAtMs = 0;
    emit entryChanged(key);
}

QueryObserver::QueryObserver(QString key, QueryFetcher fetcher, QueryOptions options,
                             QueryCache *cache, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_fetcher(std::move(fetcher))
    , m_options(options)
    , m_cache(cache) {
    connect(m_cache, &QueryCache::entryChanged, this, [this](const QString &changedKey) {
        if (changedKey == m_key)
            emit changed();
    });
    connect(&m_interval, &QTimer::timeout, this, &QueryObserver::refetch);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &QueryObserver::onApplicationStateChanged);
    }
}

void QueryObserver::start() {
    if (m_cache)
        m_cache->fetch(m_key, m_fetcher, m_options);
    if (m_options.refetchIntervalMs > 0)
        m_interval.start(m_options.refetchIntervalMs);
}

void QueryObserver::refetch() {
    if (m_cache)
        m_cache->refetch(m_key, m_fetcher, m_options);
}

void QueryObserver::onApplicationStateChanged(Qt::ApplicationState state) {
    // Regaining focus goes through fetch, so data that is still fresh is not loaded again.
    if (state == Qt::ApplicationActive && m_options.refetchOnWindowFocus && m_cache)
        m_cache->fetch(m_key, m_fetcher, m_options);
}
