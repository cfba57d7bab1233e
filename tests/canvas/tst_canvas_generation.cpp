/*
 * Runs picture, text and video generation on a real canvas board while the test plays the service.
 * Each test builds a Runs fixture, starts a run or a retry or just opens a board with unfinished
 * nodes, waits until the requests show up in the parked transport, and answers them in an order it
 * picks. It then compares the nodes, the task entry kept under the node's id and the toasts shown.
 * Requests and results need the event loop, so they are awaited with QTRY macros, while plain
 * comparisons right after a call pin down what must happen before it returns.
 */
#include "../storage/RecordingStateStorage.h"
#include "AiConfig.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "CanvasRunTexts.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorBoard.h"
#include "ManualClock.h"
#include "MediaStore.h"
#include "MemorySecretStore.h"
#include "NodeGeometry.h"
#include "ParkedTransport.h"
#include "ServiceClient.h"
#include "ServiceTransport.h"
#include "ShownToasts.h"
#include "VideoCooldownStore.h"
#include "VideoProtocol.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <memory>

namespace {

// Encodes a real picture instead of dummy bytes because the size is read back from it: an answer
// 1024 wide has to end up as a naturalWidth of 1024.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The outcome is Answered whatever the status, so an HTTP error is still a reply that arrived and
// not a lost connection.
TransportAnswer json(const QJsonObject &body, int status = 200) {
    return {TransportAnswer::Outcome::Answered,
            status,
            QJsonDocument(body).toJson(QJsonDocument::Compact),
            {},
            "application/json"};
}

// The picture travels inline as base64 in data[0].b64_json, so the run needs no further download.
// The default size is 4:3, which the size check in the count-of-three test depends on.
TransportAnswer pictureAnswer(int width = 1024, int height = 768) {
    return json({{"data", QJsonArray{QJsonObject{
                              {"b64_json", QString::fromLatin1(png(width, height).toBase64())}}}}});
}

// Sends the bytes as they are, still labelled as JSON, so that a test can pass off HTML, an empty
// body or a JSON text cut in half as a service reply.
TransportAnswer raw(const QByteArray &body, int status = 200) {
    return {TransportAnswer::Outcome::Answered, status, body, {}, "application/json"};
}

// The whole event stream is handed over as one body, so the pieces in it arrive together and not
// spread over time.
TransportAnswer stream(const QString &body) {
    return {TransportAnswer::Outcome::Answered, 200, body.toUtf8(), {}, "text/event-stream"};
}

// The text fields of a multipart form, as "name=value".
QStringList formFields(const TransportRequest &request) {
    QStringList fields;
    // A part with a file name is an upload and is left out, so the form's size minus the length of
    // this list is the number of files sent.
    for (const FormPart &part : request.form)
        if (part.fileName.isEmpty())
            fields.append(QString::fromUtf8(part.name + '=' + part.value));
    return fields;
}

// Gives an empty string when the body is not a JSON object or has no clientId, so a missing id
// shows up as a failed comparison.
QString clientIdOf(const TransportRequest &request) {
    return QJsonDocument::fromJson(request.body).object().value("clientId").toString();
}

// Builds one chat chunk per piece, each ended by the blank line that closes an event, and then the
// [DONE] mark. Two pieces "第一" and "段" make three events and should join to "第一段" in the node.
QString sse(const QStringList &pieces) {
    QString body;
    for (const QString &piece : pieces)
        body += QStringLiteral("data: ") +
                QString::fromUtf8(
                    QJsonDocument(
                        QJsonObject{{"choices", QJsonArray{QJsonObject{
                                                    {"delta", QJsonObject{{"content", piece}}}}}}})
                        .toJson(QJsonDocument::Compact)) +
                QStringLiteral("\n\n");
    return body + QStringLiteral("data: [DONE]\n\n");
}

// These are compared with the full path of a request's URL. The base address in Runs has no path
// of its own, so nothing has to be added in front.
const QString kImages = QStringLiteral("/gw/v1/images/generations");
const QString kEdits = QStringLiteral("/gw/v1/images/edits");
const QString kChat = QStringLiteral("/gw/v1/chat/completions");

// The count is stored as a string, so a count of 3 goes into the metadata as "3".
QJsonObject configMeta(const QString &mode, int count) {
    return {{"generationMode", mode}, {"count", QString::number(count)}, {"status", "idle"}};
}

// A board with an editor, the run machinery on it and a service the test answers.
struct Runs {
    // The members are built from top to bottom and destroyed in reverse, and the order matters:
    // generation goes before the board, the board before the stores it points to, and the
    // directory goes last, after the database file in it is closed.
    QTemporaryDir dir;
    Database database{dir.filePath("skyboard.sqlite")};
    MediaStore media{&database, dir.filePath("blobs")};
    ParkedTransport transport;
    ServiceClient client{transport, [] { return QUrl(QStringLiteral("http://service.test")); }};
    RecordingStateStorage configStorage;
    MemorySecretStore secrets;
    ConfigStore config{&configStorage, &secrets};
    CanvasGenerationTaskStore tasks{nullptr};
    ManualClock clock;
    // Time comes from the manual clock, so the cooldown runs down by exactly what a test advances
    // and not by how long the test takes.
    VideoCooldownStore cooldown{&configStorage, clock};
    std::unique_ptr<Board> board;
    std::unique_ptr<CanvasGeneration> generation;

