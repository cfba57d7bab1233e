/*
 * Keeps a painted mask as a sparse set of alpha tiles and turns it into a full-size mask on
 * request. press, move and release queue their drawing on a one-thread pool, where it runs in
 * order under the mutex that guards Tiles. After each piece of work a call posted to the canvas's
 * own thread updates the painted flag and emits tilesChanged, upon which a view can fetch tiles
 * with takeChangedTiles. maskImage waits for the queue, while exportMask joins it and answers by
 * signal.
 */
#include "MaskCanvas.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstring>

// What the worker draws into, guarded by the canvas's mutex.
struct MaskCanvas::Tiles {
    QSize size;
    // Keyed by tile column and row, not by pixel. A missing tile means nothing is painted there.
    QHash<QPoint, QImage> tiles;
    // Also holds keys of tiles that were removed, so a view learns to drop them.
    QSet<QPoint> changed;
    // Tiles holding at least one painted pixel.
    QSet<QPoint> filled;
    QList<QPoint> outline;

    // Any alpha above 0 counts as painted, soft brush edges included.
    bool paintedAt(int x, int y) const {
        const auto it = tiles.constFind(QPoint(x / kTile, y / kTile));
        return it != tiles.constEnd() && it->constScanLine(y % kTile)[x % kTile] > 0;
    }
};

MaskCanvas::MaskCanvas(QObject *parent)
    : QObject(parent)
    , m_tiles(std::make_unique<Tiles>()) {
    // A single thread keeps queued strokes, clears and exports in the order they were made.
    m_worker.setMaxThreadCount(1);
}

// Work not yet started is discarded, but a running piece uses this object and its tiles, so it has
// to end first.
MaskCanvas::~MaskCanvas() {
    m_worker.clear();
    m_worker.waitForDone();
}

void MaskCanvas::setPictureSize(QSize size) {
    if (m_size == size)
        return;
    m_size = size;
    m_pressed = false;
    post([size](Tiles &tiles) {
        // Old keys are marked changed before the tiles go; afterwards there would be no record of
        // what a view must remove.
        for (auto it = tiles.tiles.cbegin(); it != tiles.tiles.cend(); ++it)
            tiles.changed.insert(it.key());
        tiles.tiles.clear();
        tiles.filled.clear();
        tiles.outline.clear();
        tiles.size = size;
    });
    emit pictureSizeChanged();
}

void MaskCanvas::setBrushSize(int size) {
    // Odd sizes round down to even before clamping, so 37 becomes 36.
    const int kept = std::clamp(size - size % 2, kMinBrush, kMaxBrush);
    if (m_brush == kept)
        return;
    m_brush = kept;
    emit brushSizeChanged();
}

void MaskCanvas::setErasing(bool erasing) {
    if (m_erasing == erasing)
        return;
    m_erasing = erasing;
    emit erasingChanged();
}

// The mutex is held only for `work`. The flag and the signals are handled on the canvas's thread,
// after the lock is released, so a slot can call a locking getter.
void MaskCanvas::post(std::function<void(Tiles &)> work) {
    m_worker.start([this, work = std::move(work)] {
        bool filled = false;
        {
            QMutexLocker lock(&m_mutex);
            work(*m_tiles);
            filled = !m_tiles->filled.isEmpty();
        }
        QMetaObject::invokeMethod(this, [this, filled] {
            if (m_painted != filled) {
                m_painted = filled;
                emit paintedChanged();
            }
            emit tilesChanged();
        });
    });
}

void MaskCanvas::press(QPointF point) {
    if (m_size.isEmpty())
        return;
    m_pressed = true;
    m_moved = false;
    m_last = point;
    post([](Tiles &tiles) { tiles.outline.clear(); });
    emit outlineChanged();
    if (!m_erasing)
        emit paintStarted();
}

void MaskCanvas::move(QPointF point) {
    if (!m_pressed || point == m_last)
        return;
    const QPointF from = m_last;
    m_last = point;
    m_moved = true;
    // Brush and mode are copied now, so changing them later does not alter segments still in the
    // queue.
    const int brush = m_brush;
    const bool erase = m_erasing;
    post([this, from, point, brush, erase](Tiles &tiles) {
        draw(tiles, from, point, false, brush, erase);
    });
}

