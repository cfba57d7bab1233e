#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "CanvasDocument.h"
#include "CanvasStore.h"
#include "DataUrl.h"
#include "Ids.h"
#include "StoreEnvelope.h"

#include <QSignalSpy>

namespace {
const QString Key = QStringLiteral("skyboard:canvas_store");

CanvasNode node(const QString &type, const QString &id, const QJsonObject &metadata) {
    CanvasNode made = *CanvasNode::create(type, {}, id);
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it)
        made.metadata.insert(it.key(), it.value());
    return made;
}

// A storage that answers reads only when the test says so, as the database does later.
class DelayedStorage : public RecordingStateStorage {
public:
    void getItem(const QString &key, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        pending.append([this, key, done] { RecordingStateStorage::getItem(key, nullptr, done); });
    }
    void answer() {
        while (!pending.isEmpty())
            pending.takeFirst()();
    }
    QList<std::function<void()>> pending;
};
} // namespace

// Opening a board into the editor's working copy, and writing it back.
class CanvasDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void openingWaitsForTheStoreAndUnknownIdsGoBack() {
        DelayedStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        CanvasDocument document(&store);
        QSignalSpy notFound(&document, &CanvasDocument::notFound);
        document.open("missing");
        QCOMPARE(notFound.size(), 0);
        storage.answer();
        storage.answer();
        QCOMPARE(notFound.size(), 1);
        QVERIFY(!document.isLoaded());
    }

    void openingRepairsAndResolvesTheBoard() {
        MediaFixture f;
        const QString pictureKey = f.storeImage();
        const QString videoKey = f.storeMedia("video");
        const QString inline_ = DataUrl::fromBytes(MediaFixture::png({6, 2}), "image/png");
        const QString chatKey = f.storeImage();

        CanvasProject project;
        project.id = "board";
        project.nodes = {
            node("image", "stored",
                 {{"content", "file:///dead/last-run"}, {"storageKey", pictureKey}}),
            node("video", "video", {{"content", "file:///dead/video"}, {"storageKey", videoKey}}),
            node("image", "inline", {{"content", inline_}}),
            node("image", "running", {{"status", "loading"}}),
            node("image", "lost",
                 {{"content", "file:///dead/lost"}, {"storageKey", "image:" + Ids::randomId()}}),
        };
        project.chatSessions = {ChatSession{
            QJsonArray{QJsonObject{
                {"references",
                 QJsonArray{QJsonObject{{"dataUrl", "file:///dead"}, {"storageKey", chatKey}},
                            QJsonObject{{"dataUrl", inline_}}}}}},
            {}}};
        RecordingStateStorage storage;
        storage.items.insert(Key,
                             StoreEnvelope::wrap({{"projects", QJsonArray{project.toJson()}}}));
        CanvasStore store(&storage, f.media.get(), f.cleanup.get());

        CanvasDocument document(&store);
        document.open("board");
        QTRY_VERIFY(document.isLoaded());
        const QList<CanvasNode> &nodes = document.nodes();
        QCOMPARE(nodes[0].content(), f.media->pictures().cachedAddress(pictureKey));
        QCOMPARE(nodes[1].content(), f.media->media().cachedAddress(videoKey));
        QVERIFY(nodes[2].storageKey().startsWith("image:"));
        QCOMPARE(nodes[2].status(), QStringLiteral("success"));
        QCOMPARE(nodes[2].metadata.value("naturalWidth").toInt(), 6);
        QCOMPARE(nodes[2].content(), f.media->pictures().cachedAddress(nodes[2].storageKey()));
        QCOMPARE(nodes[3].status(), QStringLiteral("error"));
        QCOMPARE(nodes[3].metadata.value("errorDetails").toString(),
                 QStringLiteral("页面刷新后生成已中断，请重新生成。"));
        QCOMPARE(nodes[4].content(), QStringLiteral("file:///dead/lost"));
        const QJsonArray references =
            document.chatSessions()[0].messages[0].toObject().value("references").toArray();
        QCOMPARE(references[0].toObject().value("dataUrl").toString(),
                 f.media->pictures().cachedAddress(chatKey));
        QVERIFY(references[1].toObject().value("storageKey").toString().startsWith("image:"));

        // The repaired board is what the store now holds, so the next open starts from it.
        const CanvasProject saved = *store.openProject("board");
        QCOMPARE(saved.nodes[2].storageKey(), nodes[2].storageKey());
        QCOMPARE(saved.nodes[3].status(), QStringLiteral("error"));
    }

    void everyChangeIsWrittenBackAndADragOnceAtItsEnd() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject("板");
        CanvasDocument document(&store);
        document.open(id);
        QVERIFY(document.isLoaded());
        QSignalSpy changes(&store, &CanvasStore::projectsChanged);

        document.setNodes({node("text", "a", {})});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(store.openProject(id)->nodes.size(), 1);
        document.setBackgroundMode("blank");
        QCOMPARE(store.openProject(id)->backgroundMode, QStringLiteral("blank"));

        document.beginNodeDrag();
        for (int step = 1; step <= 20; ++step) {
            QList<CanvasNode> moved = document.nodes();
            moved[0].position = QPointF(step, step);
            document.setNodes(moved);
        }
        QCOMPARE(changes.size(), 2);
        document.endNodeDrag();
        QCOMPARE(changes.size(), 3);
        QCOMPARE(store.openProject(id)->nodes[0].position, QPointF(20, 20));
    }

    void viewportIsWrittenAfterItSettles() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject();
        CanvasDocument document(&store, nullptr, 50);
        document.open(id);
        QSignalSpy changes(&store, &CanvasStore::projectsChanged);
        for (int i = 1; i <= 5; ++i) {
            document.setViewport({double(i), 0, 1, {}});
            QTest::qWait(10);
        }
        QCOMPARE(changes.size(), 0);
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(store.openProject(id)->viewport.x, 5.0);

        // Quitting hands in a viewport that has not settled yet.
        document.setViewport({42, 0, 1, {}});
        store.flushPendingWrites();
        QCOMPARE(store.openProject(id)->viewport.x, 42.0);
        QVERIFY(StoreEnvelope::readState(storage.items.value(Key))
                    ->value("projects")
                    .toArray()[0]
                    .toObject()
                    .value("viewport")
                    .toObject()
                    .value("x")
                    .toDouble() == 42.0);
    }
};

QTEST_MAIN(CanvasDocumentTest)
#include "tst_canvas_document.moc"