    // Returns only when the editor has loaded, so tests can use document() straight away. A failed
    // wait is fatal because a QVERIFY here would merely leave the constructor, and the test would
    // carry on with a board that never opened.
    explicit Runs(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &links = {}) {
        AiConfig ai = AiDefaults::config();
        ai.model = QStringLiteral("gpt-image-1");
        ai.imageModel = QStringLiteral("gpt-image-1");
        ai.textModel = QStringLiteral("gpt-4o-mini");
        ai.videoModel = QStringLiteral("seedance-1-0-pro");
        config.setConfig(ai);
        board = std::make_unique<Board>(nodes, links, CanvasViewport{}, &media);
        generation = std::make_unique<CanvasGeneration>(
            CanvasGeneration::Services{&client, &media, &config, &cooldown, &tasks, &clock});
        // The reopened-board tests depend on this step: they start no run themselves, and the
        // requests they wait for come from generation meeting nodes that were left loading on the
        // board.
        generation->setEditor(board->editor.get());
        // With a picture store the board opens once display addresses are resolved.
        if (!QTest::qWaitFor([this] { return board->editor->loaded(); }, 5000))
            qFatal("the board did not open");
    }
    // Looked up through the editor on each call, so it follows a switch to another board. This and
    // the helpers built on it must not be used once a test has reset the editor.
    CanvasDocument *document() const { return board->editor->document(); }
    // Null when the document has no such node, which is how the tests check that a deleted node
    // stays away.
    const CanvasNode *node(const QString &id) const { return document()->node(id); }
    // Follows outgoing links by one step. A run for several pictures links the configuration node
    // to a root and the root to its members, so a second call on the root reaches the members.
    QStringList madeFrom(const QString &id) const {
        QStringList ids;
        for (const CanvasConnection &c : document()->connections())
            if (c.fromNodeId == id)
                ids.append(c.toNodeId);
        return ids;
    }
};

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test has to be declared here
// to run. A slot named like a test plus _data supplies the rows for that test.
class CanvasGenerationTest : public QObject {
    Q_OBJECT
private slots:
    // The toast service is one instance for the whole process. Without clearing it before each
    // test and each data row, the exact toast comparisons would see messages of the test before.
    void init() { ToastService::instance()->clear(); }
    void countThreeMakesRootAndMembersInTwoColumns();
    void stopKeepsFinishedPicturesAndIdlesTheRest();
    void textConfigurationMakesNodesAboutItsCentreLine();
    void textStreamsIntoTheNode();
    void nodeDeletedDuringRunDropsItsResult();
    void boardClosedDuringRunWritesNothing();
    void newRunOnSameNodeCancelsTheOlder();
    void failuresEndInTheirMessageAndRetryWorks_data();
    void failuresEndInTheirMessageAndRetryWorks();
    void retryReadsRecordedParameters();
    void retryWithLostReferenceFails();
    void textToImageMakesAConnectedConfigurationNode();
    void reopenedBoardRecoversPictures();
    void warningsBeforeARun();
    void reopenedBoardFollowsAVideoStillBeingMade();
};

void CanvasGenerationTest::countThreeMakesRootAndMembersInTwoColumns() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 3))});
    runs.generation->runNodeGeneration("cfg", "image", "一只猫");
    // Read without waiting: the root and its members must already be on the board when
    // runNodeGeneration returns, before any request has been answered.
    const QStringList roots = runs.madeFrom("cfg");
    QCOMPARE(roots.size(), 1);
    // A copy and not a pointer, since the document keeps changing while the answers come in and
    // the root's id is used to the end of the test.
    const CanvasNode root = *runs.node(roots.first());
    // The root starts 96 to the right of the configuration node, at 384 + 96 = 480, and shares its
    // centre line at y = 150. Being 240 high, it has its top at 150 - 120 = 30.
    QCOMPARE(root.position, QPointF(384 + 96, 150 - 120));
    QCOMPARE(QSizeF(root.width, root.height), QSizeF(340, 240));
    QVERIFY(root.isBatchRoot());
    QCOMPARE(root.status(), QStringLiteral("loading"));
    QCOMPARE(root.title, QStringLiteral("一只猫"));
    QCOMPARE(root.text("generationType"), QStringLiteral("generation"));
    const QStringList members = runs.madeFrom(root.id);
    QCOMPARE(members.size(), 3);
    QCOMPARE(root.batchChildIds().toVariantList().size(), 3);
    // The members start 120 to the right of the root, at x = 940, and fill two columns row by row.
    // The steps are the root's 340 by 240 plus 36, so the second is at (1316, 30) and the third at
    // (940, 306).
    const QList<QPointF> places{
        {480 + 340 + 120, 30}, {480 + 340 + 120 + 376, 30}, {480 + 340 + 120, 30 + 276}};
    // Positions are collected first and then looked up, so the test does not depend on the order
    // of the links. Three distinct places among three members also mean that no two of them
    // overlap.
    QList<QPointF> found;
    for (const QString &id : members) {
        found.append(runs.node(id)->position);
        QCOMPARE(runs.node(id)->batchRootId(), root.id);
    }
    for (const QPointF &place : places)
        QVERIFY2(found.contains(place), qPrintable(QString("%1,%2").arg(place.x()).arg(place.y())));
    QCOMPARE(runs.node("cfg")->status(), QStringLiteral("loading"));
    QVERIFY(runs.generation->isRunning("cfg"));
    QCOMPARE(runs.tasks.task("cfg")->total, 3);

    // One request per member, each naming its member as client id.
    QTRY_COMPARE(runs.transport.waiting(kImages).size(), 3);
    QSet<QString> clientIds;
    for (const auto &request : runs.transport.waiting(kImages))
        clientIds.insert(clientIdOf(request->request));
    QCOMPARE(clientIds, QSet<QString>(members.cbegin(), members.cend()));

    // The second member answers first: it becomes the root's main picture.
    const auto waiting = runs.transport.waiting(kImages);
    const QString firstBack = clientIdOf(waiting.at(1)->request);
    runs.transport.answer(waiting.at(1), pictureAnswer(1024, 768));
    QTRY_COMPARE(runs.node(firstBack)->status(), QStringLiteral("success"));
    // The root shows the picture that came back first, not the one that was asked for first, so
    // the user sees something as early as possible.
    QCOMPARE(runs.node(root.id)->primaryImageId(), firstBack);
    QVERIFY(runs.node(root.id)->storageKey().startsWith("image:"));
    QCOMPARE(runs.node(firstBack)->naturalWidth(), 1024.0);
    // 1024 by 768 scaled by 240 / 768 = 0.3125 gives 320 by 240, the largest size of that shape
    // that fits in 340 by 240.
    QCOMPARE(QSizeF(runs.node(firstBack)->width, runs.node(firstBack)->height), QSizeF(320, 240));
    QCOMPARE(runs.tasks.task("cfg")->completed, 1);
    // The configuration node turns to success with the first picture, while the task is still at 1
    // of 3 and stays open until the others are in.
    QCOMPARE(runs.node("cfg")->status(), QStringLiteral("success"));
    runs.transport.answer(waiting.at(0), pictureAnswer());
    runs.transport.answer(waiting.at(2), pictureAnswer());
    QTRY_COMPARE(runs.tasks.task("cfg")->status, QStringLiteral("success"));
    QCOMPARE(runs.tasks.task("cfg")->completed, 3);
    // Later pictures must not push the first one out of the root.
    QCOMPARE(runs.node(root.id)->primaryImageId(), firstBack);
    QVERIFY(!runs.generation->isRunning("cfg"));
    // A finished run has to leave the registry as well, or the node would go on counting as
    // running.
    QVERIFY(runs.generation->registry().isEmpty());
    QVERIFY(shownToasts().isEmpty());
}

