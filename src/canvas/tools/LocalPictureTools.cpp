/*
 * Runs crop, split and upscale as chains of callbacks around one shared Job. start claims the
 * single job slot, the source picture is loaded, a worker cuts or scales it and encodes PNG,
 * storeOne saves the bytes, and a place method inserts the resulting nodes. Callbacks check
 * dropped before going on, since the board may have changed during each wait. Keys of stored
 * pictures collect in the job, pinned, until the nodes are inserted; a job that ends otherwise
 * deletes them. finish closes every started job that reaches an end, good or bad, and frees the
 * slot.
 */
#include "LocalPictureTools.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "Ids.h"
#include "ImageToolHost.h"
#include "ImageToolTexts.h"
#include "MediaFit.h"
#include "NodeBuilder.h"
#include "OffThread.h"
#include "PictureOps.h"
#include "SourcePicture.h"
#include "ToastService.h"

#include <algorithm>

// State of one run, shared by m_job and the lambdas of the chain. A late callback can therefore
// still read it after finish has reset m_job.
struct LocalPictureTools::Job {
    QString tool;
    QString projectId;
    // A copy taken at the start, so results are placed and titled by the source as it was then,
    // even if the node is moved or renamed meanwhile.
    CanvasNode source;
    // Crop and upscale count 3 parts: decode, encode, store. Split counts 1 + 2 per tile.
    int parts = 0;
    int finished = 0;
    // Set by finish. The tiles of a split run side by side, so callbacks of the others can still
    // arrive after one has failed.
    bool ended = false;
    QRectF fraction;
    int rows = 1;
    int columns = 1;
    int target = 0;
    PictureOps::Algorithm algorithm = PictureOps::Algorithm::High;
    /// Natural size of the source, once decoded.
    QSize natural;
    QList<QRect> tiles;
    // Same index as tiles, because stores can finish in any order.
    QList<MediaStore::PictureResult> stored;
    // Counts down with each stored tile; the tile that brings it to 0 triggers placeTiles.
    int storesLeft = 0;
    /// Keys stored for this job, pinned until the board references them.
    QStringList keys;
};

namespace {
CanvasNode resultNode(const QString &id, const QString &title, QPointF topLeft, QSizeF size,
                      const MediaStore::PictureResult &stored, const CanvasNode &source) {
    QJsonObject metadata = NodeBuilder::pictureMetadata(stored);
    // The result inherits the source's prompt; an empty one is not written, so the metadata from
    // the stored picture stays as it is.
    if (!source.prompt().isEmpty())
        metadata.insert(NodeFields::Prompt, source.prompt());
    CanvasNode node = *CanvasNode::create(NodeKind::Image, {}, id, metadata);
    node.title = title;
    node.position = topLeft;
    node.width = size.width();
    node.height = size.height();
    return node;
}

CanvasConnection link(const QString &from, const QString &to) {
    return {Ids::randomId(), from, to, {}};
}

QPointF besideOf(const CanvasNode &source) {
    return {source.position.x() + source.width + LocalPictureTools::Gap, source.position.y()};
}

// Turns the encoder's empty output into a failure with a message, so the workers hand back a
// single type for both outcomes.
Result<QByteArray> encoded(const QImage &picture) {
    QByteArray png = PictureOps::encodePng(picture);
    if (png.isEmpty())
        return Result<QByteArray>::failure(ImageToolTexts::Unreadable);
    return Result<QByteArray>::success(std::move(png));
}
} // namespace

LocalPictureTools::LocalPictureTools(QObject *parent)
    : QObject(parent) {}

// Stored pictures of an unfinished job have no node to reference them, so they are deleted. finish
// is not called, so no signal leaves an object that is being destroyed.
LocalPictureTools::~LocalPictureTools() {
    if (m_job)
        releaseStored(m_job, true);
}

// A running job is not stopped here. From now on current looks for its project and source node
// through the new host's editor.
void LocalPictureTools::setHost(ImageToolHost *host) {
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
}

int LocalPictureTools::done() const {
    return m_job ? m_job->finished : 0;
}

int LocalPictureTools::total() const {
    return m_job ? m_job->parts : 0;
}

