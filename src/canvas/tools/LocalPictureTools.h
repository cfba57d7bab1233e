#pragma once

#include "CanvasRecords.h"
#include "MediaStore.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <memory>

class CanvasEditor;
class ImageToolHost;

Q_MOC_INCLUDE("ImageToolHost.h")
// Crop, split and upscale of the host's picture node, worked on the picture's own pixels. The
// picture is decoded, cut or scaled and encoded as PNG on the thread pool, stored in the picture
// store without compression, and only then do the results enter the board, in one edit (one undo
// step) to the right of the source, connected from it. The source never changes; a failure
// anywhere leaves the board as it was and shows its message. One job runs at a time.
class LocalPictureTools : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The host whose editor and media store the tools use.
    Q_PROPERTY(ImageToolHost *host READ host WRITE setHost NOTIFY hostChanged)
    /// A job is running.
    Q_PROPERTY(bool busy READ busy NOTIFY progressChanged)
    /// Finished parts of the running job, and how many it has.
    Q_PROPERTY(int done READ done NOTIFY progressChanged)
    Q_PROPERTY(int total READ total NOTIFY progressChanged)

public:
    /// Gap between a source and its results, and between tiles, in world units.
    static constexpr double Gap = 96;
    static constexpr double TileGap = 16;
    static constexpr double CropMinWidth = 220;

    explicit LocalPictureTools(QObject *parent = nullptr);
    ~LocalPictureTools() override;

    ImageToolHost *host() const { return m_host; }
    void setHost(ImageToolHost *host);
    bool busy() const { return m_job != nullptr; }
    int done() const;
    int total() const;

    /// "Cropped Image" from the region of fractions (x, y, width, height); closes the tool once
    /// the node is placed.
    Q_INVOKABLE void crop(const QString &nodeId, const QRectF &fraction);
    /// rows x columns tiles (each 1 to 12) titled "<title or 图片> <r+1>-<c+1>".
    Q_INVOKABLE void split(const QString &nodeId, int rows, int columns);
    /// "Upscaled Image" with the long edge at `target` by "high", "bilinear" or "nearest".
    Q_INVOKABLE void upscale(const QString &nodeId, int target, const QString &algorithm);

signals:
    void hostChanged();
    void progressChanged();
    /// A job ended; `ok` when its nodes are on the board.
    void finished(const QString &tool, bool ok);

private:
    struct Job;
    using JobPtr = std::shared_ptr<Job>;

    JobPtr start(const QString &tool, const QString &nodeId, int parts);
    void fail(const JobPtr &job, const QString &message);
    void finish(const JobPtr &job, bool ok);
    bool current(const JobPtr &job) const;
    /// True (and the job ended) when the job's board or source is gone.
    bool dropped(const JobPtr &job);
    void step(const JobPtr &job);
    void storeOne(const JobPtr &job, const QByteArray &png,
                  std::function<void(const MediaStore::PictureResult &)> placed);
    void placeCrop(const JobPtr &job, const MediaStore::PictureResult &stored);
    void placeUpscale(const JobPtr &job, const MediaStore::PictureResult &stored);
    void placeTiles(const JobPtr &job);
    void releaseStored(const JobPtr &job, bool remove);

    QPointer<ImageToolHost> m_host;
    JobPtr m_job;
};