void CanvasGenerationTest::stopKeepsFinishedPicturesAndIdlesTheRest() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 4))});
    runs.generation->runNodeGeneration("cfg", "image", "四张");
    QTRY_COMPARE(runs.transport.waiting(kImages).size(), 4);
    const auto waiting = runs.transport.waiting(kImages);
    // Only two of the four requests are answered, so the stop below meets finished and unfinished
    // members in the same run.
    runs.transport.answer(waiting.at(0), pictureAnswer());
    runs.transport.answer(waiting.at(1), pictureAnswer());
    const QString a = clientIdOf(waiting.at(0)->request);
    const QString b = clientIdOf(waiting.at(1)->request);
    QTRY_COMPARE(runs.tasks.task("cfg")->completed, 2);

    QSignalSpy confirmation(runs.generation.get(), &CanvasGeneration::stopConfirmationRequested);
    // With finished pictures in the run, requestStop only emits the signal that asks the user. The
    // run ends through stopNodeGeneration, which the test calls in place of the confirmed dialog.
    runs.generation->requestStop("cfg");
    QCOMPARE(confirmation.size(), 1);
    QVERIFY(runs.generation->isRunning("cfg")); // nothing stops before "停止"
    runs.generation->stopNodeGeneration("cfg");
    QVERIFY(!runs.generation->isRunning("cfg"));
    // A stopped run has its task removed altogether and not marked as failed, so the lookup gives
    // null.
    QVERIFY(!runs.tasks.task("cfg"));
    QCOMPARE(runs.node(a)->status(), QStringLiteral("success"));
    QCOMPARE(runs.node(b)->status(), QStringLiteral("success"));
    // Members without a picture go back to idle. An error status would make the user's own stop
    // look like a failure.
    for (int i : {2, 3})
        QCOMPARE(runs.node(clientIdOf(waiting.at(i)->request))->status(), QStringLiteral("idle"));
    // The checks below are for things that must not happen, so there is no condition to wait for.
    // The event loop gets some time in which a late reaction to the cancelled requests would show.
    QTest::qWait(50);
    // The cancelled requests end quietly: no error anywhere, the task stays removed.
    QVERIFY(shownToasts().isEmpty());
    QVERIFY(!runs.tasks.task("cfg"));
    for (const CanvasNode &node : runs.document()->nodes())
        QVERIFY(node.status() != "error");
    QVERIFY(runs.generation->registry().isEmpty());
}

