/*
 * Draws a small image of a board. render() drops hidden nodes, lets layout() place the rest and
 * paints them in list order, so later nodes cover earlier ones. The lists `shown`, `boxes` and
 * `placed` run in step: one index means the same node in all three. The largest image nodes get
 * their picture through readPicture(), and a node without a readable picture is filled with the
 * colour of its kind.
 */
#include "BoardPreview.h"

#include "DataUrl.h"
#include "ImageGroupLayout.h"
#include "NodeGeometry.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace BoardPreview {

namespace {

QColor kindColour(NodeKind kind, bool dark) {
    switch (kind) {
    case NodeKind::Image:
        return QColor(0x10, 0xb9, 0x81);
    case NodeKind::Video:
        return QColor(0xf9, 0x73, 0x16);
    case NodeKind::Audio:
        return QColor(0xa8, 0x55, 0xf7);
    case NodeKind::Config:
        return QColor(0x60, 0xa5, 0xfa);
    case NodeKind::Text:
    case NodeKind::Unknown:
        break;
    }
    return dark ? QColor(0xd6, 0xd3, 0xd1) : QColor(0x78, 0x71, 0x6c);
}

// A picture read at about the size it is drawn, from a file or a data address.
QImage readPicture(const QString &file, const QString &content, QSize target) {
    // Declared before the reader, so it is destroyed after it: the reader keeps a plain pointer to
    // this buffer.
    QBuffer buffer;
    QImageReader reader;
    // A file name wins over inline content. Inline data has its size checked before toFile() is
    // called, so an oversized picture is not decoded just to be refused.
    if (!file.isEmpty()) {
        reader.setFileName(file);
    } else if (DataUrl::isPicture(content) && DataUrl::byteSize(content) <= MaxInlineBytes) {
        buffer.setData(DataUrl::toFile(content).bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        return {};
    }
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // Shrinks while reading only if a side is more than twice the target. For a target of 100 x 50
    // a 1000 x 1000 picture is read at 200 x 200, the smallest size of its shape that covers 200 x
    // 100. If the reader can't tell the size beforehand, the picture is read in full.
    if (natural.isValid() &&
        (natural.width() > target.width() * 2 || natural.height() > target.height() * 2))
        reader.setScaledSize(natural.scaled(target * 2, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}

} // namespace

QList<QRectF> layout(const QList<QRectF> &boxes, QSizeF size) {
    QList<QRectF> placed;
    // Written as negated comparisons so that a NaN size is refused too. The empty result tells
    // render() to return a blank image.
    if (boxes.isEmpty() || !(size.width() > 2 * Padding) || !(size.height() > 2 * Padding))
        return placed;
    QRectF bounds = boxes.constFirst();
    for (const QRectF &box : boxes)
        bounds = bounds.united(box);
    // Bounds of 1000 x 500 in an image of 216 x 136 leave 200 / 1000 = 0.2 and 120 / 500 = 0.24,
    // so the scale is 0.2 and the drawing starts at (8, 18). The floor of 1.0 avoids dividing by
    // zero when the bounds have no width or height.
    const double room = std::min((size.width() - 2 * Padding) / std::max(bounds.width(), 1.0),
                                 (size.height() - 2 * Padding) / std::max(bounds.height(), 1.0));
    const double scale = std::min(room, MaxScale);
    const QPointF offset((size.width() - bounds.width() * scale) / 2 - bounds.left() * scale,
                         (size.height() - bounds.height() * scale) / 2 - bounds.top() * scale);
    placed.reserve(boxes.size());
    for (const QRectF &box : boxes)
        placed.append(QRectF(box.topLeft() * scale + offset, box.size() * scale));
    return placed;
}

QImage render(const QList<CanvasNode> &nodes, const QHash<QString, QString> &pictureFiles,
              QSize size, bool dark) {
    // An empty size still gives one pixel, since a QImage without pixels is null and can't be
    // painted on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QSet<QString> hidden = ImageGroupLayout::hiddenMembers(nodes);
    QList<const CanvasNode *> shown;
    QList<QRectF> boxes;
    for (const CanvasNode &node : nodes) {
        if (hidden.contains(node.id))
            continue;
        shown.append(&node);
        boxes.append(NodeGeometry::rect(node));
    }
    const QList<QRectF> placed = layout(boxes, QSizeF(size));
    if (placed.isEmpty())
        return image;

    // The largest pictures get drawn; smaller ones stay boxes.
    QList<qsizetype> pictures;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const CanvasNode &node = *shown[i];
        // Boxes under 6 pixels on a side are left out before the sort, so they don't use up places
        // among MaxPictures.
        if (node.is(NodeKind::Image) && placed[i].width() >= 6 && placed[i].height() >= 6 &&
            (pictureFiles.contains(node.id) || DataUrl::isPicture(node.content())))
            pictures.append(i);
    }
    std::ranges::sort(pictures, [&](qsizetype a, qsizetype b) {
        return placed[a].width() * placed[a].height() > placed[b].width() * placed[b].height();
    });
    pictures.resize(std::min<qsizetype>(pictures.size(), MaxPictures));

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRectF &box = placed[i];
        // The corner radius is 24 world units at the layout's scale: a node 300 wide drawn 60 wide
        // gets 24 * 60 / 300 = 4.8. Half the box's sides cap it for tiny nodes.
        const double radius = std::min({24 * box.width() / std::max(boxes[i].width(), 1.0),
                                        box.width() / 2, box.height() / 2});
        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        QImage picture;
        if (pictures.contains(i))
            picture = readPicture(pictureFiles.value(shown[i]->id), shown[i]->content(),
                                  box.size().toSize().expandedTo(QSize(1, 1)));
        if (!picture.isNull()) {
            painter.save();
            painter.setClipPath(outline);
            // The whole picture is shown, not cropped: one of 200 x 100 in a 60 x 60 box becomes
            // 60 x 30, centred. No fill is painted around it, so what lies behind stays visible
            // there.
            const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            painter.drawImage(
                QRectF(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted),
                picture);
            painter.restore();
            continue;
        }
        QColor fill = kindColour(shown[i]->kind(), dark);
        fill.setAlphaF(0.8f);
        painter.setBrush(fill);
        painter.drawPath(outline);
    }
    return image;
}

} // namespace BoardPreview
