/*
 * Tests the query cache without a network. ScriptedFetcher keeps the callback of each request
 * until the test answers it, so the state during a request can be examined as well as the state
 * after it. Every case builds its own cache, so no entry passes from one to the next. The
 * freshness case also replaces the clock, and the observer case uses a real timer with a fetcher
 * that answers at once.
 */
#include "QueryCache.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A fetcher whose answers the test hands out one by one.
struct ScriptedFetcher {
    // Counts requests started, answered or not; the callbacks still waiting are in pending, oldest
    // first.
    int calls = 0;
    QList<std::function<void(Result<QJsonValue>)>> pending;

    // The returned function captures this object, so it may be called only while the object lives.
    QueryFetcher fetcher() {
        return [this](std::function<void(Result<QJsonValue>)> done) {
            ++calls;
            pending.append(std::move(done));
        };
    }
    // Needs a waiting request. The callback leaves the list before it runs, so a retry started
    // inside it can append its own.
    void answer(Result<QJsonValue> result) { pending.takeFirst()(std::move(result)); }
};

} // namespace

class QueryCacheTest : public QObject {
    Q_OBJECT

private slots:
    void freshDataIsServedFromTheCacheForThirtySeconds() {
        QueryCache cache;
        qint64 now = 1000;
        cache.setClock([&] { return now; });
        ScriptedFetcher source;
        const QueryOptions options;

        cache.fetch("k", source.fetcher(), options);
        source.answer(Result<QJsonValue>::success(QJsonValue(1)));
        QCOMPARE(cache.entry("k").data->toInt(), 1);

        // Data stored at 1000 is 29999 ms old at 30999 and still served; one millisecond more
        // makes it 30000 and a second request starts.
        now += 29999;
        cache.fetch("k", source.fetcher(), options);
        QCOMPARE(source.calls, 1);

        now += 1;
        cache.fetch("k", source.fetcher(), options);
        QCOMPARE(source.calls, 2);
    }

    void concurrentFetchesShareOneRequest() {
        QueryCache cache;
        ScriptedFetcher source;
        cache.fetch("k", source.fetcher(), {});
        cache.fetch("k", source.fetcher(), {});
        // Even a forced refetch joins the request under way instead of starting another.
        cache.refetch("k", source.fetcher(), {});
        QCOMPARE(source.calls, 1);
        QVERIFY(cache.entry("k").fetching);
        source.answer(Result<QJsonValue>::success(QJsonValue("x")));
        QVERIFY(!cache.entry("k").fetching);
    }

    void failureIsNotRetriedByDefaultAndKeepsOldData() {
        QueryCache cache;
        ScriptedFetcher source;
        cache.refetch("k", source.fetcher(), {});
        source.answer(Result<QJsonValue>::success(QJsonValue(7)));
        cache.refetch("k", source.fetcher(), {});
        source.answer(Result<QJsonValue>::failure("网络错误"));
        QCOMPARE(source.calls, 2);
        const auto entry = cache.entry("k");
        QCOMPARE(entry.error, QStringLiteral("网络错误"));
        QCOMPARE(entry.data->toInt(), 7);
        // The old value stays readable after a failure but no longer counts as fresh.
        QVERIFY(!cache.isFresh("k", {}));
    }

    void retriesWhenAsked() {
        QueryCache cache;
        ScriptedFetcher source;
        QueryOptions options;
        // Two retries after the first attempt make three calls. Each retry starts inside the
        // failing callback, since the next answer is given without returning to the event loop.
        options.retry = 2;
        cache.fetch("k", source.fetcher(), options);
        source.answer(Result<QJsonValue>::failure("a"));
        source.answer(Result<QJsonValue>::failure("b"));
        source.answer(Result<QJsonValue>::success(QJsonValue(3)));
        QCOMPARE(source.calls, 3);
        QVERIFY(cache.entry("k").error.isEmpty());
    }

    void invalidatedDataIsFetchedAgain() {
        QueryCache cache;
        ScriptedFetcher source;
        // Data set by hand counts as fresh, so the fetch after it sends nothing.
        cache.setData("k", QJsonValue(1));
        cache.fetch("k", source.fetcher(), {});
        QCOMPARE(source.calls, 0);
        cache.invalidate("k");
        cache.fetch("k", source.fetcher(), {});
        QCOMPARE(source.calls, 1);
    }

    void observerPollsAtItsInterval() {
        QueryCache cache;
        int calls = 0;
        QueryOptions options;
        options.refetchIntervalMs = 20;
        QueryObserver observer(
            "k",
            [&](auto done) {
                ++calls;
                done(Result<QJsonValue>::success(QJsonValue(calls)));
            },
            options, &cache);
        QSignalSpy changed(&observer, &QueryObserver::changed);
        observer.start();
        // Lower bounds, because the timer may fire again before the counts are read.
        QTRY_VERIFY(calls >= 3);
        QVERIFY(changed.count() >= 3);
    }
};

QTEST_GUILESS_MAIN(QueryCacheTest)
#include "tst_querycache.moc"
