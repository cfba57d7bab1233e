/*
 * Holds the asset list as an immutable shared snapshot and swaps in a new one for every change,
 * which also signals and requests a write. Startup is a chain of callbacks: stored text is parsed,
 * display addresses are looked up from storage keys, inline pictures are uploaded one after
 * another, and the result is merged behind whatever was added meanwhile. Edits copy the current
 * list, change the copy and pass it to setAssets, so snapshot, signal and write stay in step.
 * Removing an asset also starts the cleanup pass.
 */
#include "AssetStore.h"

#include "DataUrl.h"
#include "Ids.h"
#include "MediaStore.h"
#include "RecordListStore.h"
#include "StorageKey.h"
#include "StorageTexts.h"
#include "StoreEnvelope.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcAssets, "yunque.storage.assets")

namespace {
AssetStore *s_instance = nullptr;
const QString AssetsField = QStringLiteral("assets");
const QString DataUrlField = QStringLiteral("dataUrl");
const QString UrlField = QStringLiteral("url");
const QString StorageKeyField = StorageKey::field;

struct Restored {
    QList<AssetRecord> assets;
    // False when some of the text could not be taken over.
    bool complete = true;
};

// Takes over what it can and reports the rest through `complete`, so one bad record does not cost
// the whole list. Stored records a, b, a give a, b with `complete` false, which makes the caller
// set the original text aside.
Restored readStoredText(const QString &text) {
    Restored restored;
    const std::optional<QJsonObject> state = StoreEnvelope::readState(text);
    if (!state) {
        restored.complete = false;
        return restored;
    }
    const QJsonValue assets = state->value(AssetsField);
    // A state without the member counts as an empty list rather than as damage; a member that is
    // not an array is damage.
    if (assets.isUndefined())
        return restored;
    if (!assets.isArray()) {
        restored.complete = false;
        return restored;
    }
    QSet<QString> ids;
    for (const QJsonValue value : assets.toArray()) {
        Result<AssetRecord> asset = AssetRecord::fromJson(value);
        // The first record with an id wins. Ids have to be unique because lookups and updates stop
        // at the first match.
        if (asset.ok() && !ids.contains(asset.value().id)) {
            ids.insert(asset.value().id);
            restored.assets.append(asset.takeValue());
        } else {
            restored.complete = false;
        }
    }
    return restored;
}

// A display address handed out by an earlier run: a local file or an in-memory blob address.
bool isDisplayAddress(const QString &address) {
    return address.startsWith(QLatin1String("file:")) || address.startsWith(QLatin1String("blob:"));
}

// An empty storage key is part of the test so that a picture already moved to the picture store is
// not uploaded again on a later start.
bool isInlinePicture(const AssetRecord &asset) {
    return asset.kind == QLatin1String("image") && asset.storageKey().isEmpty() &&
           DataUrl::isPicture(asset.data.value(DataUrlField).toString());
}
} // namespace

AssetStore::AssetStore(StateStorage *storage, MediaStore *media, BlobCleanup *cleanup,
                       QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_cleanup(cleanup)
    , m_assets(std::make_shared<const QList<AssetRecord>>())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_guard(std::make_unique<QObject>())
    , m_list(std::make_unique<RecordListStore>(
          storage, cleanup,
          RecordListStore::Setup{storageKey, unreadableKey, 0, StorageTexts::assetListNotLoaded()},
          [this] { return AssetRecord::toJsonArray(*m_assets); })) {
    s_instance = this;
    restore();
}

AssetStore::~AssetStore() {
    // A store constructed later may have taken over the pointer; destroying the older one must not
    // clear it.
    if (s_instance == this)
        s_instance = nullptr;
}

AssetStore *AssetStore::instance() {
    return s_instance;
}

AssetStore *AssetStore::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "AssetStore", "created by the shell before QML loads");
    // The engine would otherwise treat the object returned for a singleton as its own and delete
    // it, although its lifetime belongs to C++.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

std::optional<AssetRecord> AssetStore::asset(const QString &id) const {
    for (const AssetRecord &asset : *m_assets) {
        if (asset.id == id)
            return asset;
    }
    return std::nullopt;
}

void AssetStore::restore() {
    m_list->restore([this] { emit restoreErrorChanged(); },
                    [this](const std::optional<QString> &text) {
                        if (!text)
                            return finishRestore({});
                        Restored restored = readStoredText(*text);
                        // Has to come before adjustRestored: that path ends in finishRestore,
                        // which requests a write of the shortened list.
                        if (!restored.complete)
                            m_list->setAside(*text);
                        adjustRestored(std::move(restored.assets));
                    });
}

