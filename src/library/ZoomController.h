#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The zoom of a picture preview: from 1 (fit) to 8 times, in steps of 1.25 per button press or
// wheel notch.
class ZoomController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// Scale over the fitted size.
    Q_PROPERTY(double zoom READ zoom NOTIFY zoomChanged)
    /// The zoom as "150%".
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY zoomChanged)

public:
    static constexpr double MinZoom = 1.0;
    static constexpr double MaxZoom = 8.0;
    static constexpr double Step = 1.25;

    explicit ZoomController(QObject *parent = nullptr);

    double zoom() const { return m_zoom; }
    QString zoomText() const;
    bool canZoomIn() const { return m_zoom < MaxZoom; }
    bool canZoomOut() const { return m_zoom > MinZoom; }

    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    Q_INVOKABLE void reset();
    /// A wheel turn: `angleDelta` in eighths of a degree, 120 per notch; up zooms in.
    Q_INVOKABLE void wheel(int angleDelta);
    /// A pinch: multiplies the zoom by `factor`.
    Q_INVOKABLE void scaleBy(double factor);

signals:
    void zoomChanged();

private:
    void setZoom(double zoom);

    double m_zoom = MinZoom;
};
