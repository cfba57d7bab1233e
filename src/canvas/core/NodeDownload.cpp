/*
 * Builds the suggested file name from a node's type, its id and an extension chosen by kind. Type
 * and id are reduced to letters, digits, "_" and "-", while the extension comes from a fixed list
 * or a pattern check.
 */
#include "NodeDownload.h"

#include "DataUrl.h"

#include <QRegularExpression>

namespace {
QString audioExtension(const QString &mimeType) {
    // A substring search, so "audio/x-wav" gives "wav"; "audio/mpeg" matches none and becomes
    // "mp3".
    for (const char *known : {"wav", "opus", "aac", "flac", "pcm"}) {
        if (mimeType.contains(QLatin1String(known)))
            return QString::fromLatin1(known);
    }
    return QStringLiteral("mp3");
}

QString pictureExtension(const CanvasNode &node) {
    QString mimeType = node.metadata.value(QLatin1String("mimeType")).toString();
    if (mimeType.isEmpty())
        mimeType = DataUrl::mimeType(node.content()).value_or(QString());
    const qsizetype slash = mimeType.indexOf(QLatin1Char('/'));
    const QString subtype = slash < 0 ? QString() : mimeType.mid(slash + 1);
    // "svg+xml" passes as it stands; a subtype with a dot or parameters, or none at all, falls
    // back to "png".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9+_-]{1,32}$"));
    return plain.match(subtype).hasMatch() ? subtype : QStringLiteral("png");
}
} // namespace

QString NodeDownload::fileName(const CanvasNode &node) {
    // Ids come from stored and imported boards; none may steer the save dialog elsewhere.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString id = node.id;
    id.replace(unsafe, QStringLiteral("_"));
    QString extension;
    if (node.is(NodeKind::Video))
        extension = QStringLiteral("mp4");
    else if (node.is(NodeKind::Audio))
        extension = audioExtension(node.mimeType().toLower());
    else
        extension = pictureExtension(node);
    // A type of unknown kind yields its stored text, so it needs the same replacement as the id.
    QString type = node.type.text();
    type.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("canvas-%1-%2.%3").arg(type, id, extension);
}
