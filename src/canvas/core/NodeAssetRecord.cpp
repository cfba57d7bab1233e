/*
 * Converts a canvas node into an asset record, or into a failure carrying a text for the reason.
 * fromNode branches on the node kind, checks that there is content, lets canvasAsset fill the
 * shared title, source and metadata, and then adds the data fields of that kind. The helpers read
 * metadata leniently, so absent or mistyped fields lead to fallbacks rather than to a failure.
 */
#include "NodeAssetRecord.h"

#include "CanvasTexts.h"
#include "DataUrl.h"
#include "StorageKey.h"

#include <cmath>

namespace {
double number(const CanvasNode &node, const char *field) {
    const double value = node.metadata.value(QLatin1String(field)).toDouble();
    // Missing, non-numeric, negative and non-finite values come back as 0, which callers can treat
    // as not known.
    return std::isfinite(value) && value > 0 ? value : 0;
}

QString text(const CanvasNode &node, const char *field) {
    return node.metadata.value(QLatin1String(field)).toString();
}

QString titleOf(const CanvasNode &node, const QString &fallback) {
    const QString prompt = text(node, "prompt").trimmed();
    // The title is the trimmed prompt cut to 24 UTF-16 units; a prompt of only spaces gives the
    // fallback.
    return prompt.isEmpty() ? fallback : prompt.left(24);
}

AssetRecord canvasAsset(const CanvasNode &node, const QString &kind, const QString &fallbackTitle) {
    AssetRecord record;
    record.kind = kind;
    record.title = titleOf(node, fallbackTitle);
    record.source = QStringLiteral("Canvas");
    record.metadata = {{QStringLiteral("source"), QStringLiteral("canvas")},
                       {QStringLiteral("nodeId"), node.id}};
    return record;
}
} // namespace

Result<AssetRecord> NodeAssetRecord::fromNode(const CanvasNode &node) {
    if (node.is(NodeKind::Text)) {
        // Trimming comes before the check, so a node holding only whitespace is refused, and the
        // stored text loses its outer blanks.
        const QString content = node.content().trimmed();
        if (content.isEmpty())
            return Result<AssetRecord>::failure(CanvasTexts::NoTextToSave);
        AssetRecord record = canvasAsset(node, QStringLiteral("text"), QStringLiteral("画布文本"));
        record.data = {{QStringLiteral("content"), content}};
        return Result<AssetRecord>::success(record);
    }
    if (node.is(NodeKind::Video)) {
        if (node.content().isEmpty())
            return Result<AssetRecord>::failure(CanvasTexts::NoVideoToSave);
        AssetRecord record = canvasAsset(node, QStringLiteral("video"), QStringLiteral("画布视频"));
        const QString mimeType = text(node, "mimeType");
        // Videos keep their url beside the storage key, and width and height are the node's box on
        // the board, not the natural size.
        record.data = {{QStringLiteral("url"), node.content()},
                       {StorageKey::field, node.storageKey()},
                       {QStringLiteral("width"), node.width},
                       {QStringLiteral("height"), node.height},
                       {QStringLiteral("bytes"), number(node, "bytes")},
                       {QStringLiteral("mimeType"),
                        mimeType.isEmpty() ? QStringLiteral("video/mp4") : mimeType}};
        record.metadata.insert(QStringLiteral("prompt"), text(node, "prompt"));
        return Result<AssetRecord>::success(record);
    }
    if (node.is(NodeKind::Image)) {
        if (node.content().isEmpty())
            return Result<AssetRecord>::failure(CanvasTexts::NoPictureToSave);
        AssetRecord record = canvasAsset(node, QStringLiteral("image"), QStringLiteral("画布图片"));
        const QString storageKey = node.storageKey();
        // Only a picture without a storage key carries its content in the record's data; coverUrl
        // gets the content either way.
        const QString dataUrl = storageKey.isEmpty() ? node.content() : QString();
        const double naturalWidth = number(node, "naturalWidth");
        const double naturalHeight = number(node, "naturalHeight");
        // The natural size is used only as a pair: a width of 1920 with no height falls back to
        // both the node's width and height, so the two sources are not mixed.
        const bool natural = naturalWidth > 0 && naturalHeight > 0;
        // A result of 0 means the size is not recorded; it is then worked out from dataUrl.
        const double bytes = number(node, "bytes");
        const QString mimeType = text(node, "mimeType");
        record.coverUrl = node.content();
        record.data = {
            {QStringLiteral("dataUrl"), dataUrl},
            {StorageKey::field, storageKey},
            {QStringLiteral("width"), natural ? naturalWidth : node.width},
            {QStringLiteral("height"), natural ? naturalHeight : node.height},
            {QStringLiteral("bytes"), bytes > 0 ? bytes : double(DataUrl::byteSize(dataUrl))},
            {QStringLiteral("mimeType"),
             mimeType.isEmpty() ? QStringLiteral("image/png") : mimeType}};
        record.metadata.insert(QStringLiteral("prompt"), text(node, "prompt"));
        return Result<AssetRecord>::success(record);
    }
    return Result<AssetRecord>::failure(CanvasTexts::NothingToSave);
}
