#pragma once

#include "Result.h"

#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

// How one query behaves; the defaults are the program's: fresh for 30 s, no retry after a
// failure, no refetch when the window regains focus, no polling.
struct QueryOptions {
    int staleTimeMs = 30000;
    int retry = 0;
    bool refetchOnWindowFocus = false;
    int refetchIntervalMs = 0;
};

// Loads the data of one query and reports it once through `done`.
using QueryFetcher = std::function<void(std::function<void(Result<QJsonValue>)> done)>;

// Shared cache of service queries: key -> last data, when it was fetched, the last error and
// whether a fetch is under way. Fetches of the same key share one request.
class QueryCache : public QObject {
    Q_OBJECT

public:
    struct Entry {
        std::optional<QJsonValue> data;
        qint64 fetchedAtMs = 0;
        QString error;
        bool fetching = false;
    };

    explicit QueryCache(QObject *parent = nullptr);
    static QueryCache *instance();

    /// Milliseconds since the epoch; replaceable so tests control time.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    qint64 now() const { return m_clock(); }

    Entry entry(const QString &key) const { return m_entries.value(key); }
    bool isFresh(const QString &key, const QueryOptions &options) const;

    /// Fetches unless fresh data exists; joins a fetch already under way. Failures are retried
    /// `options.retry` times before they are stored.
    void fetch(const QString &key, const QueryFetcher &fetcher, const QueryOptions &options);
    /// Fetches even when the data is fresh.
    void refetch(const QString &key, const QueryFetcher &fetcher, const QueryOptions &options);
    void setData(const QString &key, const QJsonValue &data);
    /// Marks the data stale so the next fetch loads it again.
    void invalidate(const QString &key);

signals:
    /// The entry of `key` changed (data, error or fetching state).
    void entryChanged(const QString &key);

private:
    void start(const QString &key, const QueryFetcher &fetcher, int attemptsLeft);

    QHash<QString, Entry> m_entries;
    std::function<qint64()> m_clock;
};

// One page's view of a query: keeps it loaded, polls it when asked, refetches on focus
// when asked, and tells the page when the entry changes.
class QueryObserver : public QObject {
    Q_OBJECT

public:
    QueryObserver(QString key, QueryFetcher fetcher, QueryOptions options = {},
                  QueryCache *cache = QueryCache::instance(), QObject *parent = nullptr);

    const QString &key() const { return m_key; }
    QueryCache::Entry entry() const { return m_cache->entry(m_key); }
    /// Loads the data if it is missing or stale, and starts polling when an interval is set.
    void start();
    void refetch();

signals:
    void changed();

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    QString m_key;
    QueryFetcher m_fetcher;
    QueryOptions m_options;
    QPointer<QueryCache> m_cache;
    QTimer m_interval;
};
