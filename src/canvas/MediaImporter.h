#pragma once

#include "CanvasRecords.h"
#include "CanvasTexts.h"
#include "MediaStore.h"
#include "NodeBuilder.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <deque>

class CanvasEditor;

Q_MOC_INCLUDE("CanvasEditor.h")
// Puts files and assets on the board. Files come from the file chooser or a drop; several are
// laid out in a grid around the point they were dropped at. Reading, decoding and compressing
// run off the UI thread, two files at a time, and each node appears as soon as its file is
// stored, so a drop of a hundred pictures fills the board while the window keeps answering.
// Pictures are compressed into the picture store; video and audio go into the media store.
class MediaImporter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The editor whose board receives the files; set once.
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// Files are being read or stored.
    Q_PROPERTY(bool busy READ busy NOTIFY progressChanged)
    /// Files of the current batch, and how many of them are finished.
    Q_PROPERTY(int total READ total NOTIFY progressChanged)
    Q_PROPERTY(int finished READ finished NOTIFY progressChanged)
    /// The file chooser's filters ([{name, extensions}]).
    Q_PROPERTY(QVariantList fileFilters READ fileFilters CONSTANT)

public:
    enum class Kind { Unsupported, Picture, Video, Audio };
    /// What reading a file off the UI thread found.
    struct Loaded;

    static constexpr qint64 MaxVideoBytes = 52'428'800;
    static constexpr qint64 MaxAudioBytes = 15'728'640;
    /// Grid cell of a batch: the picture box plus a gap.
    static constexpr double CellSize = 680;
    static constexpr int Parallel = 2;

    static inline const QString UnsupportedText = NodeBuilder::UnsupportedPictureText;
    static inline const QString VideoTooLargeText = CanvasTexts::VideoTooLarge;
    static inline const QString AudioTooLargeText = CanvasTexts::AudioTooLarge;

    /// Works on the program's media store.
    explicit MediaImporter(QObject *parent = nullptr);
    MediaImporter(CanvasEditor *editor, MediaStore *media, QObject *parent = nullptr);
    ~MediaImporter() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    bool busy() const { return m_finished < m_total; }
    int total() const { return m_total; }
    int finished() const { return m_finished; }
    QVariantList fileFilters() const;

    /// Audio by type or by a ".mp3"/".wav" name, then video and picture by type.
    static Kind kindOf(const QString &name, const QString &mimeType);
    /// Centre of file `index` of `count` laid out around `centre`.
    static QPointF slotCentre(QPointF centre, int index, int count);

    /// New nodes around a world point (a drop).
    Q_INVOKABLE void importFiles(const QList<QUrl> &files, QPointF worldCentre);
    /// New nodes around the view centre from chosen file paths (the chooser without a node).
    Q_INVOKABLE void importPaths(const QStringList &paths);
    /// The media of the file at `path` goes into an existing node, which may change type.
    Q_INVOKABLE void importIntoNode(const QString &nodeId, const QString &path);
    /// An insertion item of the asset picker becomes a node at the view centre.
    Q_INVOKABLE void insertAsset(const QVariantMap &item);

signals:
    void editorChanged();
    void progressChanged();

private:
    struct Job {
        QString path;
        QPointF centre;
        QString nodeId;
        /// The board the file was meant for; a file finished after the board changed is dropped.
        QString projectId;
        bool panel = false;
    };
    void enqueue(QList<Job> jobs);
    void startNext();
    void loaded(const Job &job, const Loaded &file);
    void placePicture(const Job &job, const QString &name, const MediaStore::PictureResult &stored);
    void placeMedia(const Job &job, Kind kind, const QString &name,
                    const MediaStore::MediaResult &stored);
    bool stillWanted(const Job &job) const;
    void fail(const QString &message);
    void jobDone();
    void addNode(const CanvasNode &node, bool panel);
    /// The node moved off the nodes it would cover.
    CanvasNode placedFree(CanvasNode node) const;
    void insertNode(const CanvasNode &node, bool panel);
    void select(const QString &id, bool panel);
    QString newId(NodeKind kind) const;

    QPointer<CanvasEditor> m_editor;
    MediaStore *m_media;
    std::deque<Job> m_queue;
    int m_running = 0;
    int m_total = 0;
    int m_finished = 0;
    QStringList m_placed;
    QStringList m_errors;
};
