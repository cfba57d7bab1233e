/*
 * Turns text into bars laid out in item coordinates and draws them as rectangle nodes. Text, font
 * size and size changes go through relayout(), which requests a repaint only when the bars differ;
 * a colour change requests one directly. updatePaintNode() then matches the child nodes to the
 * stored bars.
 */
#include "TextBars.h"

#include "NodeGeometry.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

TextBars::TextBars(QQuickItem *parent)
    : QQuickItem(parent) {
    // Without this flag the scene graph never calls updatePaintNode().
    setFlag(ItemHasContents);
}

void TextBars::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    relayout();
    emit textChanged();
}

void TextBars::setFontSize(double fontSize) {
    if (fontSize == m_fontSize)
        return;
    m_fontSize = fontSize;
    relayout();
    emit fontSizeChanged();
}

void TextBars::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

QList<QRectF> TextBars::bars(QSizeF size, const QString &text, double fontSize) {
    const double height = BarHeight * fontSize;
    QList<QRectF> bars;
    // Each bar is centred on its line's y: font size 10 gives height 7, so a line at y 20 spans
    // 16.5 to 23.5.
    for (const QLineF &line : NodeGeometry::textLines(QRectF(QPointF(), size), text, fontSize))
        bars.append(QRectF(line.x1(), line.y1() - height / 2, line.dx(), height));
    return bars;
}

void TextBars::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void TextBars::relayout() {
    QList<QRectF> next = bars(size(), m_text, m_fontSize);
    if (next == m_bars)
        return;
    m_bars = std::move(next);
    update();
}

QSGNode *TextBars::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) {
    if (m_bars.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    QSGNode *root = oldNode ? oldNode : new QSGNode;
    // Deleting a child detaches it from root, so the count falls and the loop ends.
    while (root->childCount() > m_bars.size())
        delete root->lastChild();
    while (root->childCount() < m_bars.size())
        root->appendChildNode(window()->createRectangleNode());
    QSGNode *child = root->firstChild();
    for (const QRectF &rect : std::as_const(m_bars)) {
        // The cast holds because root only ever receives nodes from createRectangleNode().
        auto *bar = static_cast<QSGRectangleNode *>(child);
        if (bar->rect() != rect)
            bar->setRect(rect);
        if (bar->color() != m_color)
            bar->setColor(m_color);
        child = child->nextSibling();
    }
    return root;
}
