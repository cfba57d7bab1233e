/*
 * Fills in an upload's name and type but leaves `bytes` empty, so the content is streamed from the
 * path.
 */
#include "ServiceTransport.h"

#include <QFileInfo>
#include <QMimeDatabase>

UploadFile UploadFile::fromPath(const QString &path) {
    UploadFile file;
    file.filePath = path;
    file.fileName = QFileInfo(path).fileName();
    file.contentType = QMimeDatabase().mimeTypeForFile(path).name();
    return file;
}
