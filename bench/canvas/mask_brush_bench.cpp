// Figures for the local-edit brush: a 4096 × 4096 mask under an overlay of 720 × 720 in a
// window, and a long stroke (a zig-zag of 900 pointer moves, one per frame, with the largest
// brush, then the same with the default brush). Printed per pointer move: the UI thread's time
// handling the move, the time until the frame showing the segment was swapped, and the frame
// time (update request to frameSwapped), then the frame time of the same window without
// painting as the floor. Run under an X server (xvfb-run).
#include "MaskCanvas.h"
#include "MaskOverlay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min(values.size() - 1, qsizetype(std::ceil(p * values.size())) - 1);
    return values[std::max<qsizetype>(at, 0)];
}

void report(const char *what, const QList<double> &values) {
    std::printf("  %-34s median %6.2f ms  p95 %6.2f ms  worst %7.2f ms  (%lld)\n", what,
                percentile(values, 0.5), percentile(values, 0.95),
                values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end()),
                qlonglong(values.size()));
}

// Frame durations: update request (start of a frame) to frameSwapped.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow *window)
        : m_window(window) {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (m_started.isValid())
                durations.append(m_started.nsecsElapsed() / 1e6);
            m_started.invalidate();
            ++swapped;
        });
    }
    QList<double> durations;
    int swapped = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_window && event->type() == QEvent::UpdateRequest)
            m_started.start();
        return false;
    }

private:
    QQuickWindow *m_window;
    QElapsedTimer m_started;
};

void sendMouse(QQuickWindow *window, QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QGuiApplication::sendEvent(window, &event);
}

void stroke(QQuickWindow &window, MaskCanvas &canvas, FrameClock &clock, int brush) {
    canvas.clear();
    canvas.waitForIdle();
    QCoreApplication::processEvents();
    canvas.setBrushSize(brush);
    clock.durations.clear();
    QList<double> handling;
    QList<double> shown;
    const int moves = 900;
    const auto pointAt = [](int i) {
        // Zig-zag rows across the overlay (40..760 in window pixels).
        const int row = i / 100;
        const double t = (i % 100) / 99.0;
        const double x = 40 + 720 * (row % 2 ? 1 - t : t);
        const double y = 60 + row * 80 + 20 * std::sin(t * 12);
        return QPointF(x, y);
    };
    sendMouse(&window, QEvent::MouseButtonPress, pointAt(0));
    for (int i = 1; i < moves; ++i) {
        QElapsedTimer timer;
        timer.start();
        sendMouse(&window, QEvent::MouseMove, pointAt(i));
        handling.append(timer.nsecsElapsed() / 1e6);
        // The first frame swapped after the worker's tiles arrived shows the segment.
        int swappedAtChange = -1;
        const QMetaObject::Connection watch =
            QObject::connect(&canvas, &MaskCanvas::tilesChanged, [&] {
                if (swappedAtChange < 0)
                    swappedAtChange = clock.swapped;
            });
        QElapsedTimer limit;
        limit.start();
        while ((swappedAtChange < 0 || clock.swapped <= swappedAtChange) && limit.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QObject::disconnect(watch);
        shown.append(timer.nsecsElapsed() / 1e6);
    }
    sendMouse(&window, QEvent::MouseButtonRelease, pointAt(moves - 1));
    canvas.waitForIdle();
    std::printf("brush %d px, %d moves on a 4096 x 4096 mask:\n", brush, moves);
    report("UI thread per move", handling);
    report("move to swapped frame", shown);
    report("frame time", clock.durations);
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.resize(800, 800);
    MaskCanvas canvas;
    canvas.setPictureSize({4096, 4096});
    auto *overlay = new MaskOverlay(window.contentItem());
    overlay->setPosition({40, 40});
    overlay->setSize({720, 720});
    overlay->setCanvas(&canvas);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    FrameClock clock(&window);
    QTest::qWait(200);
    stroke(window, canvas, clock, MaskCanvas::kMaxBrush);
    stroke(window, canvas, clock, MaskCanvas::kDefaultBrush);
    // The floor: frames of the same window with nothing changed, 200 forced repaints.
    clock.durations.clear();
    for (int i = 0; i < 200; ++i) {
        const int before = clock.swapped;
        window.update();
        QElapsedTimer limit;
        limit.start();
        while (clock.swapped == before && limit.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::printf("the same window without painting:\n");
    report("frame time", clock.durations);
    QElapsedTimer timer;
    timer.start();
    const QImage mask = canvas.maskImage();
    std::printf("mask of %d x %d composed in %.1f ms (worker)\n", mask.width(), mask.height(),
                timer.nsecsElapsed() / 1e6);
    return 0;
}
