/*
 * Moves and resizes a rectangle held in fractions of the picture and describes the result in
 * natural pixels. A pointer drag runs begin(), dragBy() and end(), while step() needs no begin();
 * both compute the new rectangle in dragged() and store it through setRect(), which signals only a
 * real change. The texts depend on the rectangle and the natural size, so either one changing
 * emits infoChanged().
 */
#include "CropFrame.h"

#include "ImageToolTexts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

QRectF CropFrame::dragged(const QRectF &start, const QString &handle, double dx, double dy,
                          bool locked, QSizeF shown) {
    double x = start.x();
    double y = start.y();
    double width = start.width();
    double height = start.height();
    // Has to come before the edge tests: "move" contains an "e" and would pass for an east handle.
    if (handle == QLatin1String("move")) {
        // Only the position is clamped, so the size survives a push against the border: a width of
        // 0.76 stops at x = 0.24.
        x = std::clamp(x + dx, 0.0, 1 - width);
        y = std::clamp(y + dy, 0.0, 1 - height);
        return {x, y, width, height};
    }
    const bool east = handle.contains(QLatin1Char('e'));
    const bool west = handle.contains(QLatin1Char('w'));
    const bool north = handle.contains(QLatin1Char('n'));
    const bool south = handle.contains(QLatin1Char('s'));
    if (east)
        width += dx;
    if (south)
        height += dy;
    // The west and north edges move the origin and shrink the size by the same amount, which keeps
    // the opposite edge still: x 0.12, width 0.76 and dx 0.1 give x 0.22, width 0.66.
    if (west) {
        x += dx;
        width -= dx;
    }
    if (north) {
        y += dy;
        height -= dy;
    }
    if (locked && shown.width() > 0 && shown.height() > 0) {
        const double right = x + width;
        const double bottom = y + height;
        // Compared in shown pixels, where the larger side wins: 0.5 x 0.5 on a 400 x 200 picture
        // is 200 x 100, so the side is 200 and the fractions become 0.5 x 1.0.
        const double side = std::max(width * shown.width(), height * shown.height());
        width = side / shown.width();
        height = side / shown.height();
        if (west)
            x = right - width;
        if (north)
            y = bottom - height;
    }
    // The size is limited before the position, because the upper bounds of x and y need a width
    // and height of at most 1.
    width = std::clamp(width, MinSide, 1.0);
    height = std::clamp(height, MinSide, 1.0);
    x = std::clamp(x, 0.0, 1 - width);
    y = std::clamp(y, 0.0, 1 - height);
    return {x, y, width, height};
}

QSize CropFrame::pixelSize(const QRectF &rect, QSize natural) {
    return {std::max(1, int(std::lround(rect.width() * natural.width()))),
            std::max(1, int(std::lround(rect.height() * natural.height())))};
}

CropFrame::CropFrame(QObject *parent)
    : QObject(parent) {}

void CropFrame::setShownSize(QSizeF size) {
    if (m_shown == size)
        return;
    m_shown = size;
    emit shownSizeChanged();
}

void CropFrame::setNaturalSize(QSize size) {
    if (m_natural == size)
        return;
    m_natural = size;
    emit naturalSizeChanged();
    emit infoChanged();
}

void CropFrame::setLocked(bool locked) {
    if (m_locked == locked)
        return;
    // The rectangle stays as it is until the next resize makes it square.
    m_locked = locked;
    emit lockedChanged();
}

QString CropFrame::sizeText() const {
    if (m_natural.isEmpty())
        return QStringLiteral("裁剪尺寸 ") + ImageToolTexts::Unknown;
    const QSize size = pixelSize(m_rect, m_natural);
    return QStringLiteral("裁剪尺寸 %1 x %2").arg(size.width()).arg(size.height());
}

QString CropFrame::ratioText() const {
    if (m_natural.isEmpty())
        return QStringLiteral("比例 ") + ImageToolTexts::Unknown;
    const QSize size = pixelSize(m_rect, m_natural);
    // pixelSize() gives at least 1 per side, so the divisor is never 0. For 1600 x 900 it is 100,
    // which gives 16:9.
    const int divisor = std::gcd(size.width(), size.height());
    return QStringLiteral("比例 %1:%2").arg(size.width() / divisor).arg(size.height() / divisor);
}

QString CropFrame::originalText() const {
    if (m_natural.isEmpty())
        return {};
    return QStringLiteral("原图 %1 x %2").arg(m_natural.width()).arg(m_natural.height());
}

void CropFrame::begin(const QString &handle) {
    m_handle = handle;
    // dragBy() gets the whole movement since the press, so each call starts from this rectangle
    // and not from the last result.
    m_start = m_rect;
}

void CropFrame::dragBy(double dx, double dy) {
    if (m_handle.isEmpty() || m_shown.width() <= 0 || m_shown.height() <= 0)
        return;
    setRect(
        dragged(m_start, m_handle, dx / m_shown.width(), dy / m_shown.height(), m_locked, m_shown));
}

void CropFrame::end() {
    m_handle.clear();
}

void CropFrame::step(const QString &handle, int dx, int dy, bool large) {
    const double size = large ? LargeKeyStep : KeyStep;
    setRect(dragged(m_rect, handle, dx * size, dy * size, m_locked, m_shown));
}

void CropFrame::reset() {
    // Ends a drag in progress too; otherwise its next movement would bring back the old rectangle.
    m_handle.clear();
    setRect(DefaultRect);
}

void CropFrame::setRect(const QRectF &rect) {
    if (m_rect == rect)
        return;
    m_rect = rect;
    emit rectChanged();
    emit infoChanged();
}
