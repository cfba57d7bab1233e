#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

// Where the main window opens: its remembered size, position and maximised state, kept on
// screen. The rule is a pure function of what was stored and of the screens there are now.
namespace WindowPlacement {

/// The window as it was last seen: its normal (not maximised) frame and whether it was
/// maximised.
struct Saved {
    QRect geometry;
    bool maximized = false;

    friend bool operator==(const Saved &, const Saved &) = default;
};

/// Where and how to show the window.
struct Placement {
    QRect geometry;
    bool maximized = false;

    friend bool operator==(const Placement &, const Placement &) = default;
};

/// The stored form under the settings key; anything unreadable or of no size is nothing.
QString toJson(const Saved &saved);
std::optional<Saved> fromJson(const QString &text);

/// The placement for `saved` on `screens` (their available areas, primary first). Nothing
/// saved: `defaultSize` centred on the primary screen. A window whose top strip (where it is
/// grabbed) shows on no screen, as when its screen is gone, comes back centred on the primary
/// screen; one partly off its screen moves fully onto it. The size never exceeds the screen and
/// never falls below `minimumSize`.
Placement place(const std::optional<Saved> &saved, const QList<QRect> &screens, QSize defaultSize,
                QSize minimumSize);

} // namespace WindowPlacement
