/*
 * Checks timed behaviour without real waiting: a test moves ManualClock by hand, then counts the
 * requests recorded by a fake transport and the signals sent out. Requests that fall due go out
 * while the clock is being moved, but their answers come through the real event loop, so a test
 * must settle or retry before it looks at results. The store, transport, client and sign-in state
 * are rebuilt before each test and each data row. The clock is not, so its time adds up across the
 * run.
 */
#include "AnnouncementController.h"
#include "AuthStore.h"
#include "CatalogRefresher.h"
#include "FakeServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "LaunchAddressImport.h"
#include "MaintenanceWatcher.h"
#include "ManualClock.h"
#include "MemorySecretStore.h"
#include "RefreshLoop.h"
#include "ServiceClient.h"
#include "UserRefresher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

const QUrl kBase(QStringLiteral("https://service.test"));
// These lines are compared as a whole, method, path and query included, so a changed query
// parameter makes the count drop to 0.
const QString kCatalogue = QStringLiteral("GET /api/ai-models/client-config?appKey=yunque-desktop");
const QString kUserInfo = QStringLiteral("GET /api/user/info");
const QString kMaintenance = QStringLiteral("GET /api/ai-models/maintenance");
const QString kAnnouncement = QStringLiteral("GET /api/announcement/current");

// Builds the smallest catalogue that can differ: one list with one model. Two catalogues with
// different model names are enough to test the comparison.
QJsonObject catalogue(const QString &model) {
    return QJsonObject{{"llm", QJsonArray{QJsonObject{{"model", model}}}}};
}

} // namespace

// The signed-in layout's background work on a hand-driven clock: the refresh loops and their
// 15 s throttle, the catalogue comparison, teardown on token change, the maintenance poll, the
// once-a-day announcement and the launch-address import.
class SignedInBackgroundTest : public QObject {
    Q_OBJECT

private:
    // Declared ahead of the objects that are given pointers to it. Members are destroyed in
    // reverse order, so m_auth goes before the client, the storage and this store.
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    MemorySecretStore m_secrets;
    std::unique_ptr<FakeServiceTransport> m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<AuthStore> m_auth;
    // Shared by all the tests and not reset in init(), so a test must measure from the current
    // time and not from zero.
    ManualClock m_clock;

    // Counts since init(), so the expected numbers in a test grow from step to step.
    int requestsTo(const QString &line) const {
        int count = 0;
        for (qsizetype i = 0; i < m_transport->requests.size(); ++i) {
            if (m_transport->requestLine(i, kBase) == line)
                ++count;
        }
        return count;
    }

    // Lets answers queued on the event loop arrive.
    static void settle() { QTest::qWait(5); }

private slots:
    void init() {
        // An in-memory store starts empty, so nothing remembered by one test or data row reaches
        // the next.
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_transport = std::make_unique<FakeServiceTransport>();
        m_client = std::make_unique<ServiceClient>(*m_transport, [] { return kBase; });
        m_auth = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
    }

