#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QThreadPool>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The mask of the local-edit tool, at the picture's natural size. Strokes (round caps and
// joins, a dot for a press without movement) and erasing are drawn on a worker thread into
// 256 × 256 alpha tiles, of which only the touched ones exist, so a stroke over a 4096 × 4096
// picture costs what its segments cover. The worker reports the tiles it changed; the overlay
// item picks them up. Releasing a stroke computes the dashed outline along the mask's edge.
class MaskCanvas : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QSize pictureSize READ pictureSize WRITE setPictureSize NOTIFY pictureSizeChanged)
    Q_PROPERTY(int brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(bool erasing READ erasing WRITE setErasing NOTIFY erasingChanged)
    /// True while some pixel of the mask is painted.
    Q_PROPERTY(bool painted READ painted NOTIFY paintedChanged)

public:
    static constexpr int kTile = 256;
    static constexpr int kMinBrush = 8;
    static constexpr int kMaxBrush = 160;
    static constexpr int kDefaultBrush = 100;

    explicit MaskCanvas(QObject *parent = nullptr);
    ~MaskCanvas() override;

    QSize pictureSize() const { return m_size; }
    /// A new size starts an empty mask.
    void setPictureSize(QSize size);
    int brushSize() const { return m_brush; }
    /// Kept within 8–160 in steps of 2.
    void setBrushSize(int size);
    bool erasing() const { return m_erasing; }
    void setErasing(bool erasing);
    bool painted() const { return m_painted; }

    /// Starts a stroke at a point in picture pixels.
    Q_INVOKABLE void press(QPointF point);
    /// Continues the stroke with a segment from the last point.
    Q_INVOKABLE void move(QPointF point);
    /// Ends the stroke (a dot when it never moved) and computes the outline.
    Q_INVOKABLE void release();
    /// Empties the mask and the outline.
    Q_INVOKABLE void clear();
    /// Builds the mask to send on the worker; maskReady() brings it.
    Q_INVOKABLE void exportMask();

    /// Blocks until the worker has drawn everything asked so far (tests, benches).
    void waitForIdle();
    /// The mask to send: a PNG-ready image of the picture's size, opaque white except the
    /// painted pixels, which are fully transparent. Waits for the worker.
    QImage maskImage();
    /// Copies of the tiles changed since the last call, by tile index, and forgets them.
    QHash<QPoint, QImage> takeChangedTiles();
    /// Every tile that exists, for an overlay that starts afresh.
    QHash<QPoint, QImage> allTiles();
    /// The outline's grid points (top-left corners of its squares), in picture pixels.
    QList<QPoint> outline() const;
    /// The outline step for a picture: max(1, round(max(W, H) / 1200)).
    static int outlineStep(QSize size);
    /// Grid points (x, y) in steps of r from r up to the size minus r that are painted, have an
    /// unpainted neighbour r away, and lie on the dashes ((x + y) mod 13r ≤ 8r).
    static QList<QPoint> outlineOf(QSize size, const std::function<bool(int, int)> &paintedAt);

signals:
    void pictureSizeChanged();
    void brushSizeChanged();
    void erasingChanged();
    void paintedChanged();
    /// Tiles changed on the worker; takeChangedTiles() has them.
    void tilesChanged();
    void outlineChanged();
    /// A stroke in paint mode began (it clears the dialog's message).
    void paintStarted();
    /// The mask to send, as PNG bytes (empty when it could not be encoded).
    void maskReady(const QByteArray &png);

private:
    struct Tiles;
    void post(std::function<void(Tiles &)> work);
    void draw(Tiles &tiles, QPointF from, QPointF to, bool dot, int brush, bool erase);
    static bool paintedIn(const QImage &tile);
    static QImage composeMask(const Tiles &tiles, QSize size);

    QSize m_size;
    int m_brush = kDefaultBrush;
    bool m_erasing = false;
    bool m_painted = false;
    bool m_pressed = false;
    bool m_moved = false;
    QPointF m_last;
    // Work runs in order on one worker thread; the tiles are shared with the overlay.
    QThreadPool m_worker;
    mutable QMutex m_mutex;
    std::unique_ptr<Tiles> m_tiles;
};
