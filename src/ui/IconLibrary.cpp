/*
 * Serves SVG icons from the Qt resource system, recoloured on request. A tint request checks the
 * name against the fixed list, takes the raw bytes from a cache and edits its own copy, so the
 * cached text keeps its currentColor markers for the next colour. A new icon needs both an entry
 * in the list and a resource file of the same name.
 */
#include "IconLibrary.h"

#include <QFile>
#include <QHash>

namespace IconLibrary {

QStringList names() {
    return {QStringLiteral("expand-arrows"),
            QStringLiteral("picture-plus"),
            QStringLiteral("video-camera"),
            QStringLiteral("text-document"),
            QStringLiteral("stacked-pictures"),
            QStringLiteral("headset"),
            QStringLiteral("menu"),
            QStringLiteral("close"),
            QStringLiteral("house"),
            QStringLiteral("sun"),
            QStringLiteral("moon"),
            QStringLiteral("check"),
            QStringLiteral("info"),
            QStringLiteral("warning"),
            QStringLiteral("error"),
            QStringLiteral("search"),
            QStringLiteral("plus"),
            QStringLiteral("chevron-down"),
            QStringLiteral("chevron-up"),
            QStringLiteral("chevron-left"),
            QStringLiteral("chevron-right"),
            QStringLiteral("trash"),
            QStringLiteral("edit"),
            QStringLiteral("upload"),
            QStringLiteral("download"),
            QStringLiteral("map"),
            QStringLiteral("keyboard"),
            QStringLiteral("star"),
            QStringLiteral("music"),
            QStringLiteral("sliders"),
            QStringLiteral("refresh"),
            QStringLiteral("locate"),
            QStringLiteral("fit-all"),
            QStringLiteral("fit-selection"),
            QStringLiteral("eye"),
            QStringLiteral("eye-off"),
            QStringLiteral("wrench"),
            QStringLiteral("undo"),
            QStringLiteral("redo"),
            QStringLiteral("pointer"),
            QStringLiteral("palette"),
            QStringLiteral("folder"),
            QStringLiteral("copy"),
            QStringLiteral("lock"),
            QStringLiteral("unlock"),
            QStringLiteral("font-smaller"),
            QStringLiteral("font-larger"),
            QStringLiteral("bookmark"),
            QStringLiteral("more"),
            QStringLiteral("text-cursor"),
            QStringLiteral("eraser"),
            QStringLiteral("gear"),
            QStringLiteral("user"),
            QStringLiteral("log-out"),
            QStringLiteral("zap")};
}

// The match is exact and case-sensitive, so "Menu" is not found although "menu" is.
bool contains(const QString &name) {
    return names().contains(name);
}

// Results are cached by name for the life of the program, including the empty bytes of a file that
// could not be opened, so a failed read is not tried again.
static QByteArray source(const QString &name) {
    static QHash<QString, QByteArray> cache;
    const auto hit = cache.constFind(name);
    if (hit != cache.constEnd())
        return *hit;
    QFile file(QStringLiteral(":/Yunque/Ui/icons/%1.svg").arg(name));
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(name, svg);
    return svg;
}

QByteArray tintedSvg(const QString &name, const QColor &color) {
    // Turning unlisted names away here keeps them out of both the resource path and the cache.
    if (!contains(name))
        return {};
    QByteArray svg = source(name);
    const QColor c = color.isValid() ? color : QColor(Qt::black);
    // HexRgb leaves the alpha out: red with alpha 128 is written as #ff0000 here, and the block
    // below adds opacity 0.501961. An opaque colour needs no such attribute.
    svg.replace("currentColor", c.name(QColor::HexRgb).toLatin1());
    if (c.alpha() < 255) {
        // SVG Tiny has no #rrggbbaa; the alpha goes on the drawing's root group instead.
        svg.replace("<svg ",
                    QByteArray("<svg opacity=\"") + QByteArray::number(c.alphaF()) + "\" ");
    }
    return svg;
}

} // namespace IconLibrary
