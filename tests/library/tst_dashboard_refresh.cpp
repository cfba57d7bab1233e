/*
 * Checks a DashboardController against canned answers and a clock moved by hand. A payload built
 * by answer() is registered with m_transport, travels through the ServiceClient and the
 * QueryCache, and is read back from the controller's properties and row models. Each test starts
 * from the objects init() builds, with the page not yet shown. The steps inside a test follow one
 * order: register the next answer, advance the clock or show the page so that a request goes out,
 * wait for the fetch to end, then compare.
 */
#include "../common/FakeServiceTransport.h"
#include "../common/ManualClock.h"
#include "DashboardController.h"
#include "DashboardQuery.h"
#include "EventBus.h"
#include "ServiceClient.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// The key the canned answers are registered under. Registering again under it decides what the
// following requests receive.
const QString kDashboard = QStringLiteral("GET /api/dashboard");

// Builds the data part of a dashboard answer, with both boards holding the same rows. A row takes
// its name as its user id and its position as its rank: {"甲", "乙"} gives ranks 1 and 2, since
// size() is read before the row is appended.
QJsonObject answer(int todayCount, const QStringList &todayNames) {
    QJsonArray top;
    for (const QString &name : todayNames)
        top.append(QJsonObject{{"userId", name},
                               {"rank", top.size() + 1},
                               {"nickname", name},
                               {"imageCount", 1},
                               {"count", 1}});
    return {{"todayOverview",
             QJsonObject{{"total", 10}, {"success", 9}, {"failed", 1}, {"successRate", 0.9}}},
            {"myOverview", QJsonObject{{"power", 200}, {"todayCount", todayCount}}},
            {"queue", QJsonObject{{"processingCount", 0}, {"queuedCount", 0}, {"list", {}}}},
            {"todayTop", top},
            {"allTimeTop", top}};
}

} // namespace

// The dashboard's refresh loop on a manual clock: asked when shown and every 12 s, fresh for
// 10 s and shared with other readers of the cache, failures keeping the last board, rows
// replaced in place.
class DashboardRefreshTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> m_clockOwner;
    // Held by value and so shared by all tests of the class; init() has to clear what the previous
    // test left in it.
    FakeServiceTransport m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<QueryCache> m_cache;
    std::unique_ptr<DashboardController> m_controller;

    ManualClock &clock() { return *m_clockOwner; }
    // Counts from the last init(), so the tests can compare absolute numbers.
    int requests() const { return int(m_transport.requests.size()); }
    // Lets the fake transport's queued answer arrive.
    void settle() {
        // Returns at once when nothing is being fetched, so it can also follow an advance that
        // should send no request.
        QVERIFY(QTest::qWaitFor([this] { return !m_cache->entry(DashboardQuery::kKey).fetching; },
                                5000));
    }
    // Reads one of the user's own figures as text; an absent key gives an empty string.
    QString mine(const char *key) const {
        return m_controller->mine().value(QLatin1String(key)).toString();
    }

