/*
 * Drives a video run controller against scripted HTTP answers and a hand-moved clock, and judges
 * it by the records left in the log store. The tests of tasks each build their own fixture, script
 * the poll answers where they need them, then submit a prompt or write a record and ask for a
 * check. Moving the clock makes polls fall due, while short event loop waits let answers and
 * callbacks arrive. Records are read back once the database is idle, so queued writes are included
 * in what a test compares.
 */
#include "GenerationLogs.h"
#include "ImageProtocol.h"
#include "KeyValueStateStorage.h"
#include "MediaFixture.h"
#include "ProtocolFixture.h"
#include "VideoCooldownStore.h"
#include "VideoProtocol.h"
#include "VideoRunController.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// `data` is pasted in unquoted, so it must already be valid JSON: {"taskId":"v1"} gives
// {"code":20000,"message":"ok","data":{"taskId":"v1"}}.
QByteArray envelope(const QByteArray &data) {
    return R"({"code":20000,"message":"ok","data":)" + data + "}";
}

// The stores, service fixtures and clock a video task needs, with the controller the program
// builds from them. Polls of task "v1" are answered by `onPoll`.
struct VideoFixture {
    // The order of these members matters: each is built from ones above it, and destruction runs
    // in reverse. The controller comes after the stores, protocols and clock it is given, so it is
    // gone before they are.
    MediaFixture media;
    ProtocolFixture service;
    KeyValueStateStorage storage{media.keyValues.get()};
    VideoCooldownStore cooldown{&storage, service.clock};
    GenerationLogStore logs{WorkbenchRecords::Kind::Video, media.database.get(), media.media.get()};
    VideoProtocol video{service.client, media.media.get(), &cooldown, service.clock};
    ImageProtocol images{service.client, media.media.get(), service.clock};
    VideoRunController runs{logs, video, images, media.media.get(), service.clock};
    // While this is empty, the fixture's respond function gives no answer to a poll. A test sets
    // it before the first poll is due.
    std::function<TransportAnswer(int)> onPoll;
    int polls = 0;

