#pragma once

#include "NodeKind.h"
#include "Result.h"
#include "StorageKey.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// The records every canvas part shares, as typed values. Each keeps the JSON members it does not
// know in `extra`, so a record read and written again carries them through unchanged. Node
// metadata stays a JSON object (its fields depend on the node type); typed accessors below read
// and write the fields this program uses.

struct CanvasViewport {
    double x = 0;
    double y = 0;
    double k = 1;
    QJsonObject extra;

    static Result<CanvasViewport> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CanvasViewport &other) const = default;
};

// Names of the node metadata fields that code reads and writes.
namespace NodeFields {
inline const QString Content = QStringLiteral("content");
inline const QString Status = QStringLiteral("status");
inline const QString StorageKey = ::StorageKey::field;
inline const QString ErrorDetails = QStringLiteral("errorDetails");
inline const QString MimeType = QStringLiteral("mimeType");
inline const QString NaturalWidth = QStringLiteral("naturalWidth");
inline const QString NaturalHeight = QStringLiteral("naturalHeight");
inline const QString Bytes = QStringLiteral("bytes");
inline const QString FontSize = QStringLiteral("fontSize");
inline const QString FreeResize = QStringLiteral("freeResize");
inline const QString Prompt = QStringLiteral("prompt");
inline const QString IsBatchRoot = QStringLiteral("isBatchRoot");
inline const QString BatchChildIds = QStringLiteral("batchChildIds");
inline const QString BatchRootId = QStringLiteral("batchRootId");
inline const QString PrimaryImageId = QStringLiteral("primaryImageId");
inline const QString ImageBatchExpanded = QStringLiteral("imageBatchExpanded");
inline const QString GenerationMode = QStringLiteral("generationMode");
} // namespace NodeFields

struct CanvasNode {
    QString id;
    NodeType type;
    QString title;
    QPointF position;
    QJsonObject positionExtra;
    double width = 0;
    double height = 0;
    QJsonObject metadata;
    QJsonObject extra;

    static Result<CanvasNode> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;

    /// A new node of `type` from the defaults table, centred on `centre`, its metadata the
    /// type's defaults overlaid by `extraMetadata`. Unknown types get nothing.
    static std::optional<CanvasNode> create(NodeKind kind, QPointF centre, const QString &id,
                                            const QJsonObject &extraMetadata = {});
    static std::optional<CanvasNode> create(const QString &type, QPointF centre, const QString &id,
                                            const QJsonObject &extraMetadata = {});
    static const QStringList &types();

    NodeKind kind() const { return type.kind(); }
    bool is(NodeKind k) const { return type.kind() == k; }
    /// Video or audio: their content is a media address resolved from the storage key.
    bool isMedia() const { return is(NodeKind::Video) || is(NodeKind::Audio); }

    QString text(const QString &field) const { return metadata.value(field).toString(); }
    QString content() const { return text(NodeFields::Content); }
    QString status() const { return text(NodeFields::Status); }
    QString storageKey() const { return text(NodeFields::StorageKey); }
    QString errorDetails() const { return text(NodeFields::ErrorDetails); }
    QString mimeType() const { return text(NodeFields::MimeType); }
    QString prompt() const { return text(NodeFields::Prompt); }
    QString generationMode() const { return text(NodeFields::GenerationMode); }
    QString batchRootId() const { return text(NodeFields::BatchRootId); }
    QString primaryImageId() const { return text(NodeFields::PrimaryImageId); }
    double naturalWidth() const { return metadata.value(NodeFields::NaturalWidth).toDouble(); }
    double naturalHeight() const { return metadata.value(NodeFields::NaturalHeight).toDouble(); }
    double fontSize() const { return metadata.value(NodeFields::FontSize).toDouble(); }
    bool freeResize() const { return metadata.value(NodeFields::FreeResize).toBool(); }
    bool isBatchRoot() const { return metadata.value(NodeFields::IsBatchRoot).toBool(); }
    bool imageBatchExpanded() const {
        return metadata.value(NodeFields::ImageBatchExpanded).toBool();
    }
    QJsonArray batchChildIds() const { return metadata.value(NodeFields::BatchChildIds).toArray(); }

    void setContent(const QString &value) { setMetadataField(NodeFields::Content, value); }
    void setStatus(const QString &value) { setMetadataField(NodeFields::Status, value); }
    void setStorageKey(const QString &value) { setMetadataField(NodeFields::StorageKey, value); }
    void setErrorDetails(const QString &value) {
        setMetadataField(NodeFields::ErrorDetails, value);
    }
    void setMetadataField(const QString &field, const QJsonValue &value);
    void removeMetadataField(const QString &field);
    bool operator==(const CanvasNode &other) const = default;
};

struct CanvasConnection {
    QString id;
    QString fromNodeId;
    QString toNodeId;
    QJsonObject extra;

    static Result<CanvasConnection> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CanvasConnection &other) const = default;
};

// A chat session: its `messages` and every other member pass through unchanged.
struct ChatSession {
    QJsonArray messages;
    QJsonObject extra;

    static Result<ChatSession> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const ChatSession &other) const = default;
};

struct CanvasProject {
    QString id;
    QString title;
    QString createdAt;
    QString updatedAt;
    QList<CanvasNode> nodes;
    QList<CanvasConnection> connections;
    QList<ChatSession> chatSessions;
    std::optional<QString> activeChatId;
    QString backgroundMode = QStringLiteral("lines");
    bool showImageInfo = false;
    CanvasViewport viewport;
    QJsonObject extra;

    /// A stored project record. Members of the wrong type fail; absent ones take defaults.
    static Result<CanvasProject> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const CanvasProject &other) const = default;
};

namespace CanvasRecords {
/// The text of a record that does not have the expected shape.
QString invalidRecordText();
/// Image count as used everywhere: integer part of the absolute value, 1 when that is 0 or not
/// a number, at most 15.
int normalizeCount(const QJsonValue &value);
/// ISO-8601 UTC text with milliseconds, as records store times.
QString isoTime(const QDateTime &time);
QJsonArray toJsonArray(const QList<CanvasProject> &projects);
} // namespace CanvasRecords
