/*
 * Turns what the system clipboard offers into one picture or one text to paste, and keeps the
 * single set of copied nodes for the process. A picture wins over text, and bytes offered in an
 * image format win over a decoded image that must be encoded again. Cutting a node title from a
 * text is independent of both.
 */
#include "CanvasClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace CanvasClipboard {

NodeCopies::Clip &internal() {
    static NodeCopies::Clip clip;
    return clip;
}

SystemContent readSystem() {
    SystemContent content;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return content;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return content;
    content.readable = true;
    const QStringList formats = data->formats();
    // A format whose data comes back empty is passed over for the next one.
    for (const QString &format : formats) {
        if (format.startsWith(QLatin1String("image/"))) {
            content.picture = data->data(format);
            if (!content.picture.isEmpty()) {
                content.pictureType = format;
                break;
            }
        }
    }
    // Some sources offer only a decoded image; it travels on as PNG.
    if (content.picture.isEmpty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QBuffer buffer(&content.picture);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            content.pictureType = QStringLiteral("image/png");
        else
            content.picture.clear();
    }
    if (content.picture.isEmpty())
        content.text = data->text();
    return content;
}

QString textTitle(const QString &text) {
    // A 40-character text gives 32; if the 32nd is a leading surrogate, 31 remain.
    QString title = text.left(TitleLength);
    // Never half of a character outside the basic plane (emoji and rare CJK).
    if (!title.isEmpty() && title.back().isHighSurrogate())
        title.chop(1);
    return title.isEmpty() ? TextFallbackTitle : title;
}

} // namespace CanvasClipboard
