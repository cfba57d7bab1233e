#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Helpers for data addresses ("data:<type>;base64,<payload>").
namespace DataUrl {

struct File {
    QByteArray bytes;
    QString mimeType;
    QString name;
};

/// "data:<mimeType>;base64,<bytes in base64>" (blobToDataUrl).
QString fromBytes(const QByteArray &bytes, const QString &mimeType);
/// A file from a data address (dataUrlToFile): the base64 payload after the first ",", the type
/// named between "data:" and ";base64" or else `type` or "image/png", the name or
/// "reference.png".
File toFile(const QString &dataUrl, const QString &type = {}, const QString &name = {});
/// The payload's decoded size without decoding it (getDataUrlByteSize).
qint64 byteSize(const QString &dataUrl);
/// True for a picture data address ("data:image/...").
bool isPicture(const QString &address);
/// The type named in a data address, or nothing for other addresses.
std::optional<QString> mimeType(const QString &address);

} // namespace DataUrl
