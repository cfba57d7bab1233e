/*
 * Turns asset records into the cover, text and tag values that a QML card binds to. Rows change
 * through setAssets(), which hands the current and the new list to a keyed update; data() then
 * works out each role on request from the record in that row, so no derived text is cached here.
 * The cover and description rules are static and need only a record, not a model.
 */
#include "AssetCardModel.h"

#include "ByteFormat.h"
#include "KeyedRows.h"
#include "LibraryTexts.h"

namespace {
constexpr int TagsShown = 3;
const QString Separator = QStringLiteral(" · ");

// Empty parts drop out before joining, so no separator is left dangling: {"", "2 MB", "video/mp4"}
// gives "2 MB · video/mp4".
QString joinPresent(const QStringList &parts) {
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    return present.join(Separator);
}
} // namespace

AssetCardModel::AssetCardModel(QObject *parent)
    : QAbstractListModel(parent) {}

int AssetCardModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a card, and cards have no children; answering 0 keeps the list flat.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString AssetCardModel::coverOf(const AssetRecord &asset) {
    if (!asset.coverUrl.isEmpty())
        return asset.coverUrl;
    // Only an image can stand in as its own cover; other kinds without a `coverUrl` give an empty
    // string.
    return asset.kind == QLatin1String("image") ? asset.mediaAddress() : QString();
}

QString AssetCardModel::descriptionOf(const AssetRecord &asset) {
    if (asset.kind == QLatin1String("text"))
        return asset.content();
    const QString bytes = formatBytes(asset.data.value(QLatin1String("bytes")).toDouble());
    if (asset.kind == QLatin1String("audio"))
        return joinPresent({bytes, asset.mimeType()});
    const int width = asset.data.value(QLatin1String("width")).toInt();
    const int height = asset.data.value(QLatin1String("height")).toInt();
    // An upload whose size nobody measured has 0 by 0; that says nothing, so it is left out.
    const QString size =
        width > 0 && height > 0 ? QStringLiteral("%1x%2").arg(width).arg(height) : QString();
    return joinPresent({size, bytes, asset.mimeType()});
}

QVariant AssetCardModel::data(const QModelIndex &index, int role) const {
    // Refuses an index of another model, one out of range or one with a parent, so the row lookup
    // below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AssetRecord &asset = m_rows.at(index.row());
    switch (role) {
    case AssetIdRole:
        return asset.id;
    case KindRole:
        return asset.kind;
    case KindLabelRole:
        return AssetRecords::kindLabel(asset.kind);
    case Qt::DisplayRole:
    case TitleRole:
        return asset.title;
    case SourceTextRole:
        return asset.source.isEmpty() ? LibraryTexts::sourceUnknown() : asset.source;
    case CoverUrlRole:
        return coverOf(asset);
    case DescriptionRole:
        return descriptionOf(asset);
    case TagsPreviewRole:
        return QVariant(asset.tags.mid(0, TagsShown));
    case HasTagsRole:
        return !asset.tags.isEmpty();
    default:
        return {};
    }
}

QHash<int, QByteArray> AssetCardModel::roleNames() const {
    return {{AssetIdRole, "assetId"},         {KindRole, "kind"},
            {KindLabelRole, "kindLabel"},     {TitleRole, "title"},
            {SourceTextRole, "sourceText"},   {CoverUrlRole, "coverUrl"},
            {DescriptionRole, "description"}, {TagsPreviewRole, "tagsPreview"},
            {HasTagsRole, "hasTags"}};
}

QStringList AssetCardModel::ids() const {
    QStringList ids;
    for (const AssetRecord &asset : m_rows)
        ids.append(asset.id);
    return ids;
}

void AssetCardModel::setAssets(const QList<AssetRecord> &assets) {
    // The id tells which old row a new record continues, even when its other fields have changed.
    KeyedRows::apply(*this, m_rows, assets, [](const AssetRecord &asset) { return asset.id; });
}
