#include "MediaFit.h"

#include <algorithm>
#include <cmath>

namespace MediaFit {

QSizeF fit(QSizeF natural, QSizeF box) {
    // Sizes read from a broken file may be anything; they count as 1 pixel.
    const auto sane = [](double value) {
        return std::isfinite(value) ? std::max(1.0, value) : 1.0;
    };
    const double width = sane(natural.width());
    const double height = sane(natural.height());
    const double factor = std::min({1.0, box.width() / width, box.height() / height});
    return {width * factor, height * factor};
}

} // namespace MediaFit
