/*
 * Tests how a RecordListStore loads one text under one key, guards it and writes it back, with a
 * recording storage in place of the real one. A store is restored first, then marked as hydrated,
 * and from then on it accepts writes and lets the blob cleanup pass run. Text that could not be
 * used is kept under a second key, and the storage keys named in it protect their blobs just as
 * the owner's records do. Writes are requested with a revision number and a snapshot callback,
 * which lets several requests end in one write of the newest state.
 */
#include "MediaFixture.h"
#include "RecordListStore.h"
#include "RecordingStateStorage.h"

#include <QJsonObject>

namespace {
const QString Key = QStringLiteral("test:records");
const QString SetAsideKey = QStringLiteral("test:records:unreadable");
const QString NotLoaded = QStringLiteral("列表尚未加载");

// With the default delay of 0 a write reaches storage inside `requestWrite`, so tests can check it
// on the next line. A positive delay keeps it pending.
RecordListStore::Setup setup(int writeDelayMs = 0) {
    return {Key, SetAsideKey, writeDelayMs, NotLoaded};
}

CoalescingWriter::Snapshot serialized(const QString *value) {
    // Works in two steps: the outer call reads `*value` when the write goes out, and the function
    // it returns owns its copy. The string must therefore live until the write has gone out, but
    // not longer.
    return [value] { return [copy = *value] { return copy; }; };
}

QJsonObject keyRoot(const QString &key) {
    return {{QStringLiteral("storageKey"), key}};
}

// Restores `store` and returns what it handed over, once it did.
std::optional<QString> restored(RecordListStore &store, int *failureChanges = nullptr) {
    // The outer optional tells whether the list was handed over at all, the inner one whether any
    // text was stored. A single optional could not tell "not yet" from "nothing there".
    std::optional<std::optional<QString>> handed;
    store.restore(
        [failureChanges] {
            if (failureChanges)
                ++*failureChanges;
        },
        [&handed](const std::optional<QString> &text) { handed = text; });
    // The callback refers to the local `handed`, so the function must not return before it has
    // run. After 15 seconds the whole test program is aborted instead.
    if (!QTest::qWaitFor([&handed] { return handed.has_value(); }, 15000))
        qFatal("the list was never handed over");
    return *handed;
}
} // namespace

// The skeleton shared by the stores that keep one record list under one key: restoring with
// retries, the text set aside, the cleanup roots and the coalesced write.
class RecordListStoreTest : public QObject {
    Q_OBJECT

private slots:
    void unreadableTextIsSetAsideOnce_data() {
        QTest::addColumn<std::optional<QString>>("earlier");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("written");
        QTest::newRow("first time") << std::optional<QString>() << "{broken" << true;
        // New text is appended to what an earlier run set aside, so "{older" and "{broken" become
        // "{older{broken" and neither is lost.
        QTest::newRow("after text of an earlier run")
            << std::optional<QString>("{older") << "{older{broken" << true;
        // The earlier text already contains "{broken", so nothing is added and no write is made.
        QTest::newRow("already set aside")
            << std::optional<QString>("{older{broken") << "{older{broken" << false;
    }
    void unreadableTextIsSetAsideOnce() {
        QFETCH(std::optional<QString>, earlier);
        QFETCH(QString, expected);
        QFETCH(bool, written);
        RecordingStateStorage storage;
        storage.items.insert(Key, "{broken");
        if (earlier)
            storage.items.insert(SetAsideKey, *earlier);
        // No cleanup is attached in this test, so the empty list of records is just a placeholder
        // for the callback.
        RecordListStore store(&storage, nullptr, setup(), [] { return QJsonArray(); });
        const std::optional<QString> text = restored(store);
        // The text is handed over unparsed. Deciding that it is unreadable and calling `setAside`
        // is up to the caller.
        QCOMPARE(text, std::optional<QString>("{broken"));
        store.setAside(*text);
        // A second look at the same text (a restore tried again) adds nothing.
        store.setAside(*text);
        QCOMPARE(storage.items.value(SetAsideKey), expected);
        QCOMPARE(store.setAsideText(), expected);
        const auto asideWrites = std::count_if(
            storage.writes.cbegin(), storage.writes.cend(),
            [](const RecordingStateStorage::Write &write) { return write.key == SetAsideKey; });
        QCOMPARE(asideWrites, written ? 1 : 0);

        // The list's own writes never touch the set-aside text, and come after it.
        store.setHydrated();
        const QString list = QStringLiteral("{\"state\":{}}");
        store.requestWrite(1, serialized(&list));
        QCOMPARE(storage.items.value(Key), list);
        QCOMPARE(storage.items.value(SetAsideKey), expected);
        QCOMPARE(storage.writes.last().key, Key);
    }

