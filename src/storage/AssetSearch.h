#pragma once

#include "AssetRecords.h"

#include <QList>
#include <QString>

// Which assets a list shows and how it is paged. The asset page lists pictures, videos and
// audio and searches title, source, note, tags and MIME type; the picker offers text, pictures
// and video and searches title and tags. Both keep the store's order (newest first).
namespace AssetSearch {

enum class Scope { Page, Picker };

/// The type choice that shows every kind a list offers.
inline const QString AllKinds = QStringLiteral("all");

/// The lower-cased text a search runs over.
QString searchText(const AssetRecord &asset, Scope scope);
/// True when `asset` is offered by the list, is of `type` ("all" or a kind) and its search text
/// contains the trimmed, lower-cased `search`.
bool matches(const AssetRecord &asset, Scope scope, const QString &type, const QString &search);
QList<AssetRecord> filter(const QList<AssetRecord> &assets, Scope scope, const QString &type,
                          const QString &search);

/// Number of pages of `total` items, at least 1.
int pageCount(int total, int pageSize);
/// `page` lowered to the last page that exists and raised to at least 1.
int clampPage(int page, int total, int pageSize);
/// The items of page `page` (1-based).
QList<AssetRecord> pageOf(const QList<AssetRecord> &items, int page, int pageSize);

} // namespace AssetSearch
