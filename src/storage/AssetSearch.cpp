/*
 * Decides which assets a list shows and cuts the result into pages. filter() runs matches() on the
 * assets in their given order; the paging functions work on plain counts and on the resulting
 * list, with pages numbered from 1.
 */
#include "AssetSearch.h"

#include <algorithm>

namespace AssetSearch {

namespace {
bool offers(Scope scope, const QString &kind) {
    if (scope == Scope::Page)
        return kind == QLatin1String("image") || kind == QLatin1String("video") ||
               kind == QLatin1String("audio");
    return kind == QLatin1String("text") || kind == QLatin1String("image") ||
           kind == QLatin1String("video");
}
} // namespace

QString searchText(const AssetRecord &asset, Scope scope) {
    const QString tags = asset.tags.join(QLatin1Char(' '));
    if (scope == Scope::Picker)
        return QStringList{asset.title, tags}.join(QLatin1Char(' ')).toLower();
    const QString typeOrContent =
        asset.kind == QLatin1String("text") ? asset.content() : asset.mimeType();
    return QStringList{asset.title, asset.source, asset.note.value_or(QString()), tags,
                       typeOrContent}
        .join(QLatin1Char(' '))
        .toLower();
}

bool matches(const AssetRecord &asset, Scope scope, const QString &type, const QString &search) {
    // The scope is checked before the type, so asking the picker for "audio" finds nothing.
    if (!offers(scope, asset.kind))
        return false;
    if (type != AllKinds && asset.kind != type)
        return false;
    const QString needle = search.trimmed().toLower();
    // The search is one phrase, not separate words. As the fields are joined by spaces, "red cat"
    // also matches the title "red" followed by the tag "cat".
    return needle.isEmpty() || searchText(asset, scope).contains(needle);
}

QList<AssetRecord> filter(const QList<AssetRecord> &assets, Scope scope, const QString &type,
                          const QString &search) {
    QList<AssetRecord> kept;
    for (const AssetRecord &asset : assets) {
        if (matches(asset, scope, type, search))
            kept.append(asset);
    }
    return kept;
}

int pageCount(int total, int pageSize) {
    if (pageSize <= 0 || total <= 0)
        return 1;
    // Rounds up: 21 items at 10 per page give (21 + 9) / 10 = 3 pages.
    return (total + pageSize - 1) / pageSize;
}

int clampPage(int page, int total, int pageSize) {
    // std::clamp needs an upper bound not below the lower one, which holds because pageCount()
    // returns at least 1.
    return std::clamp(page, 1, pageCount(total, pageSize));
}

QList<AssetRecord> pageOf(const QList<AssetRecord> &items, int page, int pageSize) {
    if (pageSize <= 0)
        return {};
    // Widening before the multiplication keeps a large page number from overflowing int. Pages
    // below 1 are treated as the first; page 3 of size 10 starts at index 20.
    const qsizetype start = qsizetype(std::max(page, 1) - 1) * pageSize;
    if (start >= items.size())
        return {};
    return items.mid(start, pageSize);
}

} // namespace AssetSearch