void MaskCanvas::release() {
    if (!m_pressed)
        return;
    m_pressed = false;
    const QPointF at = m_last;
    // A press without movement has drawn nothing yet, so a single dot is drawn at that point.
    const bool dot = !m_moved;
    const int brush = m_brush;
    const bool erase = m_erasing;
    post([this, at, dot, brush, erase](Tiles &tiles) {
        if (dot)
            draw(tiles, at, at, true, brush, erase);
        // Rebuilt once per stroke, not per segment, because it scans the whole picture.
        tiles.outline =
            outlineOf(tiles.size, [&tiles](int x, int y) { return tiles.paintedAt(x, y); });
    });
    // Queued behind the work above on the same single thread, so listeners are told only after the
    // new outline is stored.
    m_worker.start([this] { QMetaObject::invokeMethod(this, &MaskCanvas::outlineChanged); });
}

void MaskCanvas::clear() {
    // Ends a stroke in progress: further moves are ignored until the next press.
    m_pressed = false;
    post([](Tiles &tiles) {
        for (auto it = tiles.tiles.cbegin(); it != tiles.tiles.cend(); ++it)
            tiles.changed.insert(it.key());
        tiles.tiles.clear();
        tiles.filled.clear();
        tiles.outline.clear();
    });
    m_worker.start([this] { QMetaObject::invokeMethod(this, &MaskCanvas::outlineChanged); });
}

