/*
 * Runs picture, video and text generation for board nodes, and stops, retries or recovers it.
 * runNodeGeneration() and retryNodeGeneration() open a run and pass it to the protocol objects,
 * whose callbacks store the result, update the nodes and close the run through endRun() or
 * failRun(). m_runs holds the open runs, m_owners tells which run currently speaks for a node, and
 * m_registry ties target nodes to their run's cancel token. Callbacks can arrive after a stop or a
 * board switch, so they test run->closed, and updateNode() refuses edits for another project.
 * Loading a board starts recoverInterrupted().
 */
#include "CanvasGeneration.h"

#include "AiConfig.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGenerationTasks.h"
#include "CanvasInputs.h"
#include "CanvasRunParts.h"
#include "CanvasRunTexts.h"
#include "CanvasStore.h"
#include "CanvasTexts.h"
#include "Clock.h"
#include "ConfigNodeDefaults.h"
#include "ConfigStore.h"
#include "EffectiveConfig.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "MediaFit.h"
#include "MediaStore.h"
#include "ModelReference.h"
#include "NodeBuilder.h"
#include "NodeGeometry.h"
#include "PromptAssembly.h"
#include "ServiceClient.h"
#include "StorageKey.h"
#include "TextProtocol.h"
#include "ToastService.h"
#include "VideoCooldownStore.h"
#include "VideoProtocol.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <queue>

using namespace CanvasRunParts;

namespace {

// kGap is the horizontal space between a node and what is made beside it. The steps of 376 and 276
// used in the layouts below are kMadeWidth and kMadeHeight plus 36, so a change of these sizes
// must be carried over there.
constexpr double kGap = 96;
constexpr double kMadeWidth = 340;
constexpr double kMadeHeight = 240;
constexpr QSizeF kPictureBox{340, 240};
constexpr QSizeF kDefaultVideo{420, 236};
constexpr int kDefaultReferenceLimit = 4;
constexpr int kTitleLength = 32;

const QString kLoading = QStringLiteral("loading");
const QString kSuccess = QStringLiteral("success");
const QString kError = QStringLiteral("error");
const QString kIdle = QStringLiteral("idle");

// Without a ToastService the message is dropped, so a run does not depend on the toasts being
// available.
void toastWarning(const QString &text) {
    if (ToastService *toasts = ToastService::instance())
        toasts->warning(text);
}

void toastError(const QString &text) {
    if (ToastService *toasts = ToastService::instance())
        toasts->error(text);
}

QString titleFrom(const QString &text, const QString &fallback) {
    const QString trimmed = text.trimmed();
    // The title is cut at 32 UTF-16 units with no mark to show it; a blank text gives the
    // fallback.
    return trimmed.isEmpty() ? fallback : trimmed.left(kTitleLength);
}

QSizeF defaultSize(NodeKind kind) {
    // Builds a throwaway node just to read the size that the factory gives this kind. The
    // constants step in when the factory makes none.
    if (const std::optional<CanvasNode> made = CanvasNode::create(kind, {}, {}))
        return {made->width, made->height};
    return {kMadeWidth, kMadeHeight};
}

// Where the first node made to the right of `node` goes, before the vertical step of a column.
QPointF besideOf(const CanvasNode &node) {
    // Works from the default size of the kind, not from the node's present width and height. The
    // vertical term lines up the middle of a 240-high box with the middle of that default box: a
    // default height of 300 gives y + 150 - 120 = y + 30.
    const QSizeF size = defaultSize(node.kind());
    return {node.position.x() + size.width() + kGap,
            node.position.y() + size.height() / 2 - kMadeHeight / 2};
}

QJsonArray mediaReferences(const AssembledPrompt &assembled) {
    QJsonArray list = pictureReferences(assembled.referenceImages);
    // The order is pictures, then videos, then audio clips. A clip for which referenceOf() gives
    // nothing is skipped, so the list can be shorter than the inputs.
    for (const QList<MediaReference> *clips :
         {&assembled.referenceVideos, &assembled.referenceAudios})
        for (const MediaReference &clip : *clips)
            if (const QString ref = referenceOf(clip.storageKey, clip.url); !ref.isEmpty())
                list.append(ref);
    return list;
}

// The box an empty video node takes for an output size such as "16:9" or "1280x720".
QSizeF videoShape(const QString &size) {
    // Only the start of the text has to match, so anything after the second number is ignored.
    // Being static, the expression is compiled once.
    static const QRegularExpression leading(QStringLiteral("^(\\d+)\\s*[x:]\\s*(\\d+)"));
    const QRegularExpressionMatch match = leading.match(size.trimmed());
    if (!match.hasMatch())
        return kDefaultVideo;
    // The lower bound of 1 prevents a division by zero: "16:0" gives 16 / 1 = 16, which the range
    // test below then turns into the default box.
    const double ratio = match.captured(1).toDouble() / std::max(1.0, match.captured(2).toDouble());
    if (ratio < 0.25 || ratio > 4)
        return kDefaultVideo;
    // The box stays within 420 x 236 whichever side is the limit. "21:9" keeps the width and gives
    // 420 x 180; "9:16" keeps the height and gives 132.75 x 236.
    if (ratio >= kDefaultVideo.width() / kDefaultVideo.height())
        return {kDefaultVideo.width(), kDefaultVideo.width() / ratio};
    return {kDefaultVideo.height() * ratio, kDefaultVideo.height()};
}

void setBoxAbout(CanvasNode &node, QSizeF size) {
    // The centre is read before the size changes, so the node grows or shrinks around the same
    // point.
    const QPointF centre = NodeGeometry::rect(node).center();
    NodeBuilder::setBox(node, centre, size);
}

MediaStore::MediaResult mediaFrom(const QJsonObject &json) {
    MediaStore::MediaResult stored;
    stored.url = json.value(QLatin1String("url")).toString();
    stored.storageKey = json.value(StorageKey::field).toString();
    stored.bytes = qint64(json.value(QLatin1String("bytes")).toDouble());
    stored.mimeType = json.value(QLatin1String("mimeType")).toString();
    // The two sizes and the duration are optional and stay unset when the key is absent;
    // showVideo() tests for that before it trusts the sizes.
    if (json.contains(QLatin1String("width")))
        stored.width = json.value(QLatin1String("width")).toInt();
    if (json.contains(QLatin1String("height")))
        stored.height = json.value(QLatin1String("height")).toInt();
    if (json.contains(QLatin1String("durationMs")))
        stored.durationMs = qint64(json.value(QLatin1String("durationMs")).toDouble());
    return stored;
}

// A node made to show a finished picture: media fields, the fitted size about its centre.
void showPicture(CanvasNode &node, const MediaStore::PictureResult &stored) {
    node.type = NodeKind::Image;
    // The picture's fields are laid over the existing metadata rather than replacing it, so the
    // prompt and the batch links of the node survive.
    overlay(node.metadata, NodeBuilder::pictureMetadata(stored));
    node.removeMetadataField(NodeFields::ErrorDetails);
    setBoxAbout(node, MediaFit::fit(QSizeF(stored.width, stored.height), kPictureBox));
}

QJsonObject videoFields(const AiConfig &config, const QString &prompt,
                        const AssembledPrompt &assembled) {
    // References of any kind decide the generateAudio field below, which is stored as the text
    // "true" or "false".
    const bool withReferences = !assembled.referenceImages.isEmpty() ||
                                !assembled.referenceVideos.isEmpty() ||
                                !assembled.referenceAudios.isEmpty();
    return {{NodeFields::Prompt, prompt},
            {QStringLiteral("model"), config.model},
            {QStringLiteral("size"), config.size},
            {QStringLiteral("seconds"), config.videoSeconds},
            {QStringLiteral("vquality"), config.vquality},
            {QStringLiteral("generateAudio"),
             withReferences ? QStringLiteral("true") : QStringLiteral("false")},
            {QStringLiteral("watermark"), config.videoWatermark},
            {QStringLiteral("references"), mediaReferences(assembled)}};
}

void showVideo(CanvasNode &node, const MediaStore::MediaResult &stored, const QJsonObject &fields) {
    node.type = NodeKind::Video;
    overlay(node.metadata, NodeBuilder::mediaMetadata(true, stored));
    overlay(node.metadata, fields);
    node.removeMetadataField(NodeFields::ErrorDetails);
    // The stored size counts only when both sides are known and positive. Otherwise the node's
    // present size is fitted into the video box, so an unknown size does not collapse the node.
    const QSizeF natural = stored.width && stored.height && *stored.width > 0 && *stored.height > 0
                               ? QSizeF(*stored.width, *stored.height)
                               : QSizeF(node.width, node.height);
    setBoxAbout(node, MediaFit::fit(natural, MediaFit::VideoBox));
}

// Gives the mode for a retry. Kinds other than text and video are retried as images.
QString modeOf(const CanvasNode &node) {
    if (node.is(NodeKind::Text))
        return QStringLiteral("text");
    if (node.is(NodeKind::Video))
        return QStringLiteral("video");
    return QStringLiteral("image");
}

} // namespace

