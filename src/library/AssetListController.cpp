/*
 * Connects the asset page to a paged query, the asset store and the downloader. Search, type and
 * paging live in the query, whose signals are passed on. The details drawer and the delete
 * question each keep only an asset id and look the record up again on every read, so they follow
 * changes in the store. Deleting takes two steps: requestDelete remembers the id, then
 * confirmDelete or cancelDelete clears it. Without a store, lookups come back empty.
 */
#include "AssetListController.h"

#include "AssetDownload.h"
#include "AssetSearch.h"
#include "AssetStore.h"
#include "ByteFormat.h"
#include "CancelToken.h"
#include "LibraryTexts.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
QVariantMap option(const QVariant &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// A text asset is copied rather than downloaded, so its button says so; a kind not named here gets
// the picture text.
QString actionTextOf(const QString &kind) {
    if (kind == QLatin1String("text"))
        return LibraryTexts::copyTextAction();
    if (kind == QLatin1String("video"))
        return LibraryTexts::downloadVideoAction();
    if (kind == QLatin1String("audio"))
        return LibraryTexts::downloadAudioAction();
    return LibraryTexts::downloadPictureAction();
}

// The lines of the details' "内容" section for a picture or audio.
QStringList infoLinesOf(const AssetRecord &asset) {
    // A picture ends up with three lines, audio with two, and video or text with none.
    QStringList lines;
    if (asset.kind == QLatin1String("image")) {
        // A missing width or height reads as 0, so the line still appears.
        lines.append(LibraryTexts::sizeLine()
                         .arg(asset.data.value(QLatin1String("width")).toInt())
                         .arg(asset.data.value(QLatin1String("height")).toInt()));
    }
    if (asset.kind == QLatin1String("image") || asset.kind == QLatin1String("audio")) {
        // A missing count reads as 0, and when formatBytes returns an empty text the line says
        // unknown instead.
        const QString bytes = formatBytes(asset.data.value(QLatin1String("bytes")).toDouble());
        lines.append(LibraryTexts::bytesLabel() +
                     (bytes.isEmpty() ? LibraryTexts::unknown() : bytes));
        lines.append(LibraryTexts::typeLabel() +
                     (asset.mimeType().isEmpty() ? LibraryTexts::unknown() : asset.mimeType()));
    }
    return lines;
}
} // namespace

AssetListController::AssetListController(QObject *parent)
    : AssetListController(AssetStore::instance(), ServiceClient::instance(), parent) {}

