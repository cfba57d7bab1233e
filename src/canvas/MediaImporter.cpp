#include "MediaImporter.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "Ids.h"
#include "MediaFit.h"
#include "NodeGeometry.h"
#include "ToastService.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace {
const QStringList GroupAndGenerationFields{
    QStringLiteral("isBatchRoot"),    QStringLiteral("batchRootId"),
    QStringLiteral("batchChildIds"),  QStringLiteral("batchUsesReferenceImages"),
    QStringLiteral("generationType"), QStringLiteral("model"),
    QStringLiteral("size"),           QStringLiteral("quality"),
    QStringLiteral("count"),          QStringLiteral("references"),
    QStringLiteral("primaryImageId"), QStringLiteral("imageBatchExpanded")};

QJsonObject pictureFields(const MediaStore::PictureResult &stored) {
    return {{QStringLiteral("content"), stored.url},
            {QStringLiteral("storageKey"), stored.storageKey},
            {QStringLiteral("status"), QStringLiteral("success")},
            {QStringLiteral("naturalWidth"), stored.width},
            {QStringLiteral("naturalHeight"), stored.height},
            {QStringLiteral("bytes"), double(stored.bytes)},
            {QStringLiteral("mimeType"), stored.mimeType}};
}

QJsonObject mediaFields(MediaImporter::Kind kind, const MediaStore::MediaResult &stored,
                        QSizeF natural) {
    const bool video = kind == MediaImporter::Kind::Video;
    QString mimeType = stored.mimeType;
    if (mimeType.isEmpty() || mimeType == QLatin1String("application/octet-stream"))
        mimeType = video ? QStringLiteral("video/mp4") : QStringLiteral("audio/mpeg");
    QJsonObject fields{{QStringLiteral("content"), stored.url},
                       {QStringLiteral("storageKey"), stored.storageKey},
                       {QStringLiteral("status"), QStringLiteral("success")},
                       {QStringLiteral("bytes"), double(stored.bytes)},
                       {QStringLiteral("mimeType"), mimeType}};
    if (video) {
        fields.insert(QStringLiteral("naturalWidth"), natural.width());
        fields.insert(QStringLiteral("naturalHeight"), natural.height());
    }
    if (stored.durationMs)
        fields.insert(QStringLiteral("durationMs"), double(*stored.durationMs));
    return fields;
}

void overlay(QJsonObject &metadata, const QJsonObject &fields) {
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        metadata.insert(it.key(), it.value());
}

void setBox(CanvasNode &node, QPointF centre, QSizeF size) {
    node.width = size.width();
    node.height = size.height();
    node.position = centre - QPointF(size.width() / 2, size.height() / 2);
}

QList<CanvasNode>::iterator findNode(QList<CanvasNode> &nodes, const QString &id) {
    return std::find_if(nodes.begin(), nodes.end(),
                        [&id](const CanvasNode &node) { return node.id == id; });
}

QSizeF videoNatural(const MediaStore::MediaResult &stored) {
    if (stored.width && stored.height && *stored.width > 0 && *stored.height > 0)
        return QSizeF(*stored.width, *stored.height);
    return QSizeF(MediaStore::FallbackVideoWidth, MediaStore::FallbackVideoHeight);
}
} // namespace

// What reading a file off the UI thread found.
struct MediaImporter::Loaded {
    QString name;
    QString mimeType;
    Kind kind = Kind::Unsupported;
    QByteArray bytes;
    QString error;
};

namespace {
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
        file.error = QStringLiteral("无法读取文件 %1：%2").arg(file.name, input.errorString());
        return file;
    }
    file.bytes = input.readAll();
    return file;
}
} // namespace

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
        jobs.append({file.toLocalFile(), {}, {}, m_editor->document()->projectId(), false});
    }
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
    if (m_editor && !path.isEmpty())
        enqueue({{path, {}, nodeId, m_editor->document()->projectId(), true}});
}

