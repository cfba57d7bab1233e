/*
 * Translates between the parameter panels' field names and the metadata of a board node. Reading
 * lays the node's filled values over the panel's configuration; writing makes a changed copy or
 * edits fields, then goes through the document's updateNode(). Changes of the document raise a
 * revision number, which tells bindings to read again. With no editor or no such node, writes do
 * nothing and reads fall back to what was passed in or to empty.
 */
#include "NodeParameters.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "ResizeRules.h"

#include <QHash>
#include <cmath>

namespace {
const QString ModelField = QStringLiteral("model");
const QString CountField = QStringLiteral("count");
const QString SizeField = QStringLiteral("size");

// Panel fields stored under another name on the node.
const QHash<QString, QString> &renamed() {
    // Keys are panel names and values are node names. overlay() walks the same table the other
    // way, so a pair added here works for both reading and writing.
    static const QHash<QString, QString> fields{
        {QStringLiteral("videoSeconds"), QStringLiteral("seconds")},
        {QStringLiteral("videoGenerateAudio"), QStringLiteral("generateAudio")},
        {QStringLiteral("videoWatermark"), QStringLiteral("watermark")},
    };
    return fields;
}

// Fields a panel reads from the node besides the renamed ones.
const QStringList &sameNamed() {
    static const QStringList fields{QStringLiteral("model"),
                                    QStringLiteral("quality"),
                                    QStringLiteral("size"),
                                    QStringLiteral("imageResolution"),
                                    QStringLiteral("imageOutputFormat"),
                                    QStringLiteral("vquality"),
                                    QStringLiteral("count")};
    return fields;
}

// False and 0 count as filled, so a switch turned off on the node still replaces the panel's
// value.
bool isFilled(const QJsonValue &value) {
    return !value.isUndefined() && !value.isNull() &&
           !(value.isString() && value.toString().trimmed().isEmpty());
}
} // namespace

NodeParameters::NodeParameters(QObject *parent)
    : QObject(parent) {}

void NodeParameters::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // The old document must be let go first, or its changes would keep raising the revision after
    // the editor was swapped.
    disconnect(m_changes);
    m_editor = editor;
    if (m_editor)
        m_changes = connect(m_editor->document(), &CanvasDocument::contentChanged, this, [this] {
            ++m_revision;
            emit revisionChanged();
        });
    // Raised even when the editor becomes null, so bindings drop the values they read from the old
    // board.
    ++m_revision;
    emit editorChanged();
    emit revisionChanged();
}

QString NodeParameters::nodeField(const QString &panelField) {
    // Names outside the table are returned as they are.
    return renamed().value(panelField, panelField);
}

CanvasNode NodeParameters::withParameter(CanvasNode node, const QString &panelField,
                                         const QString &value) {
    const QString field = nodeField(panelField);
    if (field.isEmpty())
        return node;
    if (field == CountField) {
        const double number = value.trimmed().toDouble();
        if (!std::isfinite(number))
            return node;
        // Rounds down and then lifts to 1: "3.7" is stored as 3 and "0" as 1.
        node.setMetadataField(CountField, std::max(1, int(std::floor(number))));
        return node;
    }
    if (field == QLatin1String("generateAudio") || field == QLatin1String("watermark")) {
        // Kept as a JSON boolean; any text other than exactly "true" means off.
        node.setMetadataField(field, value == QLatin1String("true"));
        return node;
    }
    if (field == QLatin1String("seconds")) {
        // "8" is stored as the number 8, while text that is not a whole number, such as "8s", is
        // kept as a string.
        bool whole = false;
        const int seconds = value.toInt(&whole);
        node.setMetadataField(field, whole ? QJsonValue(seconds) : QJsonValue(value));
        return node;
    }
    node.setMetadataField(field, value);
    // The size is stored before the reshape, so ResizeRules receives a node that already carries
    // it.
    if (field == SizeField)
        node = ResizeRules::withShapePreview(std::move(node), value);
    return node;
}

QVariantMap NodeParameters::overlay(const QVariantMap &config, const CanvasNode &node) {
    QVariantMap result = config;
    for (const QString &field : sameNamed()) {
        const QJsonValue value = node.metadata.value(field);
        if (isFilled(value))
            result.insert(field, value.toVariant());
    }
    // Reads under the node's name and writes under the panel's: `seconds` 8 on the node becomes
    // `videoSeconds` 8 in the result.
    for (auto it = renamed().begin(); it != renamed().end(); ++it) {
        const QJsonValue value = node.metadata.value(it.value());
        if (isFilled(value))
            result.insert(it.key(), value.toVariant());
    }
    return result;
}

const CanvasNode *NodeParameters::node(const QString &id) const {
    return m_editor ? m_editor->document()->node(id) : nullptr;
}

void NodeParameters::setParameter(const QString &nodeId, const QString &panelField,
                                  const QString &value) {
    const CanvasNode *found = node(nodeId);
    if (!found)
        return;
    const CanvasNode changed = withParameter(*found, panelField, value);
    // Choosing the value the node already has ends here, so no edit reaches the document.
    if (changed.metadata == found->metadata && changed.width == found->width &&
        changed.height == found->height)
        return;
    m_editor->document()->updateNode(nodeId, [&changed](CanvasNode &target) { target = changed; });
}

void NodeParameters::setMode(const QString &nodeId, const QString &mode) {
    const CanvasNode *found = node(nodeId);
    // Repeating the current mode stops here too, which keeps the node's chosen model from being
    // dropped for nothing.
    if (!found || found->generationMode() == mode ||
        !QStringList{"image", "text", "video"}.contains(mode))
        return;
    m_editor->document()->updateNode(nodeId, [&mode](CanvasNode &target) {
        target.setMetadataField(NodeFields::GenerationMode, mode);
        // A model belongs to one kind of output. Once it is gone, EffectiveConfig::of() falls back
        // to the default model of the new mode.
        target.metadata.remove(ModelField);
    });
}

void NodeParameters::setModel(const QString &nodeId, const QString &reference) {
    const CanvasNode *found = node(nodeId);
    // A missing model reads as an empty string, so clearing a node that has none makes no edit.
    if (!found || found->metadata.value(ModelField).toString() == reference)
        return;
    m_editor->document()->updateNode(nodeId, [&reference](CanvasNode &target) {
        target.setMetadataField(ModelField, reference);
    });
}

QVariantMap NodeParameters::panelConfig(const QString &nodeId, const QVariantMap &config) const {
    const CanvasNode *found = node(nodeId);
    return found ? overlay(config, *found) : config;
}

QString NodeParameters::promptText(const QString &nodeId) const {
    const CanvasNode *found = node(nodeId);
    if (!found)
        return {};
    const QString composer = found->metadata.value(QLatin1String("composerContent")).toString();
    // Blankness is tested on trimmed text, but the composer text is returned with its white space.
    return composer.trimmed().isEmpty() ? found->prompt() : composer;
}
