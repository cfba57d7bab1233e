/*
 * Computes contrast ratios from linear-light luminance and searches for a text colour that reaches
 * the normal-text ratio. Translucent colours are first flattened with over(), because luminance is
 * defined here for opaque colours only.
 */
#include "Contrast.h"

#include <algorithm>
#include <cmath>

namespace Contrast {

namespace {

// Undoes the sRGB encoding of one channel in 0 to 1, since luminance must be summed in linear
// light.
double channel(double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Ignores the alpha of both colours and returns an opaque one; over() relies on this.
QColor mix(const QColor &from, const QColor &to, double amount) {
    return QColor::fromRgbF(
        static_cast<float>(from.redF() + (to.redF() - from.redF()) * amount),
        static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * amount),
        static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

double relativeLuminance(const QColor &color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

QColor over(const QColor &top, const QColor &bottom) {
    const double alpha = top.alphaF();
    return mix(bottom, QColor::fromRgbF(top.redF(), top.greenF(), top.blueF()), alpha);
}

double ratio(const QColor &foreground, const QColor &background) {
    const QColor solidBackground = over(background, QColor(Qt::white));
    const double a = relativeLuminance(over(foreground, solidBackground));
    const double b = relativeLuminance(solidBackground);
    // The lighter colour goes on top, so the order does not matter. Black on white gives 1.05 /
    // 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableTone(const QColor &tone, double tintAlpha, const QList<QColor> &surfaces,
                    const QColor &ink) {
    const QColor tint = withAlpha(tone, tintAlpha);
    const auto readsWell = [&](const QColor &text) {
        return std::all_of(surfaces.begin(), surfaces.end(), [&](const QColor &surface) {
            return ratio(text, over(tint, surface)) >= kNormalText;
        });
    };
    const QColor opaqueTone = withAlpha(tone, 1.0);
    // Step 0 is the tone itself, step 1 is 5% ink and step 20 is pure ink. An empty surface list
    // accepts step 0.
    for (int step = 0; step <= 20; ++step) {
        const QColor candidate = mix(opaqueTone, ink, step / 20.0);
        if (readsWell(candidate))
            return candidate;
    }
    return ink;
}

} // namespace Contrast
