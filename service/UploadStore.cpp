/*
 * Keeps each upload as a file under a random name plus a row in the uploads table. Bytes in memory
 * enter through store() or keep(), which meet in write(); a file already on disk enters through
 * adopt(). Either way the type is sniffed, the file put in place and only then recorded, so a
 * failed save leaves no row. find() wants both the row and the file.
 */
#include "UploadStore.h"

#include "ContentSniffer.h"
#include "Secrets.h"
#include "ServiceDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

UploadStore::UploadStore(ServiceDatabase &db, QString directory, Clock clock, qint64 limitBytes)
    : m_db(db)
    , m_directory(std::move(directory))
    , m_clock(std::move(clock))
    , m_limit(limitBytes) {
    QDir().mkpath(m_directory);
}

// No path separator can match, so a well-formed name stays inside the folder. An extension newly
// produced by the sniffer must be added here too, or find() would refuse those uploads.
bool UploadStore::isWellFormedName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral(
        "^[A-Za-z0-9_-]{21}\\.(png|jpg|gif|webp|wav|webm|ogg|flac|mp3|m4a|mov|mp4)$"));
    return pattern.match(name).hasMatch();
}

Result<StoredUpload> UploadStore::store(qint64 userId, const QString &originalName,
                                        const QString &declaredType, QByteArrayView bytes) {
    // A file of exactly the limit still passes.
    if (bytes.size() > m_limit)
        return Result<StoredUpload>::failure(QStringLiteral("文件超过大小上限"));
    return write(userId, originalName, declaredType, bytes);
}

Result<StoredUpload> UploadStore::keep(qint64 userId, const QString &originalName,
                                       QByteArrayView bytes) {
    return write(userId, originalName, QString(), bytes);
}

Result<StoredUpload> UploadStore::write(qint64 userId, const QString &originalName,
                                        const QString &declaredType, QByteArrayView bytes) {
    if (bytes.isEmpty())
        return Result<StoredUpload>::failure(QStringLiteral("文件为空"));
    const std::optional<ContentSniffer::Type> type = ContentSniffer::sniff(bytes);
    if (!type)
        return Result<StoredUpload>::failure(QStringLiteral("不支持的文件类型"));
    if (!ContentSniffer::agrees(declaredType, *type))
        return Result<StoredUpload>::failure(QStringLiteral("文件内容与声明的类型不符"));

    StoredUpload upload{Secrets::randomId() + QLatin1Char('.') + type->extension, type->mimeType,
                        bytes.size()};
    // QSaveFile writes to a temporary file and renames it on commit(), so a short write or a full
    // disk leaves nothing under the final name.
    QSaveFile file(filePath(upload));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.commit())
        return Result<StoredUpload>::failure(QStringLiteral("保存文件失败"));
    record(userId, originalName, upload);
    return Result<StoredUpload>::success(upload);
}

void UploadStore::record(qint64 userId, const QString &originalName, const StoredUpload &upload) {
    Statement insert(m_db, "INSERT INTO uploads (name, user_id, original_name, mime_type, size, "
                           "created_ms) VALUES (?, ?, ?, ?, ?, ?)");
    // The original name is cut to 255 UTF-16 units; a longer one is shortened, not refused.
    insert.bind(1, upload.name)
        .bind(2, userId)
        .bind(3, originalName.left(255))
        .bind(4, upload.mimeType)
        .bind(5, upload.size)
        .bind(6, m_clock())
        .run();
}

// The ".partial-" start cannot match isWellFormedName(), so find() refuses such a file. Being in
// the same folder lets adopt() take it in by a plain rename.
QString UploadStore::temporaryPath(const QString &extension) const {
    return QDir(m_directory)
        .filePath(QStringLiteral(".partial-") + Secrets::randomId() + QLatin1Char('.') + extension);
}

Result<StoredUpload> UploadStore::adopt(qint64 userId, const QString &originalName,
                                        const QString &path) {
    QFile file(path);
    // The first 64 bytes are enough for the sniffer, so a long video is not loaded into memory.
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    const qint64 size = file.size();
    file.close();
    const std::optional<ContentSniffer::Type> type = ContentSniffer::sniff(head);
    if (!type || size <= 0) {
        QFile::remove(path);
        return Result<StoredUpload>::failure(QStringLiteral("不支持的文件类型"));
    }
    const StoredUpload upload{Secrets::randomId() + QLatin1Char('.') + type->extension,
                              type->mimeType, size};
    // rename() does not overwrite: an existing file of that name makes it fail.
    if (!QFile::rename(path, filePath(upload))) {
        QFile::remove(path);
        return Result<StoredUpload>::failure(QStringLiteral("保存文件失败"));
    }
    record(userId, originalName, upload);
    return Result<StoredUpload>::success(upload);
}

std::optional<StoredUpload> UploadStore::find(const QString &name) {
    // Malformed names are turned away before the database or the disk is touched.
    if (!isWellFormedName(name))
        return std::nullopt;
    Statement query(m_db, "SELECT mime_type, size FROM uploads WHERE name = ?");
    query.bind(1, name);
    if (!query.next())
        return std::nullopt;
    StoredUpload upload{name, query.text(0), query.integer(1)};
    // A row can outlast its file; the upload then counts as not found.
    if (!QFileInfo::exists(filePath(upload)))
        return std::nullopt;
    return upload;
}

QString UploadStore::filePath(const StoredUpload &upload) const {
    return QDir(m_directory).filePath(upload.name);
}
