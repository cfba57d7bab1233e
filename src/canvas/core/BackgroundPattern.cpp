/*
 * Produces the canvas background in two forms: an image tile to repeat, or line positions with one
 * flat colour. Both take the cell size from ViewportMath and blend with the same Opacity, so that
 * they agree on spacing and strength.
 */
#include "BackgroundPattern.h"

#include "ViewportMath.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

BackgroundPattern BackgroundPattern::make(const QString &mode, double k, const QColor &patternColor,
                                          const QColor &background) {
    const bool dots = mode == QLatin1String("dots");
    if (!dots && mode != QLatin1String("lines"))
        return {};
    const double cell = ViewportMath::patternCellPixels(k);
    // Takes enough whole cells to span at least 32 pixels. A cell of 12.5 pixels gives ceil(2.56)
    // = 3 cells, a period of 37.5 and an image 38 pixels wide, drawn at a scale of 38 / 37.5.
    const int cells = std::max(1, int(std::ceil(32.0 / cell)));
    BackgroundPattern pattern;
    pattern.period = cells * cell;
    const int size = int(std::ceil(pattern.period));
    // The tile is a little larger than its period; drawing scales it back.
    const double scale = size / pattern.period;
    pattern.tile = QImage(size, size, QImage::Format_RGB32);
    pattern.tile.fill(background);
    QColor color = patternColor;
    color.setAlphaF(float(color.alphaF() * Opacity));
    QPainter painter(&pattern.tile);
    painter.setRenderHint(QPainter::Antialiasing, dots);
    painter.scale(scale, scale);
    if (dots) {
        const double radius = ViewportMath::dotRadius(k);
        const double outer = radius + 0.2;
        QColor clear = color;
        clear.setAlpha(0);
        painter.setPen(Qt::NoPen);
        // Dots sit on the cell corners; the ones at the tile's corners are drawn in parts.
        for (int i = 0; i <= cells; ++i) {
            for (int j = 0; j <= cells; ++j) {
                const QPointF centre(i * cell, j * cell);
                QRadialGradient gradient(centre, outer);
                gradient.setColorAt(radius / outer, color);
                gradient.setColorAt(1, clear);
                painter.setBrush(gradient);
                painter.drawEllipse(centre, outer, outer);
            }
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (int i = 0; i < cells; ++i) {
            // Under the painter's scale a width of 1 / scale is one image pixel. The loop stops
            // before `cells` because the line at the far edge is the first line of the next
            // repeat.
            painter.drawRect(QRectF(i * cell, 0, 1 / scale, pattern.period));
            painter.drawRect(QRectF(0, i * cell, pattern.period, 1 / scale));
        }
    }
    return pattern;
}

QColor BackgroundPattern::lineColor(const QColor &color, const QColor &background) {
    const double alpha = color.alphaF() * Opacity;
    const auto mix = [alpha](double over, double under) {
        return over * alpha + under * (1 - alpha);
    };
    return QColor::fromRgbF(float(mix(color.redF(), background.redF())),
                            float(mix(color.greenF(), background.greenF())),
                            float(mix(color.blueF(), background.blueF())));
}

QList<double> BackgroundPattern::linePositions(double offset, double k, double extent) {
    const double cell = ViewportMath::patternCellPixels(k);
    QList<double> positions;
    if (!std::isfinite(offset) || !(extent > 0))
        return positions;
    // The first line at or right of the edge; a line starting just left of it shows no pixel.
    const double first = offset - std::floor(offset / cell) * cell;
    // With offset -10, cell 48 and extent 100, `first` is -10 + 48 = 38 and the count is ceil(62 /
    // 48) = 2, for lines at 38 and 86. Since `first` stays below one cell, an extent that ends
    // before it gives a count of 0, not a negative one.
    const auto count = qsizetype(std::ceil((extent - first) / cell));
    positions.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        positions.append(first + double(i) * cell);
    return positions;
}
