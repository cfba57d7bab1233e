/*
 * Checks how image generation records are stored, read back and finished, with a scripted
 * transport in place of the service. The tests of the record rules call WorkbenchRecords directly;
 * the others build a RunFixture, which shares one database, picture store and manual clock between
 * the log store, the protocol and the run controller. A run test scripts the transport's answers,
 * submits or resumes a record, steps the clock with runUntilSettled, then reads the record back
 * from the database. Answers have to be in place before the clock is stepped, and writes have to
 * be drained before a record is read.
 */
#include "GenerationLogs.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "ImageRunController.h"
#include "MediaFixture.h"
#include "ProtocolFixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// A real 3 x 2 picture, as the gateway sends it.
const QByteArray kPixelBase64 = [] {
    // The sides differ on purpose of the later checks: a run that stored width and height swapped
    // would report 2 x 3 and fail.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().toBase64();
}();

// Holds one picture per answer, so a run that expects four pictures needs four such answers.
TransportAnswer picture() {
    return ProtocolFixture::json("{\"data\":[{\"b64_json\":\"" + kPixelBase64 + "\"}]}");
}

// Gives bytes for a direct database put, which goes around GenerationLogStore and whatever it does
// to a record on writing.
QByteArray stored(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The database, picture store, service fixtures and clock a run needs, with the run controller
// the program builds from them.
struct RunFixture {
    // The order of these members matters, since C++ builds them from top to bottom: the log store
    // and protocol take pointers into media, the protocol takes the client and clock of service,
    // and the controller takes all of them. Destruction runs the other way, so the controller goes
    // first.
    MediaFixture media;
    ProtocolFixture service;
    GenerationLogStore logs{WorkbenchRecords::Kind::Image, media.database.get(), media.media.get()};
    ImageProtocol protocol{service.client, media.media.get(), service.clock};
    ImageRunController runs{logs, protocol, service.client, media.media.get(), service.clock};

    // Turns the callback of loadAll into a return value by waiting for it. The whole table is
    // loaded again on each call, so the result reflects the database and not something the
    // controller holds in memory.
    QList<QJsonObject> records() {
        return MediaFixture::await<QList<QJsonObject>>(
            [this](auto done) { logs.loadAll(nullptr, done); });
    }
    QJsonObject record(const QString &id) {
        for (const QJsonObject &record : records())
            if (record.value("id").toString() == id)
                return record;
        // An unknown id gives an empty object. Checks on it then compare against "" or 0 and fail
        // with a readable message.
        return {};
    }
    // Steps the clock by 500 ms until the run ends or limitMs has been passed, so the default
    // limit allows 120 steps. Reaching the limit is not reported here; a caller finds out from the
    // record or from isRunning.
    void runUntilSettled(const QString &id, qint64 limitMs = 60000) {
        // The picture store works on its own thread in real time; the service waits on the
        // manual clock.
        for (qint64 passed = 0; passed < limitMs && runs.isRunning(id); passed += 500) {
            // Both kinds of waiting are needed in each step: advance moves the timers on the
            // manual clock, and qWait lets the event loop deliver what the picture store's thread
            // has finished.
            service.advance(500);
            QTest::qWait(2);
        }
        // The run may have ended with its last write still queued. Without this wait a following
        // record() could read the state before it.
        media.database->waitForIdle();
        ProtocolFixture::settle();
    }
    int generationRequests() const {
        int count = 0;
        // The bool counts as 0 or 1. Uploads and look-ups go through the same transport and are
        // left out by their path.
        for (const TransportRequest &request : service.transport.requests)
            count += request.url.path().endsWith("/images/generations");
        return count;
    }
};

} // namespace

