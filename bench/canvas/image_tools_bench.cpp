// The image tools on large pictures, with an editor on a board: splitting a 4096 x 4096 picture
// into 12 x 12 tiles, upscaling 2048 x 2048 to 4096 by "high" and cropping an 8000 x 8000
// picture. Each row is the wall time from the call until the results are on the board, the
// longest UI-thread stall meanwhile (the longest gap between two 1 ms timer ticks; goal <= 8 ms)
// and the process's peak resident memory during the run (VmHWM, reset before each run).
#include "BenchSupport.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CropFrame.h"
#include "Database.h"
#include "EditorViewport.h"
#include "FreeMemory.h"
#include "ImageToolHost.h"
#include "LocalPictureTools.h"
#include "MediaStore.h"
#include "PictureOps.h"
#include "StateStorage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstdio>
#include <functional>

namespace {

// Keeps no state: a read answers at once, inside the call, that nothing is stored, and writes are
// dropped. setItemProduced never calls its producer, so building the text to save adds nothing to
// the measured runs.
class NullStorage : public StateStorage {
public:
    void getItem(const QString &, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        done(std::nullopt);
    }
    void setItem(const QString &, const QString &) override {}
    void setItemProduced(const QString &, std::function<QString()>) override {}
    void removeItem(const QString &) override {}
};

// Writing 5 makes Linux set VmHWM back to the current resident size, so the next peak counts from
// what is resident now, not from zero. If the file cannot be opened, the old peak stays.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A photo-like picture: gradients and discs, so PNG has real work to do.
QByteArray picture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, side, side);
    sky.setColorAt(0, QColor(0x7d, 0xc4, 0xf5));
    sky.setColorAt(1, QColor(0x1e, 0x3a, 0x8a));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 230, 160));
        painter.setPen(Qt::NoPen);
        // For side 4096 this is 102 + (i * 53) % 341: disc 0 gets radius 102, disc 7 gets 102 +
        // 371 % 341 = 132. The side must be at least 12, or the modulus is zero.
        const int r = side / 40 + (i * 53) % (side / 12);
        painter.drawEllipse(QPoint((i * 977) % side, (i * 613) % side), r, r);
    }
    painter.end();
    return PictureOps::encodePng(image);
}

struct Row {
    const char *name;
    double wallMs = 0;
    double stallMs = 0;
    long peakMiB = 0;
    bool ok = false;
};

// Turns a callback call into a blocking one by running the event loop until the result arrives; a
// callback made inside start works too. There is no time limit, so start must call back, and only
// before await returns, because the callback writes to a local.
template <typename T> T await(const std::function<void(std::function<void(T)>)> &start) {
    std::optional<T> value;
    start([&value](T result) { value.emplace(std::move(result)); });
    while (!value)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return std::move(*value);
}

} // namespace

