/*
 * Keeps one filtered and paged view of the store's assets up to date. The setters and the store's
 * assetsChanged signal all end in refresh(), which filters, counts, fits the page and fills the
 * model in that order, then emits pagingChanged().
 */
#include "AssetQuery.h"

#include "AssetStore.h"

AssetQuery::AssetQuery(AssetStore *store, AssetSearch::Scope scope, QStringList kinds, int pageSize,
                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_scope(scope)
    , m_kinds(std::move(kinds))
    , m_model(std::make_unique<AssetCardModel>())
    , m_pageSize(pageSize) {
    if (m_store)
        connect(m_store, &AssetStore::assetsChanged, this, &AssetQuery::refresh);
    refresh();
}

AssetQuery::~AssetQuery() = default;

void AssetQuery::setSearch(const QString &search) {
    if (search == m_search)
        return;
    m_search = search;
    m_page = 1;
    emit searchChanged();
    refresh();
}

void AssetQuery::setType(const QString &type) {
    // The kinds given to the constructor decide what is accepted; AllKinds is accepted in addition
    // to them.
    if (type == m_type || !(type == AssetSearch::AllKinds || m_kinds.contains(type)))
        return;
    m_type = type;
    m_page = 1;
    emit typeChanged();
    refresh();
}

void AssetQuery::setPage(int page) {
    const int clamped = AssetSearch::clampPage(page, m_total, m_pageSize);
    if (clamped == m_page)
        return;
    m_page = clamped;
    refresh();
}

void AssetQuery::setPageSize(int pageSize) {
    // A size below 1 is refused, so the current size stays in force.
    if (pageSize == m_pageSize || pageSize < 1)
        return;
    m_pageSize = pageSize;
    // The page number is kept, not the first card: page 3 starts at card 17 with size 8, but at
    // card 25 with size 12.
    refresh();
}

int AssetQuery::pageCount() const {
    return AssetSearch::pageCount(m_total, m_pageSize);
}

void AssetQuery::reset() {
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

void AssetQuery::refresh() {
    const QList<AssetRecord> all = m_store ? *m_store->assets() : QList<AssetRecord>();
    const QList<AssetRecord> matching = AssetSearch::filter(all, m_scope, m_type, m_search);
    m_total = int(matching.size());
    m_page = AssetSearch::clampPage(m_page, m_total, m_pageSize);
    m_model->setAssets(AssetSearch::pageOf(matching, m_page, m_pageSize));
    emit pagingChanged();
}
