#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// One repeating tile of the canvas background: a square of whole cells (48·k pixels each), big
// enough to tile cheaply, drawn so that repeating it every `period` pixels puts a dot or line
// crossing on every world multiple of 48. The tile is opaque: the pattern at 40 % over the
// background colour, so the whole background is one opaque layer.
struct BackgroundPattern {
    QImage tile;
    /// Screen pixels covered by one repeat of the tile.
    double period = 0;

    /// The pattern layer's opacity over the background colour.
    static constexpr double Opacity = 0.4;

    /// Nothing (a null tile) for "blank" and unknown modes.
    static BackgroundPattern make(const QString &mode, double k, const QColor &color,
                                  const QColor &background);
};