void CanvasGenerationTest::textConfigurationMakesNodesAboutItsCentreLine() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("text", 2))});
    // Chat requests are answered here as they come. Any other path gets no answer, so a request to
    // the wrong address would keep the run from finishing.
    runs.transport.respond = [](const TransportRequest &request) -> std::optional<TransportAnswer> {
        if (request.url.path() == kChat)
            return stream(sse({"第一", "段"}));
        return std::nullopt;
    };
    runs.generation->runNodeGeneration("cfg", "text", "写两句诗");
    const QStringList made = runs.madeFrom("cfg");
    QCOMPARE(made.size(), 2);
    QList<double> tops;
    for (const QString &id : made) {
        QCOMPARE(runs.node(id)->position.x(), 480.0);
        tops.append(runs.node(id)->position.y());
    }
    // Sorted so that the comparison does not depend on the order in which the nodes were linked.
    std::sort(tops.begin(), tops.end());
    // One node alone would have its top at 150 - 120 = 30. Two are set 276 apart around that, at
    // -108 and 168, so with a height of 240 they leave a gap of 36 whose middle is the centre line
    // at 150.
    QCOMPARE(tops, (QList<double>{30 - 138, 30 + 138}));
    QTRY_COMPARE(runs.tasks.task("cfg")->status, QStringLiteral("success"));
    for (const QString &id : made) {
        QCOMPARE(runs.node(id)->content(), QStringLiteral("第一段"));
        QCOMPARE(runs.node(id)->status(), QStringLiteral("success"));
    }
    QCOMPARE(runs.node("cfg")->status(), QStringLiteral("success"));
}

void CanvasGenerationTest::textStreamsIntoTheNode() {
    Runs runs({make("text", "t", {0, 0, 340, 240}, {{"content", ""}})});
    // A text node is its own target: the answer is written into "t" itself and no new node is
    // looked for.
    runs.generation->runNodeGeneration("t", "text", "讲个笑话");
    QTRY_COMPARE(runs.transport.waiting(kChat).size(), 1);
    // Set up only once the request is waiting, so the changes made by starting the run are not
    // counted.
    QSignalSpy changes(runs.document(), &CanvasDocument::changed);
    // Many pieces in one go: the node is written about once per frame, not once per piece.
    runs.transport.answer(
        runs.transport.waiting(kChat).first(),
        stream(sse(QString("一二三四五六七八九十").split("", Qt::SkipEmptyParts))));
    QTRY_COMPARE(runs.node("t")->status(), QStringLiteral("success"));
    QCOMPARE(runs.node("t")->content(), QStringLiteral("一二三四五六七八九十"));
    // Ten pieces arrive together. Written one by one they would give at least ten changes, so the
    // limit of 3 leaves room for the joined text and the final status only.
    QVERIFY2(changes.size() <= 3, qPrintable(QString::number(changes.size())));
    // Streaming must show up as plain updates of a node. A change that claims new links or another
    // kind would make listeners redo work that text does not call for.
    for (const auto &args : changes) {
        const auto change = args.first().value<CanvasChange>();
        QCOMPARE(change.kind, CanvasChange::Kind::Updated);
        QVERIFY(!change.linksChanged);
    }
}

void CanvasGenerationTest::nodeDeletedDuringRunDropsItsResult() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 2))});
    runs.generation->runNodeGeneration("cfg", "image", "两张");
    QTRY_COMPARE(runs.transport.waiting(kImages).size(), 2);
    const auto waiting = runs.transport.waiting(kImages);
    const QString gone = clientIdOf(waiting.at(0)->request);
    runs.board->editor->deleteNodes({gone});
    QVERIFY(!runs.node(gone));
    // The answer for the deleted member comes after it is gone. It must neither bring the node
    // back nor count as a failure, so the task still ends in success with the one picture that is
    // left.
    runs.transport.answer(waiting.at(0), pictureAnswer());
    runs.transport.answer(waiting.at(1), pictureAnswer());
    QTRY_VERIFY(!runs.generation->isRunning("cfg"));
    QVERIFY(!runs.node(gone));
    QCOMPARE(runs.tasks.task("cfg")->status, QStringLiteral("success"));
    const QString kept = clientIdOf(waiting.at(1)->request);
    QCOMPARE(runs.node(kept)->status(), QStringLiteral("success"));
}

