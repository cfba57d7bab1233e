/*
 * Drives a prompt list in QML: filter changes start a new query at page 1, loadMore() appends
 * further pages, and the loaded prompts become rows of a model. While inactive, a filter change
 * only marks the list stale, and the query runs on activation. Each restart takes a new query id,
 * by which late answers to earlier filters are recognised. Row actions take an index into the
 * loaded prompts, which are kept in the same order as the model's rows.
 */
#include "PromptListController.h"

#include "AssetStore.h"
#include "LibraryTexts.h"
#include "ToastService.h"

#include <QClipboard>
#include <QColor>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>

namespace {

// These names must match the keys that cardOf() fills.
const QStringList kRoles{"promptId", "title", "prompt",   "coverUrl",
                         "tags",     "date",  "category", "tint"};

// A steady colour per category for covers without a picture.
QColor categoryTint(const QString &category) {
    uint sum = 0;
    // Unsigned arithmetic wraps on long names without harm. "AB" gives 65 * 31 + 66 = 2081, and
    // 2081 % 360 is hue 281; fixed saturation and value keep the tints alike in strength.
    for (const QChar c : category)
        sum = sum * 31 + c.unicode();
    return QColor::fromHsv(int(sum % 360), 150, 220);
}

QVariantMap cardOf(const PromptItem &item) {
    return {{QStringLiteral("promptId"), item.id},
            {QStringLiteral("title"), item.title},
            {QStringLiteral("prompt"), item.prompt},
            {QStringLiteral("coverUrl"), item.coverUrl},
            {QStringLiteral("tags"), item.tags},
            {QStringLiteral("date"), PromptListController::formatPromptDate(item.updatedAt)},
            {QStringLiteral("category"), item.category},
            {QStringLiteral("tint"), categoryTint(item.category)}};
}

} // namespace

PromptListController::PromptListController(QObject *parent)
    : PromptListController(PromptLibrary::instance(), AssetStore::instance(), parent) {}

PromptListController::PromptListController(PromptLibrary *library, AssetStore *assets,
                                           QObject *parent)
    : QObject(parent)
    , m_library(library)
    , m_assets(assets)
    , m_model(new VariantRowsModel(kRoles, this)) {}

void PromptListController::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    // Without a change in the meantime, the pages already loaded are kept.
    if (m_active && m_stale)
        restart();
}

void PromptListController::setKeyword(const QString &keyword) {
    if (m_keyword == keyword)
        return;
    m_keyword = keyword;
    emit filtersChanged();
    restart();
}

void PromptListController::setCategory(const QString &category) {
    // Normalised before the comparison, so an empty category and the "all" option count as the
    // same choice and cause no second query.
    const QString chosen = category.isEmpty() ? kAllPromptsOption : category;
    if (m_category == chosen)
        return;
    m_category = chosen;
    emit filtersChanged();
    restart();
}

void PromptListController::toggleTag(const QString &tag) {
    // The "all" option is never stored as a tag; it stands for an empty selection.
    if (tag == kAllPromptsOption) {
        if (m_selectedTags.isEmpty())
            return;
        // Any other tag toggles: removeOne() takes it out if it was selected, and otherwise it is
        // added below.
        m_selectedTags.clear();
    } else if (!m_selectedTags.removeOne(tag)) {
        m_selectedTags.append(tag);
    }
    emit filtersChanged();
    restart();
}

QStringList PromptListController::categoryOptions() const {
    return QStringList{kAllPromptsOption} + m_categories;
}

QStringList PromptListController::tagOptions() const {
    return QStringList{kAllPromptsOption} + m_tags;
}

QStringList PromptListController::problems() const {
    QStringList lines;
    if (!m_library)
        return lines;
    const QList<PromptPackProblem> all = m_library->problems();
    for (const PromptPackProblem &problem : all)
        lines.append(LibraryTexts::namedProblem().arg(problem.fileName, problem.reason));
    return lines;
}

QString PromptListController::userFolder() const {
    return m_library ? m_library->userFolder() : QString();
}

void PromptListController::restart() {
    if (!m_active) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Raised before fetching, so that an answer still on its way for the old filters no longer
    // matches.
    ++m_queryId;
    m_pages = 0;
    m_loadingMore = false;
    // Set before fetchPage(), because a cached library answers within that call and the answer
    // clears the flag again.
    m_loading = true;
    emit loadingChanged();
    fetchPage(1);
}

void PromptListController::loadMore() {
    // Repeated calls, as from scrolling near the end, must not request the same page twice, and a
    // restart in progress goes first.
    if (!m_active || m_loading || m_loadingMore || !hasNextPage())
        return;
    m_loadingMore = true;
    emit loadingChanged();
    fetchPage(m_pages + 1);
}

