/*
 * Checks how CanvasDocument, the working copy of one board, loads a board from CanvasStore and
 * hands edits back to it. Each test builds a store on a recording storage and a document on the
 * store, then drives the document and compares up to three places: the document itself, what the
 * store returns from openProject and the JSON left in the storage. The storage is declared before
 * the store and the store before the document, because each is given a pointer to the one before
 * it. Signal spies count how often a change is passed on.
 */
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "CanvasDocument.h"
#include "CanvasStore.h"
#include "DataUrl.h"
#include "Ids.h"
#include "StoreEnvelope.h"

#include <QSignalSpy>

namespace {
// The storage entry shared by the store and the tests. Seeding or reading back under another key
// would miss the store's state.
const QString Key = QStringLiteral("skyboard:canvas_store");

// Builds a node and lays the given metadata over what create() put there, so defaults survive for
// keys that are not named. The result of create() is dereferenced without a check, so the type
// must be one that it accepts.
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
        // The key and the callback are captured by value, because the caller's references may be
        // gone by the time answer() runs the read.
        pending.append([this, key, done] { RecordingStateStorage::getItem(key, nullptr, done); });
    }
    void answer() {
        // Each read is taken off the list before it runs, so a callback may queue further reads;
        // they are answered in the same call, in the order they were asked.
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
    // The count of 0 before answer() is the point: an id cannot be called unknown while the store
    // is still waiting for its data.
    void openingWaitsForTheStoreAndUnknownIdsGoBack() {
        DelayedStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        CanvasDocument document(&store);
        QSignalSpy notFound(&document, &CanvasDocument::notFound);
        document.open("missing");
        QCOMPARE(notFound.size(), 0);
        storage.answer();
        // The first call already drains reads queued by its own callbacks. This one picks up a
        // read queued after that, and does nothing if the list is empty.
        storage.answer();
        QCOMPARE(notFound.size(), 1);
        QVERIFY(!document.isLoaded());
    }

    // The five nodes take five routes: a stored picture and a stored video get a fresh address, an
    // inline picture is moved into the media library, an interrupted generation becomes an error,
    // and a key without a stored picture is left alone.
    void openingRepairsAndResolvesTheBoard() {
        MediaFixture f;
        const QString pictureKey = f.storeImage();
        const QString videoKey = f.storeMedia("video");
        // The unusual size of 6 x 2 gives the test a number to recognise: naturalWidth must come
        // out as 6, so it was read from the picture.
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
        // Chat references need the same repair as nodes. One has a key with a dead address, the
        // other has inline data and no key yet.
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
        // Loading is polled for here, while the tests without a media library expect it directly
        // after open().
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
        // The key was made up just now, so nothing can be resolved. The old address stays in place
        // instead of being emptied.
        QCOMPARE(nodes[4].content(), QStringLiteral("file:///dead/lost"));
        const QJsonArray references =
            document.chatSessions()[0].messages[0].toObject().value("references").toArray();
        QCOMPARE(references[0].toObject().value("dataUrl").toString(),
                 f.media->pictures().cachedAddress(chatKey));
        QVERIFY(references[1].toObject().value("storageKey").toString().startsWith("image:"));

        // The repaired board is what the store now holds, so the next open starts from it.
        const CanvasProject saved = *store.openProject("board");
        // Comparing the two keys shows that the inline picture was stored once and that its new
        // key reached the store. Otherwise a later open would find the inline data again.
        QCOMPARE(saved.nodes[2].storageKey(), nodes[2].storageKey());
        QCOMPARE(saved.nodes[3].status(), QStringLiteral("error"));
    }

    // Counts store signals: setNodes makes 1, the background makes 2, the twenty drag steps add
    // none, and endNodeDrag makes 3 with the last position, (20, 20).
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

    // The working copy hands its edits to the store without the lists; the store takes them
    // when it needs them. Whatever makes it take them, the edited board gets the newest edit
    // with the time it was made, and no other board gets anything.
    void theStoreTakesTheNewestEditWhenItNeedsIt_data() {
        // Each row is one reason for the store to collect a waiting edit. All rows share the same
        // edits and the same final checks.
        QTest::addColumn<QString>("moment");
        QTest::newRow("its delayed write") << "write";
        QTest::newRow("quitting") << "quit";
        QTest::newRow("the working copy closes") << "close";
        QTest::newRow("another board opens") << "open other";
        QTest::newRow("a drag begins") << "drag";
        QTest::newRow("another change of the list") << "rename other";
    }
    void theStoreTakesTheNewestEditWhenItNeedsIt() {
        QFETCH(QString, moment);
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        QDateTime now(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        // The lambda refers to the local variable, so each addSecs() below moves the store's time
        // as well.
        store.setClock([&now] { return now; });
        const QString other = store.createProject("别的");
        const QString id = store.createProject("板");
        CanvasProjectPatch patch;
        patch.nodes = QList<CanvasNode>{node("text", "a", {}), node("text", "b", {})};
        store.updateProject(id, patch);
        patch.nodes = QList<CanvasNode>{node("text", "x", {})};
        store.updateProject(other, patch);
        // The writes from the setup must be finished first, or the "write" row could not tell them
        // from the write caused by the edits.
        QTRY_VERIFY(!store.hasPendingWrite());

        // Held by pointer so that the "close" row can destroy the working copy while the store
        // lives on.
        auto document = std::make_unique<CanvasDocument>(&store);
        document->open(id);
        QVERIFY(document->isLoaded());
        const QPointF start = document->node("b")->position;
        // The edits are made at 08:01 and collected at 08:02. The expected updatedAt of 08:01
        // therefore proves that the time of the edit is kept, not the time of collection.
        now = now.addSecs(60);
        document->updateNode("a", [](CanvasNode &n) { n.setContent("第一次"); });
        document->updateNode("a", [](CanvasNode &n) { n.setContent("第二次"); });
        now = now.addSecs(60);

        if (moment == QLatin1String("write")) {
            QTRY_VERIFY(!store.hasPendingWrite());
        } else if (moment == QLatin1String("quit")) {
            store.flushPendingWrites();
        } else if (moment == QLatin1String("close")) {
            document.reset();
        } else if (moment == QLatin1String("open other")) {
            document->open(other);
            QVERIFY(document->isLoaded());
            // An edit on the second board must not be mixed up with the one still waiting for the
            // first; the ids and contents are compared below.
            document->updateNode("x", [](CanvasNode &n) { n.setContent("另一块"); });
        } else if (moment == QLatin1String("drag")) {
            document->beginNodeDrag();
            // This drag is not ended, so node "b" must still have its start position in the store,
            // even after the flush.
            document->moveNodes({{"b", QRectF(300, 300, 100, 100)}});
        } else {
            store.renameProject(other, "改名");
        }
        // The "write" row has to reach the storage by its own delay, so flushing there would hide
        // a failure.
        if (moment != QLatin1String("write"))
            store.flushPendingWrites();

        const CanvasProject board = *store.openProject(id);
        QCOMPARE(board.nodes.size(), 2);
        QCOMPARE(board.nodes[0].content(), QStringLiteral("第二次"));
        QCOMPARE(board.nodes[1].position, start);
        QCOMPARE(board.updatedAt, QStringLiteral("2024-05-01T08:01:00.000Z"));
        // Reads the JSON in the storage rather than the store's lists, which shows that the
        // collected edit was really written and that the other board kept its single node.
        const QJsonArray stored =
            StoreEnvelope::readState(storage.items.value(Key))->value("projects").toArray();
        QCOMPARE(stored.size(), 2);
        for (const QJsonValue project : stored) {
            const QJsonArray nodes = project["nodes"].toArray();
            if (project["id"].toString() == id) {
                QCOMPARE(nodes.size(), 2);
                QCOMPARE(nodes[0]["metadata"]["content"].toString(), QStringLiteral("第二次"));
            } else {
                QCOMPARE(nodes.size(), 1);
                QCOMPARE(nodes[0]["id"].toString(), QStringLiteral("x"));
            }
        }
    }

    void granularEditsNameWhatChanged() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject();
        CanvasDocument document(&store);
        document.open(id);
        document.setNodes({node("text", "a", {}), node("image", "b", {}), node("text", "c", {})});
        // The spies start after setNodes, so they count the granular edits alone: two updates, a
        // move, an insert and a removal, five of each signal at the end.
        QSignalSpy changes(&document, &CanvasDocument::changed);
        QSignalSpy edits(&document, &CanvasDocument::edited);
        const auto last = [&changes] { return changes.last().first().value<CanvasChange>(); };

        QVERIFY(document.updateNode("b", [](CanvasNode &n) {
            n.setContent("x");
            // An edit function may not change the id. The lookups of "b" below still succeed, and
            // the change also names "b".
            n.id = "renamed";
        }));
        QCOMPARE(last().kind, CanvasChange::Kind::Updated);
        QCOMPARE(last().nodeIds, QStringList{"b"});
        QVERIFY(!last().linksChanged);
        QCOMPARE(document.node("b")->content(), QStringLiteral("x"));
        QCOMPARE(store.openProject(id)->nodes[1].content(), QStringLiteral("x"));
        QVERIFY(!document.updateNode("missing", [](CanvasNode &) {}));
        QCOMPARE(changes.size(), 1);

        // Unlike a content edit, a change of type must set linksChanged.
        document.updateNode("b", [](CanvasNode &n) { n.type = NodeKind::Video; });
        QVERIFY(last().linksChanged);

        document.moveNodes({{"c", QRectF(5, 6, 7, 8)}});
        QCOMPARE(last().kind, CanvasChange::Kind::Moved);
        QCOMPARE(document.node("c")->position, QPointF(5, 6));
        QCOMPARE(document.node("c")->width, 7.0);

        document.insert({node("text", "d", {})}, {{"ad", "a", "d", {}}}, {true, "d"});
        QCOMPARE(last().kind, CanvasChange::Kind::Inserted);
        QCOMPARE(last().nodeIds, QStringList{"d"});
        QCOMPARE(last().connectionIds, QStringList{"ad"});
        QVERIFY(last().select);
        QCOMPARE(last().panelNodeId, QStringLiteral("d"));
        // Positions 0 to 2 are a, b and c, so d gets 3. Once a is removed it moves down to 2,
        // which shows that the index is kept up to date.
        QCOMPARE(document.indexOf("d"), 3);

        // Unknown ids are skipped and not reported. Connection "ad" goes too, because it would
        // otherwise point at a node that no longer exists.
        document.removeNodes({"a", "missing"});
        QCOMPARE(last().kind, CanvasChange::Kind::Removed);
        QCOMPARE(last().nodeIds, QStringList{"a"});
        QCOMPARE(document.connectionCount(), 0);
        QCOMPARE(document.indexOf("d"), 2);
        QCOMPARE(store.openProject(id)->nodes.size(), 3);
        // Each edit is written back once, so undo sees each as before.
        QCOMPARE(edits.size(), changes.size());
    }

    // Five steps with 10 ms between them use up the 50 ms delay. Since no change has arrived by
    // then, the delay must start again at each step, and a single write carries the last x, 5.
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

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// below it or the test would not link.
QTEST_MAIN(CanvasDocumentTest)
#include "tst_canvas_document.moc"
