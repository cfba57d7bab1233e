/*
 * Makes a new picture node out of an existing one, either by a local edit with words or a mask, or
 * by a described change of viewing angle. Both entry points fill a PictureEdit and hand it to
 * startPictureEdit(), which puts a loading node beside the source and sends the request. The
 * answer then passes through two callbacks, one for the generated picture and one for the stored
 * file, before the node gets its picture. A callback that finds the run already closed does
 * nothing; otherwise success and failure both finish with endRun().
 */
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "CanvasRunParts.h"
#include "CanvasRunTexts.h"
#include "ConfigStore.h"
#include "EffectiveConfig.h"
#include "ImageProtocol.h"
#include "ImageToolActions.h"
#include "MediaFit.h"
#include "NodeBuilder.h"
#include "PictureEditTexts.h"
#include "ToastService.h"

using namespace CanvasRunParts;

// What one local edit or multi-angle request asks for and how its result node looks.
struct CanvasGeneration::PictureEdit {
    QString sourceId;
    /// The request text (local edit) or the description (multi-angle).
    QString text;
    QString prompt;
    QString taskTitle;
    QString nodeTitle;
    /// Present for a local edit: the transparent area is what changes.
    QByteArray maskPng;
    // Chooses the size setting, the box, the mask, the toast and the fallback error text; when
    // false, the request is a multi-angle one.
    bool local = false;
};

namespace {

constexpr double kGap = 96;
constexpr QSizeF kAngleBox{340, 240};

ReferenceImage sourceReference(const CanvasNode &node) {
    ReferenceImage reference;
    reference.id = node.id;
    reference.name = (node.title.isEmpty() ? node.id : node.title) + QStringLiteral(".png");
    reference.type = node.mimeType().isEmpty() ? QStringLiteral("image/png") : node.mimeType();
    reference.dataUrl = node.content();
    reference.storageKey = node.storageKey();
    return reference;
}

} // namespace

bool CanvasGeneration::runLocalEdit(const QString &nodeId, const QString &text,
                                    const QByteArray &maskPng) {
    if (!ImageToolActions::localEditMessage(text, !maskPng.isEmpty()).isEmpty())
        return false;
    PictureEdit edit;
    edit.sourceId = nodeId;
    edit.text = text;
    edit.prompt = ImageToolActions::localEditPrompt(text);
    const QString trimmed = text.trimmed();
    // A mask without words gets the fixed titles. A text of 40 characters stays whole as the task
    // title, while the node title keeps the first 32.
    edit.taskTitle = trimmed.isEmpty() ? PictureEditTexts::MaskTaskTitle : trimmed;
    edit.nodeTitle = trimmed.isEmpty() ? PictureEditTexts::MaskResultTitle : trimmed.left(32);
    edit.maskPng = maskPng;
    edit.local = true;
    return startPictureEdit(edit);
}

bool CanvasGeneration::runMultiAngle(const QString &nodeId, int horizontal, int pitch,
                                     double distance, bool wide) {
    PictureEdit edit;
    edit.sourceId = nodeId;
    edit.text = ImageToolActions::angleDescription(horizontal, pitch, distance, wide);
    edit.prompt = ImageToolActions::anglePrompt(edit.text);
    edit.taskTitle = edit.text;
    edit.nodeTitle = edit.text;
    return startPictureEdit(edit);
}

