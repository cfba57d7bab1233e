/*
 * Runs picture, text and video generation against a service process started for the suite.
 * initTestCase starts the service once, registers an account and builds the stores; each test then
 * opens its own board with openBoard, starts a run and spins the event loop until isRunning drops
 * or a task reaches a wanted state. Results are read from two places: the nodes and connections of
 * the open document, and the task store. The service, account, toasts and task store outlive a
 * single test, so tests must leave them usable for the next. cleanup drops the generation and then
 * the board.
 */
#include "../storage/RecordingStateStorage.h"
#include "AccountApi.h"
#include "AiConfig.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorBoard.h"
#include "MediaStore.h"
#include "MemorySecretStore.h"
#include "NetworkTransport.h"
#include "ServiceClient.h"
#include "ServiceProcess.h"
#include "ShownToasts.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The image goes to memory instead of a file, so the format has to be named: there is no file
// suffix to take it from. The buffer must be open before save.
QByteArray png(QColor color) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The count is stored as text, so a count of 3 becomes "3".
QJsonObject configMeta(const QString &mode, int count, const QString &size = "1024x1024") {
    return {{"generationMode", mode},
            {"count", QString::number(count)},
            {"size", size},
            {"status", "idle"}};
}

} // namespace

// Runs on the board against a real yunque-service: the pictures, texts and videos a user asks
// for arrive in the nodes, a stop keeps what came, a failure can be retried, and a board closed
// during a run gets its pictures back when it is opened again.
class CanvasGenerationEndToEndTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    // Declaration order matters: later members hold pointers to earlier ones, and destruction runs
    // backwards. m_generation therefore goes first, while the board, tasks, stores, client and
    // network manager it may reach still exist.
    QNetworkAccessManager m_network;
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ServiceClient> m_client;
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<MediaStore> m_media;
    RecordingStateStorage m_configStorage;
    MemorySecretStore m_secrets;
    std::unique_ptr<ConfigStore> m_config;
    // Kept for the whole suite and not tied to a board, so a task can still be read after the
    // board and generation that made it are gone.
    CanvasGenerationTaskStore m_tasks{nullptr};

    std::unique_ptr<Board> m_board;
    std::unique_ptr<CanvasGeneration> m_generation;

    // The old generation is dropped first because it was given the editor of the board that the
    // next line replaces.
    void openBoard(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &links = {}) {
        m_generation.reset();
        m_board = std::make_unique<Board>(nodes, links, CanvasViewport{}, m_media.get());
        attach();
    }
    // Separate from openBoard so that a new generation can be put on a new editor of the same
    // board. A failed check here returns from this helper alone; the calling test goes on, already
    // marked as failed.
    void attach() {
        m_generation = std::make_unique<CanvasGeneration>(CanvasGeneration::Services{
            m_client.get(), m_media.get(), m_config.get(), nullptr, &m_tasks, nullptr});
        m_generation->setEditor(m_board->editor.get());
        QVERIFY(QTest::qWaitFor([this] { return m_board->editor->loaded(); }, 10000));
    }
    const CanvasNode *node(const QString &id) const {
        return m_board->editor->document()->node(id);
    }
    // One step along outgoing connections. A picture run links the configuration node to one root
    // and the root to its members, so calling this twice leads from "cfg" to the pictures.
    QStringList madeFrom(const QString &id) const {
        QStringList ids;
        for (const CanvasConnection &c : m_board->editor->document()->connections())
            if (c.fromNodeId == id)
                ids.append(c.toNodeId);
        return ids;
    }
    // A missing or unreadable file gives a null image of size 0 x 0, so the size comparisons also
    // prove that the file exists and decodes.
    QImage storedPicture(const QString &id) const {
        return QImage(QUrl(node(id)->content()).toLocalFile());
    }
    // Returns -1 for a failed request, an answer without a numeric power and a timeout alike,
    // which is why callers first check that the balance is above zero.
    double points() {
        AccountApi accounts(*m_client);
        std::optional<double> power;
        accounts.getUserInfo(this, [&](Result<QJsonObject> info) {
            power = info.ok() ? info.value().value("power").toDouble(-1) : -1;
        });
        if (!QTest::qWaitFor([&] { return power.has_value(); }, 10000))
            return -1;
        return *power;
    }
    // The count is how many requests the mode hits. Waiting for the answer makes sure the mode is
    // in force before the test sends its generation requests.
    void switchFailure(const QString &mode, int count) {
        QNetworkRequest request(m_service.url("/api/admin/gateway-failure"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("X-Admin-Token", ServiceProcess::kAdminToken.toUtf8());
        QNetworkReply *reply = m_network.put(
            request, QJsonDocument(QJsonObject{{"mode", mode}, {"count", count}}).toJson());
        QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        reply->deleteLater();
    }
    // The metadata of a picture node showing a stored picture.
    QJsonObject storePicture(QColor color) {
        // An empty optional means no answer yet, an empty object means the upload failed. The wait
        // needs that difference to end on failure too.
        std::optional<QJsonObject> fields;
        m_media->uploadImage(png(color), "image/png", false, m_media.get(),
                             [&](Result<MediaStore::PictureResult> stored) {
                                 fields =
                                     stored.ok()
                                         ? QJsonObject{{"content", stored.value().url},
                                                       {"storageKey", stored.value().storageKey},
                                                       {"status", "success"}}
                                         : QJsonObject();
                             });
        if (!QTest::qWaitFor([&] { return fields.has_value(); }, 10000))
            return {};
        return *fields;
    }

private slots:
    // The media backend is chosen before any video is handled, and a value already in the
    // environment wins.
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        // Pictures above two mega-pixels become tasks that finish after a second.
        QVERIFY2(m_service.start({"--initial-points", "100000", "--image-task-pixels", "2097152",
                                  "--image-task-ms", "1000", "--video-phase-ms", "300",
                                  "--gateway-rate", "1000"}),
                 qPrintable(m_service.failure()));
        m_client =
            std::make_unique<ServiceClient>(m_transport, [this] { return m_service.baseUrl(); });
        AccountApi accounts(*m_client);
        std::optional<Result<SignInAnswer>> answer;
        accounts.registerAccount("boarder", "secret1", "secret1", this,
                                 [&](Result<SignInAnswer> a) { answer.emplace(std::move(a)); });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(answer->ok());
        // Later calls through this client, including the balance queries, run as the account just
        // registered.
        m_client->setToken(answer->value().token);
        m_database = std::make_unique<Database>(m_dir.filePath("skyboard.sqlite"));
        m_media = std::make_unique<MediaStore>(m_database.get(), m_dir.filePath("blobs"));
        m_config = std::make_unique<ConfigStore>(&m_configStorage, &m_secrets);
        AiConfig config = AiDefaults::config();
        config.model.clear();
        config.size = "1024x1024";
        config.videoSeconds = "4";
        m_config->setConfig(config);
    }
    // The toast service is a singleton: a toast left by one test would break the next one's check
    // that none were shown.
    void init() { ToastService::instance()->clear(); }
    void cleanup() {
        m_generation.reset();
        m_board.reset();
    }

    // Three inputs feed "cfg", which must lead to one root with three members. With pictures wired
    // in, the root is marked as an edit.
    void picturesAndTextMakeAGroupOfThree() {
        const QJsonObject red = storePicture(Qt::red);
        const QJsonObject blue = storePicture(Qt::blue);
        QVERIFY(red.value("storageKey").toString().startsWith("image:"));
        openBoard({make("image", "a", {0, 0, 340, 240}, red),
                   make("image", "b", {0, 300, 340, 240}, blue),
                   make("text", "t", {0, 600, 340, 240}, {{"content", "夕阳下的海边"}}),
                   make("config", "cfg", {600, 300, 384, 300}, configMeta("image", 3))},
                  {{"c1", "a", "cfg", {}}, {"c2", "b", "cfg", {}}, {"c3", "t", "cfg", {}}});
        const double before = points();
        QVERIFY(before > 0);
        m_generation->runNodeGeneration("cfg", "image", "把两张图融合");
        // This wait relies on the node counting as running by the time runNodeGeneration returns;
        // otherwise it would end before the run began. The other tests rely on it as well.
        QVERIFY(QTest::qWaitFor([this] { return !m_generation->isRunning("cfg"); }, 60000));
        const std::optional<CanvasGenerationTask> task = m_tasks.task("cfg");
        QVERIFY(task);
        QCOMPARE(task->status, QStringLiteral("success"));
        QCOMPARE(task->completed, 3);
        QCOMPARE(task->total, 3);
        const QStringList roots = madeFrom("cfg");
        QCOMPARE(roots.size(), 1);
        const QStringList members = madeFrom(roots.first());
        QCOMPARE(members.size(), 3);
        QCOMPARE(node(roots.first())->text("generationType"), QStringLiteral("edit"));
        for (const QString &id : members) {
            QCOMPARE(node(id)->status(), QStringLiteral("success"));
            QCOMPARE(storedPicture(id).size(), QSize(1024, 1024));
        }
        QVERIFY(members.contains(node(roots.first())->primaryImageId()));
        QCOMPARE(storedPicture(roots.first()).size(), QSize(1024, 1024));
        // With 100 points before and 70 after, a picture costs 10, so the second run of three has
        // to end at exactly 40.
        const double after = points();
        QVERIFY(after < before);
        // Each picture costs the same: the charge is three times that of one.
        const double perPicture = (before - after) / 3;
        m_generation->runNodeGeneration("cfg", "image", "再来一张");
        QVERIFY(QTest::qWaitFor([this] { return !m_generation->isRunning("cfg"); }, 60000));
        // Count 3 is the node's; the second run also makes three.
        QCOMPARE(points(), after - 3 * perPicture);
        QVERIFY(shownToasts().isEmpty());
    }

    // A finished run keeps its task in the store, a stopped one removes it. The two hanging
    // pictures fall back to idle and the two that arrived stay.
    void stopKeepsTheTwoFinishedOfFour() {
        openBoard({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 4))});
        // The first two requests hang; the other two finish.
        switchFailure("task-never-ends", 2);
        m_generation->runNodeGeneration("cfg", "image", "四张图");
        // Waiting for the end of the run would time out here, since two requests never finish; the
        // completed count tells when to stop.
        QVERIFY(QTest::qWaitFor([this] { return m_tasks.task("cfg")->completed == 2; }, 60000));
        m_generation->stopNodeGeneration("cfg");
        QVERIFY(!m_tasks.task("cfg"));
        const QStringList members = madeFrom(madeFrom("cfg").first());
        QCOMPARE(members.size(), 4);
        QStringList statuses;
        for (const QString &id : members)
            statuses.append(node(id)->status());
        // Which two of the four finish is not fixed, so the states are compared in sorted order.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"idle", "idle", "success", "success"}));
        // Gives late answers of the stopped requests time to raise a toast or bring the task back;
        // neither may happen.
        QTest::qWait(300);
        QVERIFY(shownToasts().isEmpty());
        QVERIFY(!m_tasks.task("cfg"));
        switchFailure("off", 0);
    }

    void textStreamsIntoItsNode() {
        openBoard({make("text", "t", {0, 0, 340, 240}, {{"content", ""}})});
        // Counts document changes during the run. At least two are required, so text written in a
        // single step at the end would not pass.
        int writes = 0;
        connect(m_board->editor->document(), &CanvasDocument::changed, this,
                [&writes] { ++writes; });
        m_generation->runNodeGeneration("t", "text", "写一首关于春天的短诗");
        QVERIFY(QTest::qWaitFor([this] { return !m_generation->isRunning("t"); }, 60000));
        QCOMPARE(node("t")->status(), QStringLiteral("success"));
        QVERIFY(!node("t")->content().isEmpty());
        QVERIFY(writes >= 2);
        QCOMPARE(m_tasks.task("t")->status, QStringLiteral("success"));
    }

    void videoArrivesInANewNode() {
        openBoard({make("config", "cfg", {0, 0, 384, 300}, configMeta("video", 1, "16:9"))});
        m_generation->runNodeGeneration("cfg", "video", "海浪拍打礁石");
        // Read straight after the start, without a wait: the target node must already exist while
        // the video is being made. value(0) gives an empty id when there is none.
        const QString video = madeFrom("cfg").value(0);
        QVERIFY(!video.isEmpty());
        // The task id has to reach the node while the run is still on its way, before the final
        // state is awaited.
        QVERIFY(
            QTest::qWaitFor([&] { return !node(video)->text("videoTaskId").isEmpty(); }, 30000));
        QVERIFY(QTest::qWaitFor([this] { return !m_generation->isRunning("cfg"); }, 120000));
        QCOMPARE(node(video)->status(), QStringLiteral("success"));
        QVERIFY(node(video)->storageKey().startsWith("video:"));
        QVERIFY(node(video)->is(NodeKind::Video));
        QCOMPARE(m_tasks.task("cfg")->status, QStringLiteral("success"));
    }

    // The failure mode covers one request, so the first run uses it up and the retry succeeds
    // without switching it off. The retry is started and watched on the root, not on "cfg".
    void failureCanBeRetried() {
        openBoard({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 1))});
        switchFailure("upstream-error", 1);
        m_generation->runNodeGeneration("cfg", "image", "会失败一次");
        QVERIFY(QTest::qWaitFor([this] { return !m_generation->isRunning("cfg"); }, 60000));
        QCOMPARE(m_tasks.task("cfg")->status, QStringLiteral("error"));
        const QString root = madeFrom("cfg").first();
        QCOMPARE(node(root)->status(), QStringLiteral("error"));
        QVERIFY(!shownToasts().isEmpty());
        // Cleared so that the last check speaks for the retry alone.
        ToastService::instance()->clear();
        m_generation->retryNodeGeneration(root);
        QVERIFY(QTest::qWaitFor([&] { return !m_generation->isRunning(root); }, 60000));
        QCOMPARE(node(root)->status(), QStringLiteral("success"));
        QCOMPARE(storedPicture(root).size(), QSize(1024, 1024));
        QVERIFY(shownToasts().isEmpty());
    }

    void reopenedBoardGetsItsPicturesBack() {
        // Pictures this large are tasks on the service: they finish there after the board is
        // closed.
        openBoard({make("config", "cfg", {0, 0, 384, 300}, configMeta("image", 2, "2048x2048"))});
        m_generation->runNodeGeneration("cfg", "image", "关掉也不丢");
        const QStringList members = madeFrom(madeFrom("cfg").first());
        QCOMPARE(members.size(), 2);
        // 2048 x 2048 is 4,194,304 pixels, above the 2,097,152 limit, so each picture takes the
        // service 1000 ms. After 400 ms the requests are sent but the pictures are not finished.
        QTest::qWait(400);
        // The generation goes while its editor still exists. The store inside m_board stays, and
        // the board is opened from it again below.
        m_generation.reset();
        m_board->tester.reset();
        m_board->editor.reset();
        QCOMPARE(m_tasks.task("cfg")->error, QStringLiteral("页面已关闭，生成已中断"));
        // With the 400 ms before, about 1900 ms have passed, so the service has finished while no
        // editor was open.
        QTest::qWait(1500);
        m_board->editor = std::make_unique<CanvasEditor>(&m_board->store, nullptr, 20, 20);
        m_board->editor->viewport()->setArea(1000, 800);
        m_board->editor->open(m_board->id);
        // No run is started again: attaching a generation to the reopened board must be enough to
        // fetch the pictures.
        attach();
        for (const QString &id : members) {
            QVERIFY(QTest::qWaitFor([&] { return node(id)->status() == "success"; }, 30000));
            QCOMPARE(storedPicture(id).size(), QSize(2048, 2048));
        }
    }
};

QTEST_MAIN(CanvasGenerationEndToEndTest)
#include "tst_canvas_generation_e2e.moc"