    VideoFixture() {
        service.transport.answer("POST /api/video/submit", envelope(R"({"taskId":"v1"})"));
        service.transport.answer("POST /gw/v1/works/upload", "{\"url\":\"https://oss/v.mp4\"}");
        // The lambda holds `this`, so a fixture must stay where it was built. An empty optional
        // means that this function has no answer for the path.
        service.transport.respond = [this](const TransportRequest &request) {
            const QString path = ProtocolFixture::requestPath(request);
            // The counter is passed before it is raised, so the first poll is number 0, and
            // afterwards `polls` holds how many were answered.
            if (path == "/api/video/query/v1" && onPoll)
                return std::optional(onPoll(polls++));
            if (path == "/files/v.mp4")
                return std::optional<TransportAnswer>({TransportAnswer::Outcome::Answered,
                                                       200,
                                                       QByteArray(4000, 'v'),
                                                       {},
                                                       "video/mp4"});
            return std::optional<TransportAnswer>();
        };
    }
    // Both values go into the JSON without escaping, so they must not contain quotes or
    // backslashes.
    static TransportAnswer phase(const QByteArray &phase, const QByteArray &text = {}) {
        return ProtocolFixture::json(
            envelope(R"({"phase":")" + phase + R"(","phaseText":")" + text + R"("})"));
    }
    // The result address is a path on the service. It matches the file route in the constructor,
    // which is how the download gets its 4000 bytes.
    static TransportAnswer completed() {
        return ProtocolFixture::json(
            envelope(R"({"status":"completed","resultUrl":"/files/v.mp4"})"));
    }
    static AiConfig config() {
        AiConfig config = AiDefaults::config();
        config.model = config.videoModel;
        return config;
    }
    // Waiting for idle first lets queued writes land before the load. The await helper then turns
    // the callback of loadAll into a plain return value.
    QList<QJsonObject> records() {
        media.database->waitForIdle();
        return MediaFixture::await<QList<QJsonObject>>(
            [this](auto done) { logs.loadAll(nullptr, done); });
    }
    // Moves the clock in steps of 2500 ms, so a limit of 10000 allows at most four steps. It stops
    // early once nothing is polling, though not on the first step, and the one-millisecond wait
    // lets pending events run between steps.
    void runWhilePolling(qint64 limitMs) {
        for (qint64 passed = 0; passed < limitMs; passed += 2500) {
            service.advance(2500, 2500);
            QTest::qWait(1);
            if (runs.pollingCount() == 0 && passed > 0)
                break;
        }
        // The clock stands still here. A run that is still counted as polling gets up to 50 waits
        // of 10 ms, about half a second of real time, to finish work already under way.
        for (int i = 0; i < 50 && runs.pollingCount() > 0; ++i)
            QTest::qWait(10);
        media.database->waitForIdle();
    }
    // Turns the callback of a submission into a return value. A refusal or a timeout gives an
    // empty object, so the caller's comparisons of status or id fail instead of reading a missing
    // result.
    QJsonObject submit() {
        std::optional<Result<QJsonObject>> result;
        runs.submit("海边日落", {}, config(), config().videoModel,
                    [&](Result<QJsonObject> r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
            qWarning("the submission did not end in time");
        return result && result->ok() ? result->value() : QJsonObject();
    }
};

} // namespace

// The video workbench's tasks: submission, the poll loop with its limits, the store and cloud
// copy of the result, and the quiet re-check of a failed record.
class TestVideoWorkbench : public QObject {
    Q_OBJECT

private slots:
    void aTaskRunsToAStoredVideo() {
        VideoFixture f;
        // Polls 0 and 1 report a queued task and poll 2 reports completion, so the loop has to
        // survive unfinished answers before it stores anything.
        f.onPoll = [](int n) {
            return n < 2 ? VideoFixture::phase("queued", "排队中") : VideoFixture::completed();
        };
        // The spy is connected before the submission so that no signal can be missed.
        QSignalSpy finished(&f.runs, &VideoRunController::finished);
        const QJsonObject created = f.submit();
        QCOMPARE(created.value("status").toString(), "生成中");
        QCOMPARE(created.value("task")["id"].toString(), "v1");
        QVERIFY(f.runs.isPolling(created.value("id").toString()));
        f.runWhilePolling(60000);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), true);
        QCOMPARE(finished.first().at(2).toBool(), false);
        const QJsonObject record = f.records().first();
        QCOMPARE(record.value("status").toString(), "成功");
        // The phase text belongs to a running task and must be gone from the record once the task
        // succeeds.
        QVERIFY(!record.contains("phaseText"));
        const QJsonObject video = record.value("video").toObject();
        QVERIFY(video.value("storageKey").toString().startsWith("video:"));
        QCOMPARE(video.value("ossUrl").toString(), "https://oss/v.mp4");
        // The downloaded body is one letter repeated 4000 times and carries no picture size, so
        // this width cannot have been read from it.
        QCOMPARE(video.value("width").toInt(), 1280);
        // The cooldown is 60000 ms counted from the record's createdAt, not from the end of the
        // task. If the clock has moved 7500 ms since then, 52500 ms must remain.
        QCOMPARE(f.cooldown.videoCooldownRemainingMs(),
                 60000 - (f.service.clock.now - qint64(record.value("createdAt").toDouble())));
    }

    // Both answers refuse the task but differ in what is left behind: code 40200 stores no record,
    // while code 500 stores one failed record.
    void refusedSubmissions_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("records");
        QTest::newRow("too few credits")
            << QByteArray(R"({"code":40200,"message":"积分不足"})") << 0;
        QTest::newRow("other") << QByteArray(R"({"code":500,"message":"服务繁忙"})") << 1;
    }
    void refusedSubmissions() {
        QFETCH(QByteArray, answer);
        QFETCH(int, records);
        VideoFixture f;
        // Takes the place of the accepting answer that the fixture's constructor gave for the same
        // route.
        f.service.transport.answer("POST /api/video/submit", answer);
        std::optional<Result<QJsonObject>> result;
        f.runs.submit("海边", {}, VideoFixture::config(), "m",
                      [&](Result<QJsonObject> r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->ok());
        const QList<QJsonObject> stored = f.records();
        QCOMPARE(stored.size(), records);
        if (records) {
            QCOMPARE(stored.first().value("status").toString(), "失败");
            QCOMPARE(stored.first().value("error").toString(), result->error());
            // The service gave no task id, so the failed record must not pretend to have a task
            // that could be polled.
            QVERIFY(!stored.first().contains("task"));
        }
    }

    void loopLimits_data() {
        QTest::addColumn<int>("script"); // 0 network failures, 1 generating forever
        QTest::addColumn<QString>("error");
        QTest::newRow("twenty failures") << 0 << VideoRunController::failuresText();
        QTest::newRow("generating too long") << 1 << VideoRunController::generatingTimeoutText();
    }
    void loopLimits() {
        QFETCH(int, script);
        QFETCH(QString, error);
        VideoFixture f;
        // Each script trips one limit, and the stored error text tells which one ended the run.
        f.onPoll = [script](int) {
            return script == 0 ? ProtocolFixture::networkFailure()
                               : VideoFixture::phase("generating", "生成中");
        };
        const QString id = f.submit().value("id").toString();
        // The extra 60000 ms allows 24 more steps past the generating limit, so the run can notice
        // the limit even if a poll falls late. The failure script leaves the loop as soon as
        // polling stops.
        f.runWhilePolling(VideoRunController::kGeneratingLimitMs + 60000);
        const QJsonObject record = f.records().first();
        QCOMPARE(record.value("id").toString(), id);
        QCOMPARE(record.value("status").toString(), "失败");
        QCOMPARE(record.value("error").toString(), error);
    }

    void aFailedRecordIsCheckedOncePerVisit_data() {
        QTest::addColumn<bool>("doneMeanwhile");
        QTest::newRow("finished meanwhile") << true;
        QTest::newRow("still failed") << false;
    }
    void aFailedRecordIsCheckedOncePerVisit() {
        QFETCH(bool, doneMeanwhile);
        VideoFixture f;
        f.onPoll = [doneMeanwhile](int) {
            return doneMeanwhile ? VideoFixture::completed()
                                 : ProtocolFixture::json(envelope(R"({"status":"failed"})"));
        };
        // Written straight to the store, as if an earlier run had given up after network failures.
        // The task id is what gives the check something to ask the service about.
        const QJsonObject failed{{"id", "old"},
                                 {"createdAt", double(f.service.clock.now)},
                                 {"status", "失败"},
                                 {"error", VideoRunController::failuresText()},
                                 {"task", QJsonObject{{"id", "v1"}, {"provider", "other"}}}};
        f.logs.write(failed);
        QSignalSpy finished(&f.runs, &VideoRunController::finished);
        // The second check comes before the clock has moved, while the first is still polling. The
        // poll count of 1 below shows that it started no second loop.
        f.runs.check(f.records());
        f.runs.check(f.records());
        f.runWhilePolling(10000);
        QTRY_COMPARE(finished.size(), 1);
        // The third argument is true for a re-check of a failed record; the tests of submitted and
        // resumed tasks expect false.
        QCOMPARE(finished.first().at(2).toBool(), true);
        QCOMPARE(f.polls, 1);
        const QJsonObject record = f.records().first();
        QCOMPARE(record.value("status").toString(), doneMeanwhile ? "成功" : "失败");
        // A re-check that finds the task still failed must leave the original error in place.
        if (!doneMeanwhile)
            QCOMPARE(record.value("error").toString(), VideoRunController::failuresText());
        // The same visit does not poll this record again, whichever way the first check ended.
        f.runs.check(f.records());
        QCOMPARE(f.runs.pollingCount(), 0);
        f.runs.beginVisit();
        f.runs.check(f.records());
        // A new visit allows another check, but just for a record that is still failed. The count
        // is read without moving the clock, so check must register the poll before it returns.
        QCOMPARE(f.runs.pollingCount(), doneMeanwhile ? 0 : 1);
    }

    // A stored record with the running status and a task id is enough to resume polling, without a
    // submission in this fixture. It ends as an ordinary run, hence the false third argument.
    void aRecordLeftRunningGoesOnPolling() {
        VideoFixture f;
        f.onPoll = [](int n) {
            return n == 0 ? VideoFixture::phase("generating", "生成中") : VideoFixture::completed();
        };
        f.logs.write({{"id", "left"},
                      {"createdAt", double(f.service.clock.now)},
                      {"status", "生成中"},
                      {"task", QJsonObject{{"id", "v1"}, {"provider", "other"}}}});
        QSignalSpy finished(&f.runs, &VideoRunController::finished);
        f.runs.check(f.records());
        QVERIFY(f.runs.isPolling("left"));
        f.runWhilePolling(20000);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(2).toBool(), false);
        const QJsonObject record = f.records().first();
        QCOMPARE(record.value("status").toString(), "成功");
        QVERIFY(record.value("video")["storageKey"].toString().startsWith("video:"));
    }

    // Names and numbers map to a bare number: "480p" loses its letter, "1080" stays as it is,
    // "low" means 480, and "auto", "high" and an empty value all give 720.
    void resolutionNumbers_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("number");
        for (const auto &[given, number] : QList<std::pair<QString, QString>>{{"480p", "480"},
                                                                              {"low", "480"},
                                                                              {"720p", "720"},
                                                                              {"auto", "720"},
                                                                              {"high", "720"},
                                                                              {"", "720"},
                                                                              {"1080p", "1080"},
                                                                              {"1080", "1080"}})
            QTest::newRow(qPrintable(given.isEmpty() ? QString("empty") : given))
                << given << number;
    }
    void resolutionNumbers() {
        QFETCH(QString, given);
        QFETCH(QString, number);
        QCOMPARE(VideoRunController::resolutionNumber(given), number);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included after it.
QTEST_MAIN(TestVideoWorkbench)
#include "tst_video_workbench.moc"
