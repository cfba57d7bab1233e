/*
 * Works out which board nodes feed a generation run and turns them into run inputs and labelled
 * mention references. An InputGraph reads the connection list once; its queries then narrow raw
 * sources to material ones, to the ids a run uses, and finally to records. Run inputs and mentions
 * both start from inputIds(), so they agree except where a node without inputs offers itself as a
 * mention. The free functions hold the rules for a single node and wrap a graph built for one
 * call.
 */
#include "CanvasInputs.h"

#include "CanvasDocument.h"
#include "CompositionTexts.h"

#include <QSet>

namespace {

const QString ImageKind = QStringLiteral("image");
const QString VideoKind = QStringLiteral("video");
const QString AudioKind = QStringLiteral("audio");
const QString TextKind = QStringLiteral("text");

QString nameOf(const CanvasNode &node, const QString &extension) {
    return (node.title.isEmpty() ? node.id : node.title) + extension;
}

QString textOf(const CanvasNode &node) {
    const QString content = node.content();
    return content.isEmpty() ? node.prompt() : content;
}

qint64 integerField(const CanvasNode &node, const QString &field) {
    return qint64(node.metadata.value(field).toDouble());
}

MediaReference mediaOf(const CanvasNode &node, const QString &extension,
                       const QString &fallbackType) {
    MediaReference media;
    media.id = node.id;
    media.name = nameOf(node, extension);
    const QString type = node.mimeType();
    media.type = type.isEmpty() ? fallbackType : type;
    media.url = node.content();
    media.storageKey = node.storageKey();
    media.durationMs = integerField(node, QStringLiteral("durationMs"));
    return media;
}

} // namespace

QVariantMap MentionReference::toVariant() const {
    return {{QStringLiteral("id"), id},       {QStringLiteral("nodeId"), nodeId},
            {QStringLiteral("kind"), kind},   {QStringLiteral("label"), label},
            {QStringLiteral("title"), title}, {QStringLiteral("previewUrl"), previewUrl},
            {QStringLiteral("text"), text},   {QStringLiteral("active"), active}};
}

// Keeps a reference to the document, so the document must outlive the graph. The connections are a
// snapshot: one added later is not seen until a new graph is built, while node records are looked
// up afresh in each query.
InputGraph::InputGraph(const CanvasDocument &document)
    : m_document(document) {
    for (const CanvasConnection &connection : document.connections()) {
        QStringList &sources = m_sources[connection.toNodeId];
        if (!sources.contains(connection.fromNodeId))
            sources.append(connection.fromNodeId);
        // If a node feeds a picture node first and a configuration node second, the configuration
        // node is still stored, because other targets do not take the slot. Later configuration
        // nodes are ignored.
        if (!m_firstConfigTarget.contains(connection.fromNodeId)) {
            const CanvasNode *target = document.node(connection.toNodeId);
            if (target && target->is(NodeKind::Config))
                m_firstConfigTarget.insert(connection.fromNodeId, connection.toNodeId);
        }
    }
}

QStringList InputGraph::materialSources(const QString &nodeId) const {
    QStringList material;
    const auto found = m_sources.constFind(nodeId);
    if (found == m_sources.constEnd())
        return material;
    for (const QString &id : *found) {
        // Testing here rather than in the constructor lets a source count that got its content
        // after the graph was built, and drops one whose node is gone.
        const CanvasNode *source = m_document.node(id);
        if (source && CanvasInputs::isMaterial(*source))
            material.append(id);
    }
    return material;
}

QStringList InputGraph::inputIds(const QString &nodeId) const {
    // A node that feeds a configuration node sees its siblings there. If A and B both feed C,
    // inputIds(A) is just B. If A is the only material source of C, the list without A is empty
    // and the sources of A itself are used instead.
    const QString config = m_firstConfigTarget.value(nodeId);
    if (!config.isEmpty()) {
        QStringList others = materialSources(config);
        others.removeAll(nodeId);
        if (!others.isEmpty())
            return others;
    }
    return materialSources(nodeId);
}

QStringList InputGraph::candidateIds(const QString &nodeId) const {
    QStringList ids = inputIds(nodeId);
    // A picture with no inputs would have nothing to mention, so it offers itself. inputsOf() does
    // not take this step and stays empty for it.
    if (ids.isEmpty()) {
        const CanvasNode *node = m_document.node(nodeId);
        if (node && CanvasInputs::isMaterial(*node))
            ids.append(nodeId);
    }
    return ids;
}