// Delegates to the other constructor with the application-wide services. CanvasStore may not exist
// yet, in which case the media store is null and storePicture() reports a failure.
CanvasGeneration::CanvasGeneration(QObject *parent)
    : CanvasGeneration(
          Services{&ServiceClient::instance(),
                   CanvasStore::instance() ? CanvasStore::instance()->mediaStore() : nullptr,
                   ConfigStore::instance(), VideoCooldownStore::instance(),
                   CanvasGenerationTaskStore::instance(), &Clock::system()},
          parent) {}

CanvasGeneration::CanvasGeneration(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services) {
    // The clock must be filled in before the protocol objects are built, because they are handed a
    // reference to it.
    if (!m_services.clock)
        m_services.clock = &Clock::system();
    // Without a client the protocol objects stay null. runNodeGeneration() and
    // retryNodeGeneration() return early in that case, and recoverInterrupted() tests m_images.
    if (m_services.client) {
        m_images = std::make_unique<ImageProtocol>(*m_services.client, m_services.media,
                                                   *m_services.clock);
        m_videos = std::make_unique<VideoProtocol>(*m_services.client, m_services.media,
                                                   m_services.cooldown, *m_services.clock);
        m_texts = std::make_unique<TextProtocol>(*m_services.client, m_services.media);
    }
    // While a cooldown runs, the ticker repeats cooldownChanged() once a second, so that views
    // read the remaining time again.
    m_cooldownTicker.setInterval(1000);
    connect(&m_cooldownTicker, &QTimer::timeout, this, [this] {
        // The signal goes out before the test for the end, so the views also hear about the tick
        // on which the time reached zero.
        emit cooldownChanged();
        if (videoCooldownRemainingMs() <= 0)
            m_cooldownTicker.stop();
    });
    if (m_services.cooldown) {
        connect(m_services.cooldown, &VideoCooldownStore::lastVideoSubmitAtChanged, this, [this] {
            emit cooldownChanged();
            m_cooldownTicker.start();
        });
        // A cooldown may already be running when this object is made, in which case no submit
        // signal would come to start the ticker.
        if (videoCooldownRemainingMs() > 0)
            m_cooldownTicker.start();
    }
    // The single-shot timer gathers streamed text: scheduleStreamWrite() starts it and
    // writeStreamed() writes what has come in by the time it fires.
    m_streamTimer.setSingleShot(true);
    m_streamTimer.setInterval(kStreamWriteMs);
    connect(&m_streamTimer, &QTimer::timeout, this, &CanvasGeneration::writeStreamed);
    if (m_services.tasks)
        m_services.tasks->ensureLoaded();
}

CanvasGeneration::~CanvasGeneration() {
    // Marks open runs as closed and their tasks as interrupted before the members go away.
    cancelAll();
}

void CanvasGeneration::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // Runs belong to the board they were started on, so they end before the editor is replaced.
    cancelAll();
    for (const QMetaObject::Connection &connection : std::as_const(m_editorConnections))
        disconnect(connection);
    m_editorConnections.clear();
    m_editor = editor;
    // Clearing the id makes boardChanged() treat the new editor's board as a change, even when it
    // shows the same project.
    m_projectId.clear();
    if (m_editor) {
        m_editorConnections.append(
            connect(m_editor, &QObject::destroyed, this, &CanvasGeneration::cancelAll));
        m_editorConnections.append(connect(m_editor->document(), &CanvasDocument::loadedChanged,
                                           this, &CanvasGeneration::boardChanged));
        boardChanged();
    }
    emit editorChanged();
}

void CanvasGeneration::boardChanged() {
    // An editor that has not finished loading counts as showing no board. loadedChanged then
    // brings this method back once the project id can be relied on.
    const QString shown = m_editor && m_editor->document()->isLoaded()
                              ? m_editor->document()->projectId()
                              : QString();
    if (shown == m_projectId)
        return;
    // The old runs are cancelled before the id is replaced. A signal that leaves the id as it was
    // returns above and does not disturb running work.
    cancelAll();
    m_projectId = shown;
    // The epoch tells two openings of the same project apart. A video poll begun before the board
    // was closed and reopened carries the old number and stops in recoverVideo(), although the
    // project id matches again.
    ++m_boardEpoch;
    if (!shown.isEmpty())
        recoverInterrupted();
}

void CanvasGeneration::cancelAll() {
    // The runs are taken out of the member first, so code called back during the cancelling finds
    // no open runs and the loop works on its own copy.
    const QHash<quint64, RunPtr> runs = std::exchange(m_runs, {});
    for (const RunPtr &run : runs) {
        // The run is closed before any token is cancelled: callbacks set off by the cancelling
        // then return at their first test instead of reporting a failure.
        run->closed = true;
        // The nodes stay "loading" in the stored board; reopening it looks for their results.
        if (m_services.tasks && owns(run))
            m_services.tasks->finish(run->nodeId, false, CanvasRunTexts::TaskInterrupted);
    }
    m_registry.cancelAll();
    // The run's own token is cancelled as well as the entries in the registry, so requests of a
    // run whose entries are already gone also end.
    for (const RunPtr &run : runs)
        run->cancel.cancel();
    m_streamed.clear();
    m_streamTimer.stop();
    // m_owners is emptied last, because owns() in the loop above still needs it to decide which
    // tasks to finish.
    if (!m_owners.isEmpty()) {
        m_owners.clear();
        emit runningChanged();
    }
}

// An empty project id does not match anything, so a callback from a run without a board cannot
// write to one.
bool CanvasGeneration::sameBoard(const QString &projectId) const {
    return m_editor && m_editor->document()->isLoaded() &&
           m_editor->document()->projectId() == projectId && !projectId.isEmpty();
}

// Callbacks make their edits through this check instead of going to the document directly. False
// means that another board is shown or that the document itself reported no update.
bool CanvasGeneration::updateNode(const QString &projectId, const QString &id,
                                  const std::function<void(CanvasNode &)> &edit) {
    if (!sameBoard(projectId))
        return false;
    return m_editor->document()->updateNode(id, edit);
}

bool CanvasGeneration::isRunning(const QString &nodeId) const {
    // Only the node a run was started for counts as running. The pictures or texts it fills are
    // targets in m_registry and are not listed here, unless the node fills itself.
    return m_owners.contains(nodeId);
}

QStringList CanvasGeneration::runningNodeIds() const {
    return m_owners.keys();
}

int CanvasGeneration::videoCooldownRemainingMs() const {
    return m_services.cooldown ? int(m_services.cooldown->videoCooldownRemainingMs()) : 0;
}

bool CanvasGeneration::owns(const RunPtr &run) const {
    // False once a newer run has taken over the node or the run was stopped. Callers ask this
    // before they touch the task list, whose entries are keyed by node and not by run.
    return m_owners.value(run->nodeId) == run->id;
}

int CanvasGeneration::referenceLimit(const AiConfig &config) const {
    const QJsonValue limit =
        config.imageParamSchemas
            .value(ModelReference::modelName(ImageProtocol::requestModel(config)))
            .toObject()
            .value(QLatin1String("referenceLimits"))
            .toObject()
            .value(QLatin1String("image"));
    // The limit comes from the schema of the requested model. A limit of 0 is honoured and means
    // no references; a missing, non-numeric or negative one gives the default of 4.
    return limit.isDouble() && limit.toInt() >= 0 ? limit.toInt() : kDefaultReferenceLimit;
}

// Opens a run and enters it in m_runs, m_owners, the task list and the registry. Whoever calls it
// must see to it that the run reaches endRun(), directly or through failRun(), or the node goes on
// counting as running.
CanvasGeneration::RunPtr CanvasGeneration::beginRun(const QString &nodeId, const QString &origin,
                                                    const QString &kind, const QString &title,
                                                    int total) {
    auto run = std::make_shared<Run>();
    run->id = m_nextRun++;
    run->projectId = m_projectId;
    run->nodeId = nodeId;
    run->origin = origin;
    run->mode = kind;
    m_runs.insert(run->id, run);
    // Replaces an earlier owner of the node. That older run then fails owns() and can no longer
    // change the task.
    m_owners.insert(nodeId, run->id);
    emit runningChanged();
    if (m_services.tasks) {
        CanvasGenerationTask task;
        // The node id doubles as the task id, which is how the later finish(), remove() and
        // setCompleted() calls find the task.
        task.id = nodeId;
        task.projectId = m_projectId;
        task.nodeId = nodeId;
        task.kind = kind;
        task.title = title.trimmed();
        task.status = QStringLiteral("running");
        task.total = std::max(1, total);
        m_services.tasks->add(task);
    }
    m_registry.add(nodeId, {origin, nodeId, run->cancel, run->id});
    return run;
}

