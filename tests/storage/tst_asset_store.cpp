/*
 * Drives the asset store against a storage that records writes and, where blobs matter, against
 * the media stores and cleanup pass of MediaFixture. A store starts reading its list when it is
 * constructed, sets aside text it cannot fully read, repairs picture and media addresses, and then
 * counts as hydrated. Until then its changes are not written and cleanup passes fail, because the
 * blobs named by the stored list are still unknown. Tests of the list alone pass null for the
 * media store and the cleanup pass.
 */
#include "AppStateStorage.h"
#include "AssetStore.h"
#include "MediaFixture.h"
#include "RecordingStateStorage.h"
#include "StoreEnvelope.h"

#include <QJsonDocument>
#include <QSignalSpy>

namespace {
const QString Key = QStringLiteral("skyboard:asset_store");
const QString UnreadableKey = QStringLiteral("skyboard:asset_store:unreadable");

QString envelope(const QJsonArray &assets) {
    return StoreEnvelope::wrap({{"assets", assets}});
}

// Text that cannot be read gives an empty array, so the checks on size and content that follow
// fail instead of crashing.
QJsonArray storedAssets(const QString &text) {
    return StoreEnvelope::readState(text).value_or(QJsonObject()).value("assets").toArray();
}

// A full record as it is stored. Tests vary the id, the data and the cover, and the rest stays
// valid so that it cannot be the reason for a rejection.
QJsonObject imageAsset(const QString &id, const QJsonObject &data, const QString &cover = {}) {
    return {{"id", id},
            {"kind", "image"},
            {"title", "图"},
            {"coverUrl", cover},
            {"tags", QJsonArray{}},
            {"source", ""},
            {"metadata", QJsonObject{{"source", "manual"}}},
            {"data", data},
            {"createdAt", "2024-01-01T00:00:00.000Z"},
            {"updatedAt", "2024-01-01T00:00:00.000Z"}};
}

// Leaves the id and both times unset, as addAsset is expected to fill them in.
AssetRecord input(const QString &kind, const QString &title, const QJsonObject &data) {
    AssetRecord record;
    record.kind = kind;
    record.title = title;
    record.data = data;
    record.metadata = {{"source", "manual"}};
    return record;
}

// The times are in UTC, so second 1 is written as 2024-05-01T08:00:01.000Z whatever the machine's
// time zone.
QDateTime at(int second) {
    return QDateTime(QDate(2024, 5, 1), QTime(8, 0, second), Qt::UTC);
}
} // namespace

// The asset library's store: its records, its writes, restoring (with the repairs a stored list
// may need) and the cleanup pass it starts.
class AssetStoreTest : public QObject {
    Q_OBJECT

private slots:
    void writesItsListAfterEveryChange() {
        RecordingStateStorage storage;
        AssetStore store(&storage, nullptr, nullptr);
        // The storage answers at once and there is no media to repair, so the store is ready when
        // its constructor returns.
        QVERIFY(store.hydrated());
        // Restoring an empty storage already writes the empty list once. The write counts below
        // start from this 1.
        QCOMPARE(storage.writes.size(), 1);
        QCOMPARE(storedAssets(storage.items.value(Key)), QJsonArray{});

        store.setClock([] { return at(1); });
        const QString first = store.addAsset(input("text", "提示词", {{"content", "雨夜"}}));
        const QString second = store.addAsset(
            input("image", "海报", {{"dataUrl", "https://x/a.png"}, {"width", 4}, {"extra", 1}}));
        QCOMPARE(storage.writes.size(), 3);
        QJsonArray written = storedAssets(storage.items.value(Key));
        QCOMPARE(written.size(), 2);
        // New assets go to the front, so the second one added is at index 0.
        QCOMPARE(written.at(0)["id"].toString(), second);
        QCOMPARE(written.at(1)["id"].toString(), first);
        // Exactly the record's members; `data` holds only the kind's members.
        const QStringList members = written.at(0).toObject().keys();
        QCOMPARE(members, (QStringList{"coverUrl", "createdAt", "data", "id", "kind", "metadata",
                                       "source", "tags", "title", "updatedAt"}));
        // "extra" is not a member of picture data and is dropped before writing.
        QCOMPARE(written.at(0)["data"].toObject(),
                 (QJsonObject{{"dataUrl", "https://x/a.png"}, {"width", 4}}));
        QCOMPARE(written.at(0)["createdAt"].toString(), QStringLiteral("2024-05-01T08:00:01.000Z"));

        store.setClock([] { return at(9); });
        AssetPatch patch;
        patch.title = "新海报";
        patch.note = QString("备注");
        QVERIFY(store.updateAsset(second, patch));
        QCOMPARE(storage.writes.size(), 4);
        written = storedAssets(storage.items.value(Key));
        QCOMPARE(written.at(0)["title"].toString(), QStringLiteral("新海报"));
        QCOMPARE(written.at(0)["note"].toString(), QStringLiteral("备注"));
        // An update moves updatedAt to second 9 and leaves createdAt at second 1. Members that the
        // patch does not set, such as the data, keep their values.
        QCOMPARE(written.at(0)["createdAt"].toString(), QStringLiteral("2024-05-01T08:00:01.000Z"));
        QCOMPARE(written.at(0)["updatedAt"].toString(), QStringLiteral("2024-05-01T08:00:09.000Z"));
        QCOMPARE(written.at(0)["data"]["dataUrl"].toString(), QStringLiteral("https://x/a.png"));

        // An unknown id changes nothing, so no write follows and the count stays at 4.
        QVERIFY(!store.updateAsset("missing", patch));
        store.removeAsset("missing");
        QCOMPARE(storage.writes.size(), 4);

        store.removeAsset(first);
        QCOMPARE(storage.writes.size(), 5);
        QCOMPARE(storedAssets(storage.items.value(Key)).size(), 1);
    }