AssetListController::AssetListController(AssetStore *store, ServiceClient &client, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_query(store, AssetSearch::Scope::Page,
              {QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio")}, 10)
    , m_download(std::make_unique<AssetDownload>(store ? store->mediaStore() : nullptr, client)) {
    // The search, type and paging properties read straight from the query, so its signals must be
    // passed on for bindings to this object to update.
    connect(&m_query, &AssetQuery::searchChanged, this, &AssetListController::searchChanged);
    connect(&m_query, &AssetQuery::typeChanged, this, &AssetListController::typeChanged);
    connect(&m_query, &AssetQuery::pagingChanged, this, &AssetListController::pagingChanged);
    if (m_store) {
        // Any change in the store may touch the asset in the drawer, so the details are announced
        // as changed each time; if that asset was removed, details() then returns an empty map.
        connect(m_store, &AssetStore::assetsChanged, this, &AssetListController::detailsChanged);
        connect(m_store, &AssetStore::hydratedChanged, this, &AssetListController::hydratedChanged);
        connect(m_store, &AssetStore::restoreErrorChanged, this,
                &AssetListController::restoreErrorChanged);
    }
}

// Defined here because the header only declares AssetDownload, and unique_ptr needs the complete
// type to delete it.
AssetListController::~AssetListController() = default;

QString AssetListController::restoreError() const {
    return m_store ? m_store->restoreError() : QString();
}

bool AssetListController::hydrated() const {
    return m_store && m_store->hydrated();
}

QVariantList AssetListController::typeOptions() {
    return {option(AssetSearch::AllKinds, LibraryTexts::all()),
            option(QStringLiteral("image"), LibraryTexts::pictures()),
            option(QStringLiteral("video"), LibraryTexts::videos()),
            option(QStringLiteral("audio"), LibraryTexts::audio())};
}

QVariantList AssetListController::pageSizeOptions() {
    QVariantList options;
    for (int size : {10, 20, 50, 100})
        options.append(option(size, LibraryTexts::perPage().arg(size)));
    return options;
}

void AssetListController::setPageSize(int pageSize) {
    // A size that is not offered is ignored: asking for 30 leaves the current size in place.
    if (pageSize == 10 || pageSize == 20 || pageSize == 50 || pageSize == 100)
        m_query.setPageSize(pageSize);
}

QVariantMap AssetListController::details() const {
    // A closed drawer has an empty id and does not query the store; an id the store no longer
    // knows ends in the same empty map.
    const std::optional<AssetRecord> found =
        m_store && !m_detailsId.isEmpty() ? m_store->asset(m_detailsId) : std::nullopt;
    if (!found)
        return {};
    const AssetRecord &asset = *found;
    // The map has the same keys for every kind. An asset that is not media gets an empty mediaUrl,
    // and a missing note becomes an empty string.
    return {{QStringLiteral("id"), asset.id},
            {QStringLiteral("kind"), asset.kind},
            {QStringLiteral("kindLabel"), AssetRecords::kindLabel(asset.kind)},
            {QStringLiteral("title"), asset.title},
            {QStringLiteral("tags"), asset.tags},
            {QStringLiteral("coverUrl"), AssetCardModel::coverOf(asset)},
            {QStringLiteral("content"), asset.content()},
            {QStringLiteral("mediaUrl"), asset.isMedia() ? asset.mediaAddress() : QString()},
            {QStringLiteral("note"), asset.note.value_or(QString())},
            {QStringLiteral("infoLines"), infoLinesOf(asset)},
            {QStringLiteral("actionText"), actionTextOf(asset.kind)}};
}

void AssetListController::openDetails(const QString &id) {
    // The id is not checked here; an unknown one makes details() return an empty map.
    m_detailsId = id;
    emit detailsChanged();
}

void AssetListController::closeDetails() {
    if (m_detailsId.isEmpty())
        return;
    m_detailsId.clear();
    emit detailsChanged();
}

QString AssetListController::deleteConfirmText() const {
    // The title is read when the text is asked for, so a rename after requestDelete still shows up
    // in the question.
    const std::optional<AssetRecord> asset =
        m_store && !m_pendingDeleteId.isEmpty() ? m_store->asset(m_pendingDeleteId) : std::nullopt;
    if (!asset)
        return {};
    return LibraryTexts::confirmDeleteAsset().arg(asset->title);
}

void AssetListController::requestDelete(const QString &id) {
    // An unknown id leaves an earlier pending request as it was.
    if (!m_store || !m_store->asset(id))
        return;
    m_pendingDeleteId = id;
    emit pendingDeleteChanged();
}

void AssetListController::confirmDelete() {
    // The id is copied because the pending one is cleared before the deletion. A second confirm
    // then finds an empty id and deletes nothing.
    const QString id = m_pendingDeleteId;
    m_pendingDeleteId.clear();
    emit pendingDeleteChanged();
    if (!m_store || id.isEmpty())
        return;
    // Closing the drawer keeps m_detailsId from holding on to an asset that is about to go.
    if (m_detailsId == id)
        closeDetails();
    m_store->removeAsset(id);
    ToastService::instance()->success(LibraryTexts::assetDeleted());
}

void AssetListController::cancelDelete() {
    // A cancel that arrives after confirmDelete finds nothing pending and emits no signal.
    if (m_pendingDeleteId.isEmpty())
        return;
    m_pendingDeleteId.clear();
    emit pendingDeleteChanged();
}

QString AssetListController::downloadFileName(const QString &id) const {
    const std::optional<AssetRecord> asset = m_store ? m_store->asset(id) : std::nullopt;
    return asset ? AssetDownload::fileName(*asset) : QString();
}

void AssetListController::download(const QString &id, const QString &path) {
    const std::optional<AssetRecord> asset = m_store ? m_store->asset(id) : std::nullopt;
    // Both checks come before the flag is raised, because from then on only the callback lowers
    // it.
    if (!asset || path.isEmpty())
        return;
    // Raised before save() is called, so the flag would end up false even if the callback ran at
    // once.
    m_downloading = true;
    emit downloadingChanged();
    m_download->save(*asset, path, [this, path](const Result<void> &saved) {
        // Lowered first, so that success, failure and cancellation all end the downloading state.
        m_downloading = false;
        emit downloadingChanged();
        // A cancelled download ends without a toast; other failures show the general text, a colon
        // and the reason. Neither emits downloadFinished.
        if (!saved.ok()) {
            if (!saved.isCancelled())
                ToastService::instance()->error(AssetDownload::failureText() +
                                                LibraryTexts::colon() + saved.error());
            return;
        }
        ToastService::instance()->success(LibraryTexts::assetDownloaded());
        emit downloadFinished(path);
    });
}

void AssetListController::copyText(const QString &id) {
    const std::optional<AssetRecord> asset = m_store ? m_store->asset(id) : std::nullopt;
    // If the asset is gone, the clipboard keeps what it held and no toast appears.
    if (!asset)
        return;
    QGuiApplication::clipboard()->setText(asset->content());
    ToastService::instance()->success(LibraryTexts::textCopied());
}
