#pragma once

#include "AssetRecords.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

// The assets one page of a list shows, as cards, in the list's order. setAssets() follows a new
// page with row inserts, removals and changes.
class AssetCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("由素材列表的控制器提供")

public:
    enum Role {
        /// The asset's id (text).
        AssetIdRole = Qt::UserRole + 1,
        /// "image", "video", "audio" or "text".
        KindRole,
        /// "图片", "视频", "音频" or "文本".
        KindLabelRole,
        /// The title (text).
        TitleRole,
        /// The source, or "未标注来源".
        SourceTextRole,
        /// The picture to show as the cover: `coverUrl`, else an image's `dataUrl`; may be empty.
        CoverUrlRole,
        /// The three-line description: text content; audio size and type; picture and video
        /// size in pixels, bytes and type.
        DescriptionRole,
        /// Up to three tags (list of text).
        TagsPreviewRole,
        /// True when the asset has tags.
        HasTagsRole,
    };
    Q_ENUM(Role)

    explicit AssetCardModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setAssets(const QList<AssetRecord> &assets);
    QStringList ids() const;

    /// The cover rule of the cards.
    static QString coverOf(const AssetRecord &asset);
    /// The description rule of the cards.
    static QString descriptionOf(const AssetRecord &asset);

private:
    friend struct KeyedRows;

    QList<AssetRecord> m_rows;
};