void CanvasGeneration::endRun(const RunPtr &run) {
    m_registry.remove(run->nodeId, run->id);
    m_runs.remove(run->id);
    // Only the run that owns the node clears the entry; when a newer run has taken the node over,
    // it stays listed as running.
    if (owns(run)) {
        m_owners.remove(run->nodeId);
        emit runningChanged();
    }
    // Every request of the run has ended, but the token still holds their cancel listeners,
    // whose callbacks hold the run: cancelling lets both go.
    run->closed = true;
    run->cancel.cancel();
}

void CanvasGeneration::failRun(const RunPtr &run, const QString &message) {
    if (run->closed)
        return;
    // A cancellation is not an error. It shows in the token or in the message, and it ends the run
    // with the task removed, no toast and no node marked as failed.
    if (run->cancel.isCancelled() || RunCancellation::isCancellation(message)) {
        if (m_services.tasks && owns(run))
            m_services.tasks->remove(run->nodeId);
        endRun(run);
        return;
    }
    const QString shown = message.isEmpty() ? CanvasRunTexts::Failed : message;
    toastError(shown);
    // The nodes made by this run are marked, and the source node only if the run had set it to
    // loading.
    QStringList marked = run->created;
    if (run->marked)
        marked.prepend(run->nodeId);
    if (sameBoard(run->projectId))
        m_editor->document()->updateNodes(marked, [&](CanvasNode &node) {
            node.setStatus(kError);
            node.setErrorDetails(shown);
        });
    // This has to come before endRun(), which gives up the ownership that owns() looks for.
    if (m_services.tasks && owns(run))
        m_services.tasks->finish(run->nodeId, false, shown);
    endRun(run);
}

std::optional<CanvasNode> CanvasGeneration::shownNode(const QString &nodeId) const {
    if (!m_editor || !m_editor->document()->isLoaded())
        return std::nullopt;
    const CanvasNode *found = m_editor->document()->node(nodeId);
    // A copy is returned, so the caller can go on reading it after edits to the document that
    // would leave a pointer into it invalid.
    return found ? std::optional<CanvasNode>(*found) : std::nullopt;
}

// Checks what could prevent a run, opens it, builds the text to send, marks the source node and
// hands over to the method for the mode. The checks come before beginRun(), so a refused start
// leaves no task behind.
void CanvasGeneration::runNodeGeneration(const QString &nodeId, const QString &mode,
                                         const QString &prompt) {
    if (!m_services.client || !m_services.config)
        return;
    const std::optional<CanvasNode> shown = shownNode(nodeId);
    if (!shown)
        return;
    const CanvasNode &node = *shown;
    CanvasDocument *document = m_editor->document();
    AiConfig config = EffectiveConfig::of(m_services.config->config(), node, mode);
    // Without a model there is nothing to ask, so the settings dialog opens instead of an error
    // being shown.
    if (config.model.trimmed().isEmpty()) {
        m_services.config->openConfigDialog(true);
        return;
    }
    if (mode == QLatin1String("video") && videoCooldownRemainingMs() > 0) {
        // Rounded up, so that a remainder of 400 ms is shown as 1 second and not as 0.
        toastWarning(CanvasRunTexts::VideoCooldownFormat.arg(
            int(std::ceil(videoCooldownRemainingMs() / 1000.0))));
        return;
    }
    // Labels that are mentioned in the prompt but not connected cause a warning only; the run goes
    // on without them.
    const QStringList unconnected = PromptAssembly::unconnectedLabels(
        prompt, CanvasInputs::mentionReferences(*document, nodeId));
    if (!unconnected.isEmpty())
        toastWarning(PromptAssembly::unconnectedWarning(unconnected));

    const bool configNode = node.is(NodeKind::Config);
    const int count = CanvasRecords::normalizeCount(QJsonValue(config.count));
    // Pictures can be asked for in numbers from any node, texts only from a configuration node.
    // Other runs count as one result in the task.
    const bool counted =
        mode == QLatin1String("image") || (mode == QLatin1String("text") && configNode);
    const QString title = prompt.trimmed().isEmpty() ? node.prompt().trimmed() : prompt.trimmed();
    RunPtr run = beginRun(nodeId, nodeId, mode, title, counted ? count : 1);
    run->config = config;
    run->prompt = prompt;
    run->configNode = configNode;

    QString promptText = prompt;
    // Text mode on a text node that already has content is a rewrite: the prompt becomes an
    // instruction, and the existing text is sent along with it. The answer goes to a new node, so
    // the original stays as it is.
    run->rewrite = mode == QLatin1String("text") && node.is(NodeKind::Text) &&
                   !node.content().trimmed().isEmpty();
    if (run->rewrite)
        promptText = CanvasRunTexts::RewriteIntro + QStringLiteral("\n\n") +
                     CanvasRunTexts::RewriteOriginal + QLatin1Char('\n') + node.content() +
                     QStringLiteral("\n\n") + CanvasRunTexts::RewriteRequest + QLatin1Char('\n') +
                     prompt;
    run->assembled =
        PromptAssembly::assemble(node, CanvasInputs::inputsOf(*document, nodeId), promptText);
    run->assembledText = run->assembled.prompt.trimmed();
    // An empty text cannot be sent as a question. The run ends without a message, and its task is
    // removed while the run still owns the node.
    if (run->cancel.isCancelled() ||
        (mode == QLatin1String("text") && run->assembledText.isEmpty())) {
        if (m_services.tasks && owns(run))
            m_services.tasks->remove(nodeId);
        endRun(run);
        return;
    }
    // An image node is left to runImage(), and the source of a rewrite keeps its state. For the
    // others, marked records that the node was set to loading, so failRun() knows to give it the
    // error too.
    if (!node.is(NodeKind::Image) && !run->rewrite) {
        run->marked = true;
        document->updateNode(nodeId, [&](CanvasNode &n) {
            // A configuration node stores the fully assembled text; other nodes store the prompt
            // as it was typed.
            n.setMetadataField(NodeFields::Prompt, configNode ? run->assembledText : prompt);
            n.setStatus(kLoading);
            n.removeMetadataField(NodeFields::ErrorDetails);
        });
    }
    if (mode == QLatin1String("video"))
        runVideo(run);
    else if (mode == QLatin1String("text"))
        runText(run);
    else
        runImage(run);
}