void CanvasGenerationTest::boardClosedDuringRunWritesNothing() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 1))});
    runs.generation->runNodeGeneration("cfg", "image", "一张");
    QTRY_COMPARE(runs.transport.waiting(kImages).size(), 1);
    // The handle is kept so that its ended flag can still be read after the request has left the
    // waiting list.
    const auto request = runs.transport.waiting(kImages).first();
    const QString firstBoard = runs.board->id;
    const QString other = runs.board->store.createProject(QStringLiteral("另一块"));
    runs.board->editor->open(other);
    QTRY_COMPARE(runs.document()->projectId(), other);
    // The run's request was cancelled with the board, and its task says why.
    QVERIFY(request->ended);
    QVERIFY(runs.generation->registry().isEmpty());
    QCOMPARE(runs.tasks.task("cfg")->error, QStringLiteral("页面已关闭，生成已中断"));
    // Gives a late result time to land. The new board starts with no nodes, so a single node on it
    // would mean that the old run wrote into the wrong document.
    QTest::qWait(30);
    QCOMPARE(runs.document()->nodeCount(), 0);
    QVERIFY(shownToasts().isEmpty());
    // An editor going away cancels as well.
    runs.board->editor->open(firstBoard);
    // Both conditions are needed: loaded() alone could still be speaking of the board that was
    // open before.
    QTRY_VERIFY(runs.board->editor->loaded() && runs.document()->projectId() == firstBoard);
    runs.generation->runNodeGeneration("cfg", "image", "再一张");
    QTRY_COMPARE(runs.transport.waiting(kImages).size(), 1);
    const auto second = runs.transport.waiting(kImages).first();
    // Here the editor goes away while generation lives on, the reverse of the usual order in Runs.
    // Generation has to end its run and must not reach for the editor afterwards.
    runs.board->editor.reset();
    QVERIFY(second->ended);
    QVERIFY(!runs.generation->isRunning("cfg"));
}

void CanvasGenerationTest::newRunOnSameNodeCancelsTheOlder() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("text", 1))});
    runs.generation->runNodeGeneration("cfg", "text", "第一次");
    QTRY_COMPARE(runs.transport.waiting(kChat).size(), 1);
    const auto older = runs.transport.waiting(kChat).first();
    runs.generation->runNodeGeneration("cfg", "text", "第二次");
    // Checked without waiting, since the older request has to be ended as part of starting the new
    // run. Otherwise both could write to the same node.
    QVERIFY(older->ended);
    QTRY_COMPARE(runs.transport.waiting(kChat).size(), 1);
    QVERIFY(runs.generation->isRunning("cfg"));
    // Both runs keep their task under the same id "cfg". The end of the cancelled one must not
    // overwrite the entry, which now belongs to the second run.
    QCOMPARE(runs.tasks.task("cfg")->title, QStringLiteral("第二次"));
    QCOMPARE(runs.tasks.task("cfg")->status, QStringLiteral("running"));
    runs.transport.answer(runs.transport.waiting(kChat).first(), stream(sse({"好"})));
    QTRY_COMPARE(runs.tasks.task("cfg")->status, QStringLiteral("success"));
    QVERIFY(shownToasts().isEmpty());
}

void CanvasGenerationTest::failuresEndInTheirMessageAndRetryWorks_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("count");
    // When the service gives a reason in this form, a run with a single result passes that text on
    // to the user unchanged.
    const QByteArray failure = R"({"error":{"message":"余额不足，请充值"}})";
    const QString noPicture = QStringLiteral("接口没有返回图片");
    QTest::newRow("image 402") << "image" << 402 << failure << "余额不足，请充值" << 1;
    // Status 200 is not enough for success. A body that is not JSON, is empty or breaks off midway
    // holds no picture, and all of these end in the same message.
    QTest::newRow("image not json") << "image" << 200 << QByteArray("<html>") << noPicture << 1;
    QTest::newRow("image empty") << "image" << 200 << QByteArray() << noPicture << 1;
    QTest::newRow("image cut off")
        << "image" << 200 << QByteArray(R"({"data":[{"b64_j)") << noPicture << 1;
    // With more than one picture, the task and the root show a summary in place of the service's
    // own text.
    QTest::newRow("two pictures 429") << "image" << 429 << failure << "全部图片生成失败" << 2;
    QTest::newRow("text 401") << "text" << 401 << failure << "余额不足，请充值" << 1;
    QTest::newRow("text 429") << "text" << 429 << failure << "余额不足，请充值" << 1;
}