bool CanvasGeneration::startPictureEdit(const PictureEdit &edit) {
    // The refusals from here to the model check come before beginRun() and the insert, so a false
    // result leaves no new run or node behind. True only means the request was started; later
    // failures go through pictureEditFailed().
    if (!m_images || !m_services.config)
        return false;
    const std::optional<CanvasNode> shown = shownNode(edit.sourceId);
    if (!shown || !shown->is(NodeKind::Image) || shown->content().isEmpty())
        return false;
    const CanvasNode &source = *shown;
    AiConfig config =
        EffectiveConfig::of(m_services.config->config(), source, QStringLiteral("image"));
    // One result node is made and only the first returned picture is used, so the configured count
    // is overridden.
    config.count = QStringLiteral("1");
    // A local edit takes the size stored on the source, or auto when there is none; a multi-angle
    // request keeps the size from the effective configuration.
    if (edit.local) {
        const QString size = source.text(QStringLiteral("size"));
        config.size = size.isEmpty() ? QStringLiteral("auto") : size;
    }
    if (config.model.trimmed().isEmpty()) {
        m_services.config->openConfigDialog(true);
        return false;
    }

    const QString id = newNodeId(NodeKind::Image);
    RunPtr run = beginRun(id, source.id, QStringLiteral("image"), edit.taskTitle, 1);
    run->config = config;
    run->prompt = edit.prompt;
    run->assembledText = edit.prompt;
    run->edit = true;
    run->references = {sourceReference(source)};
    run->created = {id};
    run->record = {{QStringLiteral("generationType"), QStringLiteral("edit")},
                   {QStringLiteral("model"), config.model},
                   {QStringLiteral("size"), config.size},
                   {QStringLiteral("quality"), config.quality},
                   {QStringLiteral("imageResolution"), config.imageResolution},
                   {QStringLiteral("imageOutputFormat"), config.imageOutputFormat},
                   {QStringLiteral("count"), 1},
                   {QStringLiteral("references"), pictureReferences(run->references)}};
    QJsonObject meta{{NodeFields::Prompt, edit.prompt},
                     {NodeFields::Status, QStringLiteral("loading")}};
    overlay(meta, run->record);
    const QSizeF box = edit.local ? QSizeF(source.width, source.height) : kAngleBox;
    // A source at x 100 that is 340 wide puts the result at 100 + 340 + 96 = 536, with the same
    // top edge.
    const QPointF topLeft(source.position.x() + source.width + kGap, source.position.y());
    m_editor->document()->insert(
        {madeNode(NodeKind::Image, id, edit.nodeTitle, topLeft, box, meta)}, {link(source.id, id)},
        {true, id});
    m_editor->selectOnly(id);
    m_editor->openPanel(id);

    std::optional<ReferenceImage> mask;
    if (edit.local) {
        ReferenceImage made;
        made.id = source.id + QStringLiteral("-mask");
        made.name = QStringLiteral("mask.png");
        made.type = QStringLiteral("image/png");
        made.dataUrl =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(edit.maskPng.toBase64());
        mask = made;
    }
    const GenerationOptions options{run->cancel, id};
    // The callback can run after this function has returned, so it captures the edit and the box
    // by copy; the local source record is gone by then.
    m_images->requestEdit(
        config, edit.prompt, run->references, mask, options, this,
        [this, run, edit, box](Result<QList<GeneratedImage>> result) {
            if (run->closed)
                return;
            if (!result.ok())
                return pictureEditFailed(run, edit, result.error());
            // An answer without pictures counts as a failure; the empty message makes
            // pictureEditFailed() choose the wording.
            if (result.value().isEmpty())
                return pictureEditFailed(run, edit, {});
            storePicture(run, result.value().first().dataUrl,
                         [this, run, edit, box](Result<QJsonObject> stored) {
                             // The run may have been closed while the picture was being stored, so
                             // the check from the outer callback is repeated before the node is
                             // touched.
                             if (run->closed)
                                 return;
                             if (!stored.ok())
                                 return pictureEditFailed(run, edit, stored.error());
                             const MediaStore::PictureResult picture = pictureFrom(stored.value());
                             updateNode(run->projectId, run->nodeId, [&](CanvasNode &node) {
                                 overlay(node.metadata, NodeBuilder::pictureMetadata(picture));
                                 overlay(node.metadata, run->record);
                                 node.setMetadataField(NodeFields::Prompt, run->prompt);
                                 node.removeMetadataField(NodeFields::ErrorDetails);
                                 // Uses the box fixed at the start, not the node's present size,
                                 // so resizing the node during the run does not affect the
                                 // outcome.
                                 const QSizeF size =
                                     MediaFit::fit(QSizeF(picture.width, picture.height), box);
                                 node.width = size.width();
                                 node.height = size.height();
                             });
                             // The task is looked up by node id, which a later run of the same
                             // node would share, hence the owns(run) test first.
                             if (m_services.tasks && owns(run))
                                 m_services.tasks->finish(run->nodeId, true);
                             endRun(run);
                         });
        });
    return true;
}

void CanvasGeneration::pictureEditFailed(const RunPtr &run, const PictureEdit &edit,
                                         const QString &message) {
    // Cancellation is recognised by the run's own token or by the message, as either alone is
    // enough. The task is then removed instead of marked failed, and neither a toast nor an error
    // text is produced.
    if (run->cancel.isCancelled() || RunCancellation::isCancellation(message)) {
        if (m_services.tasks && owns(run))
            m_services.tasks->remove(run->nodeId);
        return endRun(run);
    }
    const QString shown = !message.isEmpty() ? message
                          : edit.local       ? PictureEditTexts::MaskFailed
                                             : CanvasRunTexts::Failed;
    // A multi-angle failure raises no toast; its message goes to the result node and the task
    // only.
    if (edit.local)
        if (ToastService *toasts = ToastService::instance())
            toasts->error(shown);
    updateNode(run->projectId, run->nodeId, [&](CanvasNode &node) {
        node.setStatus(QStringLiteral("error"));
        node.setErrorDetails(shown);
    });
    if (m_services.tasks && owns(run))
        m_services.tasks->finish(run->nodeId, false, shown);
    endRun(run);
}