// Returns a null job, with no signal or message, when another job runs, no editor is set, or the
// node is missing, is no image or has no content. Callers must test for null before touching
// m_host or the job.
LocalPictureTools::JobPtr LocalPictureTools::start(const QString &tool, const QString &nodeId,
                                                   int parts) {
    if (m_job || !m_host || !m_host->editor())
        return {};
    CanvasEditor *editor = m_host->editor();
    const CanvasNode *node = editor->document()->node(nodeId);
    if (!node || !node->is(NodeKind::Image) || node->content().isEmpty())
        return {};
    auto job = std::make_shared<Job>();
    job->tool = tool;
    job->projectId = editor->document()->projectId();
    job->source = *node;
    job->parts = parts;
    // The slot is taken before the signal, so listeners already read busy as true and 0 of `parts`
    // done.
    m_job = job;
    emit progressChanged();
    return job;
}

// The project is compared as well as the node, so a node with the same id on another board does
// not count as the source.
bool LocalPictureTools::current(const JobPtr &job) const {
    if (job != m_job || job->ended)
        return false;
    CanvasEditor *editor = m_host ? m_host->editor() : nullptr;
    return editor && editor->document()->projectId() == job->projectId &&
           editor->document()->node(job->source.id);
}

void LocalPictureTools::step(const JobPtr &job) {
    ++job->finished;
    emit progressChanged();
}

// Only the first failure of a job shows a message. If two tiles of a split fail, the second finds
// the job ended and returns.
void LocalPictureTools::fail(const JobPtr &job, const QString &message) {
    if (job->ended)
        return;
    ToastService::instance()->error(message);
    releaseStored(job, true);
    finish(job, false);
}

// The slot is freed before the signals go out, so a handler of finished can start the next job at
// once. done and total read 0 from here on.
void LocalPictureTools::finish(const JobPtr &job, bool ok) {
    job->ended = true;
    if (m_job == job)
        m_job.reset();
    emit progressChanged();
    emit finished(job->tool, ok);
}

bool LocalPictureTools::dropped(const JobPtr &job) {
    if (current(job))
        return false;
    // A job whose board or source went away ends quietly: what it stored goes again.
    if (!job->ended) {
        // An ended job skips this block but still returns true, so its late callbacks stop without
        // a second finished signal.
        releaseStored(job, true);
        finish(job, false);
    }
    return true;
}

// With `remove` the pictures are deleted; without it only the pins go, which is right once
// inserted nodes reference the keys. Clearing the list makes a repeated call do nothing.
void LocalPictureTools::releaseStored(const JobPtr &job, bool remove) {
    if (job->keys.isEmpty() || !m_host || !m_host->media())
        return;
    MediaStore *media = m_host->media();
    media->pictures().unpin(job->keys);
    if (remove)
        media->deleteStoredImages(job->keys, nullptr, [](const Result<void> &) {});
    job->keys.clear();
}

void LocalPictureTools::storeOne(const JobPtr &job, const QByteArray &png,
                                 std::function<void(const MediaStore::PictureResult &)> placed) {
    MediaStore *media = m_host->media();
    media->uploadImage(
        png, QStringLiteral("image/png"), false, this,
        [this, job, placed = std::move(placed)](Result<MediaStore::PictureResult> stored) {
            if (stored.ok()) {
                const QString key = stored.value().storageKey;
                // Held until the board references it; a failed or dropped job removes it.
                if (m_host && m_host->media())
                    m_host->media()->pictures().pin({key});
                // The key is recorded before the checks below, so a picture stored after its job
                // ended is still found and deleted. Example: tile 2 fails while tile 3 uploads;
                // when tile 3 arrives, its key is added, then released with removal.
                job->keys.append(key);
            }
            if (job->ended) {
                releaseStored(job, true);
                return;
            }
            if (!stored.ok())
                return fail(job, stored.error());
            // Counted before `placed` runs, because that call may finish the job and reset the
            // progress.
            step(job);
            placed(stored.value());
        });
}

