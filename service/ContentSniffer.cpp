/*
 * Recognises media by comparing leading bytes with known signatures, and checks a declared type
 * against the result. sniff() returns the first match and leaves the ISO media check for last. It
 * looks at the header alone, so a match does not show that the rest can be decoded.
 */
#include "ContentSniffer.h"

namespace {

// The size test must come first, because sliced() requires a range inside the data. Short or empty
// input simply does not match.
bool startsWith(QByteArrayView bytes, QByteArrayView prefix, qsizetype at = 0) {
    return bytes.size() >= at + prefix.size() && bytes.sliced(at, prefix.size()) == prefix;
}

// ISO base media files (MP4, MOV, M4A) carry "ftyp" and a brand at offset 4.
std::optional<ContentSniffer::Type> isoMedia(QByteArrayView bytes) {
    // The brand ends at byte 12, so shorter data is refused even if "ftyp" is there.
    if (!startsWith(bytes, "ftyp", 4) || bytes.size() < 12)
        return std::nullopt;
    const QByteArrayView brand = bytes.sliced(8, 4);
    if (brand == "M4A " || brand == "M4B ")
        return ContentSniffer::Type{QStringLiteral("audio/mp4"), QStringLiteral("m4a")};
    if (brand == "qt  ")
        return ContentSniffer::Type{QStringLiteral("video/quicktime"), QStringLiteral("mov")};
    // Any other brand counts as MP4 video.
    return ContentSniffer::Type{QStringLiteral("video/mp4"), QStringLiteral("mp4")};
}

bool isMpegAudioFrame(QByteArrayView bytes) {
    // A frame starts with eleven set bits: FF FB matches, since FB & E0 is E0, but FF D8 does not.
    return bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && (uchar(bytes[1]) & 0xE0) == 0xE0;
}

} // namespace

std::optional<ContentSniffer::Type> ContentSniffer::sniff(QByteArrayView bytes) {
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return Type{QStringLiteral("image/png"), QStringLiteral("png")};
    if (startsWith(bytes, "\xFF\xD8\xFF"))
        return Type{QStringLiteral("image/jpeg"), QStringLiteral("jpg")};
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return Type{QStringLiteral("image/gif"), QStringLiteral("gif")};
    // RIFF is a shared container with a size in bytes 4 to 7, so the form name at offset 8
    // decides.
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8))
        return Type{QStringLiteral("image/webp"), QStringLiteral("webp")};
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8))
        return Type{QStringLiteral("audio/wav"), QStringLiteral("wav")};
    if (startsWith(bytes, "\x1A\x45\xDF\xA3"))
        return Type{QStringLiteral("video/webm"), QStringLiteral("webm")};
    if (startsWith(bytes, "OggS"))
        return Type{QStringLiteral("audio/ogg"), QStringLiteral("ogg")};
    if (startsWith(bytes, "fLaC"))
        return Type{QStringLiteral("audio/flac"), QStringLiteral("flac")};
    if (startsWith(bytes, "ID3") || isMpegAudioFrame(bytes))
        return Type{QStringLiteral("audio/mpeg"), QStringLiteral("mp3")};
    return isoMedia(bytes);
}

bool ContentSniffer::agrees(const QString &declared, const Type &actual) {
    // Parameters and case are dropped: "Image/PNG; q=1" becomes "image/png", which then agrees
    // with a JPEG too.
    const QString type = declared.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (type.isEmpty() || type == QLatin1String("application/octet-stream"))
        return true;
    return type.section(QLatin1Char('/'), 0, 0) == actual.mimeType.section(QLatin1Char('/'), 0, 0);
}
