/*
 * Checks what the store's operations do to its list of projects, and what ends up in the storage
 * and when. Each test builds its own storage and store, so no state passes from one test to the
 * next. Tests of restoring fill the storage before the store is built, because the constructor
 * already reads it. Tests of write timing pass a delay in milliseconds as the last constructor
 * argument, then wait on the event loop and look at the recorded writes.
 */
#include "../storage/RecordingStateStorage.h"
#include "CanvasStore.h"
#include "StoreEnvelope.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// Seeded text must sit under exactly the key the store reads, or the store would see an empty
// start.
const QString Key = QStringLiteral("skyboard:canvas_store");

// A clock the test moves by hand.
struct ManualClock {
    // UTC keeps the expected time strings the same in whatever zone the test runs.
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    // The lambda reads the member at call time, so moving the clock later needs no second
    // setClock.
    CanvasStore::Clock function() {
        return [this] { return now; };
    }
};

// Reads the current value under the key, not the log of writes. The result of readState is
// dereferenced unchecked, so call this only once a readable envelope is stored.
QJsonArray storedProjects(const RecordingStateStorage &storage) {
    return StoreEnvelope::readState(storage.items.value(Key))->value("projects").toArray();
}
} // namespace

// The canvas store: its operations and how it is written and read back.
class CanvasStoreTest : public QObject {
    Q_OBJECT

private slots:
    void createProjectMakesAnEmptyBoardFirst() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        ManualClock clock;
        store.setClock(clock.function());
        // Hydration is already complete when the constructor returns, so the operations can follow
        // without waiting.
        QVERIFY(store.hydrated());
        const QString first = store.createProject();
        // One board exists at this point, so the suggested title carries the number 2. The newer
        // board goes to the front of the list.
        const QString second = store.createProject(store.nextBoardTitle());
        QCOMPARE(store.projects()->at(0).id, second);
        QCOMPARE(store.projects()->at(0).title, QStringLiteral("云雀工坊 2"));
        const CanvasProject project = *store.openProject(first);
        QCOMPARE(project.title, QStringLiteral("未命名画布"));
        QCOMPARE(project.id.size(), 21);
        QCOMPARE(project.createdAt, QStringLiteral("2024-05-01T08:00:00.000Z"));
        // The clock has not moved, so both stamps come out equal.
        QCOMPARE(project.updatedAt, project.createdAt);
        QCOMPARE(project.backgroundMode, QStringLiteral("lines"));
        QCOMPARE(project.showImageInfo, false);
        QCOMPARE(project.viewport, CanvasViewport());
        QVERIFY(!project.activeChatId);
        QVERIFY(!store.openProject("missing"));
    }

    void importGivesNewIdsAndKeepsNodeIds() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        // A project without title or creation time gets both filled in on import.
        const QString empty = store.importProject(CanvasProject());
        QCOMPARE(store.openProject(empty)->title, QStringLiteral("导入画布"));
        QVERIFY(!store.openProject(empty)->createdAt.isEmpty());

        CanvasProject given =
            CanvasProject::fromJson(
                QJsonDocument::fromJson(
                    "{ \"id\": \"old\", \"title\": \"旧板\", \"createdAt\": "
                    "\"2020-01-01T00:00:00.000Z\", \"nodes\": [{\"id\": \"image-1-abcde\", "
                    "\"type\": \"image\", \"metadata\": {\"storageKey\": \"image:k\"}}]}")
                    .object())
                .value();
        // The same value goes in twice: each board gets an id of its own, neither of them "old",
        // while the node "image-1-abcde" keeps its id in both.
        const QString a = store.importProject(given);
        const QString b = store.importProject(given);
        QVERIFY(a != b && a != "old");
        QCOMPARE(store.openProject(a)->nodes, store.openProject(b)->nodes);
        // A creation time present in the imported data is kept and not replaced by the time of
        // import.
        QCOMPARE(store.openProject(a)->createdAt, QStringLiteral("2020-01-01T00:00:00.000Z"));
        QCOMPARE(store.projects()->first().id, b);
    }

    void renameTrimsAndKeepsTheOldTitleWhenBlank() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        ManualClock clock;
        store.setClock(clock.function());
        const QString id = store.createProject("原名");
        // A blank rename still counts as an edit: the title stays, but updatedAt moves from 08:00
        // to 08:01.
        clock.now = clock.now.addSecs(60);
        store.renameProject(id, "   ");
        QCOMPARE(store.openProject(id)->title, QStringLiteral("原名"));
        QCOMPARE(store.openProject(id)->updatedAt, QStringLiteral("2024-05-01T08:01:00.000Z"));
        store.renameProject(id, "  新名 ");
        QCOMPARE(store.openProject(id)->title, QStringLiteral("新名"));
    }

    void updateOverlaysOnlyTheGivenFields() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject("板");
        // Only two fields of the patch are set; the title left unset must survive the update.
        CanvasProjectPatch patch;
        patch.backgroundMode = "dots";
        patch.nodes = QList<CanvasNode>{*CanvasNode::create("text", {}, "n")};
        store.updateProject(id, patch);
        const CanvasProject project = *store.openProject(id);
        QCOMPARE(project.backgroundMode, QStringLiteral("dots"));
        QCOMPARE(project.nodes.size(), 1);
        QCOMPARE(project.title, QStringLiteral("板"));
        const CanvasStore::ProjectList before = store.projects();
        // An unknown id is no error and leaves the list as it was.
        store.updateProject("missing", patch);
        QCOMPARE(store.projects(), before);
    }

    void deleteRemovesOnlyKnownIds() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString a = store.createProject();
        const QString b = store.createProject();
        const CanvasStore::ProjectList before = store.projects();
        store.deleteProjects({"nothing"});
        QCOMPARE(store.projects(), before);
        // Known and unknown ids may be mixed: a goes, the unknown one is skipped and b stays.
        store.deleteProjects({a, "nothing"});
        QCOMPARE(store.count(), 1);
        QCOMPARE(store.projects()->first().id, b);
    }

    void changesAreNeverMadeInPlace() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject();
        // A list handed out earlier is a snapshot. A rename must put a changed list in its place,
        // or readers holding the old one would see it alter.
        const CanvasStore::ProjectList before = store.projects();
        store.renameProject(id, "新");
        QCOMPARE(before->first().title, QStringLiteral("未命名画布"));
    }

    void burstOfEditsIsWrittenOnce() {
        RecordingStateStorage storage;
        // With a list already stored, loading causes no write of its own, so the single write
        // counted below comes from the edits.
        storage.items.insert(Key, StoreEnvelope::wrap({{"projects", QJsonArray()}}));
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 100);
        const QString id = store.createProject();
        qint64 lastEdit = 0;
        for (int i = 0; i < 10; ++i) {
            store.renameProject(id, QString::number(i));
            // Taken from the storage's own clock so that it can be compared with the atMs of a
            // write.
            lastEdit = storage.now();
            // Lets the event loop run between edits. The ten edits span at least 50 ms, and the
            // write must still wait 100 ms after the last one.
            QTest::qWait(5);
        }
        QTRY_COMPARE(storage.writes.size(), 1);
        QVERIFY(storage.writes.first().atMs - lastEdit >= 100);
        QCOMPARE(storedProjects(storage).first().toObject().value("title").toString(),
                 QStringLiteral("9"));
        // Longer than the delay, so a second write would have shown up by now.
        QTest::qWait(150);
        QCOMPARE(storage.writes.size(), 1);
    }

    void loadedListIsNotWrittenBack() {
        RecordingStateStorage storage;
        CanvasProject project;
        project.id = "p";
        storage.items.insert(Key,
                             StoreEnvelope::wrap({{"projects", QJsonArray{project.toJson()}}}));
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        QCOMPARE(store.count(), 1);
        // Three times the write delay, enough for an unwanted write to appear.
        QTest::qWait(60);
        QVERIFY(storage.writes.isEmpty());
    }

    // A read that fails is not an empty start: the stored boards are neither replaced by an
    // empty list nor lost; the read is tried again until it works.
    void aFailedReadIsTriedAgainAndNeverWrittenOver() {
        RecordingStateStorage storage;
        CanvasProject project;
        project.id = "p";
        storage.items.insert(Key,
                             StoreEnvelope::wrap({{"projects", QJsonArray{project.toJson()}}}));
        // The read made during construction fails; the next one succeeds.
        storage.failingReads = 1;
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        // The spy is attached after the error was first set, so the one signal counted below is
        // the error being cleared.
        QSignalSpy told(&store, &CanvasStore::restoreErrorChanged);
        QVERIFY(!store.hydrated());
        QVERIFY(!store.restoreError().isEmpty());
        QTest::qWait(100);
        QVERIFY(storage.writes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(store.hydrated(), 15000);
        QCOMPARE(store.count(), 1);
        QVERIFY(store.restoreError().isEmpty());
        QCOMPARE(told.size(), 1);
        QTest::qWait(60);
        QVERIFY(storage.writes.isEmpty());
    }

    // Having no stored text differs from a failed read: the store is hydrated at once and writes
    // its empty list.
    void emptyStartWritesTheEmptyList() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        QVERIFY(store.hydrated());
        QTRY_COMPARE(storage.writes.size(), 1);
        QCOMPARE(storedProjects(storage), QJsonArray());
    }

    // The rows fail at different depths: the JSON itself, the type of projects inside a good
    // envelope, and the envelope's version. The last is spelled out by hand, as its list is well
    // formed and only the version differs.
    void unreadableTextIsSetAsideBeforeItIsReplaced_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << "{broken";
        QTest::newRow("projects not a list") << StoreEnvelope::wrap({{"projects", 5}});
        QTest::newRow("other version") << "{\"state\": {\"projects\": []}, \"version\": 2}";
    }
    void unreadableTextIsSetAsideBeforeItIsReplaced() {
        QFETCH(QString, text);
        RecordingStateStorage storage;
        storage.items.insert(Key, text);
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        QVERIFY(store.hydrated());
        QCOMPARE(store.count(), 0);
        QTRY_COMPARE(storage.writes.size(), 2);
        // The order matters: the old text is copied under the other key before the main key is
        // overwritten, so it exists somewhere at every moment.
        QCOMPARE(storage.writes[0].key, CanvasStore::unreadableKey);
        QCOMPARE(storage.writes[0].value, text);
        QCOMPARE(storage.writes[1].key, Key);
    }

    void brokenProjectsAreSetAsideAndTheRestKept() {
        RecordingStateStorage storage;
        CanvasProject good;
        good.id = "good";
        const QString text = StoreEnvelope::wrap(
            {{"projects", QJsonArray{good.toJson(), QJsonObject{{"nodes", "oops"}}}}});
        storage.items.insert(Key, text);
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 20);
        QCOMPARE(store.count(), 1);
        // The whole text is set aside, good project included. This is checked without waiting, so
        // the copy is made while loading and not by the delayed write.
        QCOMPARE(storage.items.value(CanvasStore::unreadableKey), text);
    }

    void flushWritesAPendingChangeNow() {
        RecordingStateStorage storage;
        // A ten second delay rules out the timer: a write seen here can only come from the flush.
        CanvasStore store(&storage, nullptr, nullptr, nullptr, 10000);
        QSignalSpy flushRequested(&store, &CanvasStore::flushRequested);
        store.createProject("最后一刻");
        QVERIFY(store.hasPendingWrite());
        store.flushPendingWrites();
        // No event loop runs in between, so the signal and the write both happen inside the call.
        QCOMPARE(flushRequested.size(), 1);
        QCOMPARE(storage.writes.size(), 1);
        QCOMPARE(storedProjects(storage).first().toObject().value("title").toString(),
                 QStringLiteral("最后一刻"));
    }
};

// No window is needed, but the delayed writes need the event loop of a core application.
QTEST_GUILESS_MAIN(CanvasStoreTest)
#include "tst_canvas_store.moc"