void CanvasGenerationTest::failuresEndInTheirMessageAndRetryWorks() {
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, count);
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta(mode, count))});
    const QString path = mode == "image" ? kImages : kChat;
    bool failing = true;
    // Captures by reference, so clearing the failing flag further down changes the answers without
    // installing another handler.
    runs.transport.respond =
        [&](const TransportRequest &request) -> std::optional<TransportAnswer> {
        if (request.url.path() != path)
            return std::nullopt;
        if (failing)
            return raw(body, status);
        return mode == "image" ? pictureAnswer(64, 64) : stream(sse({"好了"}));
    };
    runs.generation->runNodeGeneration("cfg", mode, "试试");
    QTRY_COMPARE(runs.tasks.task("cfg")->status, QStringLiteral("error"));
    const QString error = runs.tasks.task("cfg")->error;
    QCOMPARE(error, message);
    QString made = runs.madeFrom("cfg").first();
    QCOMPARE(runs.node(made)->status(), QStringLiteral("error"));
    QCOMPARE(runs.node(made)->errorDetails(), message);
    // Exactly one toast is expected, also in the row where two pictures fail, so the members must
    // not each report their own failure.
    QCOMPARE(shownToasts(), QStringList{"error: " + message});
    // In a group the first link leads to the root. One step further gives a member, which is a
    // single picture that can be retried.
    if (count > 1)
        made = runs.madeFrom(made).first();
    QVERIFY(!runs.generation->isRunning("cfg"));

    // With the service well again, "重试" on the failed node works.
    failing = false;
    ToastService::instance()->clear();
    runs.generation->retryNodeGeneration(made);
    // A retry runs under the id of the node it repairs and not under "cfg", so the running state
    // and the task are looked up with that id.
    QVERIFY(runs.generation->isRunning(made));
    QTRY_COMPARE(runs.node(made)->status(), QStringLiteral("success"));
    if (mode == "image")
        QVERIFY(runs.node(made)->storageKey().startsWith("image:"));
    else
        QCOMPARE(runs.node(made)->content(), QStringLiteral("好了"));
    QCOMPARE(runs.tasks.task(made)->status, QStringLiteral("success"));
    QVERIFY(shownToasts().isEmpty());
}

void CanvasGenerationTest::retryReadsRecordedParameters() {
    // A member whose group recorded an edit with one stored reference.
    Runs runs({});
    QString key;
    // A real upload is needed because the retry reads the reference back from the store by its
    // key. The key is known only in the callback, hence the wait that follows.
    runs.media.uploadImage(
        png(32, 32), "image/png", false, &runs.media,
        [&](Result<MediaStore::PictureResult> stored) { key = stored.value().storageKey; });
    QTRY_VERIFY(!key.isEmpty());
    const QJsonObject record{{"generationType", "edit"},
                             {"model", "gpt-image-1"},
                             {"size", "1024x1024"},
                             {"prompt", "记录的提示词"},
                             {"references", QJsonArray{key}}};
    // The record sits on the root alone. The member "m" below has just its root's id and a status,
    // so a retry that succeeds must have fetched the prompt and the references from the root.
    QJsonObject rootMeta = record;
    rootMeta.insert("isBatchRoot", true);
    rootMeta.insert("batchChildIds", QJsonArray{"m"});
    // Inserted into the open document and not passed to Runs, since the record contains a key that
    // exists only after the upload.
    runs.document()->insert(
        {make("image", "root", {0, 0, 340, 240}, rootMeta),
         make("image", "m", {400, 0, 340, 240}, {{"batchRootId", "root"}, {"status", "error"}})});
    runs.transport.respond = [](const TransportRequest &request) -> std::optional<TransportAnswer> {
        if (request.url.path() == kEdits)
            return pictureAnswer(64, 64);
        return std::nullopt;
    };
    runs.generation->retryNodeGeneration("m");
    QTRY_COMPARE(runs.node("m")->status(), QStringLiteral("success"));
    // The parked list keeps answered requests too, so a size of 1 means that the retry sent one
    // request in all.
    QCOMPARE(runs.transport.parked.size(), 1);
    const QStringList sent = formFields(runs.transport.parked.first()->request);
    QVERIFY2(sent.filter("记录的提示词").size() == 1, qPrintable(sent.join('|')));
    QVERIFY(sent.filter("clientId=").isEmpty());
    // All parts minus the text parts leaves 1, the file of the single stored reference. The edit
    // really carried its picture.
    QCOMPARE(runs.transport.parked.first()->request.form.size() - sent.size(), 1);
    // The retry also writes what it used onto the member, which had neither of these fields
    // before.
    QCOMPARE(runs.node("m")->text("generationType"), QStringLiteral("edit"));
    QCOMPARE(runs.node("m")->prompt(), QStringLiteral("记录的提示词"));

    // Not recorded and nothing to go by: the retry says so and sends nothing.
    runs.document()->insert({make("image", "bare", {0, 400, 340, 240}, {{"status", "error"}})});
    runs.generation->retryNodeGeneration("bare");
    QCOMPARE(shownToasts(), QStringList{"warning: 找不到提示词，无法重试"});
    // Still the one request from the first retry, so the refused one sent nothing.
    QCOMPARE(runs.transport.parked.size(), 1);
}

