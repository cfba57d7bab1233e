/*
 * Checks without a window what parameter edits write to a canvas node, which texts a task row
 * shows, and how a dashboard answer turns into the queue section. Data tables feed the first three
 * groups: a field and its text go through NodeParameters into a small board, and task states and
 * raw answer bytes go through functions that only return a result. The last test joins
 * QueueStatus, a query cache and a fake transport on one manual clock and counts requests as time
 * moves. Each test builds its own objects, so their order doesn't matter.
 */
#include "../common/FakeServiceTransport.h"
#include "../common/ManualClock.h"
#include "DashboardQuery.h"
#include "EditorBoard.h"
#include "NodeParameters.h"
#include "QueueStatus.h"
#include "ServiceClient.h"
#include "TaskRowTexts.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {
// Method and path together name the request whose answer the fake transport is given.
const QString kDashboard = QStringLiteral("GET /api/dashboard");

// A position or name passed as QJsonValue() is written as null, so the key is present without a
// value, which is not the same as a missing key.
QJsonObject queueRow(const QString &status, const QJsonValue &position, const QJsonValue &name,
                     const QJsonObject &more = {}) {
    QJsonObject row{{"status", status}, {"queuePosition", position}, {"nickname", name}};
    // insert() replaces a key that is already there, so an entry in `more` wins over the three
    // basic fields.
    for (auto it = more.begin(); it != more.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Joins marker and name into one text per row, such as "#1 匿名", so that a single comparison covers
// the number of rows, their order and both fields.
QStringList names(const QVariantList &rows) {
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value("marker").toString() + " " + row.toMap().value("name").toString();
    return out;
}
} // namespace

// The configuration node's parameter writes, the task rows' texts and the live queue section,
// all reached without a window.
class GenerationPanelsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the panel's field and its text, then the field expected on the node, the
    // stored value and the node's size afterwards. The two field names differ where the panel and
    // the node call the same setting by different names.
    void panelFieldsLandOnTheNode_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("nodeField");
        // Typed as a JSON value so that the kind is compared as well: a count stored as the text
        // "3" would not match the number 3.
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QSizeF>("size");

        // The size a configuration node also starts with in the test below, so expecting it means
        // that the write left the shape alone.
        const QSizeF config(384, 300);
        QTest::newRow("count as a number") << "config"
                                           << "count"
                                           << "3"
                                           << "count" << QJsonValue(3) << config;
        // The lower limit: "0" is raised to 1. Text that is no number, in the next row, ends at
        // the same 1 instead of being refused.
        QTest::newRow("count at least 1") << "config"
                                          << "count"
                                          << "0"
                                          << "count" << QJsonValue(1) << config;
        QTest::newRow("count not a number") << "config"
                                            << "count"
                                            << "many"
                                            << "count" << QJsonValue(1) << config;
        QTest::newRow("quality by name") << "config"
                                         << "quality"
                                         << "high"
                                         << "quality" << QJsonValue("high") << config;
        // The panel's videoSeconds is kept as seconds, and the text "8" becomes a number. The two
        // rows after it drop the prefix in the same way and turn "true" and "false" into booleans.
        QTest::newRow("seconds renamed") << "config"
                                         << "videoSeconds"
                                         << "8"
                                         << "seconds" << QJsonValue(8) << config;
        QTest::newRow("audio renamed") << "config"
                                       << "videoGenerateAudio"
                                       << "true"
                                       << "generateAudio" << QJsonValue(true) << config;
        QTest::newRow("watermark renamed") << "config"
                                           << "videoWatermark"
                                           << "false"
                                           << "watermark" << QJsonValue(false) << config;
        QTest::newRow("size keeps a configuration node") << "config"
                                                         << "size"
                                                         << "16:9"
                                                         << "size" << QJsonValue("16:9") << config;
        // The new shape is the largest one of the wanted ratio that fits the old box of 340 by
        // 240. At 16:9 the full width stays, and the height becomes 340 / (16 / 9) = 191.25.
        QTest::newRow("size reshapes an empty picture")
            << "image"
            << "size"
            << "16:9"
            << "size" << QJsonValue("16:9") << QSizeF(340, 340 / (16.0 / 9));
        // A size in pixels counts by its ratio only: 1024 to 2048 is 1 to 2. Here the height is
        // the limit, so 240 stays and the width becomes 120.
        QTest::newRow("tall size on an empty picture")
            << "image"
            << "size"
            << "1024x2048"
            << "size" << QJsonValue("1024x2048") << QSizeF(120, 240);
        // A video starts at 420 by 236, so a square is limited by the height and ends at 236 by
        // 236.
        QTest::newRow("size reshapes an empty video")
            << "video"
            << "size"
            << "1:1"
            << "size" << QJsonValue("1:1") << QSizeF(236, 236);
    }
    void panelFieldsLandOnTheNode() {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, nodeField);
        QFETCH(QJsonValue, stored);
        QFETCH(QSizeF, size);

        // These starting sizes are what the expected sizes in the table are worked out from;
        // changing one means working out its rows again.
        const QSizeF start = type == "config"  ? QSizeF(384, 300)
                             : type == "image" ? QSizeF(340, 240)
                                               : QSizeF(420, 236);
        // The node starts with a count of 2, a value no row writes, so both the write and the undo
        // make a visible difference.
        Board board({make(type, "n", QRectF(QPointF(100, 100), start), {{"count", 2}})});
        const QPointF centre = QRectF(board.node("n").position, start).center();
        NodeParameters parameters;
        parameters.setEditor(board.editor.get());
        // Attached after setEditor(), so that only signals from the write itself are counted.
        QSignalSpy revisions(&parameters, &NodeParameters::revisionChanged);

        parameters.setParameter("n", field, value);
        const CanvasNode &node = board.node("n");
        QCOMPARE(node.metadata.value(nodeField), stored);
        QCOMPARE(QSizeF(node.width, node.height), size);
        // Reshaping happens around the centre, not the top left corner. For the 16:9 picture the
        // centre is (270, 220), so the height of 191.25 moves the top edge from 100 to 124.375.
        QCOMPARE(QRectF(node.position, QSizeF(node.width, node.height)).center(), centre);
        QVERIFY(!revisions.isEmpty());

        // One undo step brings back the node as it was.
        board.editor->undo();
        QCOMPARE(board.node("n").metadata.value("count"), QJsonValue(2));
        // The node had only a count to begin with, so after the undo any other field must be gone
        // altogether and not just empty. The node is fetched again here, as the undo may have
        // replaced it.
        QCOMPARE(board.node("n").metadata.contains(nodeField), nodeField == "count");
        QCOMPARE(QSizeF(board.node("n").width, board.node("n").height), start);
    }

    // The size is stored for the next generation, but a node that already has content is not
    // reshaped: 9:16 would fit an empty one into 135 by 240, while this one stays 340 by 240.
    void aPictureNodeWithContentKeepsItsShape() {
        Board board({make("image", "n", QRectF(0, 0, 340, 240), {{"content", "file:///a.png"}})});
        NodeParameters parameters;
        parameters.setEditor(board.editor.get());
        parameters.setParameter("n", "size", "9:16");
        QCOMPARE(board.node("n").metadata.value("size").toString(), QStringLiteral("9:16"));
        QCOMPARE(QSizeF(board.node("n").width, board.node("n").height), QSizeF(340, 240));
    }

    void switchingModeDropsTheModel() {
        Board board({make("config", "c", QRectF(0, 0, 384, 300),
                          {{"generationMode", "image"}, {"model", "gpt-image-1"}})});
        NodeParameters parameters;
        parameters.setEditor(board.editor.get());
        // Changing the mode and dropping the model happen together as one undo step; choosing the
        // new model is a second one.
        parameters.setMode("c", "video");
        QCOMPARE(board.node("c").generationMode(), QStringLiteral("video"));
        QVERIFY(!board.node("c").metadata.contains("model"));
        parameters.setModel("c", "seedance-1");
        QCOMPARE(board.node("c").metadata.value("model").toString(), QStringLiteral("seedance-1"));
        // Unknown modes and writes to a node that is gone change nothing.
        parameters.setMode("c", "sound");
        parameters.setParameter("gone", "count", "4");
        QCOMPARE(board.node("c").generationMode(), QStringLiteral("video"));
        // Two undos must be enough to get back to the start: the first takes away "seedance-1",
        // the second restores image mode with its old model. This also shows that the two ignored
        // calls above added no undo steps of their own.
        board.editor->undo();
        board.editor->undo();
        QCOMPARE(board.node("c").metadata.value("model").toString(), QStringLiteral("gpt-image-1"));
        QCOMPARE(board.node("c").generationMode(), QStringLiteral("image"));
    }

    void thePanelSeesTheNodeOverTheConfiguration() {
        // Some of these fields are set, the quality is empty and the composer text is only a
        // space, so that both overriding and falling back are covered.
        Board board({make("config", "c", QRectF(0, 0, 384, 300),
                          {{"size", "16:9"},
                           {"count", 4},
                           {"seconds", 10},
                           {"watermark", true},
                           {"quality", ""},
                           {"composerContent", " "},
                           {"prompt", "一只猫"}})});
        NodeParameters parameters;
        parameters.setEditor(board.editor.get());
        const QVariantMap config{
            {"size", "1:1"}, {"quality", "auto"}, {"videoSeconds", 5}, {"model", "m"}};
        // The configuration is the base, and the node's fields are laid over it under the panel's
        // names: seconds 10 replaces videoSeconds 5, and watermark appears as videoWatermark. An
        // empty quality counts as not set and leaves "auto", and the model comes from the
        // configuration because the node has none.
        const QVariantMap shown = parameters.panelConfig("c", config);
        QCOMPARE(shown.value("size").toString(), QStringLiteral("16:9"));
        QCOMPARE(shown.value("count").toInt(), 4);
        QCOMPARE(shown.value("videoSeconds").toInt(), 10);
        QCOMPARE(shown.value("videoWatermark").toBool(), true);
        QCOMPARE(shown.value("quality").toString(), QStringLiteral("auto"));
        QCOMPARE(shown.value("model").toString(), QStringLiteral("m"));
        // For a node that doesn't exist the configuration comes back unchanged.
        QCOMPARE(parameters.panelConfig("gone", config), config);
        // A blank composer falls back to the prompt.
        QCOMPARE(parameters.promptText("c"), QStringLiteral("一只猫"));
    }

    // `line` is the status text and `bar` tells whether the row has a progress bar.
    void taskRowTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("bar");
        QTest::newRow("running of three") << "running"
                                          << "" << 1 << 3 << "生成中 1/3" << true;
        // With a total of 1 there is nothing to count, so the row shows neither numbers nor a bar.
        QTest::newRow("running alone") << "running"
                                       << "" << 0 << 1 << "生成中…" << false;
        // More finished than asked for is capped in the text: 5 of 3 reads "3/3".
        QTest::newRow("running past its total") << "running"
                                                << "" << 5 << 3 << "生成中 3/3" << true;
        QTest::newRow("done") << "success"
                              << "" << 3 << 3 << "已完成" << false;
        QTest::newRow("failed with a reason") << "error"
                                              << "余额不足" << 0 << 1 << "余额不足" << false;
        // A reason made of spaces is treated like none, and the general text takes its place.
        QTest::newRow("failed without one") << "error"
                                            << "  " << 0 << 1 << "生成失败" << false;
    }
    void taskRowTexts() {
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(int, completed);
        QFETCH(int, total);
        QFETCH(QString, line);
        QFETCH(bool, bar);
        QCOMPARE(TaskRowTexts::statusLine(status, error, completed, total), line);
        QCOMPARE(TaskRowTexts::showsProgress(status, total), bar);
        // The fraction has to stay between 0 and 1 for every row of the table. The one with 5 of 3
        // would give about 1.67 without a limit.
        QVERIFY(TaskRowTexts::progress(completed, total) >= 0);
        QVERIFY(TaskRowTexts::progress(completed, total) <= 1);
    }

    // Each row holds the answer as bytes and what the section should make of it: whether it shows,
    // the summary chip, the user's own state with its title and detail, and the list rows.
    void queueAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("rows");

        // Wraps a queue in the outer object and writes it out as text, so the test parses bytes as
        // it would for a real answer, malformed ones included.
        const auto json = [](const QJsonObject &queue) {
            return QJsonDocument(QJsonObject{{"queue", queue}}).toJson();
        };
        // With a total of 0 and no part of the user's own, the section stays hidden and even the
        // chip is empty.
        QTest::newRow("quiet") << json({{"total", 0}, {"myStatus", "none"}, {"list", QJsonArray{}}})
                               << false << ""
                               << "none"
                               << ""
                               << "" << QStringList();
        // A running entry is marked with the flash and a waiting one with its position. The null
        // name in the second entry becomes "匿名".
        QTest::newRow("mine running")
            << json({{"total", 2},
                     {"processingCount", 1},
                     {"queuedCount", 1},
                     {"myStatus", "processing"},
                     {"list", QJsonArray{queueRow("processing", QJsonValue(), "小云"),
                                         queueRow("queued", 1, QJsonValue())}}})
            << true << "⚡1 · 1排队"
            << "processing"
            << "⚡ 正在为你生成"
            << "" << QStringList{"⚡ 小云", "#1 匿名"};
        // processingCount is missing and counts as 0, and without a list there are no rows.
        // Position 1 means nobody is ahead, which has its own wording instead of "前面 0 个".
        QTest::newRow("mine next") << json({{"total", 1},
                                            {"queuedCount", 1},
                                            {"myStatus", "queued"},
                                            {"myQueuePosition", 1}})
                                   << true << "⚡0 · 1排队"
                                   << "queued"
                                   << "你排第 1 位"
                                   << "马上轮到你" << QStringList();
        // Numbers sent as text are accepted: "3" is read as 3 for both the queue length and the
        // position, and 3 - 1 gives the two places ahead.
        QTest::newRow("mine third") << json({{"total", 5},
                                             {"processingCount", 2},
                                             {"queuedCount", "3"},
                                             {"myStatus", "queued"},
                                             {"myQueuePosition", "3"}})
                                    << true << "⚡2 · 3排队"
                                    << "queued"
                                    << "你排第 3 位"
                                    << "前面 2 个" << QStringList();
        // The section shows for other people's work too, with the title and detail left empty.
        QTest::newRow("others only")
            << json({{"total", 1}, {"processingCount", 1}, {"myStatus", "none"}}) << true
            << "⚡1 · 0排队"
            << "none"
            << ""
            << "" << QStringList();
        // Bytes that don't parse give an empty document and so an empty object, which leads to the
        // same hidden view as a quiet queue.
        QTest::newRow("not json") << QByteArray("<html>") << false << ""
                                  << "none"
                                  << ""
                                  << "" << QStringList();
        QTest::newRow("queue a list") << json({}).replace("{}", "[]") << false << ""
                                      << "none"
                                      << ""
                                      << "" << QStringList();
        // Unusable counts become 0 and an unusable position becomes 1, yet the section still
        // shows. Of the four list entries only the object is kept; its name, the number 7, is
        // turned into text.
        QTest::newRow("fields of the wrong type")
            << json({{"total", "lots"},
                     {"processingCount", QJsonArray{}},
                     {"queuedCount", QJsonObject{}},
                     {"myStatus", "queued"},
                     {"myQueuePosition", QJsonObject{}},
                     {"list", QJsonArray{3, "x", QJsonArray{},
                                         queueRow("processing", QJsonValue(), 7,
                                                  {{"freeUnlimited", "yes"}, {"avatar", 5}})}}})
            << true << "⚡0 · 0排队"
            << "queued"
            << "你排第 1 位"
            << "马上轮到你" << QStringList{"⚡ 7"};
        // A status that is not text counts as "none", and a list that is not an array gives no
        // rows. The total of 3 is still valid and keeps the section visible.
        QTest::newRow("list not a list")
            << json({{"total", 3}, {"myStatus", 3}, {"list", "oops"}}) << true << "⚡0 · 0排队"
            << "none"
            << ""
            << "" << QStringList();
    }
    void queueAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        QFETCH(QString, chip);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QStringList, rows);
        const QueueStatus::View view =
            QueueStatus::viewOf(QJsonDocument::fromJson(answer).object(), QUrl("http://svc.test"));
        QCOMPARE(view.shown, shown);
        QCOMPARE(view.chip, chip);
        QCOMPARE(view.myState, state);
        QCOMPARE(view.myTitle, title);
        QCOMPARE(view.myDetail, detail);
        QCOMPARE(names(view.rows), rows);
    }

    void queueRowsShowTheirBadgesAndStopAtTen() {
        QJsonArray list;
        // The first three entries each carry one extra: the free badge on 0, the model label on 1
        // and the picture on 2. Entries 0 and 1 are running and the others wait, with their index
        // as position.
        for (int i = 0; i < 14; ++i)
            list.append(queueRow(i < 2 ? "processing" : "queued", i, QString("用户%1").arg(i),
                                 {{"freeUnlimited", i == 0},
                                  {"modelLabel", i == 1 ? "即梦 3.0" : ""},
                                  {"avatar", i == 2 ? "/avatars/a.png" : ""}}));
        const QueueStatus::View view =
            QueueStatus::viewOf(QJsonObject{{"queue", QJsonObject{{"total", 14}, {"list", list}}}},
                                QUrl("http://svc.test"));
        // The answer has 14 entries, more than the section lists, so this checks that the rest are
        // cut off.
        QCOMPARE(view.rows.size(), QueueStatus::MaxRows);
        const QVariantMap first = view.rows[0].toMap();
        QCOMPARE(first.value("marker").toString(), QStringLiteral("⚡"));
        QCOMPARE(first.value("freeUnlimited").toBool(), true);
        QCOMPARE(view.rows[1].toMap().value("modelLabel").toString(), QStringLiteral("即梦 3.0"));
        QCOMPARE(view.rows[1].toMap().value("freeUnlimited").toBool(), false);
        QCOMPARE(view.rows[2].toMap().value("marker").toString(), QStringLiteral("#2"));
        // A picture path without a host is completed with the service address passed to viewOf().
        // An empty path, checked on the next row, stays empty and does not turn into the bare
        // service address.
        QCOMPARE(view.rows[2].toMap().value("avatarUrl").toString(),
                 QStringLiteral("http://svc.test/avatars/a.png"));
        QCOMPARE(view.rows[3].toMap().value("avatarUrl").toString(), QString());
    }

    void theQueueIsAskedWhenShownAndEveryTwelveSeconds() {
        ManualClock clock;
        FakeServiceTransport transport;
        transport.answerData(
            kDashboard,
            QJsonObject{{"queue", QJsonObject{{"total", 1}, {"myStatus", "processing"}}}});
        ServiceClient client(transport, [] { return QUrl("http://svc.test"); });
        QueryCache cache;
        // The cache judges the age of its data by the same manual clock that drives the status. On
        // real time an answer would never look old, as the test runs through its minutes in an
        // instant.
        cache.setClock([&clock] { return clock.nowMs(); });
        QueueStatus status(client, &cache, clock);
        // Answers arrive through the event loop, so moving the clock alone is not enough: this
        // waits in real time, up to 5 seconds, until no fetch is under way.
        const auto settle = [&] {
            QVERIFY(
                QTest::qWaitFor([&] { return !cache.entry(DashboardQuery::kKey).fetching; }, 5000));
        };

        // Creating the status asks for nothing. The first request goes out when it becomes active,
        // at once and without waiting for a tick.
        QCOMPARE(transport.requests.size(), 0);
        status.setActive(true);
        QCOMPARE(transport.requests.size(), 1);
        QTRY_VERIFY(status.shown());
        QCOMPARE(status.myTitle(), QStringLiteral("⚡ 正在为你生成"));

        // Another reader's answer 5 s ago is still fresh: the first tick after it waits.
        clock.advance(5'000);
        // Fetches outside the status's own rhythm, as another part of the program would. This is
        // request 2, at second 5.
        cache.refetch(DashboardQuery::kKey, DashboardQuery::fetcher(client, &cache),
                      DashboardQuery::options());
        settle();
        QCOMPARE(transport.requests.size(), 2);
        transport.answerData(
            kDashboard, QJsonObject{{"queue", QJsonObject{{"total", 0}, {"myStatus", "none"}}}});
        // Reaches the first tick at second 12. The data is 7 seconds old and still fresh, so the
        // count stays at 2 and the new answer prepared above is not fetched yet.
        clock.advance(7'000);
        settle();
        QCOMPARE(transport.requests.size(), 2);
        // The second tick comes at second 24, when the data is 19 seconds old. This time request 3
        // goes out, and its total of 0 hides the section.
        clock.advance(12'000);
        settle();
        QCOMPARE(transport.requests.size(), 3);
        QTRY_VERIFY(!status.shown());

        // A failed refresh keeps what was shown; hidden, nothing more is asked.
        transport.answerData(
            kDashboard, QJsonObject{{"queue", QJsonObject{{"total", 2}, {"myStatus", "none"}}}});
        clock.advance(12'000);
        settle();
        QTRY_VERIFY(status.shown());
        transport.answerFailure(kDashboard, 500, "服务繁忙");
        clock.advance(12'000);
        settle();
        // Only a lower limit is checked: four requests had been made before this tick, and what
        // matters is that the failing one was really sent.
        QVERIFY(transport.requests.size() > 4);
        QVERIFY(status.shown());
        // The chip still comes from the last good answer, which had a total of 2 but no separate
        // counts, hence the two zeros.
        QCOMPARE(status.chip(), QStringLiteral("⚡0 · 0排队"));
        status.setActive(false);
        // Taken after the status is switched off. The 60 seconds that follow would hold five
        // ticks, and none of them may add a request.
        const qsizetype asked = transport.requests.size();
        clock.advance(60'000);
        settle();
        QCOMPARE(transport.requests.size(), asked);
        // Switching off stops the requests but doesn't clear the view, so the last answer is still
        // there.
        QVERIFY(status.shown());
    }
};

// Supplies main(). The .moc file included after it is needed because the test class with Q_OBJECT
// is defined in this .cpp file.
QTEST_MAIN(GenerationPanelsTest)
#include "tst_generation_panels.moc"
