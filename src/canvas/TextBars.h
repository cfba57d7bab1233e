#pragma once

#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// A text node's text while it is too small on screen to be read: one bar along each line the
// text fills, where the node lays the line out, in one opaque colour. A few rectangles, which
// the scene graph merges across all nodes, stand in for a quad per glyph.
class TextBars : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    /// A bar's height as a share of the font size: about the height of a glyph's ink.
    static constexpr double BarHeight = 0.7;

    explicit TextBars(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double fontSize);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    /// The bars for a node box of `size` at the item's origin.
    static QList<QRectF> bars(QSizeF size, const QString &text, double fontSize);

signals:
    void textChanged();
    void fontSizeChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void relayout();

    QString m_text;
    double m_fontSize = 14;
    QColor m_color;
    QList<QRectF> m_bars;
};
