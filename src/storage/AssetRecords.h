#pragma once

#include "Result.h"
#include "StorageKey.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One entry of the user's asset library as it is stored under "skyboard:asset_store": exactly
// the members id, kind, title, coverUrl, tags, source, note (when there is one), metadata, data,
// createdAt and updatedAt. `data` depends on the kind:
//   image: dataUrl, storageKey (optional), width, height, bytes, mimeType
//   video: url, storageKey (optional), width, height, bytes, mimeType
//   audio: url, storageKey (optional), bytes, mimeType
//   text:  content
// `metadata` holds the origin code `source` plus fields of that origin.
struct AssetRecord {
    QString id;
    QString kind;
    QString title;
    QString coverUrl;
    QStringList tags;
    QString source;
    std::optional<QString> note;
    QJsonObject metadata;
    QJsonObject data;
    QString createdAt;
    QString updatedAt;

    /// The record, or the reason it cannot be one: not an object, no id, an unknown kind or a
    /// `data` that is not an object. Members of the wrong type read as empty.
    static Result<AssetRecord> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    static QJsonArray toJsonArray(const QList<AssetRecord> &records);

    /// "image", "video", "audio", "text".
    static const QStringList &kinds();
    /// The members of `data` for a kind, in the order they are written.
    static const QStringList &dataFields(const QString &kind);
    /// `data` cut down to the members of `kind`.
    static QJsonObject dataForKind(const QString &kind, const QJsonObject &data);

    bool isMedia() const { return kind != QLatin1String("text"); }
    QString storageKey() const { return data.value(StorageKey::field).toString(); }
    /// The address that shows the media: `data.dataUrl` for pictures, `data.url` otherwise.
    QString mediaAddress() const;
    QString mimeType() const { return data.value(QLatin1String("mimeType")).toString(); }
    QString content() const { return data.value(QLatin1String("content")).toString(); }

    bool operator==(const AssetRecord &other) const = default;
};

// Fields of an asset that updateAsset overlays; absent ones stay as they are.
struct AssetPatch {
    /// A kind other than the four is ignored.
    std::optional<QString> kind;
    std::optional<QString> title;
    std::optional<QString> coverUrl;
    std::optional<QStringList> tags;
    std::optional<QString> source;
    std::optional<std::optional<QString>> note;
    std::optional<QJsonObject> metadata;
    std::optional<QJsonObject> data;

    /// A patch from the members present in a JSON object (QML passes patches this way).
    static AssetPatch fromJson(const QJsonObject &object);
};

namespace AssetRecords {
/// Time as the records write it: ISO-8601 UTC with milliseconds.
QString isoTime(const QDateTime &time);
/// "图片", "视频", "音频", "文本" for a kind.
QString kindLabel(const QString &kind);
} // namespace AssetRecords