// Unlike split and upscale, the tool stays open while this runs and after a failure; placeCrop
// closes it.
void LocalPictureTools::crop(const QString &nodeId, const QRectF &fraction) {
    const JobPtr job = start(QStringLiteral("crop"), nodeId, 3);
    if (!job)
        return;
    job->fraction = fraction;
    SourcePicture::load(m_host->media(), job->source, this, [this, job](Result<QImage> picture) {
        if (dropped(job))
            return;
        if (!picture.ok())
            return fail(job, picture.error());
        step(job);
        // Kept for placeCrop, since takeValue below gives the image away.
        job->natural = picture.value().size();
        ImageTools::offThread<Result<QByteArray>>(
            this,
            [image = picture.takeValue(), fraction = job->fraction]() mutable {
                const QImage cut = PictureOps::crop(image, fraction);
                // The source goes before encoding, which holds the cut and its PNG.
                image = QImage();
                return encoded(cut);
            },
            [this, job](Result<QByteArray> png) {
                if (dropped(job))
                    return;
                if (!png.ok())
                    return fail(job, png.error());
                step(job);
                storeOne(job, png.value(), [this, job](const MediaStore::PictureResult &stored) {
                    placeCrop(job, stored);
                });
            });
    });
}

void LocalPictureTools::placeCrop(const JobPtr &job, const MediaStore::PictureResult &stored) {
    if (dropped(job))
        return;
    const CanvasNode &source = job->source;
    const QRect region = PictureOps::cropRegion(job->fraction, job->natural);
    // The node is as wide as the cut in pixels, but at least CropMinWidth and at most the source
    // node. With a source 340 wide, a 100 x 50 cut becomes 220 x 110 and a 1000 x 500 cut 340 x
    // 170. A source narrower than 220 sets the width itself.
    const double width = std::min(source.width, std::max(CropMinWidth, double(region.width())));
    const double height = width * region.height() / region.width();
    const CanvasNode node = resultNode(Ids::randomId(), ImageToolTexts::CroppedTitle,
                                       besideOf(source), {width, height}, stored, source);
    m_host->editor()->document()->insert({node}, {link(source.id, node.id)}, {true, node.id});
    // Only after the insert: now the board references the key, so the pin can go and the picture
    // stays.
    releaseStored(job, false);
    // Another tool or node may have been opened during the job; that one is left open.
    if (m_host->nodeId() == source.id && m_host->tool() == QLatin1String("crop"))
        m_host->close();
    finish(job, true);
}

void LocalPictureTools::upscale(const QString &nodeId, int target, const QString &algorithm) {
    const JobPtr job = start(QStringLiteral("upscale"), nodeId, 3);
    if (!job)
        return;
    job->target = target;
    job->algorithm = PictureOps::algorithmFromText(algorithm);
    m_host->close();
    SourcePicture::load(m_host->media(), job->source, this, [this, job](Result<QImage> picture) {
        if (dropped(job))
            return;
        if (!picture.ok())
            return fail(job, picture.error());
        const QSize natural = picture.value().size();
        // The refusal text depends on the long edge: 4096 x 2000 is told it has reached 4K, while
        // a refused 3000 x 2000 is told it already meets the chosen target.
        if (!PictureOps::canUpscale(natural, job->target))
            return fail(job, std::max(natural.width(), natural.height()) >= 4096
                                 ? ImageToolTexts::AtMost4K
                                 : ImageToolTexts::AtTarget);
        // From here `natural` holds the size of the result, not of the source; the worker scales
        // to it and placeUpscale fits the node to it.
        job->natural = PictureOps::upscaleSize(natural, job->target);
        // Checked before scaling, so an oversized result is turned down without allocating its
        // pixels.
        if (!SourcePicture::withinLimit(job->natural))
            return fail(job, SourcePicture::resultTooLargeText());
        step(job);
        ImageTools::offThread<Result<QByteArray>>(
            this,
            [image = picture.takeValue(), output = job->natural,
             algorithm = job->algorithm]() mutable {
                const QImage scaled = PictureOps::upscale(image, output, algorithm);
                image = QImage();
                return encoded(scaled);
            },
            [this, job](Result<QByteArray> png) {
                if (dropped(job))
                    return;
                if (!png.ok())
                    return fail(job, png.error());
                step(job);
                storeOne(job, png.value(), [this, job](const MediaStore::PictureResult &stored) {
                    placeUpscale(job, stored);
                });
            });
    });
}