// Lays out the nodes for the pictures and sends one request for each picture. An empty image node
// is filled in place; otherwise a new root node is made beside the source. For a count above one
// the root is joined by as many member nodes: a count of 4 gives one root and 4 members, and the
// root shows the first picture to arrive.
void CanvasGeneration::runImage(const RunPtr &run) {
    CanvasDocument *document = m_editor->document();
    // Copied, because the updates and the insertion below change the document while the node's
    // fields are still needed.
    const CanvasNode node = *document->node(run->nodeId);
    const int n = CanvasRecords::normalizeCount(QJsonValue(run->config.count));
    const bool image = node.is(NodeKind::Image);
    const bool intoItself = image && node.content().isEmpty();
    const bool selfEdit = image && !intoItself;
    // An image node that has a picture is itself the thing to edit, so its own picture takes the
    // place of the assembled references.
    if (selfEdit) {
        ReferenceImage own;
        own.id = node.id;
        own.name = node.title.isEmpty() ? node.id + QStringLiteral(".png") : node.title;
        own.type = node.mimeType().isEmpty() ? QStringLiteral("image/png") : node.mimeType();
        own.dataUrl = node.content();
        own.storageKey = node.storageKey();
        run->references = {own};
    } else {
        run->references = run->assembled.referenceImages;
    }
    // The list is cut before the edit flag is set, so a model with a limit of 0 gets a plain
    // generation request and not an edit with nothing attached.
    run->references = run->references.mid(0, referenceLimit(run->config));
    run->edit = !run->references.isEmpty();
    // The count has already been read into n. A request covers one target node, so the
    // configuration sent with it asks for a single picture.
    run->config.count = QStringLiteral("1");

    const QString &T = run->assembledText;
    // These settings are stored in the nodes that will hold the pictures. A later retry reads them
    // back in place of the current settings, and recovery uses generationType to recognise a
    // picture made by a run.
    run->record = {{QStringLiteral("generationType"),
                    run->edit ? QStringLiteral("edit") : QStringLiteral("generation")},
                   {QStringLiteral("model"), run->config.model},
                   {QStringLiteral("size"), run->config.size},
                   {QStringLiteral("quality"), run->config.quality},
                   {QStringLiteral("imageResolution"), run->config.imageResolution},
                   {QStringLiteral("imageOutputFormat"), run->config.imageOutputFormat},
                   {QStringLiteral("count"), n},
                   {QStringLiteral("references"), pictureReferences(run->references)}};

    QList<CanvasNode> made;
    QList<CanvasConnection> links;
    QStringList members;
    // Members exist only for a count above one; a single picture goes straight into the root.
    // Their ids are made first because the root's metadata lists them.
    for (int i = 0; n > 1 && i < n; ++i)
        members.append(newNodeId(NodeKind::Image));
    QJsonObject rootMeta{{NodeFields::Prompt, T},
                         {NodeFields::Status, kLoading},
                         {QStringLiteral("batchUsesReferenceImages"), run->edit}};
    if (n > 1) {
        rootMeta.insert(NodeFields::IsBatchRoot, true);
        rootMeta.insert(NodeFields::BatchChildIds, QJsonArray::fromStringList(members));
        rootMeta.insert(NodeFields::ImageBatchExpanded, true);
    }
    overlay(rootMeta, run->record);
    const QString rootTitle = titleFrom(T, CanvasRunTexts::GeneratedImage);
    QRectF rootBox;
    if (intoItself) {
        run->rootId = node.id;
        rootBox = NodeGeometry::rect(node);
        document->updateNode(node.id, [&](CanvasNode &n2) {
            n2.title = rootTitle;
            overlay(n2.metadata, rootMeta);
            n2.removeMetadataField(NodeFields::ErrorDetails);
        });
    } else {
        run->rootId = newNodeId(NodeKind::Image);
        // pictureEnded() uses this flag to tell a root made here from a source node that fills
        // itself.
        run->rootIsNew = true;
        rootBox = QRectF(besideOf(node), QSizeF(kMadeWidth, kMadeHeight));
        made.append(madeNode(NodeKind::Image, run->rootId, rootTitle, rootBox.topLeft(),
                             rootBox.size(), rootMeta));
        links.append(link(node.id, run->rootId));
        run->created.append(run->rootId);
    }
    for (int i = 0; i < members.size(); ++i) {
        // Members stand in two columns to the right of the root, row by row. Index 3 is column 1
        // of row 1, at right + 120 + 376 and top + 276.
        const int column = i % 2;
        const int row = i / 2;
        const QPointF at(rootBox.right() + 120 + column * 376.0, rootBox.top() + row * 276.0);
        QJsonObject meta{{NodeFields::Prompt, T},
                         {NodeFields::Status, kLoading},
                         {NodeFields::BatchRootId, run->rootId}};
        overlay(meta, run->record);
        made.append(madeNode(NodeKind::Image, members.at(i), rootTitle, at,
                             QSizeF(kMadeWidth, kMadeHeight), meta));
        links.append(link(run->rootId, members.at(i)));
        run->created.append(members.at(i));
    }
    // The new nodes and their links go in with one call, after the list is complete, so a link
    // does not enter the board before its nodes.
    if (!made.isEmpty())
        document->insert(made, links);
    if (selfEdit) {
        // The source keeps its picture; the edited version appears in the new root.
        document->updateNode(node.id, [](CanvasNode &n2) { n2.setStatus(kSuccess); });
    } else if (!run->configNode && !intoItself) {
        // A source that is neither an image nor a configuration node turns into a text node
        // holding the prompt as typed, linked to the picture beside it.
        const QString P = run->prompt;
        document->updateNode(node.id, [&](CanvasNode &n2) {
            n2.type = NodeKind::Text;
            n2.title = titleFrom(P, CanvasRunTexts::PromptTitle);
            n2.width = kMadeWidth;
            n2.height = kMadeHeight;
            n2.setContent(P);
            n2.setMetadataField(NodeFields::Prompt, P);
            n2.setMetadataField(NodeFields::FontSize, 14);
            n2.setStatus(kSuccess);
            n2.removeMetadataField(NodeFields::ErrorDetails);
        });
    }
    m_editor->selectOnly(node.id);
    m_editor->openPanel(node.id);

    // In a batch the requests go to the members and not to the root, which is only a showcase for
    // them.
    const QStringList targets = members.isEmpty() ? QStringList{run->rootId} : members;
    const RunRegistry::Entry entry{run->nodeId, run->nodeId, run->cancel, run->id};
    for (const QString &target : targets)
        m_registry.add(target, entry);
    // The root of a batch gets no request of its own but is loading as well, so it is registered
    // with the same token as the members.
    if (members.size() > 1)
        m_registry.add(run->rootId, entry);
    // Set to the full number before the first request goes out. Counted up request by request, an
    // early answer could bring it to zero and close the run too soon.
    run->pending = int(targets.size());
    for (const QString &target : targets)
        requestPicture(run, target);
}

void CanvasGeneration::requestPicture(const RunPtr &run, const QString &target) {
    // The target's node id goes along with the request. recoverInterrupted() later asks the
    // service by node id for pictures that did not get back.
    const GenerationOptions options{run->cancel, run->retry ? QString() : target};
    auto done = [this, run, target](Result<QList<GeneratedImage>> result) {
        if (run->closed)
            return;
        if (!result.ok())
            return pictureEnded(run, target, result.error());
        if (result.value().isEmpty())
            return pictureEnded(run, target, CanvasRunTexts::Failed);
        storePicture(
            run, result.value().first().dataUrl, [this, run, target](Result<QJsonObject> stored) {
                if (run->closed)
                    return;
                if (!stored.ok())
                    return pictureEnded(run, target, stored.error());
                const MediaStore::PictureResult picture = pictureFrom(stored.value());
                // The update fails when the node or the board is gone. The picture is then not
                // counted as arrived, but pictureEnded() below must still be reached to bring the
                // pending count down.
                const bool placed = updateNode(
                    run->projectId, target, [&](CanvasNode &node) { showPicture(node, picture); });
                if (placed) {
                    ++run->arrived;
                    // Looked up again after the edit above. The first picture to arrive finds no
                    // primary image on the root and takes that place; later ones leave it alone. A
                    // single picture has the root as its target, which then names itself.
                    const CanvasNode *root = m_editor->document()->node(run->rootId);
                    if (root && root->primaryImageId().isEmpty())
                        updateNode(run->projectId, run->rootId, [&](CanvasNode &node) {
                            showPicture(node, picture);
                            node.setMetadataField(NodeFields::PrimaryImageId, target);
                        });
                    if (m_services.tasks && owns(run))
                        m_services.tasks->setCompleted(run->nodeId, run->arrived);
                    if (run->configNode)
                        updateNode(run->projectId, run->nodeId, [](CanvasNode &node) {
                            // A configuration node is done as soon as one picture has arrived. The
                            // test for loading keeps a state it was given in the meantime, such as
                            // idle after a stop.
                            if (node.status() == kLoading)
                                node.setStatus(kSuccess);
                        });
                }
                // An empty message stands for success.
                pictureEnded(run, target, {});
            });
    };
    if (run->edit)
        m_images->requestEdit(run->config, run->assembledText, run->references, std::nullopt,
                              options, this, done);
    else
        m_images->requestGeneration(run->config, run->assembledText, options, this, done);
}

// Brings a picture into the media store from inline data, a file or a remote address and passes on
// its description as JSON. Failures along the way reach the same callback, so the caller has one
// place to handle them.
void CanvasGeneration::storePicture(const RunPtr &run, const QString &address,
                                    const std::function<void(Result<QJsonObject>)> &done) {
    if (!m_services.media)
        return done(Result<QJsonObject>::failure(CanvasRunTexts::Failed));
    auto keep = [done](Result<MediaStore::PictureResult> stored) {
        if (!stored.ok())
            return done(Result<QJsonObject>::failureOf(stored));
        done(Result<QJsonObject>::success(stored.value().toJson()));
    };
    // Inline data and files go to the media store as an address. Other addresses are first
    // downloaded here and stored as bytes.
    if (isInline(address) || address.startsWith(QLatin1String("file:"))) {
        m_services.media->uploadImageFromAddress(address, false, this, keep);
        return;
    }
    // The download's callback can outlive this object, so it holds a guarded pointer and tests it
    // before using the media store.
    QPointer<CanvasGeneration> self(this);
    TransferHooks hooks;
    // Stopping the run also stops the download.
    hooks.cancel = run->cancel;
    m_services.client->download(
        address, this,
        [self, keep, done](Result<QByteArray> bytes) {
            if (!self)
                return;
            if (!bytes.ok())
                return done(Result<QJsonObject>::failureOf(bytes));
            self->m_services.media->uploadImage(bytes.value(), QString(), false, self, keep);
        },
        hooks);
}