bool AssetStore::hydrated() const {
    return m_list->hydrated();
}

QString AssetStore::restoreError() const {
    return m_list->restoreError();
}

// Replaces the addresses saved by the last run with current ones, then hands the list to
// migrateInlinePictures. Without a media store neither step is possible, so the list is finished
// as it was read.
void AssetStore::adjustRestored(QList<AssetRecord> restored) {
    if (!m_media)
        return finishRestore(restored);
    QStringList keys;
    for (const AssetRecord &asset : std::as_const(restored)) {
        if (!asset.storageKey().isEmpty())
            keys.append(asset.storageKey());
    }
    m_media->resolveMany(
        keys, m_guard.get(),
        [this, restored = std::move(restored)](const QHash<QString, QString> &addresses) mutable {
            for (AssetRecord &asset : restored) {
                const QString key = asset.storageKey();
                if (key.isEmpty())
                    continue;
                if (asset.kind == QLatin1String("image")) {
                    // Read before it is overwritten, because it serves twice: as the fallback when
                    // the key does not resolve, and as the value the cover is compared with.
                    const QString stored = asset.data.value(DataUrlField).toString();
                    const QString address = addresses.value(key, stored);
                    asset.data.insert(DataUrlField, address);
                    // The cover follows the picture when both held the same address or when it is
                    // a display address itself. A cover with a web address stays as it is.
                    if (asset.coverUrl == stored || isDisplayAddress(asset.coverUrl))
                        asset.coverUrl = address;
                } else if (asset.kind != QLatin1String("text")) {
                    // Kinds other than image and text keep their address under `url`; a key that
                    // does not resolve leaves the saved text there.
                    asset.data.insert(UrlField,
                                      addresses.value(key, asset.data.value(UrlField).toString()));
                }
            }
            // The list moves into shared ownership because each upload callback edits it and
            // passes it on to the next round.
            migrateInlinePictures(std::make_shared<QList<AssetRecord>>(std::move(restored)), 0);
        });
}

// One picture at a time, so a long list of inline pictures never holds them all in memory.
void AssetStore::migrateInlinePictures(const std::shared_ptr<QList<AssetRecord>> &restored,
                                       qsizetype from) {
    // The record is remembered by index across the asynchronous upload. For text, inline, stored,
    // inline, the first call uploads index 1, the next starts at 2 and uploads index 3, and the
    // one starting at 4 finishes the restore.
    qsizetype next = from;
    while (next < restored->size() && !isInlinePicture(restored->at(next)))
        ++next;
    if (next >= restored->size())
        return finishRestore(*restored);
    const QString address = restored->at(next).data.value(DataUrlField).toString();
    m_media->uploadImageFromAddress(
        address, false, m_guard.get(),
        [this, restored, next](Result<MediaStore::PictureResult> stored) {
            AssetRecord &asset = (*restored)[next];
            if (stored.ok()) {
                const MediaStore::PictureResult &picture = stored.value();
                asset.data.insert(DataUrlField, picture.url);
                asset.data.insert(StorageKeyField, picture.storageKey);
                // JSON numbers are doubles, which hold whole byte counts exactly up to 2^53.
                asset.data.insert(QStringLiteral("bytes"), double(picture.bytes));
                asset.data.insert(QStringLiteral("mimeType"), picture.mimeType);
                if (DataUrl::isPicture(asset.coverUrl))
                    asset.coverUrl = picture.url;
            } else {
                // The inline picture stays in the record; the next start tries again.
                qCWarning(lcAssets) << "moving an inline picture failed:" << stored.error();
            }
            // Runs after success and failure alike, so one picture that cannot be moved does not
            // keep the others, or `hydrated`, waiting.
            migrateInlinePictures(restored, next + 1);
        });
}

void AssetStore::finishRestore(const QList<AssetRecord> &restored) {
    // Assets added before the list arrived stay in front of it.
    QList<AssetRecord> merged = *m_assets;
    QSet<QString> ids;
    for (const AssetRecord &asset : std::as_const(merged))
        ids.insert(asset.id);
    for (const AssetRecord &asset : restored) {
        // On an equal id the asset already in memory wins. Duplicates within `restored` need no
        // check here, since readStoredText dropped them.
        if (!ids.contains(asset.id))
            merged.append(asset);
    }
    // The list store is marked as loaded before setAssets requests a write, and the signal goes
    // out last, so its listeners find the merged list in place.
    m_list->setHydrated();
    setAssets(std::move(merged));
    emit hydratedChanged();
}

