/*
 * Builds new canvas nodes from stored media or library items and turns existing nodes into media
 * nodes in place. The metadata functions produce the fields, MediaFit scales pictures and videos
 * into their boxes, and setBox turns a centre and size into the top-left position. New media nodes
 * are first created with their metadata and then get their title and final box. Conversions
 * overlay the new fields on the old metadata, so keys that are neither replaced nor removed
 * survive.
 */
#include "NodeBuilder.h"

#include "MediaFit.h"
#include "NodeGeometry.h"
#include "StorageKey.h"

namespace {
// turnIntoPicture strips these fields so the resulting picture no longer counts as part of a group
// or keeps settings of an earlier generation. The prompt is not in the list and stays.
const QStringList GroupAndGenerationFields{
    NodeFields::IsBatchRoot,          NodeFields::BatchRootId,
    NodeFields::BatchChildIds,        QStringLiteral("batchUsesReferenceImages"),
    QStringLiteral("generationType"), QStringLiteral("model"),
    QStringLiteral("size"),           QStringLiteral("quality"),
    QStringLiteral("count"),          QStringLiteral("references"),
    NodeFields::PrimaryImageId,       NodeFields::ImageBatchExpanded};

QSizeF pictureSize(const MediaStore::PictureResult &stored) {
    // A 1920 x 1080 picture gets the factor 640 / 1920 = 1/3 and a 640 x 360 box; one of 300 x 200
    // keeps its size.
    return MediaFit::fit(QSizeF(stored.width, stored.height), MediaFit::PictureBox);
}

QSizeF videoNatural(const MediaStore::MediaResult &stored) {
    // Both dimensions must be present and positive, else the fallback pair is used, so known and
    // assumed sides are not mixed.
    if (stored.width && stored.height && *stored.width > 0 && *stored.height > 0)
        return QSizeF(*stored.width, *stored.height);
    return QSizeF(MediaStore::FallbackVideoWidth, MediaStore::FallbackVideoHeight);
}

QSizeF mediaSize(bool video, const MediaStore::MediaResult &stored) {
    return video ? MediaFit::fit(videoNatural(stored), MediaFit::VideoBox) : QSizeF(340, 120);
}

void overlay(QJsonObject &metadata, const QJsonObject &fields) {
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        metadata.insert(it.key(), it.value());
}
} // namespace

