#pragma once

#include "CanvasInputs.h"

#include <QList>
#include <QString>
#include <QStringList>

// The prompt a run sends with its numbered references.
struct AssembledPrompt {
    QString prompt;
    QList<ReferenceImage> referenceImages;
    QList<MediaReference> referenceVideos;
    QList<MediaReference> referenceAudios;
    int textCount = 0;
    int imageCount = 0;
    int videoCount = 0;
    int audioCount = 0;
};

namespace PromptAssembly {

/// Metadata field of a configuration node holding the composer's value.
inline const QString ComposerField = QStringLiteral("composerContent");

/// The token a composer value writes for a chip: "@[node:<id>]".
QString tokenFor(const QString &nodeId);

/// For a configuration node with a non-blank composer value, `promptText` is read as composer
/// text: its tokens become labels numbered by first appearance, referenced texts go to an
/// appendix. Otherwise the texts of all text inputs follow the prompt and every picture, video
/// and audio input is a reference. Pictures keep the address they have; the protocols read them
/// by storage key or data when sending.
AssembledPrompt assemble(const CanvasNode &node, const QList<GenerationInput> &inputs,
                         const QString &promptText);

/// Every "@<letters>_<digits>" of `promptText` that names none of `refs`, with its "@", in
/// order and each once.
QStringList unconnectedLabels(const QString &promptText, const QList<MentionReference> &refs);
/// "提示词里的 @a、@b 未连接对应素材，本次将被忽略".
QString unconnectedWarning(const QStringList &labels);

} // namespace PromptAssembly
