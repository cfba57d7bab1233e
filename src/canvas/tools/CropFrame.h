#pragma once

#include <QObject>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The crop rectangle of the crop dialog, in fractions (0 to 1) of the picture, and the rules
// that move and resize it: dragging inside moves it, dragging one of the eight handles moves its
// edges, a locked ratio keeps it square in picture pixels, and it never leaves the picture or
// shrinks below 0.06 of a side. QML hands in pointer movements and keys and shows the result.
class CropFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The rectangle in fractions of the picture.
    Q_PROPERTY(QRectF rect READ rect NOTIFY rectChanged)
    /// The size the picture is shown at, in pixels; pointer movements are fractions of it.
    Q_PROPERTY(QSizeF shownSize READ shownSize WRITE setShownSize NOTIFY shownSizeChanged)
    /// The picture's natural size (0 x 0 while unknown).
    Q_PROPERTY(QSize naturalSize READ naturalSize WRITE setNaturalSize NOTIFY naturalSizeChanged)
    /// Locked ratio: every handle drag makes the rectangle square in picture pixels.
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    /// "裁剪尺寸 <w> x <h>", "比例 <a>:<b>" and "原图 <W> x <H>" ("未知" parts while the size is
    /// unknown; the last one empty).
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY infoChanged)
    Q_PROPERTY(QString ratioText READ ratioText NOTIFY infoChanged)
    Q_PROPERTY(QString originalText READ originalText NOTIFY infoChanged)

public:
    static constexpr double MinSide = 0.06;
    static inline const QRectF DefaultRect{0.12, 0.12, 0.76, 0.76};
    /// Keyboard steps in fractions of the picture (with Shift: the large step).
    static constexpr double KeyStep = 0.01;
    static constexpr double LargeKeyStep = 0.05;

    /// "move" for the inside, else the edges a handle holds: "n", "s", "e", "w", "ne", "nw",
    /// "se", "sw".
    static QRectF dragged(const QRectF &start, const QString &handle, double dx, double dy,
                          bool locked, QSizeF shown);
    /// The natural pixels a rectangle cuts: max(1, round(width · W)) x max(1, round(height · H)).
    static QSize pixelSize(const QRectF &rect, QSize natural);

    explicit CropFrame(QObject *parent = nullptr);

    QRectF rect() const { return m_rect; }
    QSizeF shownSize() const { return m_shown; }
    void setShownSize(QSizeF size);
    QSize naturalSize() const { return m_natural; }
    void setNaturalSize(QSize size);
    bool locked() const { return m_locked; }
    void setLocked(bool locked);
    QString sizeText() const;
    QString ratioText() const;
    QString originalText() const;

    /// A pointer press on `handle` (or "move").
    Q_INVOKABLE void begin(const QString &handle);
    /// The pointer moved by (dx, dy) shown pixels since begin().
    Q_INVOKABLE void dragBy(double dx, double dy);
    Q_INVOKABLE void end();
    /// An arrow key on `handle` (or "move"): one step of (dx, dy) in steps, large with Shift.
    Q_INVOKABLE void step(const QString &handle, int dx, int dy, bool large);
    /// Back to the default rectangle.
    Q_INVOKABLE void reset();

signals:
    void rectChanged();
    void shownSizeChanged();
    void naturalSizeChanged();
    void lockedChanged();
    void infoChanged();

private:
    void setRect(const QRectF &rect);

    QRectF m_rect = DefaultRect;
    QRectF m_start = DefaultRect;
    QString m_handle;
    QSizeF m_shown{1, 1};
    QSize m_natural;
    bool m_locked = false;
};
