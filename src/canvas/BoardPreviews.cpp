/*
 * Keeps one miniature per board and redraws it on a single worker thread. An item's refresh() asks
 * image(), which answers at once with what it has and, if that is outdated, queues a drawing. The
 * result is posted back to the object's own thread, stored, and announced by `rendered`, which
 * makes the item ask again. The entry map is touched only on that thread and so needs no lock; the
 * worker sees nothing but its captured copies.
 */
#include "BoardPreviews.h"

#include "BlobStore.h"
#include "BoardPreview.h"
#include "CanvasStore.h"
#include "MediaStore.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSet>
#include <algorithm>
#include <cmath>

BoardPreviews::BoardPreviews(CanvasStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store) {
    // One drawing at a time: previews never compete with the UI for the cores.
    m_pool.setMaxThreadCount(1);
    if (m_store)
        connect(m_store, &CanvasStore::projectsChanged, this, &BoardPreviews::onProjectsChanged);
}

BoardPreviews::~BoardPreviews() {
    // Drops drawings not yet started, then waits for the running one. The wait must end before the
    // members go, because the job still uses this object as the target for posting its result.
    m_pool.clear();
    m_pool.waitForDone();
}

void BoardPreviews::waitForDone() {
    m_pool.waitForDone();
}

QString BoardPreviews::versionOf(const QString &updatedAt, QSize size, bool dark) {
    // A dark 320 by 180 preview of a board updated at T gives "T|320x180|1"; a change in any part
    // makes the stored image outdated.
    return QStringLiteral("%1|%2x%3|%4")
        .arg(updatedAt)
        .arg(size.width())
        .arg(size.height())
        .arg(dark ? 1 : 0);
}

bool BoardPreviews::isCurrent(const QString &projectId, QSize size, bool dark) const {
    if (!m_store)
        return false;
    const CanvasStore::ProjectList projects = m_store->projects();
    const auto project = std::ranges::find(*projects, projectId, &CanvasProject::id);
    if (project == projects->cend())
        return false;
    const auto entry = m_entries.constFind(projectId);
    // A pending entry is not current even if its stored version matches, since the drawing under
    // way will replace that image.
    return entry != m_entries.cend() && !entry->pending &&
           entry->version == versionOf(project->updatedAt, size, dark);
}

QImage BoardPreviews::image(const QString &projectId, QSize size, bool dark) {
    if (!m_store || size.isEmpty())
        return {};
    const CanvasStore::ProjectList projects = m_store->projects();
    const auto project = std::ranges::find(*projects, projectId, &CanvasProject::id);
    if (project == projects->cend())
        return {};
    Entry &entry = m_entries[projectId];
    const QString version = versionOf(project->updatedAt, size, dark);
    // One drawing per board at a time, even when another version is wanted. If the width goes 100,
    // 200, 300 while 100 is being drawn, the finished 100 triggers `rendered`, the item asks
    // again, and only 300 is drawn next.
    if (entry.version == version || entry.pending)
        return entry.image;
    entry.pending = true;
    // Picture files are looked up here, where the media store lives; reading and drawing
    // happen on the pool's thread from the shared, never-changed node list.
    QHash<QString, QString> files;
    if (MediaStore *media = m_store->mediaStore()) {
        for (const CanvasNode &node : project->nodes) {
            // Bounds the lookups on this thread; only pictures whose file was found count towards
            // the limit.
            if (files.size() >= BoardPreview::MaxPictures * 4)
                break;
            if (node.is(NodeKind::Image) && !node.storageKey().isEmpty())
                if (const QString file = media->pictures().filePath(node.storageKey());
                    !file.isEmpty())
                    files.insert(node.id, file);
        }
    }
    // Qt lists share their data until one side changes, so this copy is cheap and keeps the nodes
    // unchanged for the worker even if the store moves on.
    const QList<CanvasNode> nodes = project->nodes;
    QPointer<BoardPreviews> self(this);
    m_pool.start([self, projectId, version, nodes, files, size, dark] {
        QImage drawn = BoardPreview::render(nodes, files, size, dark);
        QMetaObject::invokeMethod(
            self,
            [self, projectId, version, drawn = std::move(drawn)] {
                if (!self)
                    return;
                // The version is the one captured at the request, so an image overtaken by a newer
                // edit is filed under its old version and isCurrent() still refuses it.
                Entry &done = self->m_entries[projectId];
                done.pending = false;
                done.version = version;
                done.image = drawn;
                emit self->rendered(projectId);
            },
            Qt::QueuedConnection);
    });
    return entry.image;
}

void BoardPreviews::onProjectsChanged() {
    const CanvasStore::ProjectList projects = m_store->projects();
    QSet<QString> ids;
    for (const CanvasProject &project : *projects)
        ids.insert(project.id);
    // Entries of deleted boards go before boardsChanged is emitted, so listeners that ask again
    // find only boards that still exist.
    m_entries.removeIf(
        [&](QHash<QString, Entry>::iterator entry) { return !ids.contains(entry.key()); });
    emit boardsChanged();
}

BoardPreviewItem::BoardPreviewItem(QQuickItem *parent)
    : QQuickPaintedItem(parent) {}

void BoardPreviewItem::setPreviews(BoardPreviews *previews) {
    if (m_previews == previews)
        return;
    // The old connections must go first, or a replaced BoardPreviews would keep refreshing this
    // item.
    disconnect(m_renderedConnection);
    disconnect(m_boardsConnection);
    m_previews = previews;
    if (m_previews) {
        m_renderedConnection =
            connect(m_previews, &BoardPreviews::rendered, this, [this](const QString &id) {
                if (id == m_projectId)
                    refresh();
            });
        m_boardsConnection =
            connect(m_previews, &BoardPreviews::boardsChanged, this, &BoardPreviewItem::refresh);
    }
    refresh();
    emit previewsChanged();
}

void BoardPreviewItem::setProjectId(const QString &id) {
    if (m_projectId == id)
        return;
    m_projectId = id;
    // The old picture shows a different board, so it is dropped at once; a theme or size change
    // keeps it on screen until the new one arrives.
    m_image = {};
    refresh();
    emit projectIdChanged();
}

void BoardPreviewItem::setDark(bool dark) {
    if (m_dark == dark)
        return;
    m_dark = dark;
    refresh();
    emit darkChanged();
}

void BoardPreviewItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        refresh();
}

QSize BoardPreviewItem::pixelSize() const {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    // Rounds up to whole device pixels: a width of 200.5 at ratio 1.5 is 300.75, so 301.
    return QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
}

void BoardPreviewItem::refresh() {
    bool ready = false;
    if (m_previews && !m_projectId.isEmpty() && !pixelSize().isEmpty()) {
        const QImage image = m_previews->image(m_projectId, pixelSize(), m_dark);
        // A null image means nothing has been drawn yet, and the picture already shown stays.
        // `ready` is asked separately because image() may return an outdated one.
        if (!image.isNull())
            m_image = image;
        ready = m_previews->isCurrent(m_projectId, pixelSize(), m_dark);
    }
    update();
    if (ready != m_ready) {
        m_ready = ready;
        emit readyChanged();
    }
}

void BoardPreviewItem::paint(QPainter *painter) {
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the image to the item, since it may still have the size of an earlier request.
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}
