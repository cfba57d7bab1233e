#pragma once

#include "PromptLibrary.h"
#include "VariantRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AssetStore;

// The backend of the prompt page (/prompts) and of PromptSelectDialog: a paged list of
// prompts for the search text, one category and any of several tags. Each instance keeps its
// own filters; every change starts a new query from page 1 and answers of older queries are
// dropped. Nothing is asked while `active` is false.
class PromptListController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// True while the page is shown or the dialog is open.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// The search text as typed.
    Q_PROPERTY(QString keyword READ keyword WRITE setKeyword NOTIFY filtersChanged)
    /// The chosen category, "全部" for all.
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY filtersChanged)
    /// The chosen tags; empty for all.
    Q_PROPERTY(QStringList selectedTags READ selectedTags NOTIFY filtersChanged)
    /// "全部" and the categories of all sources.
    Q_PROPERTY(QStringList categoryOptions READ categoryOptions NOTIFY resultChanged)
    /// "全部" and the tags of the items that match keyword and category.
    Q_PROPERTY(QStringList tagOptions READ tagOptions NOTIFY resultChanged)
    /// Cards of all loaded pages: promptId, title, prompt, coverUrl, tags, date, category, tint
    /// (a colour of the category for covers without a picture).
    Q_PROPERTY(VariantRowsModel *items READ items CONSTANT)
    /// Items that match every filter.
    Q_PROPERTY(int total READ total NOTIFY resultChanged)
    /// True until the first page of the current query has arrived.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// True while a further page loads.
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    /// True when fewer items are loaded than match.
    Q_PROPERTY(bool hasNextPage READ hasNextPage NOTIFY resultChanged)
    /// True once any answer has arrived (the page shows only a spinner before).
    Q_PROPERTY(bool started READ started NOTIFY resultChanged)
    /// "<file>：<reason>" for each pack file that was skipped.
    Q_PROPERTY(QStringList problems READ problems NOTIFY resultChanged)
    /// The folder the user's packs are read from.
    Q_PROPERTY(QString userFolder READ userFolder CONSTANT)

public:
    static constexpr int kPageSize = 20;

    /// Works on the program's library and asset store.
    explicit PromptListController(QObject *parent = nullptr);
    PromptListController(PromptLibrary *library, AssetStore *assets, QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    QString keyword() const { return m_keyword; }
    void setKeyword(const QString &keyword);
    QString category() const { return m_category; }
    void setCategory(const QString &category);
    QStringList selectedTags() const { return m_selectedTags; }
    QStringList categoryOptions() const;
    QStringList tagOptions() const;
    VariantRowsModel *items() const { return m_model; }
    int total() const { return m_total; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasNextPage() const { return m_loaded.size() < m_total; }
    bool started() const { return m_started; }
    QStringList problems() const;
    QString userFolder() const;

    /// "全部" clears the tag choice; any other tag is added or removed.
    Q_INVOKABLE void toggleTag(const QString &tag);
    /// Loads the next page when there is one and nothing is loading.
    Q_INVOKABLE void loadMore();
    /// The prompt text of the card at `index`.
    Q_INVOKABLE QString promptText(int index) const;
    /// title, prompt, coverUrl, preview, tags, createdDate, updatedDate of the card at `index`.
    Q_INVOKABLE QVariantMap details(int index) const;
    /// Copies the prompt and shows "提示词已复制".
    Q_INVOKABLE void copyPrompt(int index);
    /// Adds the prompt to "我的素材" as a text asset and shows "已加入我的素材".
    Q_INVOKABLE void saveAsAsset(int index);
    /// Copies a pack file into the user folder and reloads; toasts the outcome.
    Q_INVOKABLE void importPack(const QString &path);

    /// A date of any parsable form as local "yyyy/MM/dd"; empty when it does not parse.
    static QString formatPromptDate(const QString &value);

signals:
    void activeChanged();
    void filtersChanged();
    void resultChanged();
    void loadingChanged();

private:
    void restart();
    void fetchPage(int page);
    void showItems();

    QPointer<PromptLibrary> m_library;
    QPointer<AssetStore> m_assets;
    bool m_active = false;
    QString m_keyword;
    QString m_category = kAllPromptsOption;
    QStringList m_selectedTags;
    QStringList m_categories;
    QStringList m_tags;
    QList<PromptItem> m_loaded;
    int m_total = 0;
    int m_pages = 0;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_started = false;
    bool m_stale = true;
    int m_queryId = 0;
    VariantRowsModel *m_model;
};
