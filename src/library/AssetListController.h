#pragma once

#include "AssetCardModel.h"
#include "AssetQuery.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AssetDownload;
class AssetStore;
class ServiceClient;

// The backend of the asset page (/assets): the search, the type choice, paging, the details
// drawer, the delete confirmation, downloads and copying text. The page only lays out.
class AssetListController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The cards of the current page.
    Q_PROPERTY(AssetCardModel *model READ model CONSTANT)
    /// False until the store has read its list.
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    /// Why the stored list could not be read yet (it is being tried again); empty otherwise.
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY restoreErrorChanged)
    /// The search text as typed.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    /// "all", "image", "video" or "audio".
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    /// [{value, label}] of the type row: 全部, 图片, 视频, 音频.
    Q_PROPERTY(QVariantList typeOptions READ typeOptions CONSTANT)
    /// The current page, from 1.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pagingChanged)
    /// Cards per page: 10, 20, 50 or 100.
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize NOTIFY pagingChanged)
    /// [{value, label}] of the page sizes.
    Q_PROPERTY(QVariantList pageSizeOptions READ pageSizeOptions CONSTANT)
    /// Number of assets that match.
    Q_PROPERTY(int total READ total NOTIFY pagingChanged)
    /// Number of pages, at least 1.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pagingChanged)
    /// The asset shown in the details drawer: id, kind, kindLabel, title, tags, coverUrl,
    /// content, mediaUrl, note, infoLines, actionText; empty while the drawer is closed.
    Q_PROPERTY(QVariantMap details READ details NOTIFY detailsChanged)
    /// Id of the asset awaiting delete confirmation, or "".
    Q_PROPERTY(QString pendingDeleteId READ pendingDeleteId NOTIFY pendingDeleteChanged)
    /// "确定删除「<title>」吗？删除后会从我的素材中移除。"
    Q_PROPERTY(QString deleteConfirmText READ deleteConfirmText NOTIFY pendingDeleteChanged)
    /// True while a download fetches its bytes.
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)

public:
    /// Works on the program's asset store and service client.
    explicit AssetListController(QObject *parent = nullptr);
    AssetListController(AssetStore *store, ServiceClient &client, QObject *parent = nullptr);
    ~AssetListController() override;

    AssetCardModel *model() const { return m_query.model(); }
    bool hydrated() const;
    QString restoreError() const;
    QString search() const { return m_query.search(); }
    void setSearch(const QString &search) { m_query.setSearch(search); }
    QString type() const { return m_query.type(); }
    void setType(const QString &type) { m_query.setType(type); }
    static QVariantList typeOptions();
    int page() const { return m_query.page(); }
    void setPage(int page) { m_query.setPage(page); }
    int pageSize() const { return m_query.pageSize(); }
    void setPageSize(int pageSize);
    static QVariantList pageSizeOptions();
    int total() const { return m_query.total(); }
    int pageCount() const { return m_query.pageCount(); }
    QVariantMap details() const;
    QString pendingDeleteId() const { return m_pendingDeleteId; }
    QString deleteConfirmText() const;
    bool downloading() const { return m_downloading; }

    Q_INVOKABLE void openDetails(const QString &id);
    Q_INVOKABLE void closeDetails();

    Q_INVOKABLE void requestDelete(const QString &id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    /// The name a download of the asset is offered under.
    Q_INVOKABLE QString downloadFileName(const QString &id) const;
    /// Saves the asset as the file `path` (chosen in the save dialog), says how it went and
    /// emits downloadFinished once the file is written.
    Q_INVOKABLE void download(const QString &id, const QString &path);
    /// Copies a text asset's content and says so.
    Q_INVOKABLE void copyText(const QString &id);

signals:
    void hydratedChanged();
    void restoreErrorChanged();
    void searchChanged();
    void typeChanged();
    void pagingChanged();
    void detailsChanged();
    void pendingDeleteChanged();
    void downloadingChanged();
    void downloadFinished(const QString &path);

private:
    QPointer<AssetStore> m_store;
    AssetQuery m_query;
    std::unique_ptr<AssetDownload> m_download;
    QString m_detailsId;
    QString m_pendingDeleteId;
    bool m_downloading = false;
};
