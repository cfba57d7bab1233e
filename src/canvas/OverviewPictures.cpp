/*
 * Loads small copies of pictures on a worker thread and packs them into shared page images. An
 * address goes from want() to request(), is read by readCell() in the pool, lands in m_arrived on
 * the object's own thread, and gets its cell when placeArrived() is called. readCell() touches no
 * members, so no lock is needed. Addresses whose level isn't ready wait for the levels' `changed`
 * signal, and release() empties everything at once.
 */
#include "OverviewPictures.h"

#include "BlobPreviews.h"
#include "PictureLevels.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QImage readCell(const QString &path) {
    QImageReader reader(path);
    // The size is checked before decoding, so a file over MediumSide is refused without decoding
    // its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > BlobPreviews::MediumSide ||
        size.height() > BlobPreviews::MediumSide)
        return {};
    if (size.width() > OverviewPictures::CellSide || size.height() > OverviewPictures::CellSide)
        reader.setScaledSize(
            size.scaled(OverviewPictures::CellSide, OverviewPictures::CellSide, Qt::KeepAspectRatio)
                .expandedTo({1, 1}));
    const QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
} // namespace

OverviewPictures::OverviewPictures(QObject *parent)
    : QObject(parent) {
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("yunque-overview-pictures"));
}

OverviewPictures::~OverviewPictures() {
    m_pool.waitForDone();
}

void OverviewPictures::setLevels(PictureLevels *levels) {
    if (m_levels == levels)
        return;
    disconnect(m_levelsChanged);
    m_levels = levels;
    if (m_levels)
        m_levelsChanged =
            connect(m_levels, &PictureLevels::changed, this, &OverviewPictures::retryWaiting);
}

void OverviewPictures::want(const QStringList &addresses) {
    for (const QString &address : addresses) {
        if (!address.isEmpty() && !m_taken.contains(address))
            request(address);
    }
}

void OverviewPictures::request(const QString &address) {
    if (!m_levels)
        return;
    const QString level = m_levels->levelAddress(address, BlobPreviews::SmallSide);
    if (level.isEmpty()) {
        // Being made (asked again when the levels change), or none to be had.
        if (m_levels->hasNone(address))
            m_waiting.remove(address);
        else
            m_waiting.insert(address);
        return;
    }
    m_waiting.remove(address);
    // Marked before the read starts, so a second want() doesn't queue it twice. A failed read
    // leaves the mark, and the address isn't read again until after release().
    m_taken.insert(address);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, address, generation = m_generation] {
                const QImage image = watcher->result();
                watcher->deleteLater();
                // A read begun before release() carries an older generation number and is dropped,
                // or it would turn up in the emptied pages.
                if (image.isNull() || generation != m_generation)
                    return;
                m_arrived.append({address, image});
                emit arrived();
            });
    watcher->setFuture(
        QtConcurrent::run(&m_pool, [path = QUrl(level).toLocalFile()] { return readCell(path); }));
}

void OverviewPictures::retryWaiting() {
    // request() changes m_waiting, so the loop runs over a copy.
    const QSet<QString> waiting = m_waiting;
    for (const QString &address : waiting)
        request(address);
}

bool OverviewPictures::placeArrived(int count) {
    constexpr int Stride = CellSide + 2 * Padding;
    constexpr int CellsPerPage = CellsPerRow * CellsPerRow;
    bool placed = false;
    QPainter painter;
    int paintedPage = -1;
    while (count-- > 0 && !m_arrived.isEmpty()) {
        const auto [address, image] = m_arrived.takeFirst();
        // With a stride of 68 a row holds 15 cells and a page 225, so picture 225, counting from
        // 0, opens page 1.
        const int page = m_cells / CellsPerPage;
        const int cell = m_cells % CellsPerPage;
        ++m_cells;
        // A page grows by a few rows at a time, so a board of a few pictures keeps a small one.
        const int rows = cell / CellsPerRow + 1;
        // Rounds up to a multiple of GrowRows: 3 rows become 4, or 272 pixels. 15 rows become 16,
        // or 1088 pixels, which is capped at 1024; the 15 rows need only 1020.
        const int height = std::min(PageSide, (rows + GrowRows - 1) / GrowRows * GrowRows * Stride);
        if (page == m_pages.size() || m_pages[page].height() < height) {
            // The painter may be open on the image about to be replaced, or on one that append()
            // moves, so it must end first.
            if (painter.isActive())
                painter.end();
            paintedPage = -1;
            QImage grown(PageSide, height, QImage::Format_ARGB32_Premultiplied);
            grown.fill(Qt::transparent);
            if (page < m_pages.size()) {
                QPainter copy(&grown);
                copy.setCompositionMode(QPainter::CompositionMode_Source);
                copy.drawImage(0, 0, m_pages[page]);
                m_pages[page] = grown;
            } else {
                m_pages.append(grown);
            }
        }
        if (page != paintedPage) {
            if (painter.isActive())
                painter.end();
            painter.begin(&m_pages[page]);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            paintedPage = page;
        }
        const QPoint corner((cell % CellsPerRow) * Stride + Padding,
                            (cell / CellsPerRow) * Stride + Padding);
        const QRect area(corner, image.size());
        // The edge pixels repeat into the padding, so sampling across the edge finds the same
        // colours.
        painter.drawImage(area.adjusted(-Padding, -Padding, Padding, Padding), image);
        painter.drawImage(area, image);
        m_places.insert(address, {page, QRectF(area)});
        ++m_versions[page];
        placed = true;
    }
    return placed;
}

void OverviewPictures::release() {
    ++m_generation;
    m_waiting.clear();
    m_taken.clear();
    m_arrived.clear();
    m_places.clear();
    m_pages.clear();
    m_versions.clear();
    m_cells = 0;
}

void OverviewPictures::waitForReads() {
    // Results still reach m_arrived through the event loop, so events have to run before
    // placeArrived() finds them.
    m_pool.waitForDone();
}

QRectF OverviewPictures::pictureRect(const QRectF &box, QSizeF pictureSize, bool stretch) {
    if (stretch || pictureSize.isEmpty())
        return box;
    // A square picture in a 200 by 100 box becomes 100 by 100 and starts 50 right of the box's
    // left edge.
    const QSizeF fitted = pictureSize.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}