// Called once for each target, with a message if it failed. Only the call that brings pending to
// zero goes on to settle the run; the earlier ones just record their own outcome.
void CanvasGeneration::pictureEnded(const RunPtr &run, const QString &target,
                                    const QString &failure) {
    // Cancelled requests do not count as failures, so a stopped run shows no error on its nodes.
    if (!failure.isEmpty() && !run->cancel.isCancelled() &&
        !RunCancellation::isCancellation(failure)) {
        run->anyFailed = true;
        if (run->firstError.isEmpty())
            run->firstError = failure;
        // A target that this run no longer holds keeps the state it was given elsewhere.
        if (m_registry.holds(target, run->id))
            updateNode(run->projectId, target, [&](CanvasNode &node) {
                node.setStatus(kError);
                node.setErrorDetails(failure);
            });
    }
    m_registry.remove(target, run->id);
    if (--run->pending > 0)
        return;
    m_registry.remove(run->rootId, run->id);
    if (run->retry) {
        if (run->arrived == 0)
            return failRun(run, run->firstError);
        if (m_services.tasks && owns(run))
            m_services.tasks->finish(run->nodeId, true);
        return endRun(run);
    }
    // After a cancellation the task is dropped, and a configuration node that is still loading
    // goes back to idle.
    if (run->cancel.isCancelled()) {
        if (run->configNode)
            updateNode(run->projectId, run->nodeId, [](CanvasNode &node) {
                if (node.status() == kLoading)
                    node.setStatus(kIdle);
            });
        if (m_services.tasks && owns(run))
            m_services.tasks->remove(run->nodeId);
        return endRun(run);
    }
    const bool any = run->arrived > 0;
    // A run of one picture fails with the request's own message, as text and video runs do.
    const bool single =
        run->rootId == run->created.value(0, run->nodeId) && run->created.size() <= 1;
    const QString message =
        single && !run->firstError.isEmpty() ? run->firstError : CanvasRunTexts::AllPicturesFailed;
    // One picture that arrived is enough for the task to count as done, even if others failed; the
    // toast below then says that some did.
    if (m_services.tasks && owns(run))
        m_services.tasks->finish(run->nodeId, any, any ? QString() : message);
    if (run->anyFailed)
        toastError(any ? CanvasRunTexts::SomePicturesFailed : message);
    const auto settle = [&](const QString &id) {
        updateNode(run->projectId, id, [&](CanvasNode &node) {
            node.setStatus(any ? kSuccess : kError);
            if (any)
                node.removeMetadataField(NodeFields::ErrorDetails);
            else
                node.setErrorDetails(message);
        });
    };
    if (run->configNode)
        settle(run->nodeId);
    // A source that filled itself takes the overall outcome, as does a new root for which nothing
    // arrived. A new root with arrivals already shows a picture, so it only has to leave the
    // loading state if it is still in it.
    if (run->rootId == run->nodeId || (run->rootIsNew && !any))
        settle(run->rootId);
    else if (run->rootIsNew && any)
        updateNode(run->projectId, run->rootId, [](CanvasNode &node) {
            if (node.status() == kLoading)
                node.setStatus(kSuccess);
        });
    endRun(run);
}

// Makes one video, in the node itself when that is an empty video node and otherwise in a new node
// to its right. The request and the storing of the file are separate asynchronous steps, and the
// run can be closed during either.
void CanvasGeneration::runVideo(const RunPtr &run) {
    CanvasDocument *document = m_editor->document();
    const CanvasNode node = *document->node(run->nodeId);
    const QSizeF size = videoShape(run->config.size);
    const QJsonObject fields = videoFields(run->config, run->assembledText, run->assembled);
    QJsonObject meta = fields;
    meta.insert(NodeFields::Status, kLoading);
    QString target;
    if (node.is(NodeKind::Video) && node.content().isEmpty()) {
        target = node.id;
        document->updateNode(node.id, [&](CanvasNode &n) {
            overlay(n.metadata, meta);
            n.removeMetadataField(NodeFields::ErrorDetails);
        });
    } else {
        target = newNodeId(NodeKind::Video);
        run->created.append(target);
        // From here the new node shows the progress, so the source is set to success although the
        // video is still to be made.
        document->updateNode(node.id, [](CanvasNode &n) { n.setStatus(kSuccess); });
        document->insert(
            {madeNode(NodeKind::Video, target,
                      titleFrom(run->assembledText, CanvasRunTexts::GeneratedVideo),
                      {node.position.x() + node.width + kGap, node.position.y()}, size, meta)},
            {link(node.id, target)});
    }
    m_registry.add(target, {run->nodeId, run->nodeId, run->cancel, run->id});
    const GenerationOptions options{run->cancel, {}};
    const QString projectId = run->projectId;
    m_videos->requestVideoGeneration(
        run->config, run->assembledText, run->assembled.referenceImages,
        run->assembled.referenceVideos, run->assembled.referenceAudios, options,
        [this, run, target](const QString &taskId) {
            // The service's task id is written to the node as soon as it is known. After an
            // interruption recoverInterrupted() can ask for the video only if this id is there.
            if (!run->closed && m_registry.holds(target, run->id))
                updateNode(run->projectId, target, [&](CanvasNode &n) {
                    n.setMetadataField(QStringLiteral("videoTaskId"), taskId);
                });
        },
        this,
        [this, run, target, fields](Result<VideoResult> result) {
            if (run->closed)
                return;
            if (!result.ok()) {
                // endRun() removes the registry entry of the source node only, so the target's
                // entry has to be removed here first.
                m_registry.remove(target, run->id);
                return failRun(run, result.error());
            }
            m_videos->storeGeneratedVideo(
                result.value(), this, [this, run, target, fields](Result<QJsonObject> stored) {
                    // Storing takes time too, so the run may have been stopped since the request
                    // was answered.
                    if (run->closed)
                        return;
                    m_registry.remove(target, run->id);
                    if (!stored.ok())
                        return failRun(run, stored.error());
                    updateNode(run->projectId, target, [&](CanvasNode &n) {
                        showVideo(n, mediaFrom(stored.value()), fields);
                    });
                    if (m_services.tasks && owns(run))
                        m_services.tasks->finish(run->nodeId, true);
                    endRun(run);
                });
        });
}

// Chooses which nodes receive answers and asks once for each. A configuration node or a rewrite
// gets new nodes beside the source; any other node is filled in place.
void CanvasGeneration::runText(const RunPtr &run) {
    CanvasDocument *document = m_editor->document();
    const CanvasNode node = *document->node(run->nodeId);
    const int k =
        run->configNode ? CanvasRecords::normalizeCount(QJsonValue(run->config.count)) : 1;
    QList<CanvasNode> made;
    QList<CanvasConnection> links;
    if (run->configNode || run->rewrite) {
        const QPointF start = besideOf(node);
        const QString title = titleFrom(run->assembledText, CanvasRunTexts::GeneratedText);
        for (int i = 0; i < k; ++i) {
            const QString id = newNodeId(NodeKind::Text);
            // Spreads the new nodes evenly above and below the start point: 3 nodes get offsets of
            // -276, 0 and 276, and 2 nodes get -138 and 138.
            const QPointF at(start.x(), start.y() + (i - (k - 1) / 2.0) * 276);
            made.append(madeNode(NodeKind::Text, id, title, at, QSizeF(kMadeWidth, kMadeHeight),
                                 {{NodeFields::Prompt, run->assembledText},
                                  {NodeFields::Status, kLoading},
                                  {NodeFields::FontSize, 14}}));
            links.append(link(node.id, id));
            run->created.append(id);
        }
        document->insert(made, links);
        run->textTargets = run->created;
    } else {
        run->textTargets = {node.id};
    }
    const RunRegistry::Entry entry{run->nodeId, run->nodeId, run->cancel, run->id};
    for (const QString &target : std::as_const(run->textTargets))
        m_registry.add(target, entry);
    run->pending = int(run->textTargets.size());
    // Only runs from a node other than a configuration node show the text while it is coming in,
    // and these have a single target.
    for (const QString &target : std::as_const(run->textTargets))
        askText(run, target, !run->configNode);
}

// Builds the message, which may involve loading reference pictures, and then sends it. Both steps
// report to the same closure, so a failure in either brings the pending count down exactly as an
// answer does.
void CanvasGeneration::askText(const RunPtr &run, const QString &target, bool stream) {
    const GenerationOptions options{run->cancel, {}};
    auto ended = [this, run, target](const Result<QString> &answer) {
        if (run->closed)
            return;
        // Answers are kept in the run and written together by textEnded(). Of several errors the
        // first is the one reported.
        if (answer.ok())
            run->answers.insert(target, answer.value());
        else if (run->firstError.isEmpty())
            run->firstError = answer.error();
        // Partial text still waiting for the timer is dropped, or it would be written over the
        // finished answer.
        m_streamed.remove(target);
        if (--run->pending == 0)
            textEnded(run);
    };
    m_texts->buildUserMessage(
        run->assembledText, run->assembled.referenceImages, run->cancel, this,
        [this, run, target, stream, options, ended](Result<QJsonObject> message) {
            if (run->closed)
                return;
            if (!message.ok())
                return ended(Result<QString>::failure(message.error()));
            m_texts->requestImageQuestion(
                run->config, QJsonArray{message.value()},
                [this, run, target, stream](const QString &text) {
                    // A target that was stopped or taken over gets no more partial text.
                    if (stream && !run->closed && m_registry.holds(target, run->id))
                        scheduleStreamWrite(run->projectId, target, text);
                },
                options, this, ended);
        });
}

