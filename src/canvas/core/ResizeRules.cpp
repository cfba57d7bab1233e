/*
 * Computes node boxes for corner dragging, for the free-aspect switch and for the shape of empty
 * nodes. A drag calls begin once to record the box, corner and ratio, then resize with the total
 * movement since the press, so rounding does not build up between moves. The other functions take
 * a node by value and return the changed copy.
 */
#include "ResizeRules.h"

#include "NodeGeometry.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace ResizeRules {

namespace {
bool isLeft(Corner corner) {
    return corner == Corner::TopLeft || corner == Corner::BottomLeft;
}
bool isTop(Corner corner) {
    return corner == Corner::TopLeft || corner == Corner::TopRight;
}
// Keeps ratios finite and above zero, because they are used as divisors.
double usableRatio(double ratio) {
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1;
}
} // namespace

bool keepsAspect(const CanvasNode &node) {
    if (node.is(NodeKind::Video))
        return true;
    return node.is(NodeKind::Image) && !node.metadata.value(QStringLiteral("freeResize")).toBool();
}

double aspectRatio(const CanvasNode &node) {
    const double naturalWidth = node.metadata.value(QStringLiteral("naturalWidth")).toDouble();
    const double naturalHeight = node.metadata.value(QStringLiteral("naturalHeight")).toDouble();
    // The natural size is used only when both sides are valid; one alone says nothing about the
    // shape.
    if (std::isfinite(naturalWidth) && std::isfinite(naturalHeight) && naturalWidth > 0 &&
        naturalHeight > 0)
        return naturalWidth / naturalHeight;
    const QRectF box = NodeGeometry::rect(node);
    const double height = box.height() == 0 ? 1 : box.height();
    return usableRatio(box.width() / height);
}

Start begin(const CanvasNode &node, Corner corner) {
    return {corner, NodeGeometry::rect(node), keepsAspect(node), aspectRatio(node)};
}

QRectF resize(const Start &start, QPointF delta) {
    const double dx = NodeGeometry::finiteOr(delta.x(), 0);
    const double dy = NodeGeometry::finiteOr(delta.y(), 0);
    const QRectF &box = start.box;
    // On a left corner, moving left makes dx negative and the box wider, hence the minus sign; top
    // corners treat dy the same way.
    double w = std::max(MinWidth, isLeft(start.corner) ? box.width() - dx : box.width() + dx);
    double h = std::max(MinHeight, isTop(start.corner) ? box.height() - dy : box.height() + dy);
    if (start.keepAspect) {
        const double r = usableRatio(start.ratio);
        // The axis with the larger movement leads and the other follows the ratio. A 400 by 200
        // box dragged by (100, 20) at the bottom right becomes 500 by 250.
        if (std::fabs(dx) >= std::fabs(dy))
            h = w / r;
        else
            w = h * r;
        // Each correction recomputes the other side to hold the ratio. At ratio 2 a width of 220
        // gives height 110, which is raised to 160 with width 320. The width check may follow
        // safely, as it only makes the height larger.
        if (h < MinHeight) {
            h = MinHeight;
            w = MinHeight * r;
        }
        if (w < MinWidth) {
            w = MinWidth;
            h = MinWidth / r;
        }
    }
    // For left and top corners the origin is derived from the final size, after the minimums, so
    // the opposite edge stays put even when the size is held back.
    const double x = isLeft(start.corner) ? box.x() + box.width() - w : box.x();
    const double y = isTop(start.corner) ? box.y() + box.height() - h : box.y();
    return {x, y, w, h};
}

CanvasNode withFreeResize(CanvasNode node, bool free) {
    node.setMetadataField(QStringLiteral("freeResize"), free);
    if (free || !node.is(NodeKind::Image))
        return node;
    const QRectF box = NodeGeometry::rect(node);
    // The width and x stay as they are; only the height is fitted to the ratio.
    const double height = box.width() / aspectRatio(node);
    node.position.setY(box.center().y() - height / 2);
    node.height = height;
    return node;
}

std::optional<QSizeF> previewSize(NodeKind kind, const QString &sizeText) {
    QSizeF defaults;
    if (kind == NodeKind::Image)
        defaults = {340, 240};
    else if (kind == NodeKind::Video)
        defaults = {420, 236};
    else
        return std::nullopt;
    // The pattern is anchored only at the start, so text after the pair is accepted, while a word
    // such as "auto" gives no size.
    static const QRegularExpression pair(QStringLiteral("^(\\d+)[x:](\\d+)"));
    const QRegularExpressionMatch match = pair.match(sizeText);
    if (!match.hasMatch())
        return std::nullopt;
    const double a = match.captured(1).toDouble();
    const double b = match.captured(2).toDouble();
    // The divisor is at least 1, so "16:0" gives 16 rather than a division by zero, and then takes
    // the default size as out of range.
    const double ratio = a / std::max(1.0, b);
    if (!std::isfinite(ratio) || ratio < 0.25 || ratio > 4)
        return defaults;
    // The shape is fitted inside the default box. For an image, 16:9 is wider than 340 by 240 and
    // becomes 340 by 191.25; 9:16 becomes 135 by 240.
    if (ratio >= defaults.width() / defaults.height())
        return QSizeF(defaults.width(), defaults.width() / ratio);
    return QSizeF(defaults.height() * ratio, defaults.height());
}

CanvasNode withShapePreview(CanvasNode node, const QString &sizeText) {
    if (!node.content().isEmpty())
        return node;
    const std::optional<QSizeF> size = previewSize(node.kind(), sizeText);
    if (!size)
        return node;
    // The centre must be read before the width and height change, as it is computed from them.
    const QPointF centre = NodeGeometry::rect(node).center();
    node.width = size->width();
    node.height = size->height();
    node.position = centre - QPointF(size->width() / 2, size->height() / 2);
    return node;
}

} // namespace ResizeRules
