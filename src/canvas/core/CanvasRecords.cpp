/*
 * Converts boards and their parts between JSON and typed structs, builds new nodes from a defaults
 * table and normalizes counts and times. Each fromJson() takes its known members out of a
 * MemberReader, keeps what is left as extra, and lets finish() turn recorded type errors into a
 * failure. CanvasProject::fromJson() parses its nested records the same way, so one bad node fails
 * the whole board. The toJson() methods write the known members and add extra back through
 * withExtra().
 */
#include "CanvasRecords.h"

#include "CanvasTexts.h"

#include <QDateTime>
#include <cmath>

namespace {

// Reads typed members from one JSON object and keeps what it was not asked for.
class MemberReader {
public:
    explicit MemberReader(QJsonObject object)
        : m_rest(std::move(object)) {}

    bool failed() const { return m_failed; }
    QJsonObject rest() const { return m_rest; }

    // Only an absent member gets the fallback. A null or a number marks the reader as failed, and
    // reading goes on with an empty text because finish() rejects the record later.
    QString text(const QString &name, const QString &fallback = {}) {
        const QJsonValue value = take(name);
        if (value.isUndefined())
            return fallback;
        if (!value.isString())
            m_failed = true;
        return value.toString();
    }
    double number(const QString &name, double fallback) {
        const QJsonValue value = take(name);
        if (value.isUndefined())
            return fallback;
        if (!value.isDouble())
            m_failed = true;
        return value.toDouble(fallback);
    }
    bool boolean(const QString &name, bool fallback) {
        const QJsonValue value = take(name);
        if (value.isUndefined())
            return fallback;
        if (!value.isBool())
            m_failed = true;
        return value.toBool(fallback);
    }
    // An absent object reads like {}, so its own members then take their defaults: a node without
    // a position lands at (0, 0).
    QJsonObject object(const QString &name) {
        const QJsonValue value = take(name);
        if (value.isUndefined())
            return {};
        if (!value.isObject())
            m_failed = true;
        return value.toObject();
    }
    QJsonArray array(const QString &name) {
        const QJsonValue value = take(name);
        if (value.isUndefined())
            return {};
        if (!value.isArray())
            m_failed = true;
        return value.toArray();
    }
    // Text, null or absent.
    std::optional<QString> optionalText(const QString &name) {
        const QJsonValue value = take(name);
        // The one reader here that accepts null, which CanvasProject::toJson() writes for an unset
        // activeChatId.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            m_failed = true;
        return value.toString();
    }
    // T needs a static fromJson() that returns Result<T>. The first item that fails ends the loop
    // and drops the items before it: with 20 nodes and a bad third one, the fourth is not parsed
    // and the list comes back empty.
    template <typename T> QList<T> list(const QString &name) {
        QList<T> items;
        for (const QJsonValue item : array(name)) {
            Result<T> parsed = T::fromJson(item);
            if (!parsed.ok()) {
                m_failed = true;
                return {};
            }
            items.append(parsed.takeValue());
        }
        return items;
    }

private:
    // Removes the member as it reads it, so rest() holds what nobody asked for. A name can
    // therefore be read once; a second read finds it absent.
    QJsonValue take(const QString &name) {
        QJsonValue value = m_rest.value(name);
        m_rest.remove(name);
        return value;
    }

    QJsonObject m_rest;
    bool m_failed = false;
};

// Tests the flag once after all reads, so a fromJson() can read straight through without checking
// each member.
template <typename T> Result<T> finish(const MemberReader &reader, T record) {
    if (reader.failed())
        return Result<T>::failure(CanvasRecords::invalidRecordText());
    return Result<T>::success(std::move(record));
}

// Known members win: with x = 5 in known and x = 1 in extra, the result has x = 5. A leftover
// entry cannot overwrite a typed field.
QJsonObject withExtra(QJsonObject known, const QJsonObject &extra) {
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
        if (!known.contains(it.key()))
            known.insert(it.key(), it.value());
    }
    return known;
}

struct NodeDefaults {
    NodeKind kind;
    const char *title;
    double width;
    double height;
};

// A kind needs a row here for create() to build it and for types() to list it; types() keeps this
// order.
constexpr NodeDefaults DefaultsTable[] = {
    {NodeKind::Image, "New Generation", 340, 240}, {NodeKind::Text, "Note", 340, 240},
    {NodeKind::Config, "生成配置", 384, 300},      {NodeKind::Video, "Video", 420, 236},
    {NodeKind::Audio, "Audio", 340, 120},
};

} // namespace