    void rootsKeepTheOwnersRecordsAndTheSetAsideText() {
        MediaFixture f;
        // The three sizes differ so that the stored pictures are distinct: one is held by a
        // record, one is named in the set-aside text and one is used nowhere.
        const QString held = f.storeImage(MediaFixture::png({4, 4}));
        const QString namedAside = f.storeImage(MediaFixture::png({5, 5}));
        const QString unused = f.storeImage(MediaFixture::png({6, 6}));
        RecordingStateStorage storage;
        // The text is not valid JSON, so the key in it has to be found without parsing the whole.
        storage.items.insert(SetAsideKey, "{\"storageKey\": \"" + namedAside + "\", broken");
        // Held by pointer so that the store can be destroyed in the middle of the test, while the
        // storage and the cleanup live on.
        auto store = std::make_unique<RecordListStore>(&storage, f.cleanup.get(), setup(), [&held] {
            return QJsonArray{QJsonObject{{"data", keyRoot(held)}}};
        });

        // Before the list is in every blob would look unused: the pass stops.
        const Result<BlobCleanup::Report> early = f.runCleanup();
        QVERIFY(!early.ok());
        QCOMPARE(early.error(), NotLoaded);

        // No list is stored under the main key, and that counts as a successful restore with
        // nothing in it.
        QCOMPARE(restored(*store), std::nullopt);
        store->setHydrated();
        QVERIFY(f.runCleanup().ok());
        // `held` survives through the owner's records and `namedAside` through the text alone.
        QCOMPARE(f.keySet(f.media->pictures()), (QSet<QString>{held, namedAside}));
        QVERIFY(!f.keySet(f.media->pictures()).contains(unused));

        // A store that is gone holds nothing the pass could trust.
        store.reset();
        QVERIFY(!f.runCleanup().ok());
        // The refused pass must leave both pictures alone, although nobody vouches for them any
        // more.
        QCOMPARE(f.keySet(f.media->pictures()), (QSet<QString>{held, namedAside}));
    }

    void setAsideTextThatCannotBeReadStopsThePass() {
        MediaFixture f;
        const QString key = f.storeImage();
        class AsideFails : public RecordingStateStorage {
        public:
            void readItem(const QString &key, QObject *context,
                          std::function<void(Result<std::optional<QString>>)> done) override {
                // Fails reads of the set-aside key alone and passes others on, so the list itself
                // still loads and the store can be hydrated.
                if (key == SetAsideKey)
                    return done(Result<std::optional<QString>>::failure("磁盘 I/O 错误"));
                RecordingStateStorage::readItem(key, context, std::move(done));
            }
        } storage;
        RecordListStore store(&storage, f.cleanup.get(), setup(), [] { return QJsonArray(); });
        QCOMPARE(restored(store), std::nullopt);
        store.setHydrated();
        QVERIFY(!f.runCleanup().ok());
        // No record refers to this picture, so a pass that went ahead would have removed it.
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }

    // A failed read is reported and tried again; the list is handed over only once it was read,
    // and no write goes out in between.
    void restoreIsTriedAgainAfterAReadError() {
        RecordingStateStorage storage;
        storage.items.insert(Key, "stored list");
        // Set before `restore` is called, because the first read takes place inside that call.
        storage.failingReads = 2;
        RecordListStore store(&storage, nullptr, setup(), [] { return QJsonArray(); });
        int failureChanges = 0;
        std::optional<QString> handed;
        store.restore([&failureChanges] { ++failureChanges; },
                      [&handed](const std::optional<QString> &text) { handed = text; });
        QVERIFY(!handed);
        QVERIFY(store.restoreError().contains(QStringLiteral("磁盘 I/O 错误")));
        QCOMPARE(failureChanges, 1);
        const QString list = QStringLiteral("empty list");
        // `setHydrated` is not called in this test, so the request stays held back even after the
        // read succeeds. The last check confirms that "empty list" did not replace the stored
        // text.
        store.requestWrite(1, serialized(&list));
        QVERIFY(storage.writes.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(handed.has_value(), 15000);
        QCOMPARE(*handed, QStringLiteral("stored list"));
        QVERIFY(store.restoreError().isEmpty());
        // The callback has run once more since the first failure, and the error text is empty by
        // now, so a listener can read the new state.
        QCOMPARE(failureChanges, 2);
        QCOMPARE(storage.items.value(Key), QStringLiteral("stored list"));
    }

    // The data is taken when the write goes out, so the newest state is what reaches storage.
    void flushWritesThePendingList() {
        RecordingStateStorage storage;
        // The delay of 400 ms leaves room for both requests below to fall into one pending write.
        RecordListStore store(&storage, nullptr, setup(400), [] { return QJsonArray(); });
        QCOMPARE(restored(store), std::nullopt);
        store.setHydrated();
        QString list = QStringLiteral("first");
        store.requestWrite(1, serialized(&list));
        list = QStringLiteral("second");
        store.requestWrite(2, serialized(&list));
        QVERIFY(store.hasPendingWrite());
        QVERIFY(storage.writes.isEmpty());
        // Changed without another request, yet this is the text that gets written, because the
        // snapshot is taken at the flush.
        list = QStringLiteral("third");
        store.flush();
        QVERIFY(!store.hasPendingWrite());
        QCOMPARE(storage.writes.size(), 1);
        QCOMPARE(storage.items.value(Key), QStringLiteral("third"));
        // Nothing is pending any more, so a second flush adds no write.
        store.flush();
        QCOMPARE(storage.writes.size(), 1);
    }

    void theRestoredRevisionIsNotWrittenAgain() {
        RecordingStateStorage storage;
        storage.items.insert(Key, "stored list");
        RecordListStore store(&storage, nullptr, setup(), [] { return QJsonArray(); });
        QCOMPARE(restored(store), std::optional<QString>("stored list"));
        // Tells the store that revision 3 is what storage already holds. This has to come before
        // the first request.
        store.markLoaded(3);
        store.setHydrated();
        const QString list = QStringLiteral("same list");
        // Skipped because of the revision, not the content: "same list" differs from the stored
        // text, but 3 is the loaded revision. Revision 4 with the same text is written at once.
        store.requestWrite(3, serialized(&list));
        QVERIFY(storage.writes.isEmpty());
        store.requestWrite(4, serialized(&list));
        QCOMPARE(storage.items.value(Key), list);
    }
};

QTEST_MAIN(RecordListStoreTest)
#include "tst_record_list_store.moc"
