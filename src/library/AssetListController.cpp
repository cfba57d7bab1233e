#include "AssetListController.h"

#include "AssetDownload.h"
#include "AssetSearch.h"
#include "AssetStore.h"
#include "ByteFormat.h"
#include "CancelToken.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
QVariantMap option(const QVariant &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

QString actionTextOf(const QString &kind) {
    if (kind == QLatin1String("text"))
        return QStringLiteral("复制文本");
    if (kind == QLatin1String("video"))
        return QStringLiteral("下载视频");
    if (kind == QLatin1String("audio"))
        return QStringLiteral("下载音频");
    return QStringLiteral("下载图片");
}

// The lines of the details' "内容" section for a picture or audio.
QStringList infoLinesOf(const AssetRecord &asset) {
    QStringList lines;
    if (asset.kind == QLatin1String("image")) {
        lines.append(QStringLiteral("尺寸：%1 x %2")
                         .arg(asset.data.value(QLatin1String("width")).toInt())
                         .arg(asset.data.value(QLatin1String("height")).toInt()));
    }
    if (asset.kind == QLatin1String("image") || asset.kind == QLatin1String("audio")) {
        const QString bytes = formatBytes(asset.data.value(QLatin1String("bytes")).toDouble());
        lines.append(QStringLiteral("大小：") + (bytes.isEmpty() ? QStringLiteral("未知") : bytes));
        lines.append(QStringLiteral("类型：") +
                     (asset.mimeType().isEmpty() ? QStringLiteral("未知") : asset.mimeType()));
    }
    return lines;
}
} // namespace

AssetListController::AssetListController(QObject *parent)
    : AssetListController(AssetStore::instance(), ServiceClient::instance(), parent) {}

AssetListController::AssetListController(AssetStore *store, ServiceClient &client, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_model(std::make_unique<AssetCardModel>())
    , m_download(std::make_unique<AssetDownload>(store ? store->mediaStore() : nullptr, client))
    , m_type(AssetSearch::AllKinds) {
    if (m_store) {
        connect(m_store, &AssetStore::assetsChanged, this, &AssetListController::refresh);
        connect(m_store, &AssetStore::assetsChanged, this, &AssetListController::detailsChanged);
        connect(m_store, &AssetStore::hydratedChanged, this, &AssetListController::hydratedChanged);
        connect(m_store, &AssetStore::restoreErrorChanged, this,
                &AssetListController::restoreErrorChanged);
    }
    refresh();
}

AssetListController::~AssetListController() = default;

QString AssetListController::restoreError() const {
    return m_store ? m_store->restoreError() : QString();
}

bool AssetListController::hydrated() const {
    return m_store && m_store->hydrated();
}

QVariantList AssetListController::typeOptions() {
    return {option(AssetSearch::AllKinds, QStringLiteral("全部")),
            option(QStringLiteral("image"), QStringLiteral("图片")),
            option(QStringLiteral("video"), QStringLiteral("视频")),
            option(QStringLiteral("audio"), QStringLiteral("音频"))};
}

QVariantList AssetListController::pageSizeOptions() {
    QVariantList options;
    for (int size : {10, 20, 50, 100})
        options.append(option(size, QStringLiteral("%1 条/页").arg(size)));
    return options;
}

void AssetListController::setSearch(const QString &search) {
    if (search == m_search)
        return;
    m_search = search;
    m_page = 1;
    emit searchChanged();
    refresh();
}

void AssetListController::setType(const QString &type) {
    if (type == m_type || !(type == AssetSearch::AllKinds || type == QLatin1String("image") ||
                            type == QLatin1String("video") || type == QLatin1String("audio")))
        return;
    m_type = type;
    m_page = 1;
    emit typeChanged();
    refresh();
}

void AssetListController::setPage(int page) {
    const int clamped = AssetSearch::clampPage(page, m_total, m_pageSize);
    if (clamped == m_page)
        return;
    m_page = clamped;
    refresh();
}

void AssetListController::setPageSize(int pageSize) {
    if (pageSize == m_pageSize ||
        !(pageSize == 10 || pageSize == 20 || pageSize == 50 || pageSize == 100))
        return;
    m_pageSize = pageSize;
    refresh();
}

int AssetListController::pageCount() const {
    return AssetSearch::pageCount(m_total, m_pageSize);
}

void AssetListController::refresh() {
    const QList<AssetRecord> all = m_store ? *m_store->assets() : QList<AssetRecord>();
    const QList<AssetRecord> matching =
        AssetSearch::filter(all, AssetSearch::Scope::Page, m_type, m_search);
    m_total = int(matching.size());
    m_page = AssetSearch::clampPage(m_page, m_total, m_pageSize);
    m_model->setAssets(AssetSearch::pageOf(matching, m_page, m_pageSize));
    emit pagingChanged();
}

QVariantMap AssetListController::details() const {
    const std::optional<AssetRecord> found =
        m_store && !m_detailsId.isEmpty() ? m_store->asset(m_detailsId) : std::nullopt;
    if (!found)
        return {};
    const AssetRecord &asset = *found;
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
    const std::optional<AssetRecord> asset =
        m_store && !m_pendingDeleteId.isEmpty() ? m_store->asset(m_pendingDeleteId) : std::nullopt;
    if (!asset)
        return {};
    return QStringLiteral("确定删除「%1」吗？删除后会从我的素材中移除。").arg(asset->title);
}

void AssetListController::requestDelete(const QString &id) {
    if (!m_store || !m_store->asset(id))
        return;
    m_pendingDeleteId = id;
    emit pendingDeleteChanged();
}

void AssetListController::confirmDelete() {
    const QString id = m_pendingDeleteId;
    m_pendingDeleteId.clear();
    emit pendingDeleteChanged();
    if (!m_store || id.isEmpty())
        return;
    if (m_detailsId == id)
        closeDetails();
    m_store->removeAsset(id);
    ToastService::instance()->success(QStringLiteral("素材已删除"));
}

void AssetListController::cancelDelete() {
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
    if (!asset || path.isEmpty())
        return;
    m_downloading = true;
    emit downloadingChanged();
    m_download->fetch(*asset, [this, path](Result<QByteArray> bytes) {
        m_downloading = false;
        emit downloadingChanged();
        if (!bytes.ok()) {
            if (!bytes.isCancelled())
                ToastService::instance()->error(AssetDownload::failureText() +
                                                QStringLiteral("：") + bytes.error());
            return;
        }
        emit downloadReady(path, bytes.value());
    });
}

void AssetListController::copyText(const QString &id) {
    const std::optional<AssetRecord> asset = m_store ? m_store->asset(id) : std::nullopt;
    if (!asset)
        return;
    QGuiApplication::clipboard()->setText(asset->content());
    ToastService::instance()->success(QStringLiteral("文本已复制"));
}
