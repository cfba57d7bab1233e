/*
 * Checks the text the dashboard shows, first from single formatting functions and then from whole
 * JSON answers. Most formatting tests are tables: a slot ending in _data fills the rows and its
 * partner runs once for each. The later tests parse an answer into a board or queue and read the
 * display maps built from it, so they cover parsing, fallbacks and formatting in one pass. The
 * expected clock times hold for the time zone set in initTestCase(), the one state the tests
 * share.
 */
#include "DashboardBoard.h"
#include "DashboardFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

namespace {

// Text that does not parse yields an empty object, not an error. A slip in a literal therefore
// shows up as zeros and placeholders in the results, so check the JSON first when a whole test
// fails.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The dashboard's figures as the page shows them, from answers whole, partial and wrong.
class DashboardFormatTest : public QObject {
    Q_OBJECT

private slots:
    // Has to happen before a test converts a time, as the zone may be read once and kept. Shanghai
    // is eight hours ahead of UTC in winter and summer alike, which is what the January, July,
    // March and December cases count on.
    void initTestCase() { qputenv("TZ", "Asia/Shanghai"); }

    // The rows pin three ranges. Below 1000 the number stands as it is. Below 10000 it is divided
    // by 1000 and given one decimal, with a trailing zero dropped: 2049 gives 2.049, then 2.0,
    // then 2K. From 10000 on it is a whole number of thousands.
    void compactCount_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("below a thousand") << qint64(999) << "999";
        QTest::newRow("one thousand") << qint64(1000) << "1K";
        QTest::newRow("one decimal") << qint64(1500) << "1.5K";
        QTest::newRow("trailing zero dropped") << qint64(2049) << "2K";
        QTest::newRow("rounds up") << qint64(1050) << "1.1K";
        // Rounding can carry a value over the edge of its range: 9.999 becomes 10.0, and the
        // dropped zero makes it look like the whole form.
        QTest::newRow("just under ten thousand") << qint64(9999) << "10K";
        // Halves go up: 10.5 becomes 11, where rounding to the even neighbour would give 10.
        QTest::newRow("ten thousand and more whole") << qint64(10500) << "11K";
        // There is no unit above K, so a million and more stays in thousands: 1234.567 becomes
        // 1235K.
        QTest::newRow("large") << qint64(1234567) << "1235K";
    }
    void compactCount() {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(DashboardFormat::compactCount(count), text);
    }

