#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

// Tells a file's type from its first bytes, for the kinds of file the service accepts:
// pictures, videos and audio.
namespace ContentSniffer {

struct Type {
    QString mimeType;
    /// File name extension without the dot.
    QString extension;
};

/// The type the bytes show, or nothing for anything the service does not accept.
std::optional<Type> sniff(QByteArrayView bytes);

/// True when the type a client declared agrees with the bytes: empty and
/// "application/octet-stream" agree with anything, other types must name the same kind
/// ("image", "video" or "audio") as the bytes.
bool agrees(const QString &declared, const Type &actual);

} // namespace ContentSniffer
