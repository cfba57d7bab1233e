#pragma once

#include "Clock.h"
#include "Result.h"

#include <QString>
#include <optional>

class ServiceDatabase;

// A stored upload.
struct StoredUpload {
    /// Generated file name: 21 URL-safe characters, ".", the extension of the sniffed type.
    QString name;
    QString mimeType;
    qint64 size = 0;
    /// The path it is served under: "/uploads/<name>".
    QString path() const { return QStringLiteral("/uploads/") + name; }
};

// Uploaded files on disk, under names the service makes up; the name a client gives is kept
// as data only. Each file's type is read from its bytes.
class UploadStore {
public:
    UploadStore(ServiceDatabase &db, QString directory, Clock clock, qint64 limitBytes);

    qint64 limitBytes() const { return m_limit; }

    /// Checks and stores one upload.
    Result<StoredUpload> store(qint64 userId, const QString &originalName,
                               const QString &declaredType, QByteArrayView bytes);
    /// Stores a file the service made itself: checked like an upload, but the size limit is
    /// for clients and does not apply.
    Result<StoredUpload> keep(qint64 userId, const QString &originalName, QByteArrayView bytes);
    /// A free path in the store's folder for a file the service writes itself; never served
    /// until adopt() takes it in.
    QString temporaryPath(const QString &extension) const;
    /// Takes in a file the service wrote at a temporaryPath(), checking its type like an
    /// upload's; the size limit is for clients and does not apply. The file is moved, not
    /// copied; on failure it is removed.
    Result<StoredUpload> adopt(qint64 userId, const QString &originalName, const QString &path);
    /// The upload called `name`, when the name is well-formed and the file exists.
    std::optional<StoredUpload> find(const QString &name);
    /// The file on disk of a found upload.
    QString filePath(const StoredUpload &upload) const;

    static bool isWellFormedName(const QString &name);

private:
    Result<StoredUpload> write(qint64 userId, const QString &originalName,
                               const QString &declaredType, QByteArrayView bytes);
    void record(qint64 userId, const QString &originalName, const StoredUpload &upload);

    ServiceDatabase &m_db;
    QString m_directory;
    Clock m_clock;
    qint64 m_limit;
};