// The image workbench's records, drafts and runs: what is stored, how broken values are read,
// and how a run or a resumed run ends.
class TestImageWorkbench : public QObject {
    Q_OBJECT

private slots:
    // The first reference has a storage key, so its data URL is emptied, while the second has
    // nothing but its data URL and must keep it or the picture would be lost. The oss address
    // stays, and thumbnails are dropped as a whole.
    void storedRecordsKeepNoPictureBytesBesideAStorageKey() {
        const QJsonObject record{
            {"id", "r1"},
            {"references", QJsonArray{QJsonObject{{"dataUrl", "data:x"}, {"storageKey", "image:a"}},
                                      QJsonObject{{"dataUrl", "data:y"}}}},
            {"images", QJsonArray{QJsonObject{{"dataUrl", "data:z"},
                                              {"storageKey", "image:b"},
                                              {"ossUrl", "https://oss/1.png"}}}},
            {"thumbnails", QJsonArray{"t"}}};
        const QJsonObject out = WorkbenchRecords::forStorage(record);
        QCOMPARE(out.value("references")[0]["dataUrl"].toString(), "");
        QCOMPARE(out.value("references")[1]["dataUrl"].toString(), "data:y");
        QCOMPARE(out.value("images")[0]["dataUrl"].toString(), "");
        QCOMPARE(out.value("images")[0]["ossUrl"].toString(), "https://oss/1.png");
        QVERIFY(!out.contains("thumbnails"));
    }

