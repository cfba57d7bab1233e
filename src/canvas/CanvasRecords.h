#pragma once

#include "Result.h"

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

struct CanvasNode {
    QString id;
    QString type;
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
    static std::optional<CanvasNode> create(const QString &type, QPointF centre, const QString &id,
                                            const QJsonObject &extraMetadata = {});
    static const QStringList &types();

    QString content() const { return metadata.value(QStringLiteral("content")).toString(); }
    QString status() const { return metadata.value(QStringLiteral("status")).toString(); }
    QString storageKey() const { return metadata.value(QStringLiteral("storageKey")).toString(); }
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
