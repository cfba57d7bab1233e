#pragma once

#include "Database.h"
#include "Result.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <optional>

// One store of blobs: the bytes live in a file named from the validated key
// (<directory>/<prefix>/<id>), and the database store `storeName` holds one row per blob with its
// MIME type and size. A blob exists when its row exists. Files are written to a temporary name,
// flushed and renamed, then the row is written; a delete removes the row, then the file.
// Display addresses are file URLs, the same one for a key for the whole run, forgotten on delete.
// The small copies kept beside a blob (BlobPreviews) go when its bytes are replaced or deleted.
// File work runs in order on the store's own thread, so a delete and a later write of the same
// key reach the disk in the order they were asked for; results arrive on the UI thread.
class BlobStore : public QObject {
    Q_OBJECT
public:
    struct Blob {
        QByteArray bytes;
        QString mimeType;
    };
    struct Info {
        QString key;
        QString filePath;
        QString mimeType;
        qint64 bytes = 0;
    };

    BlobStore(Database *database, QString storeName, QString directory,
              QStringList acceptedPrefixes, QObject *parent = nullptr);
    ~BlobStore() override;

    QString storeName() const { return m_storeName; }
    /// True when `key` is a valid key of this store (prefix and 21-character id).
    bool accepts(const QString &key) const;
    /// Where a staged file for adopt() should be created: on the same volume as the blobs.
    QString stagingDirectory() const;
    /// The file that holds a key's bytes; empty for a key this store does not accept.
    QString filePath(const QString &key) const;

    /// Writes the bytes under `key`, replacing any blob there. Result: the display address.
    void write(const QString &key, QByteArray bytes, const QString &mimeType, QObject *context,
               std::function<void(Result<QString>)> done);
    /// Moves a finished file from the staging folder into place under `key`.
    void adopt(const QString &key, const QString &stagedPath, const QString &mimeType,
               QObject *context, std::function<void(Result<QString>)> done);
    /// The bytes and type, or nothing when no blob is stored under `key`.
    void read(const QString &key, QObject *context,
              std::function<void(Result<std::optional<Blob>>)> done);
    /// File, type and size of each key that holds a blob; other keys are left out.
    void describe(const QStringList &keys, QObject *context,
                  std::function<void(Result<QList<Info>>)> done);
    /// Display addresses of the keys that hold a blob, created once per key and run.
    void resolve(const QStringList &keys, QObject *context,
                 std::function<void(QHash<QString, QString>)> done);
    enum class Pinned { Remove, Keep };
    /// Removes the blobs and forgets their display addresses. Stops at the first failure. With
    /// Pinned::Keep a key that is pinned when its turn comes is left alone (the cleanup pass).
    void remove(const QStringList &keys, QObject *context, std::function<void(Result<void>)> done,
                Pinned pinned = Pinned::Remove);
    /// Every key that holds a blob.
    void listKeys(QObject *context, std::function<void(Result<QStringList>)> done);

    /// The cached display address of a key, or empty text.
    QString cachedAddress(const QString &key) const { return m_addresses.value(key); }
    /// The key whose display address this store gave out as `address`, or empty text.
    QString keyForAddress(const QString &address) const { return m_keys.value(address); }
    /// Removes copies (BlobPreviews) whose blob file is gone, as a crash can leave them.
    void removeStrayPreviews(QObject *context, std::function<void(Result<void>)> done);

    /// Keys a caller is about to reference (an upload in progress, an import before its boards
    /// exist). The cleanup pass never removes a pinned key.
    void pin(const QStringList &keys);
    void unpin(const QStringList &keys);
    bool isPinned(const QString &key) const { return m_pins.contains(key); }

    /// Blocks until the store's file work queued so far is done (tests and quitting).
    void waitForFiles();

signals:
    /// New bytes are stored under `key` (a first write or a replacement).
    void written(const QString &key);
    /// The blob of `key` is deleted.
    void removed(const QString &key);

private:
    template <typename T>
    void runFileWork(std::function<Result<T>()> work, QObject *context,
                     std::function<void(Result<T>)> done);
    void finishWrite(const QString &key, const QString &mimeType, qint64 size, QObject *context,
                     std::function<void(Result<QString>)> done);
    QString addressFor(const QString &key);
    QString invalidKeyText(const QString &key) const;

    Database *m_database;
    QString m_storeName;
    QString m_directory;
    QStringList m_prefixes;
    QHash<QString, QString> m_addresses;
    QHash<QString, QString> m_keys;
    QHash<QString, int> m_pins;
    QThreadPool m_pool;
};