void LocalPictureTools::placeUpscale(const JobPtr &job, const MediaStore::PictureResult &stored) {
    if (dropped(job))
        return;
    const CanvasNode &source = job->source;
    const CanvasNode node =
        resultNode(Ids::randomId(), ImageToolTexts::UpscaledTitle, besideOf(source),
                   MediaFit::fit(QSizeF(job->natural), MediaFit::PictureBox), stored, source);
    m_host->editor()->document()->insert({node}, {link(source.id, node.id)}, {true, node.id});
    releaseStored(job, false);
    finish(job, true);
}

// Out-of-range counts are clamped rather than refused. 2 x 3 gives 6 tiles and 1 + 2 * 6 = 13
// parts: one decode, then an encode and a store per tile.
void LocalPictureTools::split(const QString &nodeId, int rows, int columns) {
    rows = std::clamp(rows, 1, 12);
    columns = std::clamp(columns, 1, 12);
    const int count = rows * columns;
    const JobPtr job = start(QStringLiteral("split"), nodeId, 1 + 2 * count);
    if (!job)
        return;
    job->rows = rows;
    job->columns = columns;
    m_host->close();
    SourcePicture::load(m_host->media(), job->source, this, [this, job](Result<QImage> picture) {
        if (dropped(job))
            return;
        if (!picture.ok())
            return fail(job, picture.error());
        job->natural = picture.value().size();
        // Each row and column needs at least one pixel, or some tiles would be empty.
        if (job->natural.width() < job->columns || job->natural.height() < job->rows)
            return fail(job,
                        ImageToolTexts::TooSmallToSplitFormat.arg(job->rows).arg(job->columns));
        step(job);
        job->tiles = PictureOps::tiles(job->natural, job->rows, job->columns);
        // Sized up front, so each store can write its own index whatever the order of arrival.
        job->stored.resize(job->tiles.size());
        job->storesLeft = int(job->tiles.size());
        // The lambdas share these pixels through QImage's implicit sharing; only the copied tile
        // takes new memory in each worker.
        const QImage image = picture.takeValue();
        for (qsizetype index = 0; index < job->tiles.size(); ++index) {
            ImageTools::offThread<Result<QByteArray>>(
                this, [image, rect = job->tiles.at(index)] { return encoded(image.copy(rect)); },
                [this, job, index](Result<QByteArray> png) {
                    if (dropped(job))
                        return;
                    if (!png.ok())
                        return fail(job, png.error());
                    step(job);
                    storeOne(job, png.value(),
                             [this, job, index](const MediaStore::PictureResult &stored) {
                                 job->stored[index] = stored;
                                 if (--job->storesLeft == 0)
                                     placeTiles(job);
                             });
                });
        }
    });
}

void LocalPictureTools::placeTiles(const JobPtr &job) {
    if (dropped(job))
        return;
    const CanvasNode &source = job->source;
    const QString base = source.title.isEmpty() ? ImageToolTexts::TileTitleFallback : source.title;
    // The tiles divide the source node's shown size evenly, whatever their pixel sizes. A 300 x
    // 200 node in 2 rows and 3 columns gives 100 x 100 nodes, with columns starting at 0, 116 and
    // 232 from the origin.
    const QSizeF tile(source.width / job->columns, source.height / job->rows);
    const QPointF origin = besideOf(source);
    QList<CanvasNode> nodes;
    QList<CanvasConnection> connections;
    for (int row = 0; row < job->rows; ++row) {
        for (int column = 0; column < job->columns; ++column) {
            const QPointF topLeft(origin.x() + column * (tile.width() + TileGap),
                                  origin.y() + row * (tile.height() + TileGap));
            const QString title = QStringLiteral("%1 %2-%3").arg(base).arg(row + 1).arg(column + 1);
            // The index reads the stored pictures row by row, so job->tiles has to be in that
            // order too.
            nodes.append(resultNode(Ids::randomId(), title, topLeft, tile,
                                    job->stored.at(row * job->columns + column), source));
            connections.append(link(source.id, nodes.constLast().id));
        }
    }
    m_host->editor()->document()->insert(nodes, connections, {true, QString()});
    releaseStored(job, false);
    ToastService::instance()->success(ImageToolTexts::SplitDoneFormat.arg(nodes.size()));
    finish(job, true);
}
