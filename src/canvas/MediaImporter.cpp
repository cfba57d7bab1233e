/*
 * Brings media files and library assets onto the canvas as nodes. File imports become jobs in a
 * queue: startNext() reads a limited number at once off the UI thread, loaded() passes the bytes
 * to the media store, and the store's answer either places a node or fills an existing one. Every
 * job ends in jobDone(), which frees its slot and starts the next. The counters, placed ids and
 * errors describe the current batch and are reset when a new one starts from idle. insertAsset()
 * works outside this queue and its counters.
 */
#include "MediaImporter.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CanvasTexts.h"
#include "Ids.h"
#include "NodeBuilder.h"
#include "NodeGeometry.h"
#include "StorageKey.h"
#include "ToastService.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

// What reading a file off the UI thread found.
struct MediaImporter::Loaded {
    QString name;
    QString mimeType;
    Kind kind = Kind::Unsupported;
    QByteArray bytes;
    // Set when the file was refused or could not be opened; bytes is then empty.
    QString error;
};

namespace {
// Runs on a pool thread, so it works only from the path and returns all it found by value. It must
// not touch the importer's members or show messages; a failure travels back in the error field and
// is reported by loaded().
MediaImporter::Loaded readFile(const QString &path) {
    MediaImporter::Loaded file;
    const QFileInfo info(path);
    file.name = info.fileName();
    file.mimeType = QMimeDatabase().mimeTypeForFile(info).name();
    file.kind = MediaImporter::kindOf(file.name, file.mimeType);
    if (file.kind == MediaImporter::Kind::Unsupported) {
        file.error = MediaImporter::UnsupportedText;
        return file;
    }
    // The size is checked before anything is read, so a huge video is refused at once.
    if (file.kind == MediaImporter::Kind::Video && info.size() > MediaImporter::MaxVideoBytes) {
        file.error = MediaImporter::VideoTooLargeText;
        return file;
    }
    if (file.kind == MediaImporter::Kind::Audio && info.size() > MediaImporter::MaxAudioBytes) {
        file.error = MediaImporter::AudioTooLargeText;
        return file;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        file.error = CanvasTexts::UnreadableFileFormat.arg(file.name, input.errorString());
        return file;
    }
    file.bytes = input.readAll();
    return file;
}
} // namespace

// Starts without an editor: until setEditor() supplies one, the import calls return without doing
// anything. If there is no canvas store, there is no media store either, and loaded() fails each
// file.
MediaImporter::MediaImporter(QObject *parent)
    : MediaImporter(nullptr,
                    CanvasStore::instance() ? CanvasStore::instance()->mediaStore() : nullptr,
                    parent) {}

MediaImporter::MediaImporter(CanvasEditor *editor, MediaStore *media, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_media(media) {}

MediaImporter::~MediaImporter() = default;

void MediaImporter::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

QVariantList MediaImporter::fileFilters() const {
    // These extensions do not limit what is accepted: kindOf() decides by MIME type too, so
    // another audio, video or image format passes as well.
    return {QVariantMap{
        {QStringLiteral("name"), QStringLiteral("图片、视频和音频")},
        {QStringLiteral("extensions"),
         QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                     QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp"),
                     QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("webm"),
                     QStringLiteral("mkv"), QStringLiteral("mp3"), QStringLiteral("wav")}}}};
}

MediaImporter::Kind MediaImporter::kindOf(const QString &name, const QString &mimeType) {
    const QString lower = name.toLower();
    // Audio is tested first and also by name, so a file ending in .mp3 or .wav counts as audio
    // whatever MIME type was detected. Video and pictures are recognised by MIME type alone.
    if (mimeType.startsWith(QLatin1String("audio/")) || lower.endsWith(QLatin1String(".mp3")) ||
        lower.endsWith(QLatin1String(".wav")))
        return Kind::Audio;
    if (mimeType.startsWith(QLatin1String("video/")))
        return Kind::Video;
    if (mimeType.startsWith(QLatin1String("image/")))
        return Kind::Picture;
    return Kind::Unsupported;
}

