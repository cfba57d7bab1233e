/*
 * Holds the light and dark colour tables as constants that are built on first use and then shared
 * by reference. Both fill the same struct, so switching mode means reading the other table, with
 * no colour copied or recalculated.
 */
#include "Palette.h"

namespace {

// Takes channels from 0 to 255 but alpha from 0 to 1, and scales the channels to match: 17 becomes
// about 0.067. Used for the translucent entries, since the QColor constructor used for the others
// ignores alpha and gives an opaque colour.
QColor rgba(int r, int g, int b, double a) {
    return QColor::fromRgbF(r / 255.0, g / 255.0, b / 255.0, a);
}

} // namespace

// Entries must follow the order of the fields in the struct, as designated initialisers require. A
// colour left out would still compile and become an invalid QColor, so a new field needs a line in
// both tables.
const Palette &Palette::light() {
    static const Palette p{
        .primary = QColor(0x171717u),
        .primaryHover = QColor(0x000000u),
        .textOnPrimary = QColor(0xffffffu),
        .menuItemActiveBackground = QColor(0xf5f5f5u),
        .menuItemSelectedText = QColor(0x171717u),
        .optionHoverBackground = QColor(0xf5f5f5u),
        .optionSelectedBackground = QColor(0xf0f0f0u),
        .optionSelectedText = QColor(0x171717u),
        .tableRowSelected = rgba(17, 17, 17, 0.05),
        .tableRowSelectedHover = rgba(17, 17, 17, 0.08),

        .windowBackground = QColor(0xffffffu),
        .surface = QColor(0xfafafau),
        .surfaceRaised = QColor(0xffffffu),
        .border = QColor(0xe5e5e5u),
        .borderStrong = QColor(0xd4d4d4u),
        .text = QColor(0x0a0a0au),
        .textSecondary = QColor(0x525252u),
        .textTertiary = QColor(0x737373u),
        .placeholder = QColor(0x737373u),
        .danger = QColor(0xc92323u),
        .dangerHover = QColor(0xb91c1cu),
        .dangerFill = QColor(0xdc2626u),
        .dangerFillHover = QColor(0xb91c1cu),
        .textOnDanger = QColor(0xffffffu),
        .success = QColor(0x15803du),
        .warning = QColor(0xa16207u),
        .segmentActive = QColor(0xffffffu),
        .track = QColor(0xe5e5e5u),
        .thumb = QColor(0xffffffu),
        .overlay = rgba(0, 0, 0, 0.45),
        .focusRing = QColor(0x737373u),
        .shadow = rgba(0, 0, 0, 0.10),
        .tagTintAlpha = 0.1,
    };
    return p;
}

// Hover and selection mostly lighten here where the light table darkens: the primary goes from
// 0xfafafa to 0xffffff, and selected rows use translucent white. The filled danger colours and
// their text are the same in both tables, while the danger text colour is lighter here to stand
// out on dark surfaces.
const Palette &Palette::dark() {
    static const Palette p{
        .primary = QColor(0xfafafau),
        .primaryHover = QColor(0xffffffu),
        .textOnPrimary = QColor(0x171717u),
        .menuItemActiveBackground = QColor(0x262626u),
        .menuItemSelectedText = QColor(0xfafafau),
        .optionHoverBackground = QColor(0x262626u),
        .optionSelectedBackground = QColor(0x333333u),
        .optionSelectedText = QColor(0xfafafau),
        .tableRowSelected = rgba(255, 255, 255, 0.08),
        .tableRowSelectedHover = rgba(255, 255, 255, 0.12),

        .windowBackground = QColor(0x0a0a0au),
        .surface = QColor(0x171717u),
        .surfaceRaised = QColor(0x1f1f1fu),
        .border = QColor(0x2e2e2eu),
        .borderStrong = QColor(0x404040u),
        .text = QColor(0xfafafau),
        .textSecondary = QColor(0xa3a3a3u),
        .textTertiary = QColor(0x8a8a8au),
        .placeholder = QColor(0x8a8a8au),
        .danger = QColor(0xf87171u),
        .dangerHover = QColor(0xef4444u),
        .dangerFill = QColor(0xdc2626u),
        .dangerFillHover = QColor(0xb91c1cu),
        .textOnDanger = QColor(0xffffffu),
        .success = QColor(0x22c55eu),
        .warning = QColor(0xf59e0bu),
        .segmentActive = QColor(0x404040u),
        .track = QColor(0x3a3a3au),
        .thumb = QColor(0xfafafau),
        .overlay = rgba(0, 0, 0, 0.60),
        .focusRing = QColor(0xa3a3a3u),
        .shadow = rgba(0, 0, 0, 0.50),
        .tagTintAlpha = 0.18,
    };
    return p;
}
