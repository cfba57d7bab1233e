#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

// One repeating tile of the canvas background: a square of whole cells (48·k pixels each), big
// enough to tile cheaply, drawn so that repeating it every `period` pixels puts a dot or line
// crossing on every world multiple of 48. The tile is opaque: the pattern at 40 % over the
// background colour, so the whole background is one opaque layer. Lines can also be drawn as
// geometry: `lineColor` and `linePositions` give the same lines without a textured full-area pass.
struct BackgroundPattern {
    QImage tile;
    /// Screen pixels covered by one repeat of the tile.
    double period = 0;

    /// The pattern layer's opacity over the background colour.
    static constexpr double Opacity = 0.4;

    /// Nothing (a null tile) for "blank" and unknown modes.
    static BackgroundPattern make(const QString &mode, double k, const QColor &color,
                                  const QColor &background);

    /// The opaque colour of a line: `color` at the layer's opacity over `background`.
    static QColor lineColor(const QColor &color, const QColor &background);
    /// Where the one-pixel lines across [0, extent) start: every world multiple of 48 at scale
    /// k, with `offset` the screen position of the world origin along that axis.
    static QList<double> linePositions(double offset, double k, double extent);
};