QPointF MediaImporter::slotCentre(QPointF centre, int index, int count) {
    if (count <= 1)
        return centre;
    // Lays the files out in a near-square grid around the centre. Five files give 3 columns and (5
    // + 2) / 3 = 2 rows; index 4 lands in column 1, row 1, so it is shifted by 0 cells across and
    // half a cell down.
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const int column = index % columns;
    const int row = index / columns;
    return centre +
           QPointF((column - (columns - 1) / 2.0) * CellSize, (row - (rows - 1) / 2.0) * CellSize);
}

void MediaImporter::importFiles(const QList<QUrl> &files, QPointF worldCentre) {
    if (!m_editor)
        return;
    QList<Job> jobs;
    for (const QUrl &file : files) {
        if (!file.isLocalFile()) {
            fail(UnsupportedText);
            continue;
        }
        // The project id is remembered with the job, because the user may open another board
        // before the file is stored.
        jobs.append({file.toLocalFile(), {}, {}, m_editor->document()->projectId(), false});
    }
    // A second pass, because the grid needs the number of accepted files, which is known only
    // after the others are sorted out. The panel is meant to open only when a single file is
    // imported.
    for (int i = 0; i < jobs.size(); ++i) {
        jobs[i].centre = slotCentre(worldCentre, i, int(jobs.size()));
        jobs[i].panel = jobs.size() == 1;
    }
    enqueue(std::move(jobs));
}

void MediaImporter::importPaths(const QStringList &paths) {
    if (!m_editor)
        return;
    QList<QUrl> files;
    for (const QString &path : paths)
        files.append(QUrl::fromLocalFile(path));
    importFiles(files, m_editor->viewCentre());
}

void MediaImporter::importIntoNode(const QString &nodeId, const QString &path) {
    // A job with a node id replaces that node's content instead of adding a node, so its centre
    // stays unset.
    if (m_editor && !path.isEmpty())
        enqueue({{path, {}, nodeId, m_editor->document()->projectId(), true}});
}

void MediaImporter::enqueue(QList<Job> jobs) {
    if (jobs.isEmpty())
        return;
    // The batch is reset only from idle. Files added while others are still running join that
    // batch: 2 files added to 3 make a total of 5, with a single summary at the end.
    if (!busy()) {
        m_total = 0;
        m_finished = 0;
        m_placed.clear();
        m_errors.clear();
    }
    m_total += int(jobs.size());
    for (Job &job : jobs)
        m_queue.push_back(std::move(job));
    emit progressChanged();
    startNext();
}

void MediaImporter::startNext() {
    // A slot stays taken until jobDone(), so the limit covers storing the file as well as reading
    // it.
    while (m_running < Parallel && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        auto *watcher = new QFutureWatcher<Loaded>(this);
        // Connected before the future is set, so that a read which finishes quickly is not missed.
        // The watcher is a child of the importer: if the importer goes first, the watcher goes
        // with it and the result is dropped.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
            const Loaded file = watcher->result();
            // Deleted later rather than at once, because this code runs inside the watcher's own
            // signal.
            watcher->deleteLater();
            loaded(job, file);
        });
        watcher->setFuture(QtConcurrent::run(readFile, job.path));
    }
}