int main(int argc, char **argv) {
    FreeMemory::configure();
    QGuiApplication app(argc, argv);
    // Declared first so that it is destroyed last, after the database and the media store whose
    // paths lie in it.
    QTemporaryDir dir;
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    MediaStore media(&database, dir.filePath(QStringLiteral("blobs")));
    NullStorage storage;
    CanvasStore store(&storage, &media, nullptr);

    // run only starts the tool on the node with the id "source"; the end is reported by the
    // finished signal.
    struct Case {
        const char *name;
        int side;
        std::function<void(LocalPictureTools &)> run;
    };
    const QList<Case> cases{
        {"split 4096² into 12 x 12", 4096,
         [](LocalPictureTools &tools) { tools.split(QStringLiteral("source"), 12, 12); }},
        {"upscale 2048² to 4096 high", 2048,
         [](LocalPictureTools &tools) {
             tools.upscale(QStringLiteral("source"), 4096, QStringLiteral("high"));
         }},
        {"crop 8000² (default frame)", 8000,
         [](LocalPictureTools &tools) {
             tools.crop(QStringLiteral("source"), CropFrame::DefaultRect);
         }},
    };

    QList<Row> rows;
    // What the machine gives the UI thread anyway: idle, and with the thread pool busy with
    // work that never touches the UI thread.
    {
        Row idle{"baseline: idle 2 s"};
        QElapsedTimer wall;
        wall.start();
        idle.stallMs = runMeasuringStall([&] { return wall.elapsed() > 2000; });
        idle.wallMs = wall.nsecsElapsed() / 1e6;
        idle.ok = true;
        rows.append(idle);
        Row busy{"baseline: pool busy 2 s"};
        std::atomic<bool> stop = false;
        QList<QFuture<void>> spinning;
        // One endless task per pool thread, so the whole pool is occupied while the UI thread is
        // timed.
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            spinning.append(QtConcurrent::run([&stop] {
                volatile double x = 0;
                while (!stop)
                    x = x + 1;
            }));
        wall.restart();
        busy.stallMs = runMeasuringStall([&] { return wall.elapsed() > 2000; });
        busy.wallMs = wall.nsecsElapsed() / 1e6;
        // Must come before the waits, which would otherwise never return. The waits in turn keep
        // stop alive until the last task has read it, and free the pool for the cases below.
        stop = true;
        for (QFuture<void> &future : spinning)
            future.waitForFinished();
        busy.ok = true;
        rows.append(busy);
    }
    for (const Case &test : cases) {
        const QByteArray bytes = picture(test.side);
        const auto stored = await<Result<MediaStore::PictureResult>>([&](auto done) {
            media.uploadImage(bytes, QStringLiteral("image/png"), false, nullptr, done);
        });
        if (!stored.ok()) {
            std::fprintf(stderr, "storing the source failed: %s\n", qPrintable(stored.error()));
            return 1;
        }
        CanvasNode source =
            *CanvasNode::create(NodeKind::Image, {300, 300}, QStringLiteral("source"),
                                {{"content", stored.value().url},
                                 {"storageKey", stored.value().storageKey},
                                 {"status", "success"}});
        source.width = 480;
        source.height = 480;
        const QString id = store.createProject(QStringLiteral("bench"));
        CanvasProjectPatch patch;
        patch.nodes = QList<CanvasNode>{source};
        store.updateProject(id, patch);
        CanvasEditor editor(&store);
        // No window exists here to give the viewport a size, so it is set by hand.
        editor.viewport()->setArea(1600, 1000);
        editor.open(id);
        while (!editor.loaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        ImageToolHost host(&editor, &media);
        LocalPictureTools tools;
        tools.setHost(&host);
        bool finished = false;
        Row row{test.name};
        // Connected before the tool starts: a finish reported during the call would otherwise be
        // missed, and the measurement would run to its timeout.
        QObject::connect(&tools, &LocalPictureTools::finished, [&](const QString &, bool ok) {
            finished = true;
            row.ok = ok;
        });
        // Reset only now, so that the peaks of drawing, encoding and storing the source stay out
        // of the row.
        resetPeakMemory();
        QElapsedTimer wall;
        wall.start();
        // The call itself runs on the UI thread too, so it counts towards the stall.
        QElapsedTimer call;
        call.start();
        test.run(tools);
        const double callMs = call.nsecsElapsed() / 1e6;
        // Ticks are timed only after the call has returned, hence the larger of the two: a 12 ms
        // call followed by a longest gap of 3 ms gives 12. If the tool finished within the call,
        // the second figure is 0.
        row.stallMs = std::max(callMs, runMeasuringStall([&] { return finished; }));
        row.wallMs = wall.nsecsElapsed() / 1e6;
        // Whole MiB, rounded down: 700000 KiB gives 683. An unreadable figure, -1, becomes 0.
        row.peakMiB = statusKiB("VmHWM:") / 1024;
        rows.append(row);
    }

    std::printf("image tools with an editor (goal: longest UI stall <= 8 ms)\n");
    std::printf("%-30s %10s %12s %10s %4s\n", "operation", "wall ms", "UI stall ms", "peak MiB",
                "ok");
    for (const Row &row : rows)
        std::printf("%-30s %10.0f %12.2f %10ld %4s\n", row.name, row.wallMs, row.stallMs,
                    row.peakMiB, row.ok ? "yes" : "NO");
    // A failed or timed-out tool shows only as NO in its row; the exit code is still 0.
    return 0;
}