Result<CanvasViewport> CanvasViewport::fromJson(const QJsonValue &value) {
    // toObject() turns a non-object into {}, which would parse as a viewport at (0, 0) with k = 1,
    // so the type is tested first.
    if (!value.isObject())
        return Result<CanvasViewport>::failure(CanvasRecords::invalidRecordText());
    MemberReader reader(value.toObject());
    CanvasViewport viewport;
    viewport.x = reader.number(QStringLiteral("x"), 0);
    viewport.y = reader.number(QStringLiteral("y"), 0);
    viewport.k = reader.number(QStringLiteral("k"), 1);
    // Has to follow the last read; a member read after this would stay in extra as well as in its
    // field.
    viewport.extra = reader.rest();
    return finish(reader, viewport);
}

QJsonObject CanvasViewport::toJson() const {
    return withExtra({{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("k"), k}},
                     extra);
}

Result<CanvasNode> CanvasNode::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return Result<CanvasNode>::failure(CanvasRecords::invalidRecordText());
    MemberReader reader(value.toObject());
    CanvasNode node;
    node.id = reader.text(QStringLiteral("id"));
    node.type = NodeType(reader.text(QStringLiteral("type")));
    node.title = reader.text(QStringLiteral("title"));
    // The position has its own reader, so its unknown members go to positionExtra. Its failures do
    // not reach `reader` and are tested separately below.
    MemberReader position(reader.object(QStringLiteral("position")));
    node.position = {position.number(QStringLiteral("x"), 0),
                     position.number(QStringLiteral("y"), 0)};
    node.positionExtra = position.rest();
    node.width = reader.number(QStringLiteral("width"), 0);
    node.height = reader.number(QStringLiteral("height"), 0);
    node.metadata = reader.object(QStringLiteral("metadata"));
    node.extra = reader.rest();
    // An absent id reads as empty text and is refused here too, because nodes are looked up by id.
    if (position.failed() || node.id.isEmpty())
        return Result<CanvasNode>::failure(CanvasRecords::invalidRecordText());
    return finish(reader, node);
}

QJsonObject CanvasNode::toJson() const {
    const QJsonObject positionJson = withExtra(
        {{QStringLiteral("x"), position.x()}, {QStringLiteral("y"), position.y()}}, positionExtra);
    return withExtra({{QStringLiteral("id"), id},
                      {QStringLiteral("type"), type.text()},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("position"), positionJson},
                      {QStringLiteral("width"), width},
                      {QStringLiteral("height"), height},
                      {QStringLiteral("metadata"), metadata}},
                     extra);
}

const QStringList &CanvasNode::types() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList list = [] {
        QStringList names;
        for (const NodeDefaults &defaults : DefaultsTable)
            names.append(NodeKinds::text(defaults.kind));
        return names;
    }();
    return list;
}

std::optional<CanvasNode> CanvasNode::create(const QString &type, QPointF centre, const QString &id,
                                             const QJsonObject &extraMetadata) {
    return create(NodeKinds::fromText(type), centre, id, extraMetadata);
}

std::optional<CanvasNode> CanvasNode::create(NodeKind kind, QPointF centre, const QString &id,
                                             const QJsonObject &extraMetadata) {
    for (const NodeDefaults &defaults : DefaultsTable) {
        if (kind != defaults.kind)
            continue;
        CanvasNode node;
        node.id = id;
        node.type = kind;
        node.title = QString::fromUtf8(defaults.title);
        node.width = defaults.width;
        node.height = defaults.height;
        // The position is the top left corner: an Image node of 340 x 240 centred on (100, 100)
        // gets (-70, -20).
        node.position = centre - QPointF(defaults.width / 2, defaults.height / 2);
        node.metadata = {{NodeFields::Content, QString()},
                         {NodeFields::Status, QStringLiteral("idle")}};
        if (kind == NodeKind::Text)
            node.metadata.insert(NodeFields::FontSize, 14);
        if (kind == NodeKind::Config)
            node.metadata.insert(NodeFields::GenerationMode, QStringLiteral("image"));
        // Runs last so that the caller's values replace the defaults: a status in extraMetadata
        // takes the place of "idle".
        for (auto it = extraMetadata.constBegin(); it != extraMetadata.constEnd(); ++it)
            node.metadata.insert(it.key(), it.value());
        return node;
    }
    return std::nullopt;
}

// An undefined value removes the field, as QJsonObject::insert() does; null is stored as null.
void CanvasNode::setMetadataField(const QString &field, const QJsonValue &value) {
    metadata.insert(field, value);
}

void CanvasNode::removeMetadataField(const QString &field) {
    metadata.remove(field);
}

// Checks the member types, not the ends: absent ids read as empty text, and a caller cannot assume
// that both nodes exist on the board.
Result<CanvasConnection> CanvasConnection::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return Result<CanvasConnection>::failure(CanvasRecords::invalidRecordText());
    MemberReader reader(value.toObject());
    CanvasConnection connection;
    connection.id = reader.text(QStringLiteral("id"));
    connection.fromNodeId = reader.text(QStringLiteral("fromNodeId"));
    connection.toNodeId = reader.text(QStringLiteral("toNodeId"));
    connection.extra = reader.rest();
    return finish(reader, connection);
}

