/*
 * Converts asset records and patches between JSON and structs, and holds the table of kinds and
 * the data members belonging to them. AssetRecord::fromJson() is strict about what makes a record
 * usable (id, kind, data object) and lenient about the rest, which falls back to empty values.
 * AssetPatch::fromJson() instead records which members were present, so that a change can be told
 * from silence. The field names are shared by reading and writing, which keeps the two directions
 * in step.
 */
#include "AssetRecords.h"

#include "StorageKey.h"

#include <QHash>

namespace {
// These names are the stored format. Changing one would make existing records lose that member on
// reading, or fail to load in the case of id, kind or data.
const QString IdField = QStringLiteral("id");
const QString KindField = QStringLiteral("kind");
const QString TitleField = QStringLiteral("title");
const QString CoverUrlField = QStringLiteral("coverUrl");
const QString TagsField = QStringLiteral("tags");
const QString SourceField = QStringLiteral("source");
const QString NoteField = QStringLiteral("note");
const QString MetadataField = QStringLiteral("metadata");
const QString DataField = QStringLiteral("data");
const QString CreatedAtField = QStringLiteral("createdAt");
const QString UpdatedAtField = QStringLiteral("updatedAt");

// Anything but an array gives an empty list, and items that are not strings are dropped: ["a", 3,
// "b"] becomes "a", "b".
QStringList textList(const QJsonValue &value) {
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            list.append(item.toString());
    }
    return list;
}
} // namespace

// fromJson() accepts exactly these kinds. A new one also needs its members in dataFields() and a
// name in kindLabel(), which both return something empty for kinds they don't know.
const QStringList &AssetRecord::kinds() {
    static const QStringList list{QStringLiteral("image"), QStringLiteral("video"),
                                  QStringLiteral("audio"), QStringLiteral("text")};
    return list;
}

const QStringList &AssetRecord::dataFields(const QString &kind) {
    static const QHash<QString, QStringList> fields{
        {QStringLiteral("image"),
         {"dataUrl", StorageKey::field, "width", "height", "bytes", "mimeType"}},
        {QStringLiteral("video"),
         {"url", StorageKey::field, "width", "height", "bytes", "mimeType"}},
        {QStringLiteral("audio"), {"url", StorageKey::field, "bytes", "mimeType"}},
        {QStringLiteral("text"), {"content"}},
    };
    // The function returns a reference, so the empty list for an unknown kind has to be static
    // too.
    static const QStringList none;
    const auto found = fields.constFind(kind);
    return found == fields.constEnd() ? none : *found;
}

// Copies the members listed for the kind and leaves out null ones. For "text", {"content": "hi",
// "width": 10} is cut to {"content": "hi"}; an unknown kind yields an empty object. The types of
// the values are not checked.
QJsonObject AssetRecord::dataForKind(const QString &kind, const QJsonObject &data) {
    QJsonObject kept;
    for (const QString &field : dataFields(kind)) {
        const auto found = data.constFind(field);
        if (found != data.constEnd() && !found->isNull() && !found->isUndefined())
            kept.insert(field, *found);
    }
    return kept;
}

// Kinds other than "image" read `url`, so a text record without that member gives an empty string.
QString AssetRecord::mediaAddress() const {
    return data
        .value(kind == QLatin1String("image") ? QLatin1String("dataUrl") : QLatin1String("url"))
        .toString();
}

Result<AssetRecord> AssetRecord::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return Result<AssetRecord>::failure(QStringLiteral("素材记录不是对象"));
    const QJsonObject object = value.toObject();
    AssetRecord record;
    record.id = object.value(IdField).toString();
    if (record.id.isEmpty())
        return Result<AssetRecord>::failure(QStringLiteral("素材记录缺少 id"));
    record.kind = object.value(KindField).toString();
    if (!kinds().contains(record.kind))
        return Result<AssetRecord>::failure(QStringLiteral("素材类型无效"));
    if (!object.value(DataField).isObject())
        return Result<AssetRecord>::failure(QStringLiteral("素材内容无效"));
    // The object is taken over whole, including members that don't belong to the kind; cutting it
    // down is the separate job of dataForKind().
    record.data = object.value(DataField).toObject();
    record.title = object.value(TitleField).toString();
    record.coverUrl = object.value(CoverUrlField).toString();
    record.tags = textList(object.value(TagsField));
    record.source = object.value(SourceField).toString();
    // A note that is null or of another type stays absent, whereas an empty string is kept as a
    // note. toJson() preserves the difference by omitting the member only when there is no note.
    if (object.value(NoteField).isString())
        record.note = object.value(NoteField).toString();
    record.metadata = object.value(MetadataField).toObject();
    record.createdAt = object.value(CreatedAtField).toString();
    record.updatedAt = object.value(UpdatedAtField).toString();
    return Result<AssetRecord>::success(record);
}

QJsonObject AssetRecord::toJson() const {
    QJsonObject object{{IdField, id},
                       {KindField, kind},
                       {TitleField, title},
                       {CoverUrlField, coverUrl},
                       {TagsField, QJsonArray::fromStringList(tags)},
                       {SourceField, source},
                       {MetadataField, metadata},
                       {DataField, data},
                       {CreatedAtField, createdAt},
                       {UpdatedAtField, updatedAt}};
    if (note)
        object.insert(NoteField, *note);
    return object;
}

QJsonArray AssetRecord::toJsonArray(const QList<AssetRecord> &records) {
    QJsonArray array;
    for (const AssetRecord &record : records)
        array.append(record.toJson());
    return array;
}

AssetPatch AssetPatch::fromJson(const QJsonObject &object) {
    AssetPatch patch;
    if (object.contains(KindField))
        patch.kind = object.value(KindField).toString();
    // Presence decides, not type: {"title": null} yields a patch with an empty title, while {}
    // leaves the title unset. The kind is likewise copied without being checked against kinds().
    if (object.contains(TitleField))
        patch.title = object.value(TitleField).toString();
    if (object.contains(CoverUrlField))
        patch.coverUrl = object.value(CoverUrlField).toString();
    if (object.contains(TagsField))
        patch.tags = textList(object.value(TagsField));
    if (object.contains(SourceField))
        patch.source = object.value(SourceField).toString();
    if (object.contains(NoteField)) {
        const QJsonValue note = object.value(NoteField);
        // The outer optional says that the patch mentions the note, the inner one holds its new
        // value, so a null note means "remove it". The explicit std::optional<QString> is needed:
        // assigning a bare std::nullopt would empty the outer level and read as no change.
        patch.note = note.isString() ? std::optional<QString>(note.toString()) : std::nullopt;
    }
    // Unlike the text members, metadata and data count only when they are objects, so a null here
    // does not replace the existing object with an empty one.
    if (object.value(MetadataField).isObject())
        patch.metadata = object.value(MetadataField).toObject();
    if (object.value(DataField).isObject())
        patch.data = object.value(DataField).toObject();
    return patch;
}

namespace AssetRecords {

QString isoTime(const QDateTime &time) {
    // Converting to UTC first gives the times one common zone: 08:00 at +08:00 is written as
    // 00:00:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString kindLabel(const QString &kind) {
    if (kind == QLatin1String("image"))
        return QStringLiteral("图片");
    if (kind == QLatin1String("video"))
        return QStringLiteral("视频");
    if (kind == QLatin1String("audio"))
        return QStringLiteral("音频");
    if (kind == QLatin1String("text"))
        return QStringLiteral("文本");
    return {};
}

} // namespace AssetRecords
