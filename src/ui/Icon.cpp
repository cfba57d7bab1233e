/*
 * Draws a named SVG as a square Qt Quick item. A new name or colour rebuilds the tinted SVG
 * through reload(), whose outcome decides whether paint() draws anything.
 */
#include "Icon.h"

#include "IconLibrary.h"

#include <QPainter>
#include <QSvgRenderer>

Icon::Icon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_renderer(new QSvgRenderer(this)) {
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

Icon::~Icon() = default;

void Icon::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    reload();
    emit nameChanged();
}

void Icon::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    reload();
    emit colorChanged();
}

void Icon::setSize(qreal size) {
    if (qFuzzyCompare(size, m_size))
        return;
    // No reload is needed, because paint() scales the loaded SVG to the item's actual size.
    m_size = size;
    setImplicitSize(size, size);
    emit sizeChanged();
}

// Checked only once QML has set the initial properties; an unknown name just logs a warning.
void Icon::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (!m_name.isEmpty() && !IconLibrary::contains(m_name))
        qWarning("Icon: unknown icon name \"%s\"", qPrintable(m_name));
}

void Icon::reload() {
    const QByteArray svg = IconLibrary::tintedSvg(m_name, m_color);
    m_drawable = !svg.isEmpty() && m_renderer->load(svg);
    update();
}

void Icon::paint(QPainter *painter) {
    if (!m_drawable)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Centres the largest square: a 40x24 item draws 24x24 at x = 8, y = 0.
    const qreal side = qMin(width(), height());
    m_renderer->render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}
