/*
 * Makes small image copies of a blob in two phases, so that slow work does not hold the file lock.
 * Copies are encoded and written to ".part" files first. Then land() takes the lock, compares the
 * blob's stamp with the one read before decoding, and renames the parts into place or deletes
 * them. The same lock covers the removal of copies, which expects its caller to hold it already.
 */
#include "BlobPreviews.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace BlobPreviews {

namespace {
const QString PartSuffix = QStringLiteral(".part");

QString suffixOf(Kind kind) {
    switch (kind) {
    case Kind::Small:
        return QString::number(SmallSide);
    case Kind::Medium:
        return QString::number(MediumSide);
    case Kind::Poster:
        return QStringLiteral("poster");
    }
    return {};
}

bool readable(const QString &path) {
    // Reads the image's format and size without decoding its pixels, which keeps the check cheap.
    QImageReader reader(path);
    const QSize size = reader.size();
    return reader.canRead() && size.isValid() && !size.isEmpty();
}

// Opaque copies as JPEG (small files), copies with transparency as PNG.
QByteArray encoded(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so only images without one take that branch. Empty bytes report a
    // failed encoding, and writePart refuses them.
    const bool ok = image.hasAlphaChannel()
                        ? image.save(&buffer, "PNG")
                        : image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    return ok ? bytes : QByteArray();
}

bool writePart(const QString &target, const QByteArray &bytes) {
    QFile file(target + PartSuffix);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // A short write, for example on a full disk, must not leave a part that a later rename could
    // put in place.
    if (!written)
        file.remove();
    return written;
}

bool movePart(const QString &target) {
    std::error_code error;
    // This rename replaces an existing target, which QFile::rename refuses to do; an unreadable
    // older copy would otherwise block its replacement.
    std::filesystem::rename(QFile::encodeName(target + PartSuffix).toStdString(),
                            QFile::encodeName(target).toStdString(), error);
    return !error;
}

// Puts the written parts in place when the blob is still the one they were made from.
bool land(const QString &blobPath, const QStringList &targets, const QString &blobStamp) {
    // Held over both the stamp check and the renames, so the blob cannot be replaced between them
    // by code that honours the lock. Once a rename fails, the remaining parts are deleted and the
    // result is false, though targets already moved stay.
    QMutexLocker lock(&fileLock());
    bool landed = stamp(blobPath) == blobStamp;
    for (const QString &target : targets) {
        if (landed)
            landed = movePart(target);
        if (!landed)
            QFile::remove(target + PartSuffix);
    }
    return landed;
}
} // namespace

QString path(const QString &blobPath, Kind kind) {
    return blobPath + QLatin1Char('.') + suffixOf(kind);
}

QStringList paths(const QString &blobPath) {
    return {path(blobPath, Kind::Small), path(blobPath, Kind::Medium),
            path(blobPath, Kind::Poster)};
}

bool isPreviewName(const QString &fileName, QString *blobName) {
    // The optional ".part" also catches the leftovers of an interrupted write. The numbers repeat
    // SmallSide and MediumSide, so changing those constants means changing this pattern too. A
    // bare blob id has no suffix and does not match.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9_-]{21})\\.(?:128|512|poster)(?:\\.part)?$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (match.hasMatch() && blobName)
        *blobName = match.captured(1);
    return match.hasMatch();
}

QMutex &fileLock() {
    static QMutex lock;
    return lock;
}

// Leaves locking to the caller because the mutex is not recursive. A file that cannot be deleted
// does not stop the loop, so as many copies as possible go.
bool removeLocked(const QString &blobPath) {
    bool removed = true;
    for (const QString &copy : paths(blobPath)) {
        for (const QString &file : {copy, copy + PartSuffix}) {
            if (QFileInfo::exists(file) && !QFile::remove(file))
                removed = false;
        }
    }
    return removed;
}

bool levelsReadable(const QString &blobPath) {
    return readable(path(blobPath, Kind::Small)) && readable(path(blobPath, Kind::Medium));
}

bool posterReadable(const QString &blobPath) {
    return readable(path(blobPath, Kind::Poster));
}

QString stamp(const QString &blobPath) {
    const QFileInfo file(blobPath);
    if (!file.isFile())
        return {};
    // A file of 2048 bytes changed 5000 ms after the epoch gives "2048/5000". A missing file gives
    // empty text instead.
    return QStringLiteral("%1/%2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
}

// With a side of 512, 1024x768 becomes 512x384, while 300x200 is returned unchanged.
QImage fitted(const QImage &image, int side) {
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool makeLevels(const QString &blobPath) {
    // Taken before the first byte is read, so a replacement during decoding shows up as a
    // different stamp in land().
    const QString before = stamp(blobPath);
    if (before.isEmpty())
        return false;
    QImageReader reader(blobPath);
    // Applies the orientation stored in the picture. The size read below is the one before
    // turning, but the bounding box is square, so 512x384 turned to 384x512 still fits.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // QSize counts zero as valid, hence the extra empty check. A 12000x12000 picture passes
        // the side limit but is refused for its 144 million pixels.
        if (size.isEmpty() || size.width() > MaxSide || size.height() > MaxSide ||
            qint64(size.width()) * size.height() > MaxPixels)
            return false;
        // Formats that decode at a reduced size (JPEG) skip most of the work.
        if (size.width() > MediumSide || size.height() > MediumSide)
            reader.setScaledSize(size.scaled(MediumSide, MediumSide, Qt::KeepAspectRatio));
    }
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return false;
    const QImage medium = fitted(decoded, MediumSide);
    // Scaled from the medium level, which is far less work than starting from a large decoded
    // picture again.
    const QImage small = fitted(medium, SmallSide);
    const QString smallPath = path(blobPath, Kind::Small);
    const QString mediumPath = path(blobPath, Kind::Medium);
    if (!writePart(smallPath, encoded(small)) || !writePart(mediumPath, encoded(medium))) {
        // Only the small part can be left over: if it failed, the medium one was not tried, and a
        // failed medium part is not kept by writePart.
        QFile::remove(smallPath + PartSuffix);
        return false;
    }
    return land(blobPath, {smallPath, mediumPath}, before);
}

bool writePoster(const QString &blobPath, const QImage &frame, const QString &blobStamp) {
    const QString target = path(blobPath, Kind::Poster);
    if (frame.isNull() || !writePart(target, encoded(fitted(frame, MediumSide))))
        return false;
    return land(blobPath, {target}, blobStamp);
}

} // namespace BlobPreviews
