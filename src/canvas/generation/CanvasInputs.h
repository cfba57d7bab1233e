#pragma once

#include "CanvasRecords.h"
#include "ReferenceImages.h"
#include "VideoProtocol.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class CanvasDocument;

// One material node as a run receives it.
struct GenerationInput {
    /// "image", "video", "audio" or "text".
    QString type;
    QString nodeId;
    QString title;
    /// Pictures: id = node id, name, type, dataUrl = content, storageKey.
    ReferenceImage image;
    /// Videos and audio.
    MediaReference media;
    /// Texts: the content, else the prompt.
    QString text;
};

// One reference the mention field, the dialogs and the badges offer.
struct MentionReference {
    QString id;
    QString nodeId;
    /// "image", "video", "audio" or "text".
    QString kind;
    /// "image_<n>", "@video_<n>", "@audio_<n>" or "文本<n>".
    QString label;
    /// The node title, else the label.
    QString title;
    /// The node's content.
    QString previewUrl;
    /// Texts: the content, else the prompt.
    QString text;
    bool active = true;

    QVariantMap toVariant() const;
    bool operator==(const MentionReference &) const = default;
};

// Who feeds whom on a board: the material sources of the connections into each node, in
// connection-list order, and each node's first connection into a configuration node. Built once
// over the connection list; node records are read through the document's own index, so a query
// costs the size of the node's neighbourhood, not of the board.
class InputGraph {
public:
    explicit InputGraph(const CanvasDocument &document);

    /// Sources of the connections into `nodeId` that are material nodes, each once.
    QStringList materialSources(const QString &nodeId) const;
    /// The inputs of a run on `nodeId`: the other inputs of the configuration node it feeds,
    /// else its own material sources.
    QStringList inputIds(const QString &nodeId) const;
    /// As inputIds(), else the node itself when it is material.
    QStringList candidateIds(const QString &nodeId) const;

    QList<GenerationInput> inputsOf(const QString &nodeId) const;
    QList<MentionReference> mentionReferences(const QString &nodeId) const;
    /// The references of the listed material nodes, labelled per kind in list order.
    QList<MentionReference> referencesOf(const QStringList &nodeIds) const;

private:
    const CanvasDocument &m_document;
    QHash<QString, QStringList> m_sources;
    QHash<QString, QString> m_firstConfigTarget;
};

namespace CanvasInputs {

/// A picture, video or audio node with content, or a text node with content or prompt.
bool isMaterial(const CanvasNode &node);
/// "image", "video", "audio" or "text" for a material node's type, else "".
QString kindOf(const CanvasNode &node);
/// The run's input record of a material node.
GenerationInput inputOf(const CanvasNode &node);
/// The inputs of a run on `nodeId` (configuration node's other inputs, else own sources).
QList<GenerationInput> inputsOf(const CanvasDocument &doc, const QString &nodeId);
/// The labelled, active references `nodeId` offers (inputs, else the node itself).
QList<MentionReference> mentionReferences(const CanvasDocument &doc, const QString &nodeId);
/// "image_<n>", "@video_<n>", "@audio_<n>" or "文本<n>".
QString labelFor(const QString &kind, int number);
/// "图片<n>", "视频<n>", "音频<n>" or "文本<n>", as the composer's suggestions name inputs.
QString kindLabelFor(const QString &kind, int number);

} // namespace CanvasInputs