void MaskCanvas::draw(Tiles &tiles, QPointF from, QPointF to, bool dot, int brush, bool erase) {
    const QRect picture(QPoint(0, 0), tiles.size);
    // Half the brush plus 2 pixels of margin for the antialiased edge; a brush of 20 reaches 12
    // pixels to each side.
    const double reach = brush / 2.0 + 2;
    // Normalized because a stroke to the left or upwards gives a rectangle of negative size, which
    // would miss its tiles.
    const QRect area = QRectF(from, to)
                           .normalized()
                           .adjusted(-reach, -reach, reach, reach)
                           .toAlignedRect()
                           .intersected(picture);
    if (area.isEmpty())
        return;
    const QColor ink(0, 0, 0, 255);
    for (int ty = area.top() / kTile; ty <= area.bottom() / kTile; ++ty) {
        for (int tx = area.left() / kTile; tx <= area.right() / kTile; ++tx) {
            const QPoint index(tx, ty);
            auto it = tiles.tiles.find(index);
            if (it == tiles.tiles.end()) {
                // Nothing is painted in a missing tile, so erasing need not create it.
                if (erase)
                    continue;
                QImage tile(kTile, kTile, QImage::Format_Alpha8);
                tile.fill(0);
                it = tiles.tiles.insert(index, tile);
            }
            {
                // The inner scope ends the painter before the tile's pixels are read below.
                QPainter painter(&*it);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.translate(-tx * kTile, -ty * kTile);
                // Tiles at the right and bottom can reach past the picture; the clip keeps paint
                // out of that part.
                painter.setClipRect(picture);
                if (erase)
                    painter.setCompositionMode(QPainter::CompositionMode_Clear);
                if (dot) {
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(ink);
                    painter.drawEllipse(from, brush / 2.0, brush / 2.0);
                } else {
                    painter.setPen(QPen(ink, brush, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    painter.drawLine(from, to);
                }
            }
            tiles.changed.insert(index);
            if (!erase)
                tiles.filled.insert(index);
            else if (!paintedIn(*it))
                tiles.filled.remove(index);
        }
    }
}

bool MaskCanvas::paintedIn(const QImage &tile) {
    for (int y = 0; y < tile.height(); ++y) {
        const uchar *line = tile.constScanLine(y);
        for (int x = 0; x < tile.width(); ++x)
            if (line[x])
                return true;
    }
    return false;
}

// The updates posted by finished work may still wait in the event loop, so the painted flag is
// brought up to date here directly.
void MaskCanvas::waitForIdle() {
    m_worker.waitForDone();
    bool filled = false;
    {
        QMutexLocker lock(&m_mutex);
        filled = !m_tiles->filled.isEmpty();
    }
    if (m_painted != filled) {
        m_painted = filled;
        emit paintedChanged();
    }
}

// Painted pixels become fully transparent and all others opaque white. Partly covered edge pixels
// count as painted, so the mask has hard edges. The result is null when the size is empty or
// memory runs out.
QImage MaskCanvas::composeMask(const Tiles &tiles, QSize size) {
    QImage mask(size, QImage::Format_ARGB32);
    if (mask.isNull())
        return mask;
    mask.fill(0xffffffff);
    for (auto it = tiles.tiles.cbegin(); it != tiles.tiles.cend(); ++it) {
        const int left = it.key().x() * kTile;
        const int top = it.key().y() * kTile;
        // Cuts tiles at the right and bottom edge to the part inside the picture, so no write
        // passes the end of a row.
        const int width = std::min(kTile, size.width() - left);
        const int height = std::min(kTile, size.height() - top);
        for (int y = 0; y < height; ++y) {
            const uchar *alpha = it->constScanLine(y);
            auto *out = reinterpret_cast<QRgb *>(mask.scanLine(top + y)) + left;
            for (int x = 0; x < width; ++x)
                if (alpha[x])
                    out[x] = 0;
        }
    }
    return mask;
}

QImage MaskCanvas::maskImage() {
    // Waits before locking; in the reverse order the queued work could never get the mutex, and
    // both would hang.
    m_worker.waitForDone();
    QMutexLocker lock(&m_mutex);
    return composeMask(*m_tiles, m_tiles->size);
}

void MaskCanvas::exportMask() {
    // Runs after the strokes already queued, so the export includes them. Encoding happens outside
    // the lock, and empty bytes in maskReady mean failure.
    m_worker.start([this] {
        QImage mask;
        {
            QMutexLocker lock(&m_mutex);
            mask = composeMask(*m_tiles, m_tiles->size);
        }
        QByteArray png;
        if (!mask.isNull()) {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!mask.save(&buffer, "PNG"))
                png.clear();
        }
        QMetaObject::invokeMethod(this, [this, png] { emit maskReady(png); });
    });
}

QHash<QPoint, QImage> MaskCanvas::takeChangedTiles() {
    QMutexLocker lock(&m_mutex);
    QHash<QPoint, QImage> changed;
    // A key whose tile was removed yields a null image, which tells the caller to drop it.
    for (const QPoint &index : std::as_const(m_tiles->changed))
        changed.insert(index, m_tiles->tiles.value(index));
    m_tiles->changed.clear();
    return changed;
}

QHash<QPoint, QImage> MaskCanvas::allTiles() {
    QMutexLocker lock(&m_mutex);
    // The full set covers pending changes, so the next takeChangedTiles reports only later ones.
    m_tiles->changed.clear();
    return m_tiles->tiles;
}

QList<QPoint> MaskCanvas::outline() const {
    QMutexLocker lock(&m_mutex);
    return m_tiles->outline;
}

int MaskCanvas::outlineStep(QSize size) {
    // About 1200 steps along the long edge: 2400 pixels give a step of 2, and small pictures keep
    // 1.
    return std::max(1, int(std::lround(std::max(size.width(), size.height()) / 1200.0)));
}

QList<QPoint> MaskCanvas::outlineOf(QSize size, const std::function<bool(int, int)> &paintedAt) {
    QList<QPoint> points;
    const int r = outlineStep(size);
    // Starting and stopping one step inside keeps all four neighbours within the picture. Paint
    // that runs to the border gets no line along it.
    for (int y = r; y < size.height() - r; y += r) {
        for (int x = r; x < size.width() - r; x += r) {
            // Breaks the line into diagonal dashes: with a step of 1, x + y modulo 13 keeps 0 to 8
            // and skips 9 to 12. It comes first because it costs less than the tile lookup.
            if ((x + y) % (13 * r) > 8 * r || !paintedAt(x, y))
                continue;
            if (!paintedAt(x, y - r) || !paintedAt(x, y + r) || !paintedAt(x - r, y) ||
                !paintedAt(x + r, y))
                points.append({x, y});
        }
    }
    return points;
}
