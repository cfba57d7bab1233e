/*
 * Builds the values a run puts on the board: node ids, connections, nodes and the JSON kept in
 * their metadata. References are reduced to a storage key or a plain address, so inline picture
 * data stays out of the lists made here. The Run record gathers one run's inputs, flags and
 * progress counters, which the sources of CanvasGeneration share.
 */
#pragma once

#include "AiConfig.h"
#include "CanvasGeneration.h"
#include "CanvasRecords.h"
#include "Ids.h"
#include "MediaStore.h"
#include "PromptAssembly.h"
#include "StorageKey.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSizeF>

// The run record and the node-making helpers shared by the source files of CanvasGeneration.
namespace CanvasRunParts {

inline QString newNodeId(NodeKind kind) {
    return Ids::placedNodeId(NodeKinds::text(kind), QDateTime::currentMSecsSinceEpoch());
}

inline CanvasConnection link(const QString &from, const QString &to) {
    return {Ids::randomId(), from, to, {}};
}

inline CanvasNode madeNode(NodeKind kind, const QString &id, const QString &title, QPointF topLeft,
                           QSizeF size, const QJsonObject &metadata) {
    // Title, position and size are set after creation, so they replace whatever create() chose for
    // the kind.
    CanvasNode node = *CanvasNode::create(kind, {}, id, metadata);
    node.title = title;
    node.position = topLeft;
    node.width = size.width();
    node.height = size.height();
    return node;
}

inline bool isInline(const QString &address) {
    // The scheme of an address ignores case, so "DATA:image/png" is inline as well.
    return address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

inline QString referenceOf(const QString &storageKey, const QString &address) {
    // The storage key wins over the address. Without a key, an inline address yields an empty
    // string, which callers must read as "no reference".
    if (!storageKey.isEmpty())
        return storageKey;
    return isInline(address) ? QString() : address;
}

inline QJsonArray pictureReferences(const QList<ReferenceImage> &images) {
    QJsonArray list;
    // The data address is looked at before the plain one, so a picture with inline data and no
    // storage key is left out even if it has a url. Order and duplicates are kept.
    for (const ReferenceImage &image : images)
        if (const QString ref =
                referenceOf(image.storageKey, image.dataUrl.isEmpty() ? image.url : image.dataUrl);
            !ref.isEmpty())
            list.append(ref);
    return list;
}

inline void overlay(QJsonObject &metadata, const QJsonObject &fields) {
    // Keys already present are replaced and the others stay. A null in `fields` is written as null
    // and does not remove the key.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        metadata.insert(it.key(), it.value());
}

inline MediaStore::PictureResult pictureFrom(const QJsonObject &json) {
    MediaStore::PictureResult stored;
    stored.url = json.value(QLatin1String("url")).toString();
    stored.storageKey = json.value(StorageKey::field).toString();
    stored.width = json.value(QLatin1String("width")).toInt();
    stored.height = json.value(QLatin1String("height")).toInt();
    // Read as a double because toInt() gives 0 for numbers beyond the int range: 3000000000 bytes
    // would be lost.
    stored.bytes = qint64(json.value(QLatin1String("bytes")).toDouble());
    stored.mimeType = json.value(QLatin1String("mimeType")).toString();
    return stored;
}

} // namespace CanvasRunParts

// One run: what it sends, what it made and how far it got.
struct CanvasGeneration::Run {
    quint64 id = 0;
    QString projectId;
    /// The running node (N, or X for a retry).
    QString nodeId;
    QString origin;
    QString mode;
    CancelToken cancel;
    AiConfig config;
    QString prompt;
    QString assembledText;
    AssembledPrompt assembled;
    QList<ReferenceImage> references;
    bool marked = false;
    bool rewrite = false;
    bool configNode = false;
    bool retry = false;
    bool edit = false;
    /// The board went away: nothing more is written.
    bool closed = false;
    QStringList created;
    // Pictures.
    QString rootId;
    bool rootIsNew = false;
    QJsonObject record;
    int pending = 0;
    int arrived = 0;
    bool anyFailed = false;
    // Texts.
    QStringList textTargets;
    QHash<QString, QString> answers;
    QString firstError;
};
