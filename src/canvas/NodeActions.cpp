/*
 * Runs each toolbar action by looking the node up by id in the editor's document at call time, so
 * no node is held between calls. Reading methods return an empty value when the lookup finds
 * nothing, and the acting ones do nothing. Changes are made on a copy, which replaceNode writes
 * over the stored node as a whole. The two stores are plain pointers that this class does not own.
 */
#include "NodeActions.h"

#include "AssetStore.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CanvasTexts.h"
#include "MediaBytes.h"
#include "NodeAssetRecord.h"
#include "NodeDownload.h"
#include "NodeGeometry.h"
#include "NodeInfo.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

// The media store is asked for only when a canvas store exists; otherwise m_media is null.
NodeActions::NodeActions(QObject *parent)
    : NodeActions(nullptr, AssetStore::instance(),
                  CanvasStore::instance() ? CanvasStore::instance()->mediaStore() : nullptr,
                  parent) {}

NodeActions::NodeActions(CanvasEditor *editor, AssetStore *assets, MediaStore *media,
                         QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_assets(assets)
    , m_media(media) {}

NodeActions::~NodeActions() = default;

void NodeActions::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

// Null without an editor, which includes one destroyed meanwhile, since m_editor is a QPointer.
const CanvasNode *NodeActions::node(const QString &id) const {
    if (!m_editor)
        return nullptr;
    return m_editor->document()->node(id);
}

// Overwrites the whole stored node, so `changed` has to be built from a fresh lookup or newer
// values would be lost. m_editor is used unchecked because callers get here only after node() has
// found something.
void NodeActions::replaceNode(const CanvasNode &changed) {
    m_editor->document()->updateNode(changed.id, [&changed](CanvasNode &node) { node = changed; });
}

void NodeActions::saveToAssets(const QString &id) {
    const CanvasNode *found = node(id);
    if (!found || !m_assets)
        return;
    const Result<AssetRecord> record = NodeAssetRecord::fromNode(*found);
    if (!record.ok()) {
        ToastService::instance()->error(record.error());
        return;
    }
    m_assets->addAsset(record.value());
    ToastService::instance()->success(CanvasTexts::AddedToAssets);
}

QString NodeActions::mediaAddress(const QString &id) const {
    const CanvasNode *found = node(id);
    return found ? found->content() : QString();
}

QString NodeActions::downloadFileName(const QString &id) const {
    const CanvasNode *found = node(id);
    return found ? NodeDownload::fileName(*found) : QString();
}

void NodeActions::download(const QString &id, const QString &path) {
    const CanvasNode *found = node(id);
    if (!found || path.isEmpty())
        return;
    // The success toast and downloadFinished wait for the last callback. It captures path by
    // value, as the caller's string may be gone by then.
    MediaBytes::save(
        m_media, found->storageKey(), found->content(), path, this,
        [this](const QString &address, const MediaBytes::Done &done) {
            ServiceClient::instance().download(address, this, done);
        },
        {},
        [this, path](const Result<void> &saved) {
            if (!saved.ok()) {
                ToastService::instance()->error(
                    CanvasTexts::DownloadFailedFormat.arg(saved.error()));
                return;
            }
            ToastService::instance()->success(QStringLiteral("已下载"));
            emit downloadFinished(path);
        });
}

void NodeActions::copyPrompt(const QString &id) {
    const CanvasNode *found = node(id);
    if (!found)
        return;
    const QString prompt = found->metadata.value(QLatin1String("prompt")).toString().trimmed();
    if (prompt.isEmpty()) {
        ToastService::instance()->warning(CanvasTexts::NoPromptToCopy);
        return;
    }
    QGuiApplication::clipboard()->setText(prompt);
    ToastService::instance()->success(CanvasTexts::PromptCopied);
}

// Only the sign of direction counts, and zero steps up. A size that is not finite and positive
// starts from 14, so a step up gives 16. Clamping comes after the step: 31 up gives 33 and ends at
// 32.
int NodeActions::steppedFontSize(double current, int direction) {
    const double from = std::isfinite(current) && current > 0 ? current : DefaultFontSize;
    const double stepped = from + (direction < 0 ? -2 : 2);
    return int(std::clamp(std::round(stepped), double(MinFontSize), double(MaxFontSize)));
}

void NodeActions::stepFontSize(const QString &id, int direction) {
    const CanvasNode *found = node(id);
    if (!found || !found->is(NodeKind::Text))
        return;
    CanvasNode changed = *found;
    const int size = steppedFontSize(found->fontSize(), direction);
    // At a limit, such as 32 stepped up, the size stays the same and the document is left
    // untouched.
    if (size == found->fontSize())
        return;
    changed.setMetadataField(NodeFields::FontSize, size);
    replaceNode(changed);
}

CanvasNode NodeActions::withFreeResizeToggled(CanvasNode node) {
    const bool free = !node.freeResize();
    node.setMetadataField(NodeFields::FreeResize, free);
    // Only switching off on an image node reshapes the box; otherwise just the flag changes.
    if (free || !node.is(NodeKind::Image))
        return node;
    const double naturalWidth = node.naturalWidth();
    const double naturalHeight = node.naturalHeight();
    const bool natural = std::isfinite(naturalWidth) && std::isfinite(naturalHeight) &&
                         naturalWidth > 0 && naturalHeight > 0;
    // Without usable natural sizes the box's own ratio serves, which keeps its height as it was. A
    // height of zero is replaced by 1 to avoid dividing by it.
    const double ratio =
        natural ? naturalWidth / naturalHeight : node.width / (node.height > 0 ? node.height : 1);
    if (!std::isfinite(ratio) || ratio <= 0)
        return node;
    // The width stays and the height changes around the vertical centre. A 400 by 400 box at y 100
    // with a 1600 by 800 picture has its centre at 300 and ratio 2, so height and y both become
    // 200.
    const double centreY = node.position.y() + node.height / 2;
    node.height = node.width / ratio;
    node.position.setY(centreY - node.height / 2);
    return node;
}

void NodeActions::toggleFreeResize(const QString &id) {
    if (const CanvasNode *found = node(id))
        replaceNode(withFreeResizeToggled(*found));
}

QVariantList NodeActions::infoRows(const QString &id) const {
    const CanvasNode *found = node(id);
    return found ? NodeInfo::rows(*found) : QVariantList();
}

QString NodeActions::infoJson(const QString &id) const {
    const CanvasNode *found = node(id);
    return found ? NodeInfo::json(*found) : QString();
}

QString NodeActions::infoError(const QString &id) const {
    const CanvasNode *found = node(id);
    return found ? found->metadata.value(QLatin1String("errorDetails")).toString() : QString();
}