    // The fraction is multiplied by 100 and keeps one decimal even when it is zero, unlike
    // compactCount(): 0.9876 gives 98.76, then 98.8%, and 0.0004 gives 0.04, which rounds down to
    // 0.0%.
    void successRate_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded") << 0.9876 << "98.8%";
        QTest::newRow("whole") << 1.0 << "100.0%";
        QTest::newRow("none") << 0.0 << "0.0%";
        QTest::newRow("small") << 0.0004 << "0.0%";
        // NaN has to be caught before formatting, or the page would show it as text.
        QTest::newRow("not a number") << std::nan("") << "0.0%";
    }
    void successRate() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(DashboardFormat::successRate(fraction), text);
    }

    // Medals cover ranks 1 to 3 in a list, and from 4 on the bare number is shown. The user's own
    // rank takes a # instead, and a rank that is absent becomes a dash rather than a zero.
    void ranks() {
        QCOMPARE(DashboardFormat::rankMark(1), QStringLiteral("🥇"));
        QCOMPARE(DashboardFormat::rankMark(2), QStringLiteral("🥈"));
        QCOMPARE(DashboardFormat::rankMark(3), QStringLiteral("🥉"));
        QCOMPARE(DashboardFormat::rankMark(4), QStringLiteral("4"));
        QCOMPARE(DashboardFormat::rankMark(12), QStringLiteral("12"));
        QCOMPARE(DashboardFormat::myRank(7), QStringLiteral("#7"));
        QCOMPARE(DashboardFormat::myRank(std::nullopt), QStringLiteral("—"));
    }

    // The locale is passed in, so the result does not depend on the machine: the same number is
    // grouped with commas for China and with points for Germany. 999 is too short for a separator.
    void pointsUseTheLocaleSeparators() {
        QCOMPARE(DashboardFormat::points(1234567, QLocale(QLocale::Chinese, QLocale::China)),
                 QStringLiteral("1,234,567"));
        QCOMPARE(DashboardFormat::points(1234567, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("1.234.567"));
        QCOMPARE(DashboardFormat::points(999, QLocale(QLocale::Chinese, QLocale::China)),
                 QStringLiteral("999"));
    }

    // Times arrive in UTC and are shown in local time to the minute: 00:03 becomes 08:03, and
    // 09:30:45.123 becomes 17:30, with seconds and milliseconds cut off. Empty and unreadable text
    // both give the wording for no membership.
    void expiry_data() {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("text");
        QTest::newRow("utc to local") << "2026-01-05T00:03:00Z"
                                      << "2026/01/05 08:03";
        QTest::newRow("afternoon, 24 hours") << "2026-07-31T09:30:45.123Z"
                                             << "2026/07/31 17:30";
        QTest::newRow("none") << ""
                              << "无会员";
        QTest::newRow("unparsable") << "下个月"
                                    << "无会员";
    }
    void expiry() {
        QFETCH(QString, iso);
        QFETCH(QString, text);
        QCOMPARE(DashboardFormat::membershipExpiry(iso), text);
    }

    // The input is milliseconds since the epoch, built from a UTC time so that the test itself
    // fixes the instant. 01:02:03 plus eight hours gives 09:02:03, with the leading zero kept.
    void updateTimeIsLocalHoursMinutesSeconds() {
        const qint64 at =
            QDateTime(QDate(2026, 12, 15), QTime(1, 2, 3), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(DashboardFormat::updateTime(at), QStringLiteral("09:02:03"));
    }

    // A label that was sent beats whatever the model name would give. Without one, known names map
    // to fixed wording, and several of them begin with another known name, as videos-fast-720p
    // does with videos-fast. A change to matching by prefix or substring would have to try the
    // longer names first.
    void modelLabels_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("shown");
        QTest::newRow("label wins") << "自定义"
                                    << "videos-fast"
                                    << "自定义";
        QTest::newRow("fast") << ""
                              << "videos-fast"
                              << "fast 480P";
        QTest::newRow("fast 720") << ""
                                  << "videos-fast-720p"
                                  << "fast 720P";
        QTest::newRow("mini") << ""
                              << "videos-mini"
                              << "mini 480P";
        QTest::newRow("mini 720") << ""
                                  << "videos-mini-720p"
                                  << "mini 720P";
        QTest::newRow("standard") << ""
                                  << "videos-standard"
                                  << "满血480P";
        QTest::newRow("standard 720") << ""
                                      << "videos-standard-720p"
                                      << "满血720P";
        QTest::newRow("picture") << ""
                                 << "br-gpt-image-2"
                                 << "图片";
        QTest::newRow("picture pro") << ""
                                     << "br-gpt-image-2-pro"
                                     << "图片4K";
        // Two steps are told apart here: this name has wording of its own with a resolution, while
        // the next row, in other letter case and with another ending, gets the general form
        // without one.
        QTest::newRow("seedance listed") << ""
                                         << "uu-Seedance-2.0"
                                         << "sd2.0 720P";
        QTest::newRow("seedance other case") << ""
                                             << "x-SEEDANCE-pro"
                                             << "sd2.0";
        // An unknown model gives empty text, not its raw name.
        QTest::newRow("unknown") << ""
                                 << "some-model"
                                 << "";
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void modelLabels() {
        QFETCH(QString, label);
        QFETCH(QString, model);
        QFETCH(QString, shown);
        QCOMPARE(DashboardFormat::modelLabel(label, model), shown);
    }

    // The number of tasks ahead is the position less one, so position 4 reads as 3 in front, and
    // position 1 gets its own wording instead of a zero.
    void ownQueueState_data() {
        QTest::addColumn<QByteArray>("queue");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("position");
        QTest::newRow("processing")
            << QByteArray(R"({"myStatus":"processing"})") << "⚡ 正在为你生成"
            << ""
            << "";
        QTest::newRow("first in line")
            << QByteArray(R"({"myStatus":"queued","myQueuePosition":1})") << "你排第 1 位"
            << "马上轮到你"
            << "#1";
        QTest::newRow("behind others")
            << QByteArray(R"({"myStatus":"queued","myQueuePosition":4})") << "你排第 4 位"
            << "前面还有 3 个"
            << "#4";
        // A missing position shows as a dash in the title and the marker, yet the detail line
        // treats the user as next.
        QTest::newRow("position missing counts as first")
            << QByteArray(R"({"myStatus":"queued"})") << "你排第 — 位"
            << "马上轮到你"
            << "#—";
        // The service may send a number as text; "2" is read as 2, which leaves one task ahead.
        QTest::newRow("position as text")
            << QByteArray(R"({"myStatus":"queued","myQueuePosition":"2"})") << "你排第 2 位"
            << "前面还有 1 个"
            << "#2";
        // A status other than processing or queued reads just like an answer with no status at
        // all.
        QTest::newRow("other state") << QByteArray(R"({"myStatus":"done"})") << "你当前没有排队任务"
                                     << ""
                                     << "";
        QTest::newRow("nothing") << QByteArray("{}") << "你当前没有排队任务"
                                 << ""
                                 << "";
    }
    void ownQueueState() {
        QFETCH(QByteArray, queue);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, position);
        // A key missing from the map also reads as an empty string, so the empty columns accept
        // both an absent entry and an empty one.
        const QVariantMap state = DashboardQueue::fromJson(json(queue)).myState();
        QCOMPARE(state.value("title").toString(), title);
        QCOMPARE(state.value("detail").toString(), detail);
        QCOMPARE(state.value("position").toString(), position);
    }

    // The list holds four entries, but the last is a bare string and is dropped, leaving three
    // rows. The others mix the cases on purpose: one complete, one with an empty nickname, one
    // with a number as nickname and a label of its own.
    void queueRows() {
        const DashboardQueue queue = DashboardQueue::fromJson(json(R"({
            "processingCount": 1, "queuedCount": "2",
            "list": [
              {"rank": 1, "status": "processing", "nickname": "云雀", "avatar": "/a.png",
               "freeUnlimited": true, "model": "videos-fast", "statusText": "生成中"},
              {"rank": 2, "status": "queued", "queuePosition": 1, "nickname": "",
               "statusText": "排队中"},
              {"rank": 3, "status": "queued", "queuePosition": 2, "nickname": 7,
               "modelLabel": "海报", "statusText": "处理排队"},
              "not a row"
            ]})"));
        QCOMPARE(queue.badge(), QStringLiteral("⚡ 1 生成中 · 2 排队"));
        const QVariantList rows = queue.displayRows(QUrl("http://svc.test"));
        QCOMPARE(rows.size(), 3);
        const QVariantMap first = rows.at(0).toMap();
        QCOMPARE(first.value("marker").toString(), QStringLiteral("⚡"));
        // A relative avatar path is resolved against the service address passed to displayRows();
        // the second row has no avatar and keeps an empty address instead of the bare service
        // address.
        QCOMPARE(first.value("avatarUrl").toString(), QStringLiteral("http://svc.test/a.png"));
        QCOMPARE(first.value("avatarLetter").toString(), QStringLiteral("云"));
        QCOMPARE(first.value("modelLabel").toString(), QStringLiteral("fast 480P"));
        QVERIFY(first.value("freeUnlimited").toBool());
        QVERIFY(first.value("statusActive").toBool());
        QVERIFY(first.value("processing").toBool());
        const QVariantMap second = rows.at(1).toMap();
        QCOMPARE(second.value("marker").toString(), QStringLiteral("#1"));
        QCOMPARE(second.value("name").toString(), QStringLiteral("匿名"));
        // The letter is taken from the nickname as sent, not from the name on display: an empty
        // nickname shows as 匿名 but gives a question mark.
        QCOMPARE(second.value("avatarLetter").toString(), QStringLiteral("?"));
        QCOMPARE(second.value("avatarUrl").toString(), QString());
        QVERIFY(!second.value("statusActive").toBool());
        const QVariantMap third = rows.at(2).toMap();
        QCOMPARE(third.value("name").toString(), QStringLiteral("7"));
        QCOMPARE(third.value("modelLabel").toString(), QStringLiteral("海报"));
        // This row is queued like the second one and still counts as active, so statusActive
        // cannot be worked out from status alone.
        QVERIFY(third.value("statusActive").toBool());
    }

    // An answer without separate video and image parts has its top-level totals counted as video,
    // while image stays at zero. The numbers pass through the same formatting as elsewhere: 1500
    // becomes 1.5K and 0.8 becomes 80.0%.
    void overviewFallsBackToTopLevelTotals() {
        const DashboardBoard board = DashboardBoard::fromJson(json(R"({
            "todayOverview": {"total": 1500, "success": 1200, "failed": 300, "successRate": 0.8}
        })"));
        const QVariantMap overview = board.overviewDisplay();
        const QVariantMap video = overview.value("video").toMap();
        QCOMPARE(video.value("total").toString(), QStringLiteral("1.5K"));
        QCOMPARE(video.value("success").toString(), QStringLiteral("1.2K"));
        QCOMPARE(video.value("failed").toString(), QStringLiteral("300"));
        QCOMPARE(video.value("rate").toString(), QStringLiteral("80.0%"));
        const QVariantMap image = overview.value("image").toMap();
        QCOMPARE(image.value("total").toString(), QStringLiteral("0"));
        QCOMPARE(image.value("rate").toString(), QStringLiteral("0.0%"));
        QCOMPARE(image.value("rateValue").toDouble(), 0.0);
    }

    // Each field is read on its own, so a bad one falls back without spoiling its neighbours:
    // total "12" counts as 12, while null and an empty array count as 0.
    void wrongTypedFieldsReadAsNothing() {
        const DashboardBoard board = DashboardBoard::fromJson(json(R"({
            "todayOverview": {"video": {"total": "12", "success": null, "failed": [],
                                        "successRate": "abc"},
                              "image": {"total": 3, "success": 3, "successRate": 7}},
            "myOverview": {"power": "1234567", "todayCount": {}, "myRank": null,
                           "membershipExpireAt": 5, "membershipLevel": "gold"},
            "queue": "none",
            "todayTop": {"rank": 1},
            "allTimeTop": [null, 4, {"rank": "2", "count": "x"}]
        })"));
        const QVariantMap video = board.overviewDisplay().value("video").toMap();
        QCOMPARE(video.value("total").toString(), QStringLiteral("12"));
        QCOMPARE(video.value("success").toString(), QStringLiteral("0"));
        QCOMPARE(video.value("failed").toString(), QStringLiteral("0"));
        QCOMPARE(video.value("rate").toString(), QStringLiteral("0.0%"));
        // A rate beyond 1 is shown as sent but the ring stays whole.
        QCOMPARE(board.overviewDisplay().value("image").toMap().value("rateValue").toDouble(), 1.0);
        const QVariantMap mine = board.mineDisplay();
        QCOMPARE(mine.value("todayCount").toString(), QStringLiteral("0"));
        QCOMPARE(mine.value("rank").toString(), QStringLiteral("—"));
        // The expiry was sent as the number 5, which is not taken for a date, and the level as
        // plain text where an object with a name is needed.
        QCOMPARE(mine.value("expiry").toString(), QStringLiteral("无会员"));
        QCOMPARE(mine.value("levelName").toString(), QString());
        QCOMPARE(board.queue.myState().value("title").toString(),
                 QStringLiteral("你当前没有排队任务"));
        // A section of the wrong kind, such as text for the queue or an object for a ranking,
        // becomes an empty section.
        QVERIFY(board.queue.rows.isEmpty());
        QVERIFY(board.todayTop.isEmpty());
        // Inside a proper array the entries are sifted one by one: null and 4 are dropped, and the
        // object stays although its count cannot be read.
        QCOMPARE(board.allTimeTop.size(), 1);
        QCOMPARE(board.allTimeTop.first().rank, 2);
        QCOMPARE(board.allTimeTop.first().count, 0);
    }

    void rankingRows() {
        const QString featured = QStringLiteral("f-1");
        const DashboardBoard board = DashboardBoard::fromJson(json(R"({"todayTop": [
            {"userId": "a", "rank": 1, "nickname": "第一", "videoCount": 1500, "imageCount": 20,
             "count": 1520, "membershipLevel": {"name": "黄金会员", "level": 2}},
            {"userId": "f-1", "rank": 4, "nickname": "特邀", "count": 9},
            {"userId": "c", "rank": 5, "count": 2}
        ]})"));
        // The featured user is picked out by comparing userId with the id passed in, apart from
        // rank: the second row is featured at rank 4 and still not in the top three.
        const QVariantList rows =
            DashboardBoard::rankingDisplay(board.todayTop, featured, QUrl("http://svc.test"));
        const QVariantMap top = rows.at(0).toMap();
        QCOMPARE(top.value("rankMark").toString(), QStringLiteral("🥇"));
        QVERIFY(top.value("top3").toBool());
        QVERIFY(!top.value("featured").toBool());
        QCOMPARE(top.value("figures").toString(), QStringLiteral("1.5K视频 · 20图片"));
        // 1520 becomes 1.52 and then 1.5K, the same text as the video figure beside it, since the
        // last digits are lost in rounding.
        QCOMPARE(top.value("total").toString(), QStringLiteral("共 1.5K 条"));
        QCOMPARE(top.value("levelName").toString(), QStringLiteral("黄金会员"));
        const QVariantMap special = rows.at(1).toMap();
        QVERIFY(special.value("featured").toBool());
        QVERIFY(!special.value("top3").toBool());
        QCOMPARE(special.value("rankMark").toString(), QStringLiteral("4"));
        // The decoration is put around the name of the featured row alone; the rank mark stays an
        // ordinary number.
        QCOMPARE(special.value("name").toString(), QStringLiteral("👑 特邀 ✨"));
        QCOMPARE(special.value("figures").toString(), QStringLiteral("0视频 · 0图片"));
        const QVariantMap plain = rows.at(2).toMap();
        QCOMPARE(plain.value("name").toString(), QStringLiteral("匿名"));
        // The total comes from count as sent, not from adding videos and pictures, which this row
        // does not have.
        QCOMPARE(plain.value("total").toString(), QStringLiteral("共 2 条"));
    }

    void mineFigures() {
        const DashboardBoard board = DashboardBoard::fromJson(json(R"({"myOverview": {
            "power": 12000, "todayCount": 3, "myRank": 2,
            "membershipExpireAt": "2027-03-01T16:00:00.000Z",
            "membershipLevel": {"name": "白银会员", "level": 1}}})"));
        const QVariantMap mine = board.mineDisplay();
        QCOMPARE(mine.value("todayCount").toString(), QStringLiteral("3"));
        QCOMPARE(mine.value("rank").toString(), QStringLiteral("#2"));
        // 16:00 UTC plus eight hours is midnight, so the date moves on to the next day as well; a
        // conversion that changed the hour alone would fail here.
        QCOMPARE(mine.value("expiry").toString(), QStringLiteral("2027/03/02 00:00"));
        QCOMPARE(mine.value("levelName").toString(), QStringLiteral("白银会员"));
        // Compared with the formatter's own result because the default locale decides the
        // separator, which differs between machines.
        QCOMPARE(mine.value("points").toString(), DashboardFormat::points(12000));
    }
};

// The code under test needs no window, so a core application is enough and the tests run without a
// display. The include below brings in the meta-object code for a Q_OBJECT class defined in a
// source file.
QTEST_GUILESS_MAIN(DashboardFormatTest)
#include "tst_dashboard_format.moc"