QList<GenerationInput> InputGraph::inputsOf(const QString &nodeId) const {
    QList<GenerationInput> inputs;
    for (const QString &id : inputIds(nodeId)) {
        if (const CanvasNode *node = m_document.node(id))
            inputs.append(CanvasInputs::inputOf(*node));
    }
    return inputs;
}

QList<MentionReference> InputGraph::mentionReferences(const QString &nodeId) const {
    return referencesOf(candidateIds(nodeId));
}

QList<MentionReference> InputGraph::referencesOf(const QStringList &nodeIds) const {
    QList<MentionReference> references;
    QHash<QString, int> counts;
    for (const QString &id : nodeIds) {
        const CanvasNode *node = m_document.node(id);
        if (!node)
            continue;
        MentionReference reference;
        reference.id = node->id;
        reference.nodeId = node->id;
        reference.kind = CanvasInputs::kindOf(*node);
        // Numbers count per kind and start at 1, since a new hash entry is 0 before the increment.
        // A picture, a video and a picture give image_1, @video_1 and image_2, so the order of
        // nodeIds decides the labels.
        reference.label = CanvasInputs::labelFor(reference.kind, ++counts[reference.kind]);
        reference.title = node->title.isEmpty() ? reference.label : node->title;
        reference.previewUrl = node->content();
        if (reference.kind == TextKind)
            reference.text = textOf(*node);
        references.append(reference);
    }
    return references;
}

namespace CanvasInputs {

QString kindOf(const CanvasNode &node) {
    switch (node.kind()) {
    case NodeKind::Image:
        return ImageKind;
    case NodeKind::Video:
        return VideoKind;
    case NodeKind::Audio:
        return AudioKind;
    case NodeKind::Text:
        return TextKind;
    default:
        return {};
    }
}

bool isMaterial(const CanvasNode &node) {
    switch (node.kind()) {
    case NodeKind::Image:
    case NodeKind::Video:
    case NodeKind::Audio:
        return !node.content().isEmpty();
    // A text node with only a prompt counts too, which matches textOf(): a node that passes here
    // yields non-empty text there.
    case NodeKind::Text:
        return !node.content().isEmpty() || !node.prompt().isEmpty();
    default:
        return false;
    }
}

GenerationInput inputOf(const CanvasNode &node) {
    GenerationInput input;
    input.type = kindOf(node);
    input.nodeId = node.id;
    input.title = node.title;
    switch (node.kind()) {
    case NodeKind::Image: {
        input.image.id = node.id;
        input.image.name = nameOf(node, QStringLiteral(".png"));
        const QString type = node.mimeType();
        input.image.type = type.isEmpty() ? QStringLiteral("image/png") : type;
        input.image.dataUrl = node.content();
        input.image.storageKey = node.storageKey();
        break;
    }
    case NodeKind::Video:
        input.media = mediaOf(node, QStringLiteral(".mp4"), QStringLiteral("video/mp4"));
        input.media.bytes = integerField(node, NodeFields::Bytes);
        input.media.width = int(node.naturalWidth());
        input.media.height = int(node.naturalHeight());
        break;
    case NodeKind::Audio:
        input.media = mediaOf(node, QStringLiteral(".mp3"), QStringLiteral("audio/mpeg"));
        break;
    default:
        input.text = textOf(node);
        break;
    }
    return input;
}

// Builds the whole graph for one answer; for several queries on an unchanged board, one shared
// InputGraph spares the repeated walk over the connections.
QList<GenerationInput> inputsOf(const CanvasDocument &doc, const QString &nodeId) {
    return InputGraph(doc).inputsOf(nodeId);
}

QList<MentionReference> mentionReferences(const CanvasDocument &doc, const QString &nodeId) {
    return InputGraph(doc).mentionReferences(nodeId);
}

QString labelFor(const QString &kind, int number) {
    const QString n = QString::number(number);
    if (kind == ImageKind)
        return QStringLiteral("image_") + n;
    if (kind == VideoKind)
        return QStringLiteral("@video_") + n;
    if (kind == AudioKind)
        return QStringLiteral("@audio_") + n;
    // A kind that is none of the three above also gets the text form.
    return CompositionTexts::TextKind + n;
}

QString kindLabelFor(const QString &kind, int number) {
    const QString n = QString::number(number);
    if (kind == ImageKind)
        return CompositionTexts::ImageKind + n;
    if (kind == VideoKind)
        return CompositionTexts::VideoKind + n;
    if (kind == AudioKind)
        return CompositionTexts::AudioKind + n;
    return CompositionTexts::TextKind + n;
}

} // namespace CanvasInputs