namespace NodeBuilder {

QJsonObject pictureMetadata(const MediaStore::PictureResult &stored) {
    return {{NodeFields::Content, stored.url},
            {StorageKey::field, stored.storageKey},
            {NodeFields::Status, QStringLiteral("success")},
            {NodeFields::NaturalWidth, stored.width},
            {NodeFields::NaturalHeight, stored.height},
            {NodeFields::Bytes, double(stored.bytes)},
            {NodeFields::MimeType, stored.mimeType}};
}

QJsonObject mediaMetadata(bool video, const MediaStore::MediaResult &stored) {
    QString mimeType = stored.mimeType;
    // An empty or generic binary type says nothing about the media, so a usual type for the kind
    // takes its place.
    if (mimeType.isEmpty() || mimeType == QLatin1String("application/octet-stream"))
        mimeType = video ? QStringLiteral("video/mp4") : QStringLiteral("audio/mpeg");
    QJsonObject fields{{NodeFields::Content, stored.url},
                       {StorageKey::field, stored.storageKey},
                       {NodeFields::Status, QStringLiteral("success")},
                       {NodeFields::Bytes, double(stored.bytes)},
                       {NodeFields::MimeType, mimeType}};
    if (video) {
        // The natural size is stored unscaled while the node's box uses the fitted one; both come
        // from videoNatural and so agree in proportion.
        const QSizeF natural = videoNatural(stored);
        fields.insert(NodeFields::NaturalWidth, natural.width());
        fields.insert(NodeFields::NaturalHeight, natural.height());
    }
    // The duration is optional; when absent, the key is left out rather than written as 0.
    if (stored.durationMs)
        fields.insert(QStringLiteral("durationMs"), double(*stored.durationMs));
    return fields;
}

void setBox(CanvasNode &node, QPointF centre, QSizeF size) {
    node.width = size.width();
    node.height = size.height();
    node.position = centre - QPointF(size.width() / 2, size.height() / 2);
}

CanvasNode picture(const MediaStore::PictureResult &stored, QPointF centre, const QString &id,
                   const QString &title) {
    CanvasNode node = *CanvasNode::create(NodeKind::Image, centre, id, pictureMetadata(stored));
    node.title = title;
    // Runs after create so that the fitted size, centred on the same point, decides the final box.
    setBox(node, centre, pictureSize(stored));
    return node;
}

CanvasNode media(bool video, const MediaStore::MediaResult &stored, QPointF centre,
                 const QString &id, const QString &title) {
    CanvasNode node = *CanvasNode::create(video ? NodeKind::Video : NodeKind::Audio, centre, id,
                                          mediaMetadata(video, stored));
    node.title = title;
    setBox(node, centre, mediaSize(video, stored));
    return node;
}

void turnIntoPicture(CanvasNode &node, const MediaStore::PictureResult &stored,
                     const QString &title) {
    const QSizeF size = pictureSize(stored);
    node.type = NodeKind::Image;
    node.title = title;
    // Only the size changes; position is the top-left corner and stays, so the node grows or
    // shrinks to the right and downwards.
    node.width = size.width();
    node.height = size.height();
    node.removeMetadataField(NodeFields::ErrorDetails);
    for (const QString &field : GroupAndGenerationFields)
        node.removeMetadataField(field);
    overlay(node.metadata, pictureMetadata(stored));
    // The box now has the picture's own proportions, so an earlier free-resize setting is switched
    // off.
    node.setMetadataField(NodeFields::FreeResize, false);
}

void turnIntoMedia(CanvasNode &node, bool video, const MediaStore::MediaResult &stored,
                   const QString &title) {
    // The centre must be read before setBox overwrites the width, height and position it is
    // derived from.
    const QPointF centre = NodeGeometry::rect(node).center();
    node.type = video ? NodeKind::Video : NodeKind::Audio;
    node.title = title;
    setBox(node, centre, mediaSize(video, stored));
    node.removeMetadataField(NodeFields::ErrorDetails);
    overlay(node.metadata, mediaMetadata(video, stored));
}

std::optional<CanvasNode> asset(const QVariantMap &item, QPointF centre, const QString &id) {
    const QString kind = item.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("text")) {
        const QString content = item.value(QStringLiteral("content")).toString();
        CanvasNode node = *CanvasNode::create(
            NodeKind::Text, centre, id,
            {{NodeFields::Content, content}, {NodeFields::Status, QStringLiteral("success")}});
        node.title = content.isEmpty() ? QStringLiteral("Assistant Text") : content.left(32);
        return node;
    }
    if (kind == QLatin1String("video")) {
        const double width = item.value(QStringLiteral("width")).toDouble();
        const double height = item.value(QStringLiteral("height")).toDouble();
        // Without two positive dimensions a 420 x 236 size is assumed, which already fits the
        // video box and is not scaled.
        const QSizeF natural = width > 0 && height > 0 ? QSizeF(width, height) : QSizeF(420, 236);
        CanvasNode node = *CanvasNode::create(
            NodeKind::Video, centre, id,
            {{NodeFields::Content, item.value(QStringLiteral("url")).toString()},
             {StorageKey::field, item.value(StorageKey::field).toString()},
             {NodeFields::Status, QStringLiteral("success")},
             {NodeFields::NaturalWidth, natural.width()},
             {NodeFields::NaturalHeight, natural.height()}});
        node.title = item.value(QStringLiteral("title")).toString();
        setBox(node, centre, MediaFit::fit(natural, MediaFit::VideoBox));
        return node;
    }
    return std::nullopt;
}

CanvasNode assetPicture(const MediaStore::PictureResult &stored, const QString &title,
                        QPointF centre, const QString &id) {
    QJsonObject fields = pictureMetadata(stored);
    fields.insert(NodeFields::Prompt, title);
    // Without a positive byte count the size is treated as unknown, and both size and type are
    // left out instead of recording 0 bytes.
    if (stored.bytes <= 0) {
        fields.remove(NodeFields::Bytes);
        fields.remove(NodeFields::MimeType);
    }
    CanvasNode node = *CanvasNode::create(NodeKind::Image, centre, id, fields);
    // The prompt keeps the full title, while the displayed title is cut to 32 UTF-16 units.
    node.title = title.isEmpty() ? QStringLiteral("Generated Image") : title.left(32);
    setBox(node, centre, pictureSize(stored));
    return node;
}

} // namespace NodeBuilder
