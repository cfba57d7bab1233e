#pragma once

#include "AssetCardModel.h"
#include "AssetSearch.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class AssetStore;

// One query over the asset store, as the asset page and the asset picker both show it: the
// search text, the type (AssetSearch::AllKinds or one of the offered kinds), the page and the
// cards of that page. It follows the store's changes by itself.
class AssetQuery : public QObject {
    Q_OBJECT
public:
    AssetQuery(AssetStore *store, AssetSearch::Scope scope, QStringList kinds, int pageSize,
               QObject *parent = nullptr);
    ~AssetQuery() override;

    AssetCardModel *model() const { return m_model.get(); }
    QString search() const { return m_search; }
    /// A new search starts at the first page.
    void setSearch(const QString &search);
    QString type() const { return m_type; }
    /// A kind that is not offered is ignored; a new type starts at the first page.
    void setType(const QString &type);
    int page() const { return m_page; }
    /// Clamped to the pages there are.
    void setPage(int page);
    int pageSize() const { return m_pageSize; }
    /// Keeps the page where it still exists.
    void setPageSize(int pageSize);
    int total() const { return m_total; }
    int pageCount() const;

    /// Back to the first page of every offered asset with no search.
    void reset();

signals:
    void searchChanged();
    void typeChanged();
    void pagingChanged();

private:
    void refresh();

    QPointer<AssetStore> m_store;
    AssetSearch::Scope m_scope;
    QStringList m_kinds;
    std::unique_ptr<AssetCardModel> m_model;
    QString m_search;
    QString m_type = AssetSearch::AllKinds;
    int m_page = 1;
    int m_pageSize;
    int m_total = 0;
};