void MediaImporter::enqueue(QList<Job> jobs) {
    if (jobs.isEmpty())
        return;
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
    while (m_running < Parallel && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        auto *watcher = new QFutureWatcher<Loaded>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, job] {
            const Loaded file = watcher->result();
            watcher->deleteLater();
            loaded(job, file);
        });
        watcher->setFuture(QtConcurrent::run(readFile, job.path));
    }
}

void MediaImporter::loaded(const Job &job, const Loaded &file) {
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

CanvasNode MediaImporter::pictureNode(const MediaStore::PictureResult &stored, QPointF centre,
                                      const QString &id, const QString &title) {
    CanvasNode node =
        *CanvasNode::create(QStringLiteral("image"), centre, id, pictureFields(stored));
    node.title = title;
    setBox(node, centre, MediaFit::fit(QSizeF(stored.width, stored.height), MediaFit::PictureBox));
    return node;
}

bool MediaImporter::stillWanted(const Job &job) const {
    return m_editor && m_editor->loaded() && m_editor->document()->projectId() == job.projectId;
}

void MediaImporter::placePicture(const Job &job, const QString &name,
                                 const MediaStore::PictureResult &stored) {
    if (!stillWanted(job))
        return;
    if (job.nodeId.isEmpty()) {
        addNode(pictureNode(stored, job.centre, newId(QStringLiteral("image")), name), job.panel);
        return;
    }
    const QSizeF size = MediaFit::fit(QSizeF(stored.width, stored.height), MediaFit::PictureBox);
    QList<CanvasNode> nodes = m_editor->document()->nodes();
    const auto target = findNode(nodes, job.nodeId);
    if (target == nodes.end())
        return;
    target->type = QStringLiteral("image");
    target->title = name;
    target->width = size.width();
    target->height = size.height();
    target->removeMetadataField(QStringLiteral("errorDetails"));
    for (const QString &field : GroupAndGenerationFields)
        target->removeMetadataField(field);
    overlay(target->metadata, pictureFields(stored));
    target->setMetadataField(QStringLiteral("freeResize"), false);
    // A replaced group root no longer offers its members; they stay on the board on their own
    // instead of hiding behind a root that cannot open.
    for (CanvasNode &node : nodes) {
        if (node.metadata.value(QLatin1String("batchRootId")).toString() == job.nodeId)
            node.removeMetadataField(QStringLiteral("batchRootId"));
    }
    m_editor->document()->setNodes(std::move(nodes));
    select(job.nodeId, true);
}

void MediaImporter::placeMedia(const Job &job, Kind kind, const QString &name,
                               const MediaStore::MediaResult &stored) {
    if (!stillWanted(job))
        return;
    const bool video = kind == Kind::Video;
    const QString type = video ? QStringLiteral("video") : QStringLiteral("audio");
    const QSizeF natural = videoNatural(stored);
    const QSizeF size = video ? MediaFit::fit(natural, MediaFit::VideoBox) : QSizeF(340, 120);
    const QJsonObject fields = mediaFields(kind, stored, natural);
    if (job.nodeId.isEmpty()) {
        CanvasNode node = *CanvasNode::create(type, job.centre, newId(type), fields);
        node.title = name;
        setBox(node, job.centre, size);
        addNode(std::move(node), job.panel && video);
        return;
    }
    QList<CanvasNode> nodes = m_editor->document()->nodes();
    const auto target = findNode(nodes, job.nodeId);
    if (target == nodes.end())
        return;
    const QPointF centre = NodeGeometry::rect(*target).center();
    target->type = type;
    target->title = name;
    setBox(*target, centre, size);
    target->removeMetadataField(QStringLiteral("errorDetails"));
    overlay(target->metadata, fields);
    m_editor->document()->setNodes(std::move(nodes));
    select(job.nodeId, video);
}

void MediaImporter::insertAsset(const QVariantMap &item) {
    if (!m_editor || !m_editor->loaded())
        return;
    const QString kind = item.value(QStringLiteral("kind")).toString();
    const QString title = item.value(QStringLiteral("title")).toString();
    const QPointF centre = m_editor->viewCentre();
    if (kind == QLatin1String("text")) {
        const QString content = item.value(QStringLiteral("content")).toString();
        CanvasNode node =
            *CanvasNode::create(kind, centre, newId(kind),
                                {{QStringLiteral("content"), content},
                                 {QStringLiteral("status"), QStringLiteral("success")}});
        node.title = content.isEmpty() ? QStringLiteral("Assistant Text") : content.left(32);
        insertNode(std::move(node), false);
        return;
    }
    if (kind == QLatin1String("video")) {
        const double width = item.value(QStringLiteral("width")).toDouble();
        const double height = item.value(QStringLiteral("height")).toDouble();
        const QSizeF natural = width > 0 && height > 0 ? QSizeF(width, height) : QSizeF(420, 236);
        CanvasNode node = *CanvasNode::create(
            kind, centre, newId(kind),
            {{QStringLiteral("content"), item.value(QStringLiteral("url")).toString()},
             {QStringLiteral("storageKey"), item.value(QStringLiteral("storageKey")).toString()},
             {QStringLiteral("status"), QStringLiteral("success")},
             {QStringLiteral("naturalWidth"), natural.width()},
             {QStringLiteral("naturalHeight"), natural.height()}});
        node.title = title;
        setBox(node, centre, MediaFit::fit(natural, MediaFit::VideoBox));
        insertNode(std::move(node), false);
        return;
    }
    if (kind != QLatin1String("image") || !m_media)
        return;
    const QString address = item.value(QStringLiteral("dataUrl")).toString();
    const QString storageKey = item.value(QStringLiteral("storageKey")).toString();
    const QString projectId = m_editor->document()->projectId();
    const auto place = [this, title, centre, projectId](const MediaStore::PictureResult &stored) {
        if (!m_editor || m_editor->document()->projectId() != projectId)
            return;
        QJsonObject fields = pictureFields(stored);
        fields.insert(QStringLiteral("prompt"), title);
        if (stored.bytes <= 0) {
            fields.remove(QStringLiteral("bytes"));
            fields.remove(QStringLiteral("mimeType"));
        }
        CanvasNode node = *CanvasNode::create(QStringLiteral("image"), centre,
                                              newId(QStringLiteral("image")), fields);
        node.title = title.isEmpty() ? QStringLiteral("Generated Image") : title.left(32);
        setBox(node, centre,
               MediaFit::fit(QSizeF(stored.width, stored.height), MediaFit::PictureBox));
        insertNode(std::move(node), true);
    };
    if (!storageKey.isEmpty()) {
        // The asset's stored picture is shared, not copied.
        m_media->metaReader().read(address, this,
                                   [place, address, storageKey](ImageMetaReader::Meta meta) {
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
                                        if (stored.ok())
                                            place(stored.value());
                                        else
                                            ToastService::instance()->error(stored.error());
                                    });
}

void MediaImporter::insertNode(CanvasNode node, bool panel) {
    const QString id = node.id;
    QList<CanvasNode> nodes = m_editor->document()->nodes();
    nodes.append(std::move(node));
    m_editor->document()->setNodes(std::move(nodes));
    select(id, panel);
}

void MediaImporter::addNode(CanvasNode node, bool panel) {
    const QString id = node.id;
    QList<CanvasNode> nodes = m_editor->document()->nodes();
    nodes.append(std::move(node));
    m_editor->document()->setNodes(std::move(nodes));
    m_placed.append(id);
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
    --m_running;
    ++m_finished;
    if (!busy() && m_total > 1) {
        const int failed = m_total - int(m_placed.size());
        if (failed == 0)
            ToastService::instance()->success(
                QStringLiteral("已放入 %1 个文件").arg(m_placed.size()));
        else
            ToastService::instance()->error(QStringLiteral("已放入 %1 个文件，%2 个未能放入：%3")
                                                .arg(m_placed.size())
                                                .arg(failed)
                                                .arg(m_errors.join(QStringLiteral("；"))));
    }
    emit progressChanged();
    startNext();
}

QString MediaImporter::newId(const QString &type) const {
    return Ids::placedNodeId(type, QDateTime::currentMSecsSinceEpoch());
}