    void throttle_data() {
        QTest::addColumn<QList<int>>("attentionAtMs"); // after the start at 0
        QTest::addColumn<int>("runs");                 // including the start
        QTest::newRow("no attention") << QList<int>{} << 1;
        // 14,999 and 15,000 ms sit on either side of the limit: the first is dropped, the second
        // runs.
        QTest::newRow("focus within 15 s") << QList<int>{14'999} << 1;
        QTest::newRow("focus at 15 s") << QList<int>{15'000} << 2;
        // The run at 20,000 restarts the 15 seconds, so the attention one second later is dropped.
        // With the start, that makes 2.
        QTest::newRow("focus twice within 15 s of a refresh") << QList<int>{20'000, 21'000} << 2;
        // Start, attention at 59,000 and the scheduled run at 60,000 make 3. The scheduled run is
        // neither skipped nor moved by the attention one second earlier, and the attention at
        // 60,000 itself is dropped.
        QTest::newRow("scheduled run at 60 s ignores the throttle")
            << QList<int>{59'000, 60'000} << 3;
        // The scheduled run at 60,000 also counts for the throttle, so attention one millisecond
        // later adds nothing.
        QTest::newRow("focus right after the scheduled run") << QList<int>{60'001} << 2;
    }

    void throttle() {
        QFETCH(QList<int>, attentionAtMs);
        QFETCH(int, runs);
        int count = 0;
        RefreshLoop loop(m_clock, 60'000, 15'000, [&count] { ++count; });
        // The clock may already have been moved by other rows, so the times in the table are taken
        // relative to this.
        const qint64 start = m_clock.now;
        loop.start();
        for (int at : attentionAtMs) {
            // advance() takes a step, while the table gives times since the start. For 20,000 and
            // 21,000 the steps are 20,000 and then 1,000.
            m_clock.advance(start + at - m_clock.now);
            loop.attention();
        }
        QCOMPARE(count, runs);
    }

    void aFailureLiftsTheThrottle() {
        int count = 0;
        RefreshLoop loop(m_clock, 60'000, 15'000, [&count] { ++count; });
        loop.start();
        // Clears the waiting time, so attention after one second runs at once instead of being
        // dropped until 15 seconds have passed.
        loop.resetThrottle();
        m_clock.advance(1000);
        loop.attention();
        QCOMPARE(count, 2);
        // After stop() neither attention nor two full periods of 60 seconds may run the callback.
        loop.stop();
        loop.attention();
        m_clock.advance(120'000);
        QCOMPARE(count, 2);
    }

    void catalogueRefreshFollowsTheToken() {
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                catalogue("gpt-5.5"));
        CatalogRefresher refresher(*m_auth, *m_client, m_clock);
        QSignalSpy changed(&refresher, &CatalogRefresher::catalogueChanged);
        settle();
        QCOMPARE(requestsTo(kCatalogue), 0); // nobody signed in

        m_auth->setAuth("token-a", QJsonObject{{"username", "a"}});
        // The request goes out during setAuth() itself, so it can be counted before settling; the
        // signal needs the answer and comes after.
        QCOMPARE(requestsTo(kCatalogue), 1);
        settle();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toJsonObject(), catalogue("gpt-5.5"));

        // The same answer again is not handed on; focus within 15 s sends nothing.
        m_clock.advance(10'000);
        refresher.windowAttention();
        QCOMPARE(requestsTo(kCatalogue), 1);
        // 10 plus 50 seconds reach the scheduled run at 60 s. It asks the service again, but the
        // equal answer raises no signal.
        m_clock.advance(50'000);
        QCOMPARE(requestsTo(kCatalogue), 2);
        settle();
        QCOMPARE(changed.count(), 1);

        // A changed answer is.
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                catalogue("gpt-6"));
        // 16 seconds after the scheduled run, just past the throttle, so focus is allowed to ask.
        m_clock.advance(16'000);
        refresher.windowAttention();
        QCOMPARE(requestsTo(kCatalogue), 3);
        settle();
        QCOMPARE(changed.count(), 2);

        // An answer that arrives after the token changed is dropped, and the next token starts
        // with an empty comparison: the same catalogue is handed on again.
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                catalogue("gpt-7"));
        // The run due at 120 s falls within this step. Its answer is still waiting in the event
        // loop when logout() follows, so settle() must not come between the two.
        m_clock.advance(60'000);
        QCOMPARE(requestsTo(kCatalogue), 4);
        m_auth->logout();
        settle();
        QCOMPARE(changed.count(), 2);
        m_clock.advance(120'000);
        QCOMPARE(requestsTo(kCatalogue), 4);

        // gpt-6 was the last catalogue handed on before the logout. The count can reach 3 only if
        // the comparison was cleared along with the token.
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                catalogue("gpt-6"));
        m_auth->setAuth("token-b", QJsonObject{{"username", "b"}});
        settle();
        QCOMPARE(changed.count(), 3);
    }

    void catalogueFailureAndEmptyAnswers() {
        m_transport->answerFailure("GET /api/ai-models/client-config?appKey=yunque-desktop", 500,
                                   "服务繁忙");
        m_auth->setAuth("token-a", QJsonObject{{"username", "a"}});
        // Here the token is already set when the refresher is created, so the first request must
        // go out from the constructor, without a token change.
        CatalogRefresher refresher(*m_auth, *m_client, m_clock);
        QSignalSpy changed(&refresher, &CatalogRefresher::catalogueChanged);
        QCOMPARE(requestsTo(kCatalogue), 1);
        settle();
        // The failure lifts the throttle: focus right away asks again.
        m_clock.advance(1000);
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                QJsonObject());
        // Only one second after the first request, this would be dropped had that request
        // succeeded.
        refresher.windowAttention();
        QCOMPARE(requestsTo(kCatalogue), 2);
        settle();
        QCOMPARE(changed.count(), 0); // an empty answer is ignored
    }

    void userRefreshEvery30sAndOnFocus() {
        m_transport->answerData("GET /api/user/info", QJsonObject{{"nickname", "n"}});
        // Takes no client of its own; its requests go through the auth store.
        UserRefresher refresher(*m_auth, m_clock);
        QCOMPARE(requestsTo(kUserInfo), 0);
        m_auth->setAuth("token-a", QJsonObject{{"username", "a"}});
        QCOMPARE(requestsTo(kUserInfo), 1);
        m_clock.advance(14'000);
        refresher.windowAttention();
        QCOMPARE(requestsTo(kUserInfo), 1);
        // 14 plus 16 seconds reach the scheduled run at 30 s. The focus 15 seconds after that is
        // exactly at the limit and is allowed.
        m_clock.advance(16'000);
        QCOMPARE(requestsTo(kUserInfo), 2); // 30 s
        m_clock.advance(15'000);
        refresher.windowAttention();
        QCOMPARE(requestsTo(kUserInfo), 3);
        m_auth->logout();
        m_clock.advance(60'000);
        refresher.windowAttention();
        QCOMPARE(requestsTo(kUserInfo), 3);
    }

    // Nobody signs in here: the poll depends on setActive() and not on a token. Creating the
    // watcher sends nothing; activating it asks at once and then every 30 seconds.
    void maintenanceComesAndGoesWithoutTheUser() {
        m_transport->answerData("GET /api/ai-models/maintenance",
                                QJsonObject{{"enabled", true}, {"title", ""}, {"content", ""}});
        MaintenanceWatcher watcher(*m_client, m_clock);
        QCOMPARE(requestsTo(kMaintenance), 0);
        watcher.setActive(true);
        QTRY_VERIFY(watcher.enabled());
        // Empty texts in the answer are replaced by built-in ones, so the notice is not blank.
        QCOMPARE(watcher.title(), QStringLiteral("系统维护中"));
        QCOMPARE(watcher.content(),
                 QStringLiteral("服务正在维护，请稍后再来。给您带来不便，敬请谅解。"));

        m_transport->answerData(
            "GET /api/ai-models/maintenance",
            QJsonObject{{"enabled", true}, {"title", "升级中"}, {"content", "第一行\n第二行"}});
        m_clock.advance(30'000);
        QTRY_COMPARE(watcher.title(), QStringLiteral("升级中"));
        QCOMPARE(watcher.content(), QStringLiteral("第一行\n第二行"));

        m_transport->answerData("GET /api/ai-models/maintenance", QJsonObject{{"enabled", false}});
        m_clock.advance(30'000);
        QTRY_VERIFY(!watcher.enabled());

        // A failed request counts as not enabled.
        m_transport->answerData("GET /api/ai-models/maintenance", QJsonObject{{"enabled", true}});
        m_clock.advance(30'000);
        QTRY_VERIFY(watcher.enabled());
        // The last good answer said enabled, yet one failed request is enough to clear it.
        m_transport->answerFailure("GET /api/ai-models/maintenance", 500, "x");
        m_clock.advance(30'000);
        QTRY_VERIFY(!watcher.enabled());

        watcher.setActive(false);
        // Stores the count so far, since after setActive(false) four further poll times must add
        // nothing to it.
        const int asked = requestsTo(kMaintenance);
        m_clock.advance(120'000);
        QCOMPARE(requestsTo(kMaintenance), asked);
    }

    // A record counts when its id and its date both match as text. Whatever cannot be read that
    // way, such as an empty string or broken JSON, means not dismissed, so the announcement is
    // shown.
    void dismissalDates_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dismissed");
        // Today is 2024-05-01.
        QTest::newRow("same id today") << R"({"id":"a1","date":"2024-05-01"})"
                                       << "a1" << true;
        QTest::newRow("same id yesterday") << R"({"id":"a1","date":"2024-04-30"})"
                                           << "a1" << false;
        QTest::newRow("other id today") << R"({"id":"a0","date":"2024-05-01"})"
                                        << "a1" << false;
        // The date is compared as written, so 2024-5-1 does not match 2024-05-01 although it is
        // the same day.
        QTest::newRow("date not zero-padded") << R"({"id":"a1","date":"2024-5-1"})"
                                              << "a1" << false;
        // The number 7 in the record does not match the text "7"; the id has to be stored as a
        // string.
        QTest::newRow("numeric id") << R"({"id":7,"date":"2024-05-01"})"
                                    << "7" << false;
        QTest::newRow("missing") << ""
                                 << "a1" << false;
        QTest::newRow("not JSON") << "a1 2024-05-01"
                                  << "a1" << false;
        // The fields are looked for at the top level, so a record wrapped in "state" is not
        // recognised.
        QTest::newRow("an envelope") << R"({"state":{"id":"a1","date":"2024-05-01"},"version":0})"
                                     << "a1" << false;
    }

    void dismissalDates() {
        QFETCH(QString, record);
        QFETCH(QString, id);
        QFETCH(bool, dismissed);
        // Needs the clock to be still on 2024-05-01, so this test has to run before the
        // announcement test, which moves the shared clock on by a day per row.
        QCOMPARE(AnnouncementController::dismissedToday(record, id, m_clock.today()), dismissed);
    }

    void dismissalRecordIsZeroPadded() {
        // Compared as exact text, so key order and the missing spaces matter too. The padded 03
        // and 07 are what the text comparison of dates in dismissedToday() relies on.
        QCOMPARE(AnnouncementController::dismissalRecord("a1", QDate(2024, 3, 7)),
                 QStringLiteral(R"({"date":"2024-03-07","id":"a1"})"));
    }

    void announcementShowsOnceAndRemembersTodaysDismissal_data() {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("opensAgainToday");
        QTest::newRow("closed with the box ticked") << true << false;
        QTest::newRow("closed without it") << false << true;
    }

    void announcementShowsOnceAndRemembersTodaysDismissal() {
        QFETCH(bool, ticked);
        QFETCH(bool, opensAgainToday);
        // The id arrives as the number 42, while a numeric id in a record does not count as a
        // match. It has to become text on the way for the ticked row to stay closed.
        m_transport->answerData(
            "GET /api/announcement/current",
            QJsonObject{{"id", 42}, {"title", ""}, {"content", "第一行\n第二行"}});
        {
            // Lives in its own scope to stand for one program run. What the next controller knows
            // of it can come only through m_values.
            AnnouncementController controller(m_values.get(), *m_client, m_clock);
            controller.showOnce();
            QTRY_VERIFY(controller.isOpen());
            QCOMPARE(controller.title(), QStringLiteral("公告"));
            QCOMPARE(controller.content(), QStringLiteral("第一行\n第二行"));
            controller.close(ticked);
            QVERIFY(!controller.isOpen());
            // A second call on the same controller neither asks the service nor opens again, even
            // when the box was left unticked.
            controller.showOnce();
            settle();
            QVERIFY(!controller.isOpen());
            QCOMPARE(requestsTo(kAnnouncement), 1);
        }
        AnnouncementController nextStart(m_values.get(), *m_client, m_clock);
        nextStart.showOnce();
        // Waits a fixed moment instead of retrying, because the ticked row expects nothing to
        // happen and so has no change to wait for.
        settle();
        QCOMPARE(nextStart.isOpen(), opensAgainToday);

        // Tomorrow it opens whatever was ticked.
        m_clock.advance(24 * 3600 * 1000);
        // A full day, 86,400,000 ms, moves the date on by one and makes the stored record out of
        // date.
        AnnouncementController tomorrow(m_values.get(), *m_client, m_clock);
        tomorrow.showOnce();
        QTRY_VERIFY(tomorrow.isOpen());
    }

    void launchAddress_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("baseUrl"); // "-" for none
        QTest::addColumn<QString>("apiKey");
        QTest::newRow("nothing to take") << "/canvas?id=7"
                                         << "/canvas?id=7"
                                         << "-"
                                         << "-";
        QTest::newRow("both, lower-case base")
            << "/?baseurl=https%3A%2F%2Fapi.example.com%2Fv1&apiKey=sk-123"
            << "/"
            << "https://api.example.com/v1"
            << "sk-123";
        // sk%2B1 is decoded to "sk+1". The items not taken keep their order, and the fragment
        // stays.
        QTest::newRow("other items and fragment kept") << "/canvas/edit?id=p1&apikey=sk%2B1&x=2#top"
                                                       << "/canvas/edit?id=p1&x=2#top"
                                                       << "-"
                                                       << "sk+1";
        // The camel-case item wins although it comes second, and both spellings are removed from
        // the address.
        QTest::newRow("camel case wins") << "/?apikey=low&apiKey=camel"
                                         << "/"
                                         << "-"
                                         << "camel";
        // Empty items are not taken as settings and are left in the address unchanged.
        QTest::newRow("empty values count as absent") << "/?apiKey=&baseUrl="
                                                      << "/?apiKey=&baseUrl="
                                                      << "-"
                                                      << "-";
        QTest::newRow("program scheme") << "yunque://canvas?baseUrl=http://h"
                                        << "yunque://canvas"
                                        << "http://h"
                                        << "-";
    }

    void launchAddress() {
        QFETCH(QString, start);
        QFETCH(QString, address);
        QFETCH(QString, baseUrl);
        QFETCH(QString, apiKey);
        const LaunchAddressImport split = LaunchAddressImport::split(start);
        QCOMPARE(split.address, address);
        // Absent settings are shown as "-", so a missing value cannot be mistaken for an empty
        // one.
        QCOMPARE(split.settings.baseUrl.value_or("-"), baseUrl);
        QCOMPARE(split.settings.apiKey.value_or("-"), apiKey);
    }
};

QTEST_MAIN(SignedInBackgroundTest)
#include "tst_signed_in_background.moc"