void CanvasGenerationTest::retryWithLostReferenceFails() {
    // The key looks like that of a stored picture, but nothing was uploaded under it in this
    // fixture.
    Runs runs({make("image", "x", {0, 0, 340, 240},
                    {{"generationType", "edit"},
                     {"prompt", "改一改"},
                     {"status", "error"},
                     {"references", QJsonArray{"image:gone"}}})});
    runs.generation->retryNodeGeneration("x");
    QTRY_COMPARE(runs.node("x")->errorDetails(), QStringLiteral("参考图片已丢失，无法继续重试"));
    QCOMPARE(runs.node("x")->status(), QStringLiteral("error"));
    QCOMPARE(shownToasts(), QStringList{"error: 参考图片已丢失，无法继续重试"});
    // The run has to fail before anything is sent. Going on without the reference would turn the
    // edit into an unrelated new picture.
    QVERIFY(runs.transport.parked.isEmpty());
    QVERIFY(!runs.generation->isRunning("x"));
}

void CanvasGenerationTest::textToImageMakesAConnectedConfigurationNode() {
    Runs runs({make("text", "t", {0, 0, 340, 240}, {{"content", "  月光下的湖  "}}),
               make("text", "empty", {0, 400, 340, 240}, {{"content", " "}})});
    // A single space counts as empty: the text is trimmed before it is judged, and no node is
    // added.
    runs.generation->textToImage("empty");
    QCOMPARE(shownToasts(), QStringList{"warning: 文本节点为空，无法生图"});
    QCOMPARE(runs.document()->nodeCount(), 2);
    runs.generation->textToImage("t");
    const QStringList made = runs.madeFrom("t");
    QCOMPARE(made.size(), 1);
    const CanvasNode config = *runs.node(made.first());
    QVERIFY(config.is(NodeKind::Config));
    // The new node is 384 wide and starts 96 to the right of the text node, so its centre is at
    // 340 + 96 + 192 = 628. Its height is centred on the text node's middle at y = 120.
    QCOMPARE(NodeGeometry::rect(config).center(), QPointF(340 + 96 + 192, 120));
    // The configuration node has no prompt of its own. The trimmed text is stored on the text node
    // it is linked to, as both content and prompt.
    QCOMPARE(config.prompt(), QString());
    QCOMPARE(runs.node("t")->content(), QStringLiteral("月光下的湖"));
    QCOMPARE(runs.node("t")->prompt(), QStringLiteral("月光下的湖"));
    QCOMPARE(runs.board->editor->selection()->selectedNodeIds(), QStringList{config.id});
    // Making the node only prepares a run; nothing is sent until the user starts it.
    QVERIFY(runs.transport.parked.isEmpty());
}

void CanvasGenerationTest::reopenedBoardRecoversPictures() {
    // Two members of a run that was cut off by closing the program: the service finished one.
    QJsonObject member{{"status", "loading"},
                       {"generationType", "generation"},
                       {"batchRootId", "root"},
                       {"prompt", "猫"}};
    // The root carries the same record as its members. No links between them are given to the
    // board below, so the group is held together by batchRootId and batchChildIds alone.
    QJsonObject rootMeta = member;
    rootMeta.remove("batchRootId");
    rootMeta.insert("isBatchRoot", true);
    rootMeta.insert("batchChildIds", QJsonArray{"done", "lost"});
    Runs runs({make("config", "cfg", {-500, 0, 384, 300}, {{"status", "loading"}}),
               make("image", "root", {0, 0, 340, 240}, rootMeta),
               make("image", "done", {400, 0, 340, 240}, member),
               make("image", "lost", {800, 0, 340, 240}, member)},
              {{"c0", "cfg", "root", {}}});
    // The run's task as the closed program left it.
    CanvasGenerationTask task;
    // Added after the board has opened but before the answers go out, so the recovery finds a task
    // marked as interrupted and has to correct it.
    task.id = task.nodeId = "cfg";
    task.kind = "image";
    task.status = "error";
    task.error = CanvasRunTexts::TaskInterrupted;
    task.total = 2;
    runs.tasks.add(task);
    // Both were asked about, by their node ids.
    QTRY_COMPARE(runs.transport.waiting("/gw/v1/images/result").size(), 2);
    for (const auto &request : runs.transport.waiting("/gw/v1/images/result")) {
        // The client id sent with a picture request is the node's id, so the service can be asked
        // about a result without any other record of the run.
        const QString id = QUrlQuery(request->request.url).queryItemValue("clientId");
        QCOMPARE(runs.node(id)->status(), QStringLiteral("loading"));
        // The result comes as a data URL, which spares the test a separate download request.
        const QString picture =
            "data:image/png;base64," + QString::fromLatin1(png(200, 100).toBase64());
        runs.transport.answer(
            request, id == "done" ? json({{"status", "completed"}, {"urls", QJsonArray{picture}}})
                                  : json({{"status", "not_found"}}));
    }
    QTRY_COMPARE(runs.node("done")->status(), QStringLiteral("success"));
    QVERIFY(runs.node("done")->storageKey().startsWith("image:"));
    QCOMPARE(runs.node("root")->primaryImageId(), QStringLiteral("done"));
    QTRY_COMPARE(runs.node("lost")->status(), QStringLiteral("error"));
    QCOMPARE(runs.node("lost")->errorDetails(), CanvasTexts::Interrupted);
    // The configuration node of the run and its task show it as finished.
    QCOMPARE(runs.node("cfg")->status(), QStringLiteral("success"));
    QCOMPARE(runs.tasks.task("cfg")->status, QStringLiteral("success"));
    QVERIFY(runs.tasks.task("cfg")->error.isEmpty());
}

