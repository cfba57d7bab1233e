#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <atomic>
#include <optional>

class BlobStore;

// The small copies of stored blobs (see BlobPreviews): the 128 and 512 pixel levels of every
// stored picture and the poster frame of every stored video. They are made off the UI thread
// on one low-priority worker when a blob is written or first asked for, checked once per run
// (made again when missing or unreadable), and forgotten when the blob is replaced or removed.
// Only keys that a store validated and display addresses that a store gave out are used.
class PictureLevels : public QObject {
    Q_OBJECT
public:
    PictureLevels(BlobStore *pictures, BlobStore *media, QObject *parent = nullptr);
    ~PictureLevels() override;

    /// The copy to draw a picture with that covers `pixels` device pixels along its longer side:
    /// BlobPreviews::SmallSide, BlobPreviews::MediumSide, or 0 for the picture itself.
    static int levelFor(double pixels);

    /// The address of the level `side` (SmallSide or MediumSide) of the picture at the picture
    /// store's display address `address`. Empty while it is being made, when the picture has no
    /// levels (it cannot be decoded) or when the store did not give out the address; asking
    /// starts the making.
    QString levelAddress(const QString &address, int side);
    /// The poster of the video at the media store's display address `address`, likewise.
    QString posterAddress(const QString &address);
    /// The size of the picture at the picture store's display address `address` as stored, once
    /// its copies are there; invalid before that, for a video or for an unknown address.
    QSize pictureSize(const QString &address) const;
    /// True when the blob at `address` has no copies to be had: its copies cannot be made, or
    /// the address is not one the stores gave out for a picture or a video.
    bool hasNone(const QString &address) const;

    /// Makes the copies of a stored blob unless they are there.
    void prepare(const QString &key);
    /// A copy at `address` that did not load: it is made again, once per blob and run, under a
    /// new address.
    void rebuild(const QString &address);

    /// Blocks until the copies asked for so far are made (tests and quitting).
    void waitForIdle();

signals:
    /// The copies of `key` became ready or went; addresses asked for before may have changed.
    void changed(const QString &key);

private:
    enum class State { Working, Ready, None };

    BlobStore *storeOf(const QString &key) const;
    QString keyOf(const QString &address) const;
    QString copyAddress(const QString &key, const QString &copyPath);
    void start(const QString &key, bool force);
    void forget(const QString &key, bool remake);
    /// Makes the copies of one blob on the worker: nothing when it has none, else the picture's
    /// size (invalid for a video).
    static std::optional<QSize> make(const QString &blobPath, bool video, bool force);

    BlobStore *m_pictures;
    BlobStore *m_media;
    QHash<QString, State> m_states;
    QHash<QString, QSize> m_sizes;
    /// The job each key waits for: only its answer counts.
    QHash<QString, quint64> m_jobs;
    quint64 m_lastJob = 0;
    /// Jobs queued or running on the worker.
    std::atomic<int> m_queued = 0;
    /// Replacements of a blob this run, so a new copy gets a new address.
    QHash<QString, int> m_generations;
    QSet<QString> m_rebuilt;
    QThreadPool m_pool;
};