// Holders of a pointer from assets() keep the list they had. If a slot of assetsChanged changes
// the list again, the inner call writes first; the outer write() then reads m_assets afresh and so
// repeats the newest list under a higher revision instead of bringing back the older one.
void AssetStore::setAssets(QList<AssetRecord> assets) {
    m_assets = std::make_shared<const QList<AssetRecord>>(std::move(assets));
    emit assetsChanged();
    write();
}

void AssetStore::write() {
    // The list pointer is captured now, so text built later still matches the list this revision
    // number was given to.
    m_list->requestWrite(++m_revision, [assets = m_assets] {
        return [assets] {
            return StoreEnvelope::wrap({{AssetsField, AssetRecord::toJsonArray(*assets)}});
        };
    });
}

QString AssetStore::now() const {
    return AssetRecords::isoTime(m_clock());
}

QString AssetStore::addAsset(const AssetRecord &input) {
    // An unknown kind returns before anything is changed, so there is no signal and no write.
    if (!AssetRecord::kinds().contains(input.kind))
        return {};
    AssetRecord asset = input;
    asset.id = Ids::randomId();
    asset.data = AssetRecord::dataForKind(asset.kind, input.data);
    asset.createdAt = now();
    // Copied rather than read from the clock again, so a new asset has exactly equal times.
    asset.updatedAt = asset.createdAt;
    QList<AssetRecord> assets = *m_assets;
    assets.prepend(asset);
    setAssets(std::move(assets));
    return asset.id;
}

QString AssetStore::addAsset(const QJsonObject &input) {
    QJsonObject withId = input;
    // The id is assigned here; a placeholder lets the record be read.
    withId.insert(QStringLiteral("id"), QStringLiteral("new"));
    Result<AssetRecord> record = AssetRecord::fromJson(withId);
    if (!record.ok()) {
        qCWarning(lcAssets) << "refused an asset:" << record.error();
        return {};
    }
    return addAsset(record.value());
}

bool AssetStore::updateAsset(const QString &id, const AssetPatch &patch) {
    QList<AssetRecord> assets = *m_assets;
    for (AssetRecord &asset : assets) {
        if (asset.id != id)
            continue;
        if (patch.title)
            asset.title = *patch.title;
        if (patch.coverUrl)
            asset.coverUrl = *patch.coverUrl;
        if (patch.tags)
            asset.tags = *patch.tags;
        if (patch.source)
            asset.source = *patch.source;
        if (patch.note)
            asset.note = *patch.note;
        if (patch.metadata)
            asset.metadata = *patch.metadata;
        // An unknown kind is skipped while the patch's other members still apply, and the call
        // still returns true.
        if (patch.kind && AssetRecord::kinds().contains(*patch.kind))
            asset.kind = *patch.kind;
        // Runs after the kind is settled, because the data is cut to the final kind. A patch that
        // only turns an image into a text filters the existing data by the text members.
        asset.data = AssetRecord::dataForKind(asset.kind, patch.data.value_or(asset.data));
        asset.updatedAt = now();
        // The list being looped over is moved away here, so the method has to return without
        // another iteration.
        setAssets(std::move(assets));
        return true;
    }
    return false;
}

bool AssetStore::updateAsset(const QString &id, const QJsonObject &patch) {
    return updateAsset(id, AssetPatch::fromJson(patch));
}

void AssetStore::removeAsset(const QString &id) {
    QList<AssetRecord> assets = *m_assets;
    const qsizetype before = assets.size();
    assets.removeIf([&id](const AssetRecord &asset) { return asset.id == id; });
    // An unknown id causes no signal, no write and no cleanup pass.
    if (assets.size() == before)
        return;
    setAssets(std::move(assets));
    // Has to follow setAssets: until then m_assets still holds the removed asset, and its storage
    // key would count as a root.
    cleanupImages(AssetRecord::toJsonArray(*m_assets));
}

void AssetStore::cleanupImages(const QJsonArray &extra) {
    cleanupImages(extra, {});
}

void AssetStore::cleanupImages(const QJsonArray &extra,
                               std::function<void(Result<BlobCleanup::Report>)> done) {
    // `done` is called only when the store was given a cleanup object.
    if (m_cleanup)
        m_cleanup->cleanupImages(extra, std::move(done));
}