void CanvasGeneration::textEnded(const RunPtr &run) {
    for (const QString &target : std::as_const(run->textTargets))
        m_registry.remove(target, run->id);
    // One failed answer fails the run as a whole, and the answers that did arrive are then not
    // written by this method. A cancellation is told apart from a failure and only removes the
    // task.
    if (!run->firstError.isEmpty() || run->cancel.isCancelled()) {
        if (run->cancel.isCancelled() || RunCancellation::isCancellation(run->firstError)) {
            if (m_services.tasks && owns(run))
                m_services.tasks->remove(run->nodeId);
            return endRun(run);
        }
        return failRun(run, run->firstError);
    }
    if (sameBoard(run->projectId)) {
        CanvasDocument *document = m_editor->document();
        QStringList changed = run->created;
        // In a fresh rewrite the source was not set to loading, so it is left out. In the other
        // cases it has to leave that state along with the new nodes.
        if (run->configNode || run->retry || !run->rewrite)
            changed.prepend(run->nodeId);
        document->updateNodes(changed, [&](CanvasNode &node) {
            node.removeMetadataField(NodeFields::ErrorDetails);
            node.setStatus(kSuccess);
            // New nodes receive their own answer. A retried node also takes over the prompt that
            // was sent, and a node filled in place becomes a text node titled after its prompt. A
            // configuration node falls through all branches and changes only its status.
            if (run->created.contains(node.id)) {
                node.setContent(run->answers.value(node.id));
            } else if (run->retry) {
                node.setContent(run->answers.value(node.id));
                node.setMetadataField(NodeFields::Prompt, run->assembledText);
            } else if (!run->configNode) {
                node.type = NodeKind::Text;
                node.title = titleFrom(run->prompt, CanvasRunTexts::GeneratedText);
                node.setContent(run->answers.value(node.id));
                // A size that is already set is kept.
                if (node.fontSize() <= 0)
                    node.setMetadataField(NodeFields::FontSize, 14);
            }
        });
    }
    if (m_services.tasks && owns(run))
        m_services.tasks->finish(run->nodeId, true);
    endRun(run);
}

void CanvasGeneration::scheduleStreamWrite(const QString &projectId, const QString &nodeId,
                                           const QString &text) {
    // Replaces text still waiting for the same node. Since writeStreamed() sets it as the whole
    // content, text must be the answer so far and not just the latest piece.
    m_streamed.insert(nodeId, {projectId, text});
    // A running timer is not restarted. Restarting it at each piece would put off the write for as
    // long as pieces keep coming quickly.
    if (!m_streamTimer.isActive())
        m_streamTimer.start();
}

void CanvasGeneration::writeStreamed() {
    // The waiting texts are taken out before the document is changed, so text scheduled meanwhile
    // goes into a fresh table.
    const QHash<QString, StreamedText> pending = std::exchange(m_streamed, {});
    QStringList ids;
    // Text that was streamed for a board no longer shown is dropped.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        if (sameBoard(it->projectId))
            ids.append(it.key());
    if (ids.isEmpty())
        return;
    m_editor->document()->updateNodes(ids, [&](CanvasNode &node) {
        node.type = NodeKind::Text;
        node.setContent(pending.value(node.id).text);
        if (node.fontSize() <= 0)
            node.setMetadataField(NodeFields::FontSize, 14);
    });
}

void CanvasGeneration::requestStop(const QString &nodeId) {
    // Only asks for confirmation; the stopping itself is done by stopNodeGeneration().
    if (isRunning(nodeId))
        emit stopConfirmationRequested(nodeId);
}

void CanvasGeneration::stopNodeGeneration(const QString &nodeId) {
    // The registry does the cancelling and returns the ids of the nodes affected, which are needed
    // below to tidy their state.
    const QSet<QString> touched = m_registry.stop(nodeId);
    // With the owner entry gone, late callbacks of the run fail owns() and leave the task list
    // alone.
    if (m_owners.remove(nodeId) > 0)
        emit runningChanged();
    if (m_services.tasks)
        m_services.tasks->remove(nodeId);
    // Otherwise the timer could still write partial text into a node after it was stopped.
    for (const QString &id : touched)
        m_streamed.remove(id);
    if (!m_editor || !m_editor->document()->isLoaded() || touched.isEmpty())
        return;
    QStringList ids(touched.cbegin(), touched.cend());
    ids.append(nodeId);
    CanvasDocument *document = m_editor->document();
    // Only nodes that are still loading go back to idle. Pictures that were finished before the
    // stop, and nodes deleted meanwhile, are left out.
    ids.removeIf([document](const QString &id) {
        const CanvasNode *node = document->node(id);
        return !node || node->status() != kLoading;
    });
    if (!ids.isEmpty())
        document->updateNodes(ids, [](CanvasNode &node) {
            node.setStatus(kIdle);
            node.removeMetadataField(NodeFields::ErrorDetails);
        });
}

// Puts a configuration node to the right of a text node and links the two, ready for a picture to
// be made from the text. It does not start a run.
void CanvasGeneration::textToImage(const QString &nodeId) {
    const std::optional<CanvasNode> shown = shownNode(nodeId);
    if (!shown)
        return;
    const CanvasNode &node = *shown;
    CanvasDocument *document = m_editor->document();
    // The content comes first and the prompt is the fallback. Whichever is used is written to both
    // fields below, trimmed, so they agree afterwards.
    QString text = node.content().trimmed();
    if (text.isEmpty())
        text = node.prompt().trimmed();
    if (text.isEmpty()) {
        toastWarning(CanvasRunTexts::EmptyTextNode);
        return;
    }
    const QSizeF config = defaultSize(NodeKind::Config);
    // CanvasNode::create() is given a centre, hence the half width added after the gap. Vertically
    // the two nodes are centred on each other.
    const QPointF centre(node.position.x() + node.width + kGap + config.width() / 2,
                         node.position.y() + node.height / 2);
    QJsonObject meta = ConfigNodeDefaults::metadata();
    // The new node starts with an empty prompt; the text stays in the source node that is linked
    // to it.
    meta.insert(NodeFields::Prompt, QString());
    const QString id = newNodeId(NodeKind::Config);
    const std::optional<CanvasNode> made = CanvasNode::create(NodeKind::Config, centre, id, meta);
    // The source is changed only after the new node could be made, so a failure leaves the board
    // as it was.
    if (!made)
        return;
    document->updateNode(nodeId, [&](CanvasNode &n) {
        n.setContent(text);
        n.setMetadataField(NodeFields::Prompt, text);
        n.setStatus(kSuccess);
    });
    document->insert({*made}, {link(nodeId, id)}, {true, id});
    m_editor->selectOnly(id);
    m_editor->openPanel(id);
}