void MediaImporter::loaded(const Job &job, const Loaded &file) {
    // Each path from here on must reach jobDone() exactly once. A missed call would keep the slot
    // taken and could stall the queue; a second one would let too many jobs run.
    if (!file.error.isEmpty() || !m_media) {
        fail(file.error.isEmpty() ? UnsupportedText : file.error);
        return jobDone();
    }
    if (file.kind == Kind::Picture) {
        // Compression decodes and encodes on the thread pool; a file that is not a picture
        // after all fails there.
        m_media->uploadImage(
            file.bytes, file.mimeType, true, this,
            [this, job, name = file.name](Result<MediaStore::PictureResult> stored) {
                if (stored.ok())
                    placePicture(job, name, stored.value());
                else
                    fail(UnsupportedText);
                jobDone();
            });
        return;
    }
    const Kind kind = file.kind;
    // Unlike a picture, a failed video or audio file reports the store's own message.
    m_media->uploadMediaFile(
        file.bytes, file.mimeType,
        kind == Kind::Video ? QStringLiteral("video") : QStringLiteral("audio"), this,
        [this, job, kind, name = file.name](Result<MediaStore::MediaResult> stored) {
            if (stored.ok())
                placeMedia(job, kind, name, stored.value());
            else
                fail(stored.error());
            jobDone();
        });
}

bool MediaImporter::stillWanted(const Job &job) const {
    // Asked after the store has answered, since by then the editor may be gone, or another board
    // may be open in it. A late result is then dropped instead of landing on the wrong board.
    return m_editor && m_editor->loaded() && m_editor->document()->projectId() == job.projectId;
}

void MediaImporter::placePicture(const Job &job, const QString &name,
                                 const MediaStore::PictureResult &stored) {
    if (!stillWanted(job))
        return;
    if (job.nodeId.isEmpty()) {
        addNode(NodeBuilder::picture(stored, job.centre, newId(NodeKind::Image), name), job.panel);
        return;
    }
    CanvasDocument *document = m_editor->document();
    // The node may have been deleted while its file was being read and stored.
    if (!document->node(job.nodeId))
        return;
    // A replaced group root no longer offers its members; they stay on the board on their own
    // instead of hiding behind a root that cannot open.
    QStringList members;
    for (const CanvasNode &node : document->nodes()) {
        if (node.batchRootId() == job.nodeId)
            members.append(node.id);
    }
    QStringList changed{job.nodeId};
    changed.append(members);
    // The callback runs for the replaced node and for its former members, and tells them apart by
    // id: the first takes the new picture, the others lose their link to the root.
    document->updateNodes(changed, [&](CanvasNode &node) {
        if (node.id == job.nodeId)
            NodeBuilder::turnIntoPicture(node, stored, name);
        else
            node.removeMetadataField(NodeFields::BatchRootId);
    });
    select(job.nodeId, true);
}

void MediaImporter::placeMedia(const Job &job, Kind kind, const QString &name,
                               const MediaStore::MediaResult &stored) {
    if (!stillWanted(job))
        return;
    const bool video = kind == Kind::Video;
    if (job.nodeId.isEmpty()) {
        const QString id = newId(video ? NodeKind::Video : NodeKind::Audio);
        // Only a video opens its panel; audio is just selected.
        addNode(NodeBuilder::media(video, stored, job.centre, id, name), job.panel && video);
        return;
    }
    // The update reports false when the node no longer exists, and then there is nothing to
    // select.
    if (!m_editor->document()->updateNode(job.nodeId, [&](CanvasNode &node) {
            NodeBuilder::turnIntoMedia(node, video, stored, name);
        }))
        return;
    select(job.nodeId, video);
}