void PromptListController::fetchPage(int page) {
    if (!m_library)
        return;
    PromptQuery query;
    query.keyword = m_keyword;
    query.tags = m_selectedTags;
    query.category = m_category;
    query.page = page;
    query.pageSize = kPageSize;
    // If typing "c" started query 4 and "ca" query 5, the answer to 4 is dropped even if it
    // arrives last. loadMore() keeps the id, since its page belongs to the same query.
    const int queryId = m_queryId;
    m_library->fetchPrompts(query, this, [this, queryId, page](const PromptQueryResult &result) {
        if (queryId != m_queryId)
            return;
        // Page 1 replaces the list and sets categories, tags and total; later pages only add
        // items.
        if (page == 1) {
            m_loaded = result.items;
            m_categories = result.categories;
            m_tags = result.tags;
            m_total = result.total;
        } else {
            m_loaded += result.items;
        }
        m_pages = page;
        m_started = true;
        m_loading = false;
        m_loadingMore = false;
        // The rows are updated before the signals, so a handler of resultChanged finds the model
        // and the counts in agreement.
        showItems();
        emit resultChanged();
        emit loadingChanged();
    });
}

void PromptListController::showItems() {
    // Rebuilds every row, including those of earlier pages, so row n stays item n of m_loaded.
    QVariantList rows;
    rows.reserve(m_loaded.size());
    for (const PromptItem &item : std::as_const(m_loaded))
        rows.append(cardOf(item));
    m_model->setRows(rows);
}

QString PromptListController::promptText(int index) const {
    return index >= 0 && index < m_loaded.size() ? m_loaded.at(index).prompt : QString();
}

// Offers more than a card does, such as the preview and the creation date. An index outside the
// loaded items gives an empty map.
QVariantMap PromptListController::details(int index) const {
    if (index < 0 || index >= m_loaded.size())
        return {};
    const PromptItem &item = m_loaded.at(index);
    return {{QStringLiteral("title"), item.title},
            {QStringLiteral("prompt"), item.prompt},
            {QStringLiteral("coverUrl"), item.coverUrl},
            {QStringLiteral("preview"), item.preview},
            {QStringLiteral("tags"), item.tags},
            {QStringLiteral("category"), item.category},
            {QStringLiteral("createdDate"), formatPromptDate(item.createdAt)},
            {QStringLiteral("updatedDate"), formatPromptDate(item.updatedAt)}};
}

void PromptListController::copyPrompt(int index) {
    if (index < 0 || index >= m_loaded.size())
        return;
    QGuiApplication::clipboard()->setText(m_loaded.at(index).prompt);
    ToastService::instance()->success(LibraryTexts::promptCopied());
}

void PromptListController::saveAsAsset(int index) {
    if (index < 0 || index >= m_loaded.size())
        return;
    // The store must have finished loading its records before one is added.
    if (!m_assets || !m_assets->hydrated()) {
        ToastService::instance()->error(LibraryTexts::assetsNotReady());
        return;
    }
    const PromptItem &item = m_loaded.at(index);
    AssetRecord asset;
    asset.kind = QStringLiteral("text");
    asset.title = item.title;
    asset.coverUrl = item.coverUrl;
    asset.tags = item.tags;
    // The record's own source is the prompt's category; the fixed "prompt-library" in the metadata
    // tells where it was saved from.
    asset.source = item.category;
    asset.data = {{QStringLiteral("content"), item.prompt}};
    asset.metadata = {{QStringLiteral("source"), QStringLiteral("prompt-library")},
                      {QStringLiteral("promptId"), item.id},
                      {QStringLiteral("githubUrl"), item.githubUrl}};
    m_assets->addAsset(asset);
    ToastService::instance()->success(LibraryTexts::addedToAssets());
}

void PromptListController::importPack(const QString &path) {
    if (!m_library)
        return;
    const Result<int> added = m_library->importPack(path);
    if (!added.ok()) {
        ToastService::instance()->error(added.error());
        return;
    }
    ToastService::instance()->success(LibraryTexts::promptsImported().arg(added.value()));
    m_stale = true;
    // The import invalidated the library's cache, so this query reads the folders again and can
    // include the new prompts.
    restart();
}

// Tries ISO first, then the mail format, then three plain forms, and gives an empty string when
// none fits. "2024/3/5" passes by the first plain form and becomes "2024/03/05".
QString PromptListController::formatPromptDate(const QString &value) {
    const QString text = value.trimmed();
    if (text.isEmpty())
        return {};
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!at.isValid()) {
        // Single M, d and H also accept two digits, so padded dates need no forms of their own.
        for (const QString &form : {QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy/M/d H:mm"),
                                    QStringLiteral("yyyy-M-d H:mm")}) {
            at = QDateTime::fromString(text, form);
            if (at.isValid())
                break;
        }
    }
    if (!at.isValid())
        return {};
    // A time with a UTC offset is shown by the local calendar, so a late UTC evening may fall on
    // the next day.
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}