    // The rows from "bare" on show where missing values come from: no status reads as "成功", the
    // title falls back to the model and then to "未命名", and the count is taken from imageCount,
    // then successCount, then 1.
    void readingFillsGaps_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("phase");
        QTest::newRow("broken json") << QByteArray("{\"id\":") << false << ""
                                     << ""
                                     << "" << false;
        QTest::newRow("not an object") << QByteArray("[1]") << false << ""
                                       << ""
                                       << "" << false;
        QTest::newRow("no id") << QByteArray("{\"status\":\"成功\"}") << false << ""
                               << ""
                               << "" << false;
        QTest::newRow("bare") << QByteArray(R"({"id":"a","model":"m1","imageCount":3})") << true
                              << "成功"
                              << "m1"
                              << "3" << false;
        QTest::newRow("success count")
            << QByteArray(R"({"id":"a","successCount":2})") << true << "成功"
            << "未命名"
            << "2" << false;
        QTest::newRow("phase only while running")
            << QByteArray(R"({"id":"a","status":"失败","phaseText":"生成中"})") << true << "失败"
            << "未命名"
            << "1" << false;
        QTest::newRow("running keeps phase")
            << QByteArray(R"({"id":"a","status":"生成中","phaseText":"提交中","title":"猫"})")
            << true << "生成中"
            << "猫"
            << "1" << true;
        // Of the three images only the object may survive, and the string given for references has
        // to come back as an array.
        QTest::newRow("lists of junk")
            << QByteArray(R"({"id":"a","images":[1,null,{"id":"p"}],"references":"x"})") << true
            << "成功"
            << "未命名"
            << "1" << false;
    }
    void readingFillsGaps() {
        QFETCH(QByteArray, value);
        QFETCH(bool, readable);
        // None of the rows has a createdAt, so the 1000 passed here must turn up as the record's
        // creation time below.
        const auto record = WorkbenchRecords::read(WorkbenchRecords::Kind::Image, value, 1000);
        QCOMPARE(record.has_value(), readable);
        // Rows that can't be read end here; their remaining columns are fillers.
        if (!record)
            return;
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, count);
        QFETCH(bool, phase);
        QCOMPARE(record->value("status").toString(), status);
        QCOMPARE(record->value("title").toString(), title);
        // The count is compared as a string, the form in which submit takes it too, though
        // imageCount is a number in the stored value.
        QCOMPARE(record->value("config")["count"].toString(), count);
        QCOMPARE(record->contains("phaseText"), phase);
        QCOMPARE(record->value("createdAt").toDouble(), 1000.0);
        QVERIFY(record->value("references").isArray());
        for (const QJsonValue &image : record->value("images").toArray())
            QVERIFY(image.isObject());
    }

    // Characters other than letters, digits, underscore and hyphen become one underscore apiece,
    // so the length stays the same: "../../" is six characters and gives six underscores, and "图片"
    // gives two.
    void fileStemsNeverNameAFolder_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("stem");
        QTest::newRow("plain") << "Ab_9-z"
                               << "Ab_9-z";
        QTest::newRow("parent") << "../../etc/passwd"
                                << "______etc_passwd";
        QTest::newRow("windows") << "a\\b:c"
                                 << "a_b_c";
        QTest::newRow("wide") << "图片"
                              << "__";
    }
    void fileStemsNeverNameAFolder() {
        QFETCH(QString, id);
        QFETCH(QString, stem);
        QCOMPARE(WorkbenchRecords::safeFileStem(id), stem);
    }

    // The match covers Chinese and English wording as well as the bare status 402. "Insufficient
    // POWER" shows that letter case doesn't matter.
    void creditPattern_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("credit");
        QTest::newRow("points") << "积分不足，请充值或开通会员" << true;
        QTest::newRow("balance") << "余额不足" << true;
        QTest::newRow("english") << "Insufficient POWER" << true;
        QTest::newRow("status") << "HTTP 402" << true;
        QTest::newRow("other") << "生成失败" << false;
    }
    void creditPattern() {
        QFETCH(QString, message);
        QFETCH(bool, credit);
        QCOMPARE(WorkbenchRecords::isInsufficientCredit(message), credit);
    }

    void aBrokenValueIsSkippedAndLeftAsItIs() {
        RunFixture f;
        // Put directly into the table, because a value cut off in the middle of its JSON can't be
        // made from a QJsonObject.
        f.media.database->put("image_generation_logs", "broken", {"{\"id\":", "application/json"});
        f.media.database->put("image_generation_logs", "old",
                              {stored({{"id", "old"}, {"createdAt", 1}}), "application/json"});
        f.logs.write({{"id", "new"}, {"createdAt", 2}, {"status", "成功"}});
        f.media.database->waitForIdle();
        const QList<QJsonObject> records = f.records();
        QCOMPARE(records.size(), 2);
        // The record with the later createdAt comes first, although "old" was written before it.
        QCOMPARE(records[0].value("id").toString(), "new");
        QCOMPARE(records[1].value("id").toString(), "old");
        auto raw =
            MediaFixture::await<Result<std::optional<Database::StoredValue>>>([&](auto done) {
                f.media.database->get("image_generation_logs", "broken", nullptr, done);
            });
        // Reading the list must neither repair nor delete the broken value, so its bytes are
        // compared through the database itself.
        QCOMPARE(raw.value()->data, QByteArray("{\"id\":"));
    }

    // Twelve edits 100 ms apart take about 1.2 seconds. A delay that started over with each edit
    // would not have run out in that time, so a stored draft before flushDraft shows that saving
    // isn't put off by further typing.
    void theDraftFollowsEditsWithinASecond() {
        RunFixture f;
        const QString key = f.media.storeImage();
        QElapsedTimer steady;
        steady.start();
        // A steady stream of edits still reaches the table.
        for (int i = 0; i < 12; ++i) {
            f.logs.scheduleDraft({{"prompt", QString("猫%1").arg(i)},
                                  {"references", QJsonArray{QJsonObject{{"dataUrl", "data:big"},
                                                                        {"storageKey", key}}}}});
            QTest::qWait(100);
        }
        // Waits for writes already handed to the database; it doesn't ask for the draft to be
        // saved, which is what the next check depends on.
        f.media.database->waitForIdle();
        auto raw =
            MediaFixture::await<Result<std::optional<Database::StoredValue>>>([&](auto done) {
                f.media.database->get("image_workbench_draft", "image_workbench_draft", nullptr,
                                      done);
            });
        QVERIFY(raw.value().has_value());
        QVERIFY(!raw.value()->data.contains("data:big"));
        // The table may still hold an earlier prompt of the stream. The flush writes the pending
        // one, and so "猫11", the edit with i = 11, can be expected.
        f.logs.flushDraft();
        const QJsonObject draft =
            MediaFixture::await<QJsonObject>([&](auto done) { f.logs.loadDraft(nullptr, done); });
        QCOMPARE(draft.value("prompt").toString(), "猫11");
        // The stored draft has the storage key without the picture data, and loading turns that
        // key back into a file address the page can show.
        QVERIFY(draft.value("references")[0]["dataUrl"].toString().startsWith("file:"));
    }

    // A run with some pictures still counts as "成功"; the failures appear in failCount alone.
    void parallelRequestsShareTheRecordId_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("success");
        QTest::newRow("all arrive") << 0 << "成功" << 4;
        QTest::newRow("two fail") << 2 << "成功" << 2;
    }
    void parallelRequestsShareTheRecordId() {
        QFETCH(int, failures);
        QFETCH(QString, status);
        QFETCH(int, success);
        RunFixture f;
        int served = 0;
        f.service.transport.answer("POST /gw/v1/works/upload", "{\"url\":\"https://oss/w.png\"}");
        // Returning no answer leaves the request to the answers set up with answer(), which is how
        // the upload above still gets its address.
        f.service.transport.respond = [&](const TransportRequest &request) {
            if (!request.url.path().endsWith("/images/generations"))
                return std::optional<TransportAnswer>();
            // With failures at 2, served is 0 and 1 for the first two requests, which fail, and 2
            // and 3 for the others, which get a picture.
            return std::optional(served++ < failures
                                     ? ProtocolFixture::json(R"({"code":500,"msg":"上游繁忙"})")
                                     : picture());
        };
        AiConfig config = ProtocolFixture::imageConfig();
        config.model = config.imageModel;
        // A count of "4" becomes four separate requests. The record returned is already marked as
        // running, before the service has been asked to answer.
        const QJsonObject created = f.runs.submit("一只猫在窗台上晒太阳", {}, config, "4");
        const QString id = created.value("id").toString();
        QVERIFY(Ids::isRandomId(id));
        QCOMPARE(created.value("status").toString(), "生成中");
        QVERIFY(f.runs.isRunning(id));
        f.runUntilSettled(id);
        QCOMPARE(f.generationRequests(), 4);
        // The record id doubles as the client id of the requests, and look-ups use that id, so
        // pictures can be found again from the record alone.
        for (const TransportRequest &request : f.service.transport.requests)
            if (request.url.path().endsWith("/images/generations"))
                QCOMPARE(ProtocolFixture::bodyOf(request).value("clientId").toString(), id);
        const QJsonObject record = f.record(id);
        QCOMPARE(record.value("status").toString(), status);
        QCOMPARE(record.value("successCount").toInt(), success);
        QCOMPARE(record.value("failCount").toInt(), 4 - success);
        QCOMPARE(record.value("title").toString(), "一只猫在窗台上晒太阳");
        QVERIFY(!record.contains("phaseText"));
        const QJsonObject first = record.value("images")[0].toObject();
        // A finished picture has three addresses: the storage key of the local copy, the uploaded
        // address, and a file address filled in on loading. Width and height are those of the 3 x
        // 2 test picture.
        QVERIFY(first.value("storageKey").toString().startsWith("image:"));
        QCOMPARE(first.value("ossUrl").toString(), "https://oss/w.png");
        QCOMPARE(first.value("width").toInt(), 3);
        QCOMPARE(first.value("height").toInt(), 2);
        QVERIFY(first.value("dataUrl").toString().startsWith("file:"));
    }

    // A refused run is looked up before it is given up. If nothing is found the refusal stays as
    // the error; if pictures turn up the run succeeds and its error is empty.
    void creditFailureThenLookUp_data() {
        QTest::addColumn<QByteArray>("lookup");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing found") << QByteArray(R"({"status":"not_found"})") << "失败"
                                       << "积分不足，请充值或开通会员";
        QTest::newRow("found after all")
            << QByteArray("{\"status\":\"completed\",\"urls\":[\"data:image/png;base64," +
                          kPixelBase64 + "\"]}")
            << "成功"
            << "";
    }
    void creditFailureThenLookUp() {
        QFETCH(QByteArray, lookup);
        QFETCH(QString, status);
        QFETCH(QString, error);
        RunFixture f;
        f.service.transport.answer("POST /gw/v1/images/generations",
                                   R"({"code":1001,"msg":"积分不足，请充值或开通会员"})");
        // The spy has to exist before submit, or a signal sent early would be missed.
        QSignalSpy credit(&f.runs, &ImageRunController::insufficientCredit);
        AiConfig config = ProtocolFixture::imageConfig();
        config.model = config.imageModel;
        const QString id = f.runs.submit("猫", {}, config, "4").value("id").toString();
        // The id is known only once submit has returned, so this answer is installed afterwards,
        // before the clock is stepped.
        f.service.transport.respond = [&](const TransportRequest &request) {
            if (request.url.path().endsWith("/images/result")) {
                // A look-up with a different id finds nothing, so "found after all" passes only if
                // the run asks with its own record id.
                if (QUrlQuery(request.url).queryItemValue("clientId") != id)
                    return std::optional(ProtocolFixture::json(R"({"status":"not_found"})"));
                return std::optional(ProtocolFixture::json(lookup));
            }
            return std::optional<TransportAnswer>();
        };
        f.runUntilSettled(id);
        // Four requests are refused, yet the user is to be told once. The signal is also expected
        // when the look-up finds the pictures.
        QCOMPARE(credit.size(), 1);
        const QJsonObject record = f.record(id);
        QCOMPARE(record.value("status").toString(), status);
        QCOMPARE(record.value("error").toString(), error);
    }

    void aLookUpThatNeverAnswersEndsAfterFourAsks() {
        RunFixture f;
        f.service.transport.answer("POST /gw/v1/images/generations",
                                   R"({"code":500,"msg":"坏了"})");
        f.service.transport.answer("GET /gw/v1/images/result?clientId=x", "{}");
        AiConfig config = ProtocolFixture::imageConfig();
        config.model = config.imageModel;
        const QString id = f.runs.submit("猫", {}, config, "1").value("id").toString();
        f.runUntilSettled(id);
        int asks = 0;
        for (const TransportRequest &request : f.service.transport.requests)
            asks += request.url.path().endsWith("/images/result");
        QCOMPARE(asks, 4);
        // The message of the failed generation is kept; the fruitless look-ups don't replace it.
        QCOMPARE(f.record(id).value("error").toString(), "坏了");
    }

    // Answers are given in order and the last one repeats, so a lone "running" goes on until the
    // run times out. An empty entry stands for a network failure, which must not end the look-up.
    void resumingARunningRecord_data() {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("pictures");
        const QByteArray done = "{\"status\":\"completed\",\"urls\":[\"data:image/png;base64," +
                                kPixelBase64 + "\",\"data:image/png;base64," + kPixelBase64 +
                                "\"]}";
        QTest::newRow("completes after a network failure")
            << QList<QByteArray>{"", R"({"status":"running"})", done} << "成功"
            << "" << 2;
        QTest::newRow("failed") << QList<QByteArray>{R"({"status":"failed"})"} << "失败"
                                << ImageRunController::failedText() << 0;
        QTest::newRow("not found") << QList<QByteArray>{R"({"status":"not_found"})"} << "失败"
                                   << ImageRunController::notFoundText() << 0;
        QTest::newRow("times out") << QList<QByteArray>{R"({"status":"running"})"} << "失败"
                                   << ImageRunController::timeoutText() << 0;
    }
    void resumingARunningRecord() {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(int, pictures);
        RunFixture f;
        int asked = 0;
        f.service.transport.respond = [&](const TransportRequest &request) {
            if (!request.url.path().endsWith("/images/result"))
                return std::optional<TransportAnswer>();
            // With three answers the index goes 0, 1, 2 and then stays at 2.
            const QByteArray body = answers.at(std::min<int>(asked++, answers.size() - 1));
            return std::optional(body.isEmpty() ? ProtocolFixture::networkFailure()
                                                : ProtocolFixture::json(body));
        };
        const QJsonObject stale{{"id", "rec-1"},   {"status", "生成中"}, {"phaseText", "生成中"},
                                {"imageCount", 3}, {"createdAt", 5.0},   {"expectedCount", 3}};
        // The second call must not start another series of look-ups. If it did, the "failed" row
        // could see two asks where exactly one is expected.
        f.runs.resume(stale);
        f.runs.resume(stale);
        QVERIFY(f.runs.isRunning("rec-1"));
        // The limit has to lie above the 900000 ms that the timeout row waits on the manual clock;
        // the default 60000 would stop far too early.
        f.runUntilSettled("rec-1", 1000000);
        QVERIFY(!f.runs.isRunning("rec-1"));
        const QJsonObject record = f.record("rec-1");
        QCOMPARE(record.value("status").toString(), status);
        QCOMPARE(record.value("error").toString(), error);
        QCOMPARE(record.value("successCount").toInt(), pictures);
        // Three pictures were expected and two arrive, which leaves one failure.
        if (pictures)
            QCOMPARE(record.value("failCount").toInt(), 1);
        // A run that times out has to keep asking for the whole 900000 ms, with one ask of slack;
        // the other rows must stop at the answer that settles them.
        if (status == "失败" && error == ImageRunController::timeoutText())
            QVERIFY(asked >= 900000 / ImageRunController::kResumeIntervalMs - 1);
        else
            QCOMPARE(asked, answers.size());
    }
};

// The class is declared in a .cpp, so its moc file is included after this line; without it the
// Q_OBJECT code would be missing at link time.
QTEST_MAIN(TestImageWorkbench)
#include "tst_image_workbench.moc"