// Repeats the generation of one node in place. A picture that carries a record of its making is
// repeated from that record; other nodes use the settings and prompt of the nearest configuration
// node upstream, or their own. The run starts only once its references are known, which may take a
// lookup in the media store.
void CanvasGeneration::retryNodeGeneration(const QString &nodeId) {
    if (!m_services.client || !m_services.config)
        return;
    const std::optional<CanvasNode> shown = shownNode(nodeId);
    if (!shown)
        return;
    const CanvasNode &X = *shown;
    CanvasDocument *document = m_editor->document();

    // The nearest configuration node upstream, breadth first; X itself when there is none.
    QString upstream = nodeId;
    {
        // Turns the connections around, from a node to its sources, so that the search does not
        // have to go through the whole list at each step.
        QHash<QString, QStringList> sources;
        for (const CanvasConnection &connection : document->connections())
            sources[connection.toNodeId].append(connection.fromNodeId);
        // Holding the start node and each queued one, this set makes the search end on boards
        // whose connections form a loop.
        QSet<QString> seen{nodeId};
        std::queue<QString> queue;
        for (const QString &source : sources.value(nodeId))
            if (!seen.contains(source)) {
                seen.insert(source);
                queue.push(source);
            }
        while (!queue.empty()) {
            const QString id = queue.front();
            queue.pop();
            const CanvasNode *candidate = document->node(id);
            // A source id without a node on the board cannot match, but the search still goes on
            // through its own sources.
            if (candidate && candidate->is(NodeKind::Config)) {
                upstream = id;
                break;
            }
            for (const QString &source : sources.value(id))
                if (!seen.contains(source)) {
                    seen.insert(source);
                    queue.push(source);
                }
        }
    }
    const CanvasNode U = *document->node(upstream);

    QJsonObject recordedMeta;
    if (X.is(NodeKind::Image)) {
        // A batch member starts from the record of its root and lays its own metadata on top, so
        // its own values win and gaps are filled from the root.
        if (const CanvasNode *root = document->node(X.batchRootId()))
            recordedMeta = root->metadata;
        overlay(recordedMeta, X.metadata);
    }
    const bool recorded = recordedMeta.contains(QLatin1String("generationType"));
    const QString mode = modeOf(X);
    const AiConfig &current = m_services.config->config();
    AiConfig config;
    if (recorded) {
        config = current;
        // Recorded values take precedence; a field missing from the record falls back to the
        // current setting.
        const auto pick = [&](const char *field, const QString &fallback) {
            const QString value = recordedMeta.value(QLatin1String(field)).toString();
            return value.isEmpty() ? fallback : value;
        };
        config.model =
            pick("model", current.imageModel.isEmpty() ? current.model : current.imageModel);
        config.quality = pick("quality", current.quality);
        config.size = pick("size", current.size);
        config.imageResolution = pick("imageResolution", current.imageResolution);
        config.imageOutputFormat = pick("imageOutputFormat", current.imageOutputFormat);
    } else {
        config = EffectiveConfig::of(current, U, mode);
    }
    // A retry replaces one node, so it asks for one result whatever the count was originally.
    config.count = QStringLiteral("1");
    if (config.model.trimmed().isEmpty()) {
        m_services.config->openConfigDialog(true);
        return;
    }
    AssembledPrompt assembled;
    if (!recorded) {
        // The prompt of the upstream node comes before the node's own. Without a configuration
        // node upstream the two are the same node.
        const QString basis = !U.prompt().isEmpty() ? U.prompt() : X.prompt();
        assembled = PromptAssembly::assemble(U, CanvasInputs::inputsOf(*document, upstream), basis);
    }
    const QString prompt =
        (recorded ? recordedMeta.value(NodeFields::Prompt).toString() : assembled.prompt).trimmed();
    if (prompt.isEmpty()) {
        toastWarning(CanvasRunTexts::NoPromptToRetry);
        return;
    }
    // The record says whether the picture was an edit; without one, having reference pictures
    // makes it an edit.
    const bool edit = recorded ? recordedMeta.value(QLatin1String("generationType")).toString() ==
                                     QLatin1String("edit")
                               : !assembled.referenceImages.isEmpty();
    if (mode == QLatin1String("video") && videoCooldownRemainingMs() > 0) {
        toastWarning(CanvasRunTexts::VideoCooldownFormat.arg(
            int(std::ceil(videoCooldownRemainingMs() / 1000.0))));
        return;
    }
    const QJsonArray recordedRefs = recordedMeta.value(QLatin1String("references")).toArray();
    // Captures copies rather than references, because with stored pictures to resolve it runs
    // after this method has returned.
    const auto start = [this, X, upstream, mode, prompt, config, assembled, recorded, edit,
                        recordedMeta](const QList<ReferenceImage> &references) {
        // Opened here and not earlier, so a retry that is refused for lost references leaves
        // neither a run nor a task behind.
        RunPtr run = beginRun(X.id, upstream, mode, prompt, 1);
        run->retry = true;
        run->config = config;
        run->prompt = prompt;
        run->assembledText = prompt;
        run->assembled = assembled;
        run->edit = edit;
        run->references = references.mid(0, referenceLimit(config));
        run->marked = true;
        // The generation type, count and references are copied from an existing record, so
        // retrying one member of a batch of 4 still records 4. The model, size and quality are
        // those actually used.
        run->record = {
            {QStringLiteral("generationType"),
             recorded ? recordedMeta.value(QLatin1String("generationType"))
                      : QJsonValue(edit ? QStringLiteral("edit") : QStringLiteral("generation"))},
            {QStringLiteral("model"), config.model},
            {QStringLiteral("size"), config.size},
            {QStringLiteral("quality"), config.quality},
            {QStringLiteral("count"),
             recorded ? recordedMeta.value(QLatin1String("count")).toInt(1) : 1},
            {QStringLiteral("references"), recorded
                                               ? recordedMeta.value(QLatin1String("references"))
                                               : QJsonValue(pictureReferences(run->references))}};
        updateNode(run->projectId, X.id, [](CanvasNode &node) {
            node.setStatus(kLoading);
            node.removeMetadataField(NodeFields::ErrorDetails);
        });
        if (mode == QLatin1String("text")) {
            // A text retry skips runText(), so the target and the pending count that textEnded()
            // relies on are set here.
            run->textTargets = {X.id};
            run->pending = 1;
            askText(run, X.id, true);
        } else if (mode == QLatin1String("video")) {
            retryVideo(run);
        } else {
            retryImage(run);
        }
    };
    // Only a recorded edit has references to look up. The other cases start at once, without any
    // or with the assembled ones.
    if (!(recorded && edit)) {
        start(recorded ? QList<ReferenceImage>() : assembled.referenceImages);
        return;
    }
    // Recorded references: stored pictures by key, other entries as addresses.
    QList<ReferenceImage> references;
    QStringList keys;
    for (int i = 0; i < recordedRefs.size(); ++i) {
        const QString entry = recordedRefs.at(i).toString();
        ReferenceImage reference;
        reference.id = QString::number(i);
        reference.name = QStringLiteral("reference-%1.png").arg(i);
        reference.type = QStringLiteral("image/png");
        // An entry with this prefix is a key into the media store and must be resolved before the
        // request; anything else is used as an address.
        if (entry.startsWith(QLatin1String("image:"))) {
            reference.storageKey = entry;
            keys.append(entry);
        } else {
            reference.url = entry;
        }
        references.append(reference);
    }
    // No run is open at this point, so the error is put on the node directly and not through
    // failRun().
    const auto lost = [this, nodeId] {
        toastError(CanvasRunTexts::ReferenceLost);
        updateNode(m_projectId, nodeId, [](CanvasNode &node) {
            node.setStatus(kError);
            node.setErrorDetails(CanvasRunTexts::ReferenceLost);
        });
    };
    // An edit whose list is empty or has an unreadable entry is refused, since it would be made
    // from something other than the original sources.
    if (recordedRefs.isEmpty() ||
        std::any_of(recordedRefs.cbegin(), recordedRefs.cend(),
                    [](const QJsonValue &v) { return v.toString().isEmpty(); })) {
        lost();
        return;
    }
    // Stored pictures cannot be found without a media store, so keys then count as lost. With
    // addresses alone there is nothing to wait for.
    if (keys.isEmpty() || !m_services.media) {
        if (!keys.isEmpty())
            return lost();
        start(references);
        return;
    }
    const QString projectId = m_projectId;
    m_services.media->resolveMany(
        keys, this,
        [this, keys, references, start, lost, projectId](const QHash<QString, QString> &found) {
            // The board may have changed during the lookup. This test comes before lost() and
            // start(), both of which work on whatever project is current.
            if (!sameBoard(projectId))
                return;
            // One missing picture is enough to refuse the retry; it is not sent with the rest.
            for (const QString &key : keys)
                if (!found.contains(key))
                    return lost();
            start(references);
        });
}

// Asks for one picture and puts it into the node itself. With a single request there is nothing to
// gather, so each failure goes straight to failRun().
void CanvasGeneration::retryImage(const RunPtr &run) {
    run->pending = 1;
    const GenerationOptions options{run->cancel, {}};
    auto done = [this, run](Result<QList<GeneratedImage>> result) {
        if (run->closed)
            return;
        if (!result.ok())
            return failRun(run, result.error());
        if (result.value().isEmpty())
            return failRun(run, CanvasRunTexts::Failed);
        storePicture(run, result.value().first().dataUrl, [this, run](Result<QJsonObject> stored) {
            if (run->closed)
                return;
            if (!stored.ok())
                return failRun(run, stored.error());
            const MediaStore::PictureResult picture = pictureFrom(stored.value());
            updateNode(run->projectId, run->nodeId, [&](CanvasNode &node) {
                // A retried picture keeps its top left corner and changes size to the right and
                // downward, unlike showPicture(), which keeps the centre.
                const QPointF topLeft = node.position;
                node.type = NodeKind::Image;
                overlay(node.metadata, NodeBuilder::pictureMetadata(picture));
                // The record is laid over the picture's own fields, so the next retry finds the
                // settings used for this one.
                overlay(node.metadata, run->record);
                node.setMetadataField(NodeFields::Prompt, run->assembledText);
                node.removeMetadataField(NodeFields::ErrorDetails);
                const QSizeF size =
                    MediaFit::fit(QSizeF(picture.width, picture.height), kPictureBox);
                node.position = topLeft;
                node.width = size.width();
                node.height = size.height();
            });
            if (m_services.tasks && owns(run))
                m_services.tasks->finish(run->nodeId, true);
            endRun(run);
        });
    };
    if (run->edit)
        m_images->requestEdit(run->config, run->assembledText, run->references, std::nullopt,
                              options, this, done);
    else
        m_images->requestGeneration(run->config, run->assembledText, options, this, done);
}