private slots:
    void init() {
        // The clock comes first because the cache's time source and the controller both use it.
        m_clockOwner = std::make_unique<ManualClock>();
        m_transport.requests.clear();
        m_transport.respond = nullptr;
        m_transport.answerData(kDashboard, answer(1, {"甲", "乙"}));
        m_client =
            std::make_unique<ServiceClient>(m_transport, [] { return QUrl("http://svc.test"); });
        m_cache = std::make_unique<QueryCache>();
        // Cache age and the controller's refresh run on the same clock, so one advance() moves
        // both.
        m_cache->setClock([this] { return m_clockOwner->nowMs(); });
        m_controller =
            std::make_unique<DashboardController>(*m_client, m_cache.get(), *m_clockOwner);
    }

    void cleanup() {
        // Reverse order of creation: the controller was handed references to the client, the cache
        // and the clock, so it goes before them.
        m_controller.reset();
        m_cache.reset();
        m_client.reset();
        m_clockOwner.reset();
    }

    void asksWhenShownThenEveryTwelveSeconds() {
        QCOMPARE(m_controller->state(), QStringLiteral("loading"));
        QCOMPARE(requests(), 0);
        m_controller->setActive(true);
        QCOMPARE(requests(), 1);
        QTRY_COMPARE(m_controller->state(), QStringLiteral("ready"));
        QCOMPARE(mine("todayCount"), QStringLiteral("1"));
        QCOMPARE(m_controller->updatedAt(), QStringLiteral("10:00:00"));

        // One millisecond short of the period; the advance by 1 below completes it and brings the
        // second request.
        clock().advance(11'999);
        settle();
        QCOMPARE(requests(), 1);
        // Replaced before the tick, so that the second request already gets the new count.
        m_transport.answerData(kDashboard, answer(2, {"甲", "乙"}));
        clock().advance(1);
        QCOMPARE(requests(), 2);
        QTRY_COMPARE(mine("todayCount"), QStringLiteral("2"));
        QCOMPARE(m_controller->updatedAt(), QStringLiteral("10:00:12"));
        settle();
        // Each fetch is settled before the next tick, so no tick meets a running one. Two requests
        // so far and three ticks make five.
        for (int tick = 0; tick < 3; ++tick) {
            clock().advance(12'000);
            settle();
        }
        QCOMPARE(requests(), 5);

        // Hidden: no more requests.
        m_controller->setActive(false);
        // Five periods' worth of time, which would show as further requests if hiding had not
        // stopped the loop.
        clock().advance(60'000);
        settle();
        QCOMPARE(requests(), 5);
    }

    void freshnessIsSharedWithTheEditorsQueue() {
        // The editor's queue section read the same entry 5 s before the page is shown.
        m_cache->fetch(DashboardQuery::kKey, DashboardQuery::fetcher(*m_client, m_cache.get()),
                       DashboardQuery::options());
        QCOMPARE(requests(), 1);
        settle();
        clock().advance(5'000);
        m_controller->setActive(true);
        // The entry is 5 s old, under the 10 s limit, so the page is ready from the cache alone.
        QCOMPARE(requests(), 1);
        QCOMPARE(m_controller->state(), QStringLiteral("ready"));
        m_controller->setActive(false);

        // Older than 10 s: showing the page asks again.
        clock().advance(5'000);
        // 5 s + 5 s makes the entry exactly 10 s old, and that already counts as stale.
        m_controller->setActive(true);
        QCOMPARE(requests(), 2);
        settle();

        // The page's refresh is what the editor then reads, without a request of its own.
        clock().advance(12'000);
        // The period counts from the second showing: shown at 10 s, the tick comes at 22 s.
        QCOMPARE(requests(), 3);
        settle();
        clock().advance(3'000);
        // The entry is 3 s old here, so this read is served from the cache.
        m_cache->fetch(DashboardQuery::kKey, DashboardQuery::fetcher(*m_client, m_cache.get()),
                       DashboardQuery::options());
        QCOMPARE(requests(), 3);
    }

    void aFailedRefreshKeepsTheBoard() {
        m_controller->setActive(true);
        QTRY_COMPARE(m_controller->state(), QStringLiteral("ready"));
        m_transport.answerFailure(kDashboard, 50000, "服务繁忙");
        clock().advance(12'000);
        // The state stays "ready" throughout a failed refresh, so the end of the fetch is what can
        // be waited for.
        QTRY_VERIFY(!m_cache->entry(DashboardQuery::kKey).fetching);
        QCOMPARE(m_controller->state(), QStringLiteral("ready"));
        QCOMPARE(mine("todayCount"), QStringLiteral("1"));
        QCOMPARE(m_controller->todayTop()->rowCount(), 2);
        // The time shown is that of the last good answer, not of the last attempt.
        QCOMPARE(m_controller->updatedAt(), QStringLiteral("10:00:00"));
        // The next tick asks again and recovers.
        m_transport.answerData(kDashboard, answer(4, {"甲"}));
        clock().advance(12'000);
        QTRY_COMPARE(mine("todayCount"), QStringLiteral("4"));
    }

    // With no earlier board to keep, a bad first answer does reach the state. A failing code gives
    // "error" with the service's message, or a general text when there is none; code 20000 with
    // null or an array as data gives "empty".
    void errorAndEmptyStatesBeforeAnyBoard_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("envelope error")
            << QByteArray(R"({"code":50001,"message":"看板维护中"})") << 200 << "error"
            << "看板维护中";
        QTest::newRow("envelope error without text")
            << QByteArray(R"({"code":50001})") << 200 << "error"
            << "请求失败";
        QTest::newRow("no data") << QByteArray(R"({"code":20000,"data":null})") << 200 << "empty"
                                 << "";
        QTest::newRow("data not an object")
            << QByteArray(R"({"code":20000,"data":[1,2]})") << 200 << "empty"
            << "";
    }
    void errorAndEmptyStatesBeforeAnyBoard() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, state);
        QFETCH(QString, text);
        m_transport.answer(kDashboard, body, status);
        m_controller->setActive(true);
        QTRY_COMPARE(m_controller->state(), state);
        // The "empty" rows leave their text column blank, and it is not compared for them.
        if (state == QLatin1String("error"))
            QCOMPARE(m_controller->errorText(), text);
    }

    void rowsAreReplacedInPlace() {
        // Checks the model's signals and indexes for consistency through all the updates below and
        // reports a breach as a test failure.
        QAbstractItemModelTester tester(m_controller->todayTop(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        m_controller->setActive(true);
        QTRY_COMPARE(m_controller->todayTop()->rowCount(), 2);
        // The spies are attached after the first board has arrived, so its own inserts are not
        // counted.
        QSignalSpy resets(m_controller->todayTop(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(m_controller->todayTop(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(m_controller->todayTop(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(m_controller->todayTop(), &QAbstractItemModel::dataChanged);

        // Same answer: nothing on screen changes.
        clock().advance(12'000);
        // An equal answer leaves nothing on the model to wait for, so the cache entry is watched
        // instead.
        QTRY_VERIFY(!m_cache->entry(DashboardQuery::kKey).fetching);
        QCOMPARE(changes.size(), 0);

        // The second row changes, a third arrives: one change and one insert.
        m_transport.answerData(kDashboard, answer(1, {"甲", "丙", "丁"}));
        clock().advance(12'000);
        QTRY_COMPARE(m_controller->todayTop()->rowCount(), 3);
        // From 甲, 乙 to 甲, 丙, 丁: row 0 is equal and silent, row 1 changes, row 2 is inserted.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first().toModelIndex().row(), 1);
        QCOMPARE(inserts.size(), 1);

        m_transport.answerData(kDashboard, answer(1, {"甲"}));
        clock().advance(12'000);
        QTRY_COMPARE(m_controller->todayTop()->rowCount(), 1);
        // Rows 1 and 2 leave as one range, hence one signal for two rows. No step may reset the
        // model, as a reset makes a view rebuild all its rows.
        QCOMPARE(removals.size(), 1);
        QCOMPARE(resets.size(), 0);
    }

    void userFiguresOpenTheUserCentre() {
        // The bus is a shared instance and a spy sees only later signals, so it is attached before
        // the call.
        QSignalSpy raised(EventBus::instance(), &EventBus::raised);
        m_controller->openUserCenter();
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), QStringLiteral("open-user-center"));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated moc code has to be included after
// it.
QTEST_MAIN(DashboardRefreshTest)
#include "tst_dashboard_refresh.moc"
