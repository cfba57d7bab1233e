#pragma once

#include <QColor>
#include <QList>

// Text contrast as the accessibility guidelines measure it (relative luminance of sRGB colours).
namespace Contrast {

// The smallest ratio normal text needs; large text (18 pt, or 14 pt bold) needs 3.
inline constexpr double kNormalText = 4.5;
inline constexpr double kLargeText = 3.0;

double relativeLuminance(const QColor &color);

// `top` drawn with its own alpha over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom);

// Ratio of `foreground` (its alpha blended over `background`) to the opaque `background`, from
// 1 to 21.
double ratio(const QColor &foreground, const QColor &background);

// The text colour for a chip tinted with `tone` at `tintAlpha` over each of `surfaces`: `tone`
// itself when it reads well on every tinted surface, else `tone` mixed towards `ink` in small
// steps until it does, so the chip keeps its hue.
QColor readableTone(const QColor &tone, double tintAlpha, const QList<QColor> &surfaces,
                    const QColor &ink);

} // namespace Contrast