    void refusesInputOfAnUnknownKind() {
        RecordingStateStorage storage;
        AssetStore store(&storage, nullptr, nullptr);
        // An empty id is how addAsset reports a refusal.
        QVERIFY(store.addAsset(input("pdf", "文件", {})).isEmpty());
        QVERIFY(
            store.addAsset(QJsonObject{{"kind", "image"}, {"data", "not an object"}}).isEmpty());
        QCOMPARE(store.count(), 0);
        // The JSON form is accepted once its kind is known and its data is an object, which shows
        // that the refusals above are due to the content.
        QVERIFY(!store
                     .addAsset(QJsonObject{
                         {"kind", "text"}, {"title", "t"}, {"data", QJsonObject{{"content", "c"}}}})
                     .isEmpty());
        QCOMPARE(store.count(), 1);
    }

    // Whatever cannot be read is kept aside, never silently overwritten; what can be read is
    // restored.
    void unreadableListIsKeptAside_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("restored");
        const QJsonObject good = imageAsset("good", {{"dataUrl", "https://x/a.png"}});
        QTest::newRow("not JSON") << QString("{\"state\": {\"assets\": [") << QStringList{};
        // The record itself is good, but the envelope's version differs, so the whole list is
        // rejected and not read on trust.
        QTest::newRow("another version")
            << StoreEnvelope::wrap({{"assets", QJsonArray{good}}}, 3) << QStringList{};
        QTest::newRow("assets not a list")
            << StoreEnvelope::wrap({{"assets", "many"}}) << QStringList{};
        // Apart from the good record, the entries are a bare number, an unknown kind, a record
        // without an id and one whose data is text. Each is left out without losing the good one.
        QTest::newRow("some records of the wrong shape")
            << envelope({good, 42,
                         QJsonObject{{"id", "x"}, {"kind", "pdf"}, {"data", QJsonObject{}}},
                         QJsonObject{{"kind", "image"}, {"data", QJsonObject{}}},
                         QJsonObject{{"id", "y"}, {"kind", "text"}, {"data", "text"}}})
            << QStringList{"good"};
        // Ids must be unique, so one copy stays. Dropping the other counts as a loss, and the full
        // text is set aside here too.
        QTest::newRow("the same id twice") << envelope({good, good}) << QStringList{"good"};
    }
    void unreadableListIsKeptAside() {
        QFETCH(QString, stored);
        QFETCH(QStringList, restored);
        RecordingStateStorage storage;
        storage.items.insert(Key, stored);
        AssetStore store(&storage, nullptr, nullptr);
        QVERIFY(store.hydrated());
        QStringList ids;
        for (const AssetRecord &asset : *store.assets())
            ids.append(asset.id);
        QCOMPARE(ids, restored);
        QCOMPARE(storage.items.value(UnreadableKey), stored);
        // The copy has to be the first write. If the list were written first, stopping in between
        // would lose the original text.
        QCOMPARE(storage.writes.first().key, UnreadableKey);

        store.addAsset(input("text", "新", {{"content", "c"}}));
        QCOMPARE(storage.items.value(UnreadableKey), stored);
        // The stored list now holds the readable records plus the new one, without the rejected
        // entries.
        QCOMPARE(storedAssets(storage.items.value(Key)).size(), restored.size() + 1);

        // The next start reads a whole list and keeps what was set aside.
        AssetStore again(&storage, nullptr, nullptr);
        // The list was rewritten in a readable form, so a second start finds nothing to reject and
        // must leave the earlier copy as it is.
        QCOMPARE(again.count(), restored.size() + 1);
        QCOMPARE(storage.items.value(UnreadableKey), stored);
    }

    void readableListIsNotSetAside() {
        RecordingStateStorage storage;
        storage.items.insert(Key, envelope({imageAsset("a", {{"dataUrl", "https://x/a.png"}})}));
        AssetStore store(&storage, nullptr, nullptr);
        QCOMPARE(store.count(), 1);
        QVERIFY(!storage.items.contains(UnreadableKey));
    }

    void storageKeysInUnreadableTextStayRoots() {
        MediaFixture f;
        const QString key = f.storeImage();
        RecordingStateStorage storage;
        // The text breaks off and cannot be parsed, yet it still names a stored picture. The
        // cleanup pass has to find that key in the raw text, or it would delete a picture the user
        // may want to recover.
        storage.items.insert(Key, "{\"state\": {\"assets\": [{\"data\": {\"storageKey\": \"" + key +
                                      "\"}}, broken");
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        // Waits with the event loop running, since a restore that involves the media store and
        // cleanup pass may finish later.
        QTRY_VERIFY(store.hydrated());
        QVERIFY(f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }

    void restoreMovesAnInlinePictureIntoThePictureStore() {
        MediaFixture f;
        const QByteArray png = MediaFixture::png({6, 5});
        const QString inlinePicture =
            "data:image/png;base64," + QString::fromLatin1(png.toBase64());
        RecordingStateStorage storage;
        // The same inline picture is used as the data and as the cover, so the test can see
        // whether the cover follows.
        storage.items.insert(
            Key, envelope({imageAsset("inline", {{"dataUrl", inlinePicture}, {"width", 6}},
                                      inlinePicture)}));
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        QTRY_VERIFY(store.hydrated());

        const AssetRecord asset = store.asset("inline").value();
        const QString key = asset.storageKey();
        QVERIFY(key.startsWith("image:"));
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
        // The address comes from the picture store's cache under the new key, so it points to the
        // stored file and no longer carries the bytes.
        QCOMPARE(asset.data["dataUrl"].toString(), f.media->pictures().cachedAddress(key));
        QVERIFY(asset.data["dataUrl"].toString().startsWith("file:"));
        // The cover repeated the inline picture and so receives the same new address. Otherwise
        // the bytes would stay in the list.
        QCOMPARE(asset.coverUrl, asset.data["dataUrl"].toString());
        // This is the size of the decoded PNG, not of its longer base64 text.
        QCOMPARE(asset.data["bytes"].toInteger(), png.size());
        QCOMPARE(asset.data["mimeType"].toString(), QStringLiteral("image/png"));
        QCOMPARE(asset.data["width"].toInt(), 6);

        // Written back once, with the key and no inline bytes.
        const QString written = storage.items.value(Key);
        QVERIFY(written.contains(key));
        QVERIFY(!written.contains("data:image"));
        // The new picture must survive a pass right after the restore, which shows that the
        // restored list names its key.
        QVERIFY(f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }

    void restoreResolvesDisplayAddressesFromStorageKeys() {
        MediaFixture f;
        const QString picture = f.storeImage();
        const QString video = f.storeMedia("video");
        // A key for which no blob has been stored.
        const QString gone = "image:" + QString(21, 'g');
        RecordingStateStorage storage;
        // Starts from the picture record and changes the kind. Media keep their address under
        // "url", where pictures use "dataUrl".
        QJsonObject clip =
            imageAsset("clip", {{"url", "file:///old/run/video"}, {"storageKey", video}});
        clip["kind"] = "video";
        storage.items.insert(
            Key,
            envelope(
                {imageAsset("same",
                            {{"dataUrl", "file:///old/run/picture"}, {"storageKey", picture}},
                            "file:///old/run/picture"),
                 imageAsset("remote cover", {{"dataUrl", "file:///old/p"}, {"storageKey", picture}},
                            "https://covers/x.png"),
                 imageAsset("gone", {{"dataUrl", "file:///old/gone"}, {"storageKey", gone}}),
                 clip}));
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        QTRY_VERIFY(store.hydrated());

        const QString pictureAddress = f.media->pictures().cachedAddress(picture);
        QVERIFY(!pictureAddress.isEmpty());
        QCOMPARE(store.asset("same")->data["dataUrl"].toString(), pictureAddress);
        // The cover was equal to the old picture address, so it moves along with it.
        QCOMPARE(store.asset("same")->coverUrl, pictureAddress);
        QCOMPARE(store.asset("remote cover")->data["dataUrl"].toString(), pictureAddress);
        // A cover that differs from the picture's address is the user's own and stays, although
        // the picture beside it was updated.
        QCOMPARE(store.asset("remote cover")->coverUrl, QStringLiteral("https://covers/x.png"));
        // No blob exists under this key, so there is no new address to give and the stored one is
        // kept.
        QCOMPARE(store.asset("gone")->data["dataUrl"].toString(),
                 QStringLiteral("file:///old/gone"));
        QCOMPARE(store.asset("clip")->data["url"].toString(),
                 f.media->media().cachedAddress(video));
    }

    void assetsAddedBeforeTheListArrivesAreKept() {
        // Queues each read instead of answering it, so the test decides when the list arrives.
        class HeldStorage : public RecordingStateStorage {
        public:
            void getItem(const QString &key, QObject *,
                         std::function<void(std::optional<QString>)> done) override {
                // Key and callback are copied because the references end with this call. The base
                // class is named explicitly, since a plain call to getItem would come back here
                // and queue the read again.
                pending.append(
                    [this, key, done] { RecordingStateStorage::getItem(key, nullptr, done); });
            }
            QList<std::function<void()>> pending;
        } storage;
        storage.items.insert(Key, envelope({imageAsset("old", {{"dataUrl", "https://x/a.png"}})}));
        AssetStore store(&storage, nullptr, nullptr);
        QVERIFY(!store.hydrated());
        const QString added = store.addAsset(input("text", "早", {{"content", "c"}}));
        // Writing now would replace the stored list with just the new asset, so the change has to
        // wait in memory.
        QVERIFY(storage.writes.isEmpty());
        // Answering one read can lead to another, so this goes on until the queue is empty.
        while (!storage.pending.isEmpty())
            storage.pending.takeFirst()();
        QVERIFY(store.hydrated());
        // The merge puts the asset added early in front of the stored one, as if it had been added
        // after the restore.
        QCOMPARE(store.assets()->at(0).id, added);
        QCOMPARE(store.assets()->at(1).id, QStringLiteral("old"));
        QCOMPARE(storedAssets(storage.items.value(Key)).size(), 2);
    }

    // An asset, a canvas node and an image log share one picture; a second picture belongs to
    // the asset alone.
    void cleanupKeepsAPictureThatOthersStillHold() {
        MediaFixture f;
        const QString shared = f.storeImage();
        const QString ownOnly = f.storeImage();
        QJsonArray projects{QJsonObject{
            {"nodes", QJsonArray{QJsonObject{{"metadata", QJsonObject{{"storageKey", shared}}}}}}}};
        // Captures the projects by reference, so emptying the array further down changes what
        // later passes are told.
        f.cleanup->addRootSource(
            [&projects](QObject *, auto done) { done(Result<QJsonArray>::success(projects)); });
        // The log lies in the database itself, where the cleanup pass looks for storage keys
        // without being given a source by this test.
        f.database->put(
            "image_generation_logs", "log-1",
            {QJsonDocument(
                 QJsonObject{{"results", QJsonArray{QJsonObject{{"storageKey", shared}}}}})
                 .toJson(),
             "application/json"});
        RecordingStateStorage storage;
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        QTRY_VERIFY(store.hydrated());
        const QString withShared = store.addAsset(input("image", "共享", {{"storageKey", shared}}));
        const QString withOwn = store.addAsset(input("image", "独有", {{"storageKey", ownOnly}}));

        QVERIFY(f.runCleanup().ok());
        // Both pictures stay while the assets exist: the second is held by its asset alone.
        QCOMPARE(f.keySet(f.media->pictures()), (QSet<QString>{shared, ownOnly}));

        store.removeAsset(withOwn);
        // No pass is run by hand here. Removing the asset has to start one, and the retry waits
        // for it to finish.
        QTRY_COMPARE(f.keys(f.media->pictures()), QStringList{shared});
        store.removeAsset(withShared);
        QVERIFY(f.runCleanup().ok());
        // The asset is gone, but the node and the log still name the picture, and either of them
        // is enough to keep it.
        QCOMPARE(f.keys(f.media->pictures()), QStringList{shared});

        // Only when the node and the log are gone too does the picture go.
        projects = {};
        f.database->remove("image_generation_logs", "log-1");
        QVERIFY(f.runCleanup().ok());
        QVERIFY(f.keys(f.media->pictures()).isEmpty());
    }

    void noPassRemovesAnythingBeforeTheListIsRead() {
        MediaFixture f;
        const QString key = f.storeImage();
        // Swallows the callback, which leaves the store waiting for good.
        class SilentStorage : public RecordingStateStorage {
        public:
            void getItem(const QString &, QObject *,
                         std::function<void(std::optional<QString>)>) override {}
        } storage;
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        // The pass reports failure instead of treating the unread list as empty, which would have
        // deleted the stored picture.
        QVERIFY(!f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }

    // A read that fails is not an empty list: nothing is written over what is stored, its
    // pictures stay, the user is told, and the read is tried again until it works.
    void aFailedReadIsTriedAgainAndNeverWrittenOver() {
        MediaFixture f;
        const QString key = f.storeImage();
        RecordingStateStorage storage;
        const QString stored =
            envelope({imageAsset("a", {{"dataUrl", "file:///x"}, {"storageKey", key}})});
        storage.items.insert(Key, stored);
        // The first failure hits the read made during construction, so the error can be checked
        // right away. The other is used up by a later read.
        storage.failingReads = 2;
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        QVERIFY(!store.hydrated());
        QVERIFY(store.restoreError().contains(QStringLiteral("磁盘 I/O 错误")));
        QVERIFY(!f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
        // The store retries by itself after a delay, so the limit is set well above QTRY_VERIFY's
        // usual 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(store.hydrated(), 15000);
        QCOMPARE(store.count(), 1);
        QVERIFY(store.restoreError().isEmpty());
        // Looks at every write and not just the final value: an empty list written for a moment
        // would also be a loss. Other keys may be written freely.
        for (const auto &write : std::as_const(storage.writes))
            QVERIFY(write.key != Key || storedAssets(write.value).size() == 1);
    }

    void aDatabaseThatCannotBeReadLeavesTheStoreWaiting() {
        MediaFixture f;
        f.storeImage();
        // Without its table a read gives an error, which differs from a working database that has
        // no entry for the key.
        f.execute("DROP TABLE app_state;");
        AppStateStorage storage(f.database.get(), f.keyValues.get());
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        QTRY_VERIFY(!store.restoreError().isEmpty());
        QVERIFY(!store.hydrated());
        // The key-value store must not receive an empty list either, since later starts would
        // restore from it.
        QVERIFY(!f.keyValues->value(Key));
    }

    // With the database failing, the list lives in the key-value store and is restored from
    // there; its pictures stay. The text set aside by earlier runs cannot be read, so no
    // cleanup pass runs while the blobs it may name are unknown.
    void listInTheFallbackStoreKeepsItsPictures() {
        MediaFixture f;
        const QString key = f.storeImage();
        // Seeds the fallback store directly, as an earlier run with a failing database would have
        // left it.
        QVERIFY(f.keyValues
                    ->setValue(Key, envelope({imageAsset(
                                        "a", {{"dataUrl", "file:///x"}, {"storageKey", key}})}))
                    .ok());
        f.execute("DROP TABLE app_state;");
        AppStateStorage storage(f.database.get(), f.keyValues.get());
        AssetStore store(&storage, f.media.get(), f.cleanup.get());
        // Unlike the test above, the fallback store has a value, so the failed database read does
        // not keep the store waiting.
        QTRY_VERIFY(store.hydrated());
        QCOMPARE(store.count(), 1);
        QVERIFY(!f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }
};

QTEST_MAIN(AssetStoreTest)
#include "tst_asset_store.moc"