QJsonObject CanvasConnection::toJson() const {
    return withExtra({{QStringLiteral("id"), id},
                      {QStringLiteral("fromNodeId"), fromNodeId},
                      {QStringLiteral("toNodeId"), toNodeId}},
                     extra);
}

Result<ChatSession> ChatSession::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return Result<ChatSession>::failure(CanvasRecords::invalidRecordText());
    MemberReader reader(value.toObject());
    ChatSession session;
    // Only the array itself is checked; its entries can be any JSON values.
    session.messages = reader.array(QStringLiteral("messages"));
    session.extra = reader.rest();
    return finish(reader, session);
}

QJsonObject ChatSession::toJson() const {
    return withExtra({{QStringLiteral("messages"), messages}}, extra);
}

Result<CanvasProject> CanvasProject::fromJson(const QJsonValue &value) {
    if (!value.isObject())
        return Result<CanvasProject>::failure(CanvasRecords::invalidRecordText());
    MemberReader reader(value.toObject());
    CanvasProject project;
    project.id = reader.text(QStringLiteral("id"));
    project.title = reader.text(QStringLiteral("title"));
    // Times stay unparsed text, so a stored value is written back character for character.
    project.createdAt = reader.text(QStringLiteral("createdAt"));
    project.updatedAt = reader.text(QStringLiteral("updatedAt"));
    project.nodes = reader.list<CanvasNode>(QStringLiteral("nodes"));
    project.connections = reader.list<CanvasConnection>(QStringLiteral("connections"));
    project.chatSessions = reader.list<ChatSession>(QStringLiteral("chatSessions"));
    project.activeChatId = reader.optionalText(QStringLiteral("activeChatId"));
    project.backgroundMode = reader.text(QStringLiteral("backgroundMode"), QStringLiteral("lines"));
    project.showImageInfo = reader.boolean(QStringLiteral("showImageInfo"), false);
    const QJsonObject viewport = reader.object(QStringLiteral("viewport"));
    // An absent or empty viewport keeps the struct's defaults. One of the wrong type also arrives
    // here as {}, but it has already marked the reader as failed.
    if (!viewport.isEmpty()) {
        Result<CanvasViewport> parsed = CanvasViewport::fromJson(viewport);
        if (!parsed.ok())
            return Result<CanvasProject>::failureOf(parsed);
        project.viewport = parsed.takeValue();
    }
    project.extra = reader.rest();
    return finish(reader, project);
}

QJsonObject CanvasProject::toJson() const {
    QJsonArray nodeArray;
    for (const CanvasNode &node : nodes)
        nodeArray.append(node.toJson());
    QJsonArray connectionArray;
    for (const CanvasConnection &connection : connections)
        connectionArray.append(connection.toJson());
    QJsonArray sessionArray;
    for (const ChatSession &session : chatSessions)
        sessionArray.append(session.toJson());
    return withExtra({{QStringLiteral("id"), id},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("createdAt"), createdAt},
                      {QStringLiteral("updatedAt"), updatedAt},
                      {QStringLiteral("nodes"), nodeArray},
                      {QStringLiteral("connections"), connectionArray},
                      {QStringLiteral("chatSessions"), sessionArray},
                      {QStringLiteral("activeChatId"),
                       activeChatId ? QJsonValue(*activeChatId) : QJsonValue(QJsonValue::Null)},
                      {QStringLiteral("backgroundMode"), backgroundMode},
                      {QStringLiteral("showImageInfo"), showImageInfo},
                      {QStringLiteral("viewport"), viewport.toJson()}},
                     extra);
}

namespace CanvasRecords {

QString invalidRecordText() {
    return CanvasTexts::InvalidRecord;
}

// For example, -3.7 gives 3, 0.5 gives 1, 40 gives 15 and the text " 4 " gives 4. Null, arrays,
// objects and text that does not parse count as 0 and so give 1.
int normalizeCount(const QJsonValue &value) {
    double number = 0;
    if (value.isDouble())
        number = value.toDouble();
    else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            number = 0;
    } else if (value.isBool())
        number = value.toBool() ? 1 : 0;
    // Text such as "inf" or "nan" parses as a double and gets the upper limit. A NaN would pass
    // the comparison and the minimum below, and its conversion to int is undefined.
    if (!std::isfinite(number))
        return 15;
    const double whole = std::trunc(std::fabs(number));
    if (whole < 1)
        return 1;
    // Limited while still a double, since a value such as 1e300 does not fit an int.
    return int(std::min(whole, 15.0));
}

// A time of 10:00 at UTC+2 is written as 08:00:00.000Z after its date. An invalid time gives empty
// text.
QString isoTime(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonArray toJsonArray(const QList<CanvasProject> &projects) {
    QJsonArray array;
    for (const CanvasProject &project : projects)
        array.append(project.toJson());
    return array;
}

} // namespace CanvasRecords
