#pragma once

#include "AssetCardModel.h"
#include "AssetQuery.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AssetStore;

// The backend of AssetPickerModal: text, picture and video assets (audio is not offered),
// searched by title and tags, eight to a page. choose() hands out the insertion item:
//   text:  {kind "text", content, title}
//   image: {kind "image", dataUrl, storageKey, title}
//   video: {kind "video", url, storageKey, title, width, height}
class AssetPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The cards of the current page.
    Q_PROPERTY(AssetCardModel *model READ model CONSTANT)
    /// The search text as typed.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    /// "all", "text", "image" or "video".
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    /// [{value, label}] of the type tags: 全部, 文本, 图片, 视频.
    Q_PROPERTY(QVariantList typeOptions READ typeOptions CONSTANT)
    /// The current page, from 1.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pagingChanged)
    /// Number of assets that match.
    Q_PROPERTY(int total READ total NOTIFY pagingChanged)
    /// Number of pages, at least 1.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pagingChanged)
    /// True when more assets match than one page holds.
    Q_PROPERTY(bool pagerVisible READ pagerVisible NOTIFY pagingChanged)

public:
    static constexpr int PageSize = 8;

    /// Works on the program's asset store.
    explicit AssetPickerController(QObject *parent = nullptr);
    explicit AssetPickerController(AssetStore *store, QObject *parent = nullptr);
    ~AssetPickerController() override;

    AssetCardModel *model() const { return m_query.model(); }
    QString search() const { return m_query.search(); }
    void setSearch(const QString &search) { m_query.setSearch(search); }
    QString type() const { return m_query.type(); }
    void setType(const QString &type) { m_query.setType(type); }
    static QVariantList typeOptions();
    int page() const { return m_query.page(); }
    void setPage(int page) { m_query.setPage(page); }
    int total() const { return m_query.total(); }
    int pageCount() const { return m_query.pageCount(); }
    bool pagerVisible() const { return m_query.total() > PageSize; }

    /// Back to the first page of every offered asset with no search.
    Q_INVOKABLE void reset() { m_query.reset(); }
    /// The insertion item of the asset, or an empty map for an asset that is not offered.
    Q_INVOKABLE QVariantMap insertionItem(const QString &id) const;
    /// Emits inserted() with the asset's insertion item.
    Q_INVOKABLE void choose(const QString &id);

signals:
    void searchChanged();
    void typeChanged();
    void pagingChanged();
    /// The user chose an asset; closing the picker is left to the caller.
    void inserted(const QVariantMap &item);

private:
    QPointer<AssetStore> m_store;
    AssetQuery m_query;
};