void CanvasGenerationTest::reopenedBoardFollowsAVideoStillBeingMade() {
    Runs runs({make("config", "cfg", {-500, 0, 384, 300}, {{"status", "loading"}}),
               make("video", "v", {0, 0, 420, 236},
                    {{"status", "loading"}, {"videoTaskId", "task-7"}, {"model", "seedance"}})},
              {{"c0", "cfg", "v", {}}});
    // The last part of the path is the videoTaskId stored on the node, which is all that ties the
    // node to the job at the service.
    const QString query = QStringLiteral("/api/video/query/task-7");
    const auto envelope = [](const QJsonObject &data) {
        return json({{"code", 20000}, {"message", "ok"}, {"data", data}});
    };
    // Still being made at the first look: the node stays busy and is looked at again later.
    QTRY_COMPARE(runs.transport.waiting(query).size(), 1);
    QCOMPARE(runs.node("v")->status(), QStringLiteral("loading"));
    runs.transport.answer(runs.transport.waiting(query).first(),
                          envelope({{"status", "processing"}, {"phase", "generating"}}));
    // Real time passes here but the manual clock stands still. No second query may appear, as the
    // next look depends on that clock.
    QTest::qWait(20);
    QCOMPARE(runs.node("v")->status(), QStringLiteral("loading"));
    QVERIFY(runs.transport.waiting(query).isEmpty());
    // Moves on by one full polling interval, which makes the second query due.
    runs.clock.advance(VideoProtocol::kSeedanceIntervalMs);
    QTRY_COMPARE(runs.transport.waiting(query).size(), 1);
    runs.transport.answer(
        runs.transport.waiting(query).first(),
        envelope({{"status", "completed"}, {"resultUrl", "http://service.test/files/v.mp4"}}));
    // The download does not work: the node keeps the service's address.
    QTRY_COMPARE(runs.transport.waiting("/files/v.mp4").size(), 1);
    // A failed download does not fail the node. The video exists at the service, so the status
    // becomes success and the content is the remote address instead of a stored copy.
    runs.transport.answer(runs.transport.waiting("/files/v.mp4").first(), raw({}, 404));
    QTRY_COMPARE(runs.node("v")->status(), QStringLiteral("success"));
    QCOMPARE(runs.node("v")->content(), QStringLiteral("http://service.test/files/v.mp4"));
    QCOMPARE(runs.node("cfg")->status(), QStringLiteral("success"));
}

void CanvasGenerationTest::warningsBeforeARun() {
    Runs runs({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 1)),
               make("config", "video", {0, 400, 384, 300}, configMeta("video", 1))});
    // A typed label without material warns, and the run goes on.
    runs.generation->runNodeGeneration("cfg", "image", "把 @image_3 和 @image_3 换成 @video_1");
    QCOMPARE(shownToasts(),
             QStringList{"warning: 提示词里的 @image_3、@video_1 未连接对应素材，本次将被忽略"});
    QVERIFY(runs.generation->isRunning("cfg"));
    // A video submitted 20.5 s ago leaves 40 s of cooldown: nothing is sent.
    ToastService::instance()->clear();
    runs.cooldown.markVideoSubmitted();
    // The time since submitting is exactly 20500 ms, half a second off a whole number, so that the
    // rounding in the message shows.
    runs.clock.advance(20500);
    runs.generation->runNodeGeneration("video", "video", "海浪");
    // 39500 ms are left and are shown as 40 s. Rounding down to 39 would send the user back while
    // the cooldown is still on.
    QCOMPARE(shownToasts(), QStringList{"warning: 请等待 40s 后再提交视频"});
    QVERIFY(!runs.generation->isRunning("video"));
    // The refusal comes before anything is laid out, so no empty video node is left behind.
    QVERIFY(runs.madeFrom("video").isEmpty());
    // The exact rest is 60000 - 20500 = 39500; only the message is rounded.
    QCOMPARE(runs.generation->videoCooldownRemainingMs(), 39500);
}

// Supplies main() with the application object that timers and the QTRY waits need. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(CanvasGenerationTest)
#include "tst_canvas_generation.moc"