// Makes the video again for the same node. The reference pictures come from run->references, which
// is already cut to the limit, while the clips come from the assembled prompt.
void CanvasGeneration::retryVideo(const RunPtr &run) {
    QJsonObject fields = videoFields(run->config, run->assembledText, run->assembled);
    // Left out of the fields so that laying them over the metadata does not touch the list of
    // references stored in the node.
    fields.remove(QStringLiteral("references"));
    const GenerationOptions options{run->cancel, {}};
    m_videos->requestVideoGeneration(
        run->config, run->assembledText, run->references, run->assembled.referenceVideos,
        run->assembled.referenceAudios, options, [](const QString &) {}, this,
        [this, run, fields](Result<VideoResult> result) {
            if (run->closed)
                return;
            if (!result.ok())
                return failRun(run, result.error());
            m_videos->storeGeneratedVideo(
                result.value(), this, [this, run, fields](Result<QJsonObject> stored) {
                    if (run->closed)
                        return;
                    if (!stored.ok())
                        return failRun(run, stored.error());
                    updateNode(run->projectId, run->nodeId, [&](CanvasNode &node) {
                        showVideo(node, mediaFrom(stored.value()), fields);
                    });
                    if (m_services.tasks && owns(run))
                        m_services.tasks->finish(run->nodeId, true);
                    endRun(run);
                });
        });
}

// Called when a board has been loaded. It looks for nodes marked as interrupted and asks the
// service whether their results exist after all, pictures by node id and videos by stored task id.
// No new generation is requested.
void CanvasGeneration::recoverInterrupted() {
    if (!m_images || !m_editor)
        return;
    CanvasDocument *document = m_editor->document();
    const QString projectId = m_projectId;
    QStringList pictures;
    QHash<QString, QString> videos;
    for (const CanvasNode &node : document->nodes()) {
        // An interrupted node is recognised by its exact error text, so nodes that failed for
        // another reason are left alone.
        if (node.status() != kError || node.errorDetails() != CanvasTexts::Interrupted)
            continue;
        const QString taskId = node.text(QStringLiteral("videoTaskId"));
        // A video without a task id cannot be asked for. Batch roots are passed over because they
        // get their picture from a member below.
        if (node.is(NodeKind::Video) && !taskId.isEmpty())
            videos.insert(node.id, taskId);
        else if (node.is(NodeKind::Image) && !node.isBatchRoot() &&
                 node.metadata.contains(QLatin1String("generationType")))
            pictures.append(node.id);
    }
    if (pictures.isEmpty() && videos.isEmpty())
        return;
    // The nodes look busy while the service is asked; what it cannot give back returns to the
    // interruption error.
    QStringList asking = pictures + videos.keys();
    document->updateNodes(asking, [](CanvasNode &node) { node.setStatus(kLoading); });
    const auto giveUp = [this, projectId](const QString &id) { giveUpRecovery(projectId, id); };
    // This run is not entered in m_runs or m_owners. It only lends storePicture() its cancel
    // token, so the nodes do not count as running.
    auto run = std::make_shared<Run>();
    run->projectId = projectId;
    for (const QString &id : std::as_const(pictures)) {
        m_images->queryImageResultsByClientId(
            id, this, [this, run, id, giveUp, projectId](const ImageResultLookup &lookup) {
                if (!sameBoard(projectId))
                    return;
                // A result that is not completed, or is completed without an address, puts the
                // node back into its interrupted state.
                if (lookup.status != QLatin1String("completed") || lookup.urls.isEmpty())
                    return giveUp(id);
                storePicture(
                    run, lookup.urls.first(),
                    [this, id, giveUp, projectId](Result<QJsonObject> stored) {
                        if (!stored.ok())
                            return giveUp(id);
                        const MediaStore::PictureResult picture = pictureFrom(stored.value());
                        if (!updateNode(projectId, id,
                                        [&](CanvasNode &node) { showPicture(node, picture); }))
                            return;
                        // The update above succeeded, so the node is known to be on the board and
                        // the lookup needs no test.
                        const QString rootId = m_editor->document()->node(id)->batchRootId();
                        const CanvasNode *root = m_editor->document()->node(rootId);
                        // The root takes the recovered picture if it has no primary image or is
                        // not in the success state. Once one member has filled it, later ones
                        // leave it as it is.
                        if (root &&
                            (root->primaryImageId().isEmpty() || root->status() != kSuccess))
                            updateNode(projectId, rootId, [&](CanvasNode &node) {
                                showPicture(node, picture);
                                node.setMetadataField(NodeFields::PrimaryImageId, id);
                            });
                        // A batch is linked to its source through the root, so the root's id is
                        // passed on for a member and the node's own id otherwise.
                        settleRecoveredSource(projectId, rootId.isEmpty() ? id : rootId);
                    });
            });
    }
    for (auto it = videos.cbegin(); it != videos.cend(); ++it) {
        VideoTask task;
        task.id = it.value();
        task.model = document->node(it.key())->text(QStringLiteral("model"));
        // The deadline is fixed once here and handed on from poll to poll, so repeated waiting
        // cannot extend it.
        recoverVideo(projectId, m_boardEpoch, it.key(), task,
                     m_services.clock->nowMs() + VideoProtocol::kRunLimitMs);
    }
}

void CanvasGeneration::giveUpRecovery(const QString &projectId, const QString &id) {
    updateNode(projectId, id, [](CanvasNode &node) {
        // A node whose state has changed while the service was being asked is left as it is.
        if (node.status() != kLoading)
            return;
        node.setStatus(kError);
        node.setErrorDetails(CanvasTexts::Interrupted);
    });
}

// After a result came back, clears the interruption from the configuration nodes linked directly
// to it and from the matching tasks.
void CanvasGeneration::settleRecoveredSource(const QString &projectId, const QString &id) {
    if (!sameBoard(projectId))
        return;
    CanvasDocument *document = m_editor->document();
    QStringList sources;
    for (const CanvasConnection &connection : document->connections()) {
        const CanvasNode *source = document->node(connection.fromNodeId);
        // The exact error text is tested here as well, so a source that failed for its own reasons
        // keeps its error.
        if (connection.toNodeId == id && source && source->is(NodeKind::Config) &&
            source->status() == kError && source->errorDetails() == CanvasTexts::Interrupted)
            sources.append(source->id);
    }
    if (!sources.isEmpty())
        document->updateNodes(sources, [](CanvasNode &node) {
            node.setStatus(kSuccess);
            node.removeMetadataField(NodeFields::ErrorDetails);
        });
    // The run's task was read back as interrupted; what came back makes it a finished one.
    if (!m_services.tasks)
        return;
    // A task is filed under the node its run was started for, which can be one of the sources or
    // the result itself, so both are tried. Only tasks that were ended by an interruption are
    // turned into finished ones.
    for (const QString &running : sources + QStringList{id}) {
        const std::optional<CanvasGenerationTask> task = m_services.tasks->task(running);
        if (task && task->status == QLatin1String("error") &&
            task->error == CanvasRunTexts::TaskInterrupted)
            m_services.tasks->finish(running, true);
    }
}

// Asks once for the state of a video and, while it is pending and there is time left, calls itself
// again after a wait. It ends by storing the video or by giving up.
void CanvasGeneration::recoverVideo(const QString &projectId, quint64 epoch, const QString &id,
                                    const VideoTask &task, qint64 until) {
    m_videos->pollVideoGenerationTask(
        task, {}, this, [this, projectId, epoch, id, task, until](Result<VideoPoll> poll) {
            // The project id alone would not do: after closing and reopening the same board a new
            // recovery is under way, and this older chain has to stop.
            if (epoch != m_boardEpoch || !sameBoard(projectId))
                return;
            // A video still pending at the deadline fails this test and is given up below, as is
            // one whose poll returned an error.
            if (poll.ok() && poll.value().status == VideoPoll::Status::Pending &&
                m_services.clock->nowMs() < until) {
                // Still being made on the service: look again, as a run would.
                GenerationRun::wait(*m_services.clock, VideoProtocol::kSeedanceIntervalMs,
                                    CancelToken(), false, this,
                                    [this, projectId, epoch, id, task, until](auto) {
                                        recoverVideo(projectId, epoch, id, task, until);
                                    });
                return;
            }
            if (!poll.ok() || poll.value().status != VideoPoll::Status::Completed)
                return giveUpRecovery(projectId, id);
            m_videos->storeGeneratedVideo(poll.value().result, this,
                                          [this, projectId, id](Result<QJsonObject> stored) {
                                              if (!stored.ok())
                                                  return giveUpRecovery(projectId, id);
                                              updateNode(projectId, id, [&](CanvasNode &node) {
                                                  // No fields are passed, so the prompt, model and
                                                  // other settings recorded in the node stay as they
                                                  // were.
                                                  showVideo(node, mediaFrom(stored.value()), {});
                                              });
                                              // A video has no batch root, so its own id is the
                                              // one its source is linked to.
                                              settleRecoveredSource(projectId, id);
                                          });
        });
}
