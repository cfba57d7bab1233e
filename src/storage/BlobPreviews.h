#pragma once

#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

// Small copies of a stored blob kept beside its file and named from it: the picture levels
// "<blob>.128" and "<blob>.512" (the longer side at most that many pixels) and a video's poster
// frame "<blob>.poster". The blob's file name comes from a validated key, so theirs do too.
// Copies are made off the UI thread, go when the blob goes and are made again when missing or
// unreadable. Every step that puts a copy in place or takes files away holds fileLock(), so a
// copy of bytes that were replaced or deleted meanwhile never lands.
namespace BlobPreviews {

enum class Kind { Small, Medium, Poster };

inline constexpr int SmallSide = 128;
inline constexpr int MediumSide = 512;
/// Pictures larger than this on either side, or with more pixels than MaxPixels, get no levels.
inline constexpr int MaxSide = 20000;
inline constexpr qint64 MaxPixels = 120'000'000;

QString path(const QString &blobPath, Kind kind);
/// Every copy a blob can have.
QStringList paths(const QString &blobPath);
/// True for a file name that is a copy's (an id and one of the copy suffixes); `blobName` is
/// then the name of the blob it belongs to.
bool isPreviewName(const QString &fileName, QString *blobName = nullptr);

QMutex &fileLock();
/// Removes the blob's copies (the caller holds fileLock()).
bool removeLocked(const QString &blobPath);

/// Both levels of the picture in `blobPath` are there and readable.
bool levelsReadable(const QString &blobPath);
bool posterReadable(const QString &blobPath);

/// Decodes the picture (bounded by MaxSide and MaxPixels) and writes both levels; false when the
/// file cannot be decoded as a picture or was replaced or deleted while it was read.
bool makeLevels(const QString &blobPath);
/// Writes a poster of `frame` (already taken from the blob), unless the blob changed since
/// `blobStamp` was read.
bool writePoster(const QString &blobPath, const QImage &frame, const QString &blobStamp);
/// Size and modification time of the blob file: what a copy is checked against before it lands.
QString stamp(const QString &blobPath);

/// `image` scaled down so its longer side is at most `side` (never enlarged).
QImage fitted(const QImage &image, int side);

} // namespace BlobPreviews
