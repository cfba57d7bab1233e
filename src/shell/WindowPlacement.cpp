/*
 * Converts a window's state to and from JSON and works out where the window opens. place() looks
 * for the screen on which enough of the saved window's top strip shows; with one found, the size
 * is fitted to that screen and the frame pushed inside it, otherwise the window is centred on the
 * first screen.
 */
#include "WindowPlacement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace WindowPlacement {

namespace {

// How much of the window's top strip must show on a screen for the user to grab it there.
constexpr int kGrabStripHeight = 40;
constexpr int kGrabStripMinWidth = 120;
constexpr int kGrabStripMinHeight = 20;

// The screen's cap comes last and so wins over the minimum: a minimum of 900x600 on an 800x600
// screen gives 800x600.
QSize fitted(QSize size, const QRect &screen, QSize minimumSize) {
    size = size.expandedTo(minimumSize);
    return size.boundedTo(screen.size());
}

QRect centred(QSize size, const QRect &screen) {
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(screen.center());
    return rect;
}

// The rect must be no larger than the screen, since std::clamp is undefined when its upper bound
// is below the lower; place() therefore calls fitted() first. QRect::right() is left + width - 1,
// hence the + 1: on a screen 1920 wide from 0, a rect 800 wide starts at 1919 - 800 + 1 = 1120 at
// most.
QRect keptInside(QRect rect, const QRect &screen) {
    rect.moveLeft(std::clamp(rect.left(), screen.left(), screen.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), screen.top(), screen.bottom() - rect.height() + 1));
    return rect;
}

qint64 area(const QRect &rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

} // namespace

QString toJson(const Saved &saved) {
    const QJsonObject object{{QStringLiteral("x"), saved.geometry.x()},
                             {QStringLiteral("y"), saved.geometry.y()},
                             {QStringLiteral("width"), saved.geometry.width()},
                             {QStringLiteral("height"), saved.geometry.height()},
                             {QStringLiteral("maximized"), saved.maximized}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<Saved> fromJson(const QString &text) {
    // Text that is not a JSON object gives an empty object here, so the lookups below find no
    // numbers and the result is nothing.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const auto number = [&](const char *key) -> std::optional<int> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        // Far outside any desktop: a damaged value, not a position.
        const double n = value.toDouble();
        if (n < -100000 || n > 100000)
            return std::nullopt;
        return int(n);
    };
    const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return Saved{QRect(*x, *y, *width, *height),
                 object.value(QStringLiteral("maximized")).toBool()};
}

Placement place(const std::optional<Saved> &saved, const QList<QRect> &screens, QSize defaultSize,
                QSize minimumSize) {
    // With no screen to fit to, the size is used as it is, without the minimum.
    if (screens.isEmpty())
        return {QRect(QPoint(0, 0), saved ? saved->geometry.size() : defaultSize),
                saved && saved->maximized};
    const QRect &primary = screens.constFirst();
    if (!saved)
        return {centred(fitted(defaultSize, primary, minimumSize), primary), false};

    const QRect strip(saved->geometry.topLeft(), QSize(saved->geometry.width(), kGrabStripHeight));
    const QRect *home = nullptr;
    qint64 best = 0;
    for (const QRect &screen : screens) {
        const QRect shown = strip.intersected(screen);
        // A window narrower than 120 needs only its own width to show. With a screen top at 0, a
        // window at y = -20 still shows 20 rows of its strip and passes, while one at -30 shows 10
        // and does not. Among passing screens the largest visible area wins, and a tie keeps the
        // earlier one.
        if (shown.width() >= std::min(kGrabStripMinWidth, saved->geometry.width()) &&
            shown.height() >= kGrabStripMinHeight &&
            area(saved->geometry.intersected(screen)) > best) {
            best = area(saved->geometry.intersected(screen));
            home = &screen;
        }
    }
    if (!home) {
        return {centred(fitted(saved->geometry.size(), primary, minimumSize), primary),
                saved->maximized};
    }
    const QRect rect(saved->geometry.topLeft(), fitted(saved->geometry.size(), *home, minimumSize));
    return {keptInside(rect, *home), saved->maximized};
}

} // namespace WindowPlacement
