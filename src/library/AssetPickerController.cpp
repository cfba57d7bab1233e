/*
 * Filters the store's assets by type and search text, cuts the matches into pages, and turns a
 * picked asset into the map handed out for insertion. Each setter changes its own field and then
 * calls refresh(), which recounts the matches, fits the page to them and refills the card model; a
 * change in the store takes the same path. Picking runs apart from this: choose() looks the asset
 * up in the store by id, so it does not depend on the page or filter shown.
 */
#include "AssetPickerController.h"

#include "AssetSearch.h"
#include "AssetStore.h"
#include "StorageKey.h"

namespace {
QVariantMap option(const QString &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}
} // namespace

AssetPickerController::AssetPickerController(QObject *parent)
    : AssetPickerController(AssetStore::instance(), parent) {}

AssetPickerController::AssetPickerController(AssetStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_model(std::make_unique<AssetCardModel>())
    , m_type(AssetSearch::AllKinds) {
    // The store may be null: then nothing is connected and refresh() works on an empty list.
    if (m_store)
        connect(m_store, &AssetStore::assetsChanged, this, &AssetPickerController::refresh);
    refresh();
}

AssetPickerController::~AssetPickerController() = default;

QVariantList AssetPickerController::typeOptions() {
    return {option(AssetSearch::AllKinds, QStringLiteral("全部")),
            option(QStringLiteral("text"), QStringLiteral("文本")),
            option(QStringLiteral("image"), QStringLiteral("图片")),
            option(QStringLiteral("video"), QStringLiteral("视频"))};
}

void AssetPickerController::setSearch(const QString &search) {
    if (search == m_search)
        return;
    m_search = search;
    m_page = 1;
    emit searchChanged();
    refresh();
}

void AssetPickerController::setType(const QString &type) {
    // A type outside the four offered ones leaves filter, page and signals untouched.
    if (type == m_type || !(type == AssetSearch::AllKinds || type == QLatin1String("text") ||
                            type == QLatin1String("image") || type == QLatin1String("video")))
        return;
    m_type = type;
    m_page = 1;
    emit typeChanged();
    refresh();
}

void AssetPickerController::setPage(int page) {
    // The limit comes from m_total as the last refresh() left it. A request that lands on the
    // current page ends here without a signal.
    const int clamped = AssetSearch::clampPage(page, m_total, PageSize);
    if (clamped == m_page)
        return;
    m_page = clamped;
    refresh();
}

int AssetPickerController::pageCount() const {
    return AssetSearch::pageCount(m_total, PageSize);
}

void AssetPickerController::reset() {
    // Both flags are taken before the fields are cleared, and the signals wait until all three
    // fields are reset, so a handler reads the new search, type and page together.
    const bool searchChange = !m_search.isEmpty();
    const bool typeChange = m_type != AssetSearch::AllKinds;
    m_search.clear();
    m_type = AssetSearch::AllKinds;
    m_page = 1;
    if (searchChange)
        emit searchChanged();
    if (typeChange)
        emit typeChanged();
    refresh();
}

void AssetPickerController::refresh() {
    const QList<AssetRecord> all = m_store ? *m_store->assets() : QList<AssetRecord>();
    const QList<AssetRecord> matching =
        AssetSearch::filter(all, AssetSearch::Scope::Picker, m_type, m_search);
    m_total = int(matching.size());
    // The matches may have shrunk since the page was chosen, say from 17 to 16, which removes page
    // 3. The page is therefore fitted before pageOf() cuts it.
    m_page = AssetSearch::clampPage(m_page, m_total, PageSize);
    m_model->setAssets(AssetSearch::pageOf(matching, m_page, PageSize));
    emit pagingChanged();
}

QVariantMap AssetPickerController::insertionItem(const QString &id) const {
    const std::optional<AssetRecord> found = m_store ? m_store->asset(id) : std::nullopt;
    if (!found)
        return {};
    const AssetRecord &asset = *found;
    const QString title = asset.title;
    if (asset.kind == QLatin1String("text"))
        return {{"kind", asset.kind}, {"content", asset.content()}, {"title", title}};
    if (asset.kind == QLatin1String("image"))
        return {{"kind", asset.kind},
                {"dataUrl", asset.mediaAddress()},
                {StorageKey::field, asset.storageKey()},
                {"title", title}};
    // A missing width or height is handed out as 0.
    if (asset.kind == QLatin1String("video"))
        return {{"kind", asset.kind},
                {"url", asset.mediaAddress()},
                {StorageKey::field, asset.storageKey()},
                {"title", title},
                {"width", asset.data.value(QLatin1String("width")).toInt()},
                {"height", asset.data.value(QLatin1String("height")).toInt()}};
    // Other kinds give the same empty map as an unknown id, and choose() then emits nothing.
    return {};
}

void AssetPickerController::choose(const QString &id) {
    const QVariantMap item = insertionItem(id);
    if (!item.isEmpty())
        emit inserted(item);
}