void MediaImporter::insertAsset(const QVariantMap &item) {
    if (!m_editor || !m_editor->loaded())
        return;
    const QString kind = item.value(QStringLiteral("kind")).toString();
    const QString title = item.value(QStringLiteral("title")).toString();
    // Read now rather than when the picture arrives, so panning in the meantime does not move the
    // target.
    const QPointF centre = m_editor->viewCentre();
    // Tried first for every kind. When it builds no node, only an image goes on, because its
    // picture has to be measured or stored before a node can be made.
    if (std::optional<CanvasNode> node =
            NodeBuilder::asset(item, centre, newId(NodeKinds::fromText(kind)))) {
        insertNode(*node, false);
        return;
    }
    if (kind != QLatin1String("image") || !m_media)
        return;
    const QString address = item.value(QStringLiteral("dataUrl")).toString();
    const QString storageKey = item.value(StorageKey::field).toString();
    const QString projectId = m_editor->document()->projectId();
    const auto place = [this, title, centre, projectId](const MediaStore::PictureResult &stored) {
        // Both ways to a picture answer through a callback, so the board is checked again before
        // anything is inserted.
        if (!m_editor || m_editor->document()->projectId() != projectId)
            return;
        insertNode(NodeBuilder::assetPicture(stored, title, centre, newId(NodeKind::Image)), true);
    };
    if (!storageKey.isEmpty()) {
        // The asset's stored picture is shared, not copied.
        m_media->metaReader().read(address, this,
                                   [place, address, storageKey](const ImageMetaReader::Meta &meta) {
                                       MediaStore::PictureResult stored;
                                       stored.url = address;
                                       stored.storageKey = storageKey;
                                       stored.width = meta.width;
                                       stored.height = meta.height;
                                       place(stored);
                                   });
        return;
    }
    m_media->uploadImageFromAddress(address, false, this,
                                    [place](Result<MediaStore::PictureResult> stored) {
                                        // Errors go straight to a toast here, because fail() and
                                        // jobDone() count the files of a batch and an asset is not
                                        // part of one.
                                        if (stored.ok())
                                            place(stored.value());
                                        else
                                            ToastService::instance()->error(stored.error());
                                    });
}

CanvasNode MediaImporter::placedFree(CanvasNode node) const {
    // The wished position is only a starting point: the editor is given the node's whole rectangle
    // and answers with the place to use. Callers insert each node right away, before the next one
    // is placed.
    node.position = m_editor->freeSpotFor(NodeGeometry::rect(node));
    return node;
}

void MediaImporter::insertNode(const CanvasNode &node, bool panel) {
    m_editor->document()->insert({placedFree(node)});
    select(node.id, panel);
}

void MediaImporter::addNode(const CanvasNode &node, bool panel) {
    const QString id = node.id;
    m_editor->document()->insert({placedFree(node)});
    // The list feeds both the selection of the batch and the success count in jobDone().
    m_placed.append(id);
    // Judged by the batch total, not by how many nodes are placed so far, so the first file of a
    // batch does not open a panel.
    if (m_total == 1) {
        select(id, panel);
        return;
    }
    // A batch ends with all its nodes selected, so they can be moved together.
    m_editor->setSelection(m_placed);
}

void MediaImporter::select(const QString &id, bool panel) {
    m_editor->setSelection({id});
    if (panel)
        m_editor->openPanel(id);
}

void MediaImporter::fail(const QString &message) {
    // One file: its message at once; a batch: one summary at its end.
    if (m_total <= 1)
        ToastService::instance()->error(message);
    else if (!m_errors.contains(message))
        m_errors.append(message);
}

void MediaImporter::jobDone() {
    // Both counters are updated before busy() is asked and before startNext() runs, so that the
    // last job is recognised as the last and the freed slot can be used again.
    --m_running;
    ++m_finished;
    // A single file gets no summary, as fail() has already shown its error and a success is
    // visible on the canvas.
    if (!busy() && m_total > 1) {
        const int failed = m_total - int(m_placed.size());
        if (failed == 0)
            ToastService::instance()->success(CanvasTexts::PlacedFormat.arg(m_placed.size()));
        else
            ToastService::instance()->error(CanvasTexts::PartlyPlacedFormat.arg(m_placed.size())
                                                .arg(failed)
                                                .arg(m_errors.join(QStringLiteral("；"))));
    }
    emit progressChanged();
    startNext();
}

QString MediaImporter::newId(NodeKind kind) const {
    return Ids::placedNodeId(NodeKinds::text(kind), QDateTime::currentMSecsSinceEpoch());
}
