// Figures for the canvas view: a generated board of 2,000 nodes (200 of them 1024 x 1024
// pictures) and 2,000 connections opened in the real page, then a scripted 5-second pan and a
// wheel-zoom sweep from 5 % to 500 %; then the same on a 10,000-node board. Frame times are
// read from the window itself: from the update request that starts a frame to its
// frameSwapped, and each is printed with its ratio to the frame of the empty window measured in
// the same run. Run under an X server (xvfb-run).
//   --bundle FILE        measure the boards of a bundle exported by the program instead
//   --size WxH           the window's size (1600x1000), to match another program's window
//   --write-bundle FILE  write the grid board (2,000 text and picture nodes, 2,000 connections)
//                        as a bundle and stop; bench/make-grid-bundle.sh calls it
//   --data-dir DIR       keep the generated profile; --generate-only stops after writing it
//   --screenshots DIR    save the first complete frame of each board, its view at 20 % and 5 %
//                        and the view at 500 % once it has settled
//   --small-only         leave out the 10,000-node board
//   --frame-log FILE     write one line per frame of the pan and the sweep: its time, the
//                        scale, the delegate slots, the nodes shown and the plain shapes
#include "AppStateStorage.h"
#include "BenchSupport.h"
#include "BlobCleanup.h"
#include "CanvasEditor.h"
#include "CanvasNodeModel.h"
#include "CanvasStore.h"
#include "CanvasTransfer.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorViewport.h"
#include "FreeMemory.h"
#include "Ids.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "MediaStore.h"
#include "NoSecrets.h"
#include "Router.h"
#include "ThemeStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

constexpr int Pictures = 200;
constexpr double FrameMs = 1000.0 / 60;

void waitUntil(const std::function<bool()> &done, int timeoutMs = 600000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

QByteArray picturePng(int index) {
    QImage image(1024, 1024, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1024, 1024);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.setFont(QFont(QStringLiteral("sans"), 160, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Picture {
    QString key;
    QString url;
    qint64 bytes = 0;
};

// Mixed types on a grid: every tenth node a picture, a tenth configuration nodes, the rest
// text, video, audio and empty pictures; groups of three pictures; `connections` edges.
CanvasProject board(int nodeCount, int connectionCount, const QList<Picture> &pictures) {
    CanvasProject project;
    project.title = QStringLiteral("视图基准 %1").arg(nodeCount);
    const int columns = int(std::ceil(std::sqrt(nodeCount * 1.6)));
    QRandomGenerator random(nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        const int row = i / columns;
        const QPointF centre((i % columns) * 440.0, row * 340.0);
        QString type;
        QJsonObject metadata;
        if (i % 10 == 0) {
            type = QStringLiteral("image");
            const Picture &picture = pictures[(i / 10) % pictures.size()];
            metadata = {{"content", picture.url}, {"storageKey", picture.key},
                        {"status", "success"},    {"naturalWidth", 1024},
                        {"naturalHeight", 1024},  {"bytes", double(picture.bytes)},
                        {"mimeType", "image/png"}};
        } else if (i % 10 == 5) {
            type = QStringLiteral("config");
            metadata = {{"model", "default::rada-gpt-i2i"}, {"size", "1:1"}, {"count", 3}};
        } else {
            static const char *const others[] = {"text",  "text",  "text", "video",
                                                 "audio", "image", "text", "text"};
            type = QString::fromLatin1(others[i % 8]);
            if (type == QLatin1String("text"))
                metadata = {{"content", QStringLiteral("第 %1 段文字：").arg(i) +
                                            QString(40 + i % 120, u'字')},
                            {"status", "success"}};
        }
        CanvasNode node = *CanvasNode::create(type, centre, Ids::randomId(), metadata);
        if (type == QLatin1String("image") && i % 10 == 0)
            node.height = node.width;
        project.nodes.append(node);
    }
    for (int i = 0; i < connectionCount; ++i) {
        const int from = random.bounded(nodeCount);
        const int to = std::clamp(from + 1 + random.bounded(columns + 1), 0, nodeCount - 1);
        if (from != to)
            project.connections.append(
                {Ids::randomId(), project.nodes[from].id, project.nodes[to].id, {}});
    }
    return project;
}

// The public fixture: text and picture nodes alternating on a grid (every fourth a picture),
// each joined to its right neighbour and, until there are `connectionCount`, to the one below.
CanvasProject gridBoard(int nodeCount, int connectionCount, const QList<Picture> &pictures) {
    CanvasProject project;
    project.title = QStringLiteral("网格基准 %1").arg(nodeCount);
    const int columns = int(std::ceil(std::sqrt(nodeCount * 1.6)));
    for (int i = 0; i < nodeCount; ++i) {
        const int row = i / columns;
        const QPointF centre((i % columns) * 440.0, row * 340.0);
        const bool picture = i % 4 == 0;
        QJsonObject metadata;
        if (picture) {
            const Picture &shown = pictures[(i / 4) % pictures.size()];
            metadata = {{"content", shown.url},   {"storageKey", shown.key},
                        {"status", "success"},    {"naturalWidth", 1024},
                        {"naturalHeight", 1024},  {"bytes", double(shown.bytes)},
                        {"mimeType", "image/png"}};
        } else {
            metadata = {
                {"content", QStringLiteral("第 %1 段文字：").arg(i) + QString(40 + i % 120, u'字')},
                {"status", "success"}};
        }
        CanvasNode node =
            *CanvasNode::create(picture ? QStringLiteral("image") : QStringLiteral("text"), centre,
                                Ids::randomId(), metadata);
        if (picture)
            node.height = node.width;
        project.nodes.append(node);
    }
    const auto join = [&project](int from, int to) {
        project.connections.append(
            {Ids::randomId(), project.nodes[from].id, project.nodes[to].id, {}});
    };
    for (int i = 0; i + 1 < nodeCount && project.connections.size() < connectionCount; ++i) {
        if ((i + 1) % columns != 0)
            join(i, i + 1);
    }
    for (int i = 0; i + columns < nodeCount && project.connections.size() < connectionCount; ++i)
        join(i, i + columns);
    return project;
}

// Frame durations from the window: update request (start of a frame) to frameSwapped.
class FrameClock : public QObject {
public:
    explicit FrameClock(QQuickWindow *window)
        : m_window(window) {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (m_started.isValid()) {
                durations.append(m_started.nsecsElapsed() / 1e6);
                m_started.invalidate();
            }
            if (m_last.isValid())
                intervals.append(m_last.nsecsElapsed() / 1e6);
            m_last.start();
            ++swapped;
        });
    }
    void reset() {
        durations.clear();
        intervals.clear();
        m_last.invalidate();
    }
    QList<double> durations;
    QList<double> intervals;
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
    QElapsedTimer m_last;
};

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min(values.size() - 1, qsizetype(std::ceil(p * values.size())) - 1);
    return values[std::max<qsizetype>(at, 0)];
}

// The median frame of the empty window of this run: the floor the ratios are taken to.
double emptyFrameMs = 0;

void report(const char *what, const FrameClock &clock) {
    int dropped = 0;
    for (double interval : clock.intervals)
        dropped += std::max(0, int(std::lround(interval / FrameMs)) - 1);
    const double median = percentile(clock.durations, 0.5);
    const double p95 = percentile(clock.durations, 0.95);
    std::printf("  %-22s frames %4lld  median %6.2f ms  p95 %6.2f ms  worst %7.2f ms  "
                "dropped %d",
                what, qlonglong(clock.durations.size()), median, p95,
                clock.durations.isEmpty()
                    ? 0
                    : *std::max_element(clock.durations.begin(), clock.durations.end()),
                dropped);
    if (emptyFrameMs > 0)
        std::printf("  (x%.1f median, x%.1f p95 of the empty window)", median / emptyFrameMs,
                    p95 / emptyFrameMs);
    std::printf("\n");
}

QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Every node in view has its delegate and every picture in view is decoded. A view just moved
// has its silhouettes made in the next frame.
bool complete(CanvasEditor *editor, QQuickItem *content) {
    if (!editor->loaded() || editor->viewsPending() || !editor->silhouettes().isEmpty())
        return false;
    const QList<QQuickItem *> delegates = content->childItems();
    for (QQuickItem *delegate : delegates) {
        if (!delegate->isVisible())
            continue;
        const QList<QQuickItem *> images = delegate->findChildren<QQuickItem *>();
        for (QQuickItem *item : images) {
            // A node's picture is drawn through its hidden source image where rounded
            // pictures are drawn as geometry.
            const bool shown =
                item->isVisible() || (item->objectName() == QLatin1String("nodePictureSource") &&
                                      item->parentItem() && item->parentItem()->isVisible());
            if (item->inherits("QQuickImage") && shown &&
                !item->property("source").toUrl().isEmpty() &&
                item->property("status").toInt() == 2)
                return false;
        }
    }
    return true;
}

QString shotDir;
QFile frameLog;

// One line per swapped frame of `phase` into the frame log, until the returned connection is cut.
QMetaObject::Connection logFrames(QQuickWindow *window, const FrameClock &clock,
                                  CanvasEditor *editor, const char *phase) {
    if (!frameLog.isOpen())
        return {};
    // Connected after the clock's own handler, so the clock already holds this frame.
    return QObject::connect(window, &QQuickWindow::frameSwapped, window, [&clock, editor, phase] {
        if (clock.durations.isEmpty())
            return;
        frameLog.write(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\n")
                           .arg(QLatin1String(phase))
                           .arg(clock.durations.last(), 0, 'f', 2)
                           .arg(editor->viewport()->k(), 0, 'f', 4)
                           .arg(editor->nodes()->rowCount())
                           .arg(editor->nodes()->shownCount())
                           .arg(editor->silhouettes().size())
                           .toUtf8());
    });
}

void runBoard(QQuickWindow *window, FrameClock &clock, const QString &id, int nodes) {
    std::printf("board of %d nodes\n", nodes);
    if (frameLog.isOpen())
        frameLog.write(QStringLiteral("# board of %1 nodes\n").arg(nodes).toUtf8());
    QObject *host = window->findChild<QObject *>(QStringLiteral("host"));
    // Boards are opened from the board list, as in the program.
    Router::instance()->navigate(QStringLiteral("/canvas"));
    host->setProperty("source", QUrl(QStringLiteral("qrc:/Yunque/Canvas/CanvasListPage.qml")));
    QTest::qWait(1500);

    // As the router does: the address changes, then the page is loaded in place of the list.
    QElapsedTimer opening;
    opening.start();
    Router::instance()->navigate(QStringLiteral("/canvas/edit?id=") + id);
    host->setProperty("source", QUrl(QStringLiteral("qrc:/Yunque/Canvas/CanvasEditorPage.qml")));
    CanvasEditor *editor = nullptr;
    QQuickItem *content = nullptr;
    double firstComplete = -1;
    QMetaObject::Connection onFrame =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (firstComplete >= 0)
                return;
            if (!editor) {
                QQuickItem *page = findItem(window->contentItem(), "canvasEditorPage");
                editor = page ? page->property("editor").value<CanvasEditor *>() : nullptr;
                content = page ? findItem(page, "contentLayer") : nullptr;
            }
            if (editor && content && complete(editor, content))
                firstComplete = opening.nsecsElapsed() / 1e6;
            else
                window->update();
        });
    waitUntil([&] { return firstComplete >= 0; }, 120000);
    QObject::disconnect(onFrame);
    std::printf("  navigation to first complete frame: %.1f ms (goal <= 300), resident %.0f MB\n",
                firstComplete, statusKiB("VmRSS:") / 1024.0);
    if (!editor)
        return;
    if (!shotDir.isEmpty())
        window->grabWindow().save(QStringLiteral("%1/bench-%2.png").arg(shotDir).arg(nodes));

    // Pan: a middle-button drag along a loop for 5 s, one move per frame.
    const QPoint centre(window->width() / 2, window->height() / 2);
    editor->zoomTo(1);
    QTest::qWait(500);
    clock.reset();
    QMetaObject::Connection logging = logFrames(window, clock, editor, "pan");
    QTest::mousePress(window, Qt::MiddleButton, {}, centre);
    QElapsedTimer panning;
    panning.start();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double t = panning.elapsed() / 1000.0;
        const QPoint at =
            centre + QPoint(int(std::sin(t * 1.3) * 600), int(std::sin(t * 2.1) * 380));
        QTest::mouseMove(window, at);
    });
    ticker.start(int(FrameMs));
    waitUntil([&] { return panning.elapsed() >= 5000; });
    ticker.stop();
    QTest::mouseRelease(window, Qt::MiddleButton, {}, centre);
    QObject::disconnect(logging);
    report("pan 5 s", clock);
    std::printf("  resident after the pan %.0f MB, %d node delegates\n",
                statusKiB("VmRSS:") / 1024.0, editor->nodes()->rowCount());

    // Zoom: wheel steps at the centre from 5 % to 500 %.
    if (!shotDir.isEmpty()) {
        // The view at 20 %, the smallest scale with node delegates, once it has settled.
        editor->zoomTo(0.2);
        waitUntil([&] { return complete(editor, content); }, 20000);
        QTest::qWait(500);
        window->grabWindow().save(QStringLiteral("%1/bench-%2-20.png").arg(shotDir).arg(nodes));
    }
    editor->zoomTo(0.05);
    QTest::qWait(800);
    if (!shotDir.isEmpty())
        window->grabWindow().save(QStringLiteral("%1/bench-%2-5.png").arg(shotDir).arg(nodes));
    clock.reset();
    logging = logFrames(window, clock, editor, "zoom");
    QObject::disconnect(&ticker, nullptr, nullptr, nullptr);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        QWheelEvent wheel(centre, window->mapToGlobal(centre), QPoint(), QPoint(0, 24),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window, &wheel);
    });
    ticker.start(int(FrameMs));
    waitUntil([&] { return editor->viewport()->k() >= 5; });
    ticker.stop();
    QObject::disconnect(logging);
    report("wheel zoom 5-500 %", clock);
    QTest::qWait(500);
    std::printf("  resident memory %.0f MB, peak %.0f MB, %d node delegates\n",
                statusKiB("VmRSS:") / 1024.0, statusKiB("VmHWM:") / 1024.0,
                editor->nodes()->rowCount());
    // The editor hands freed memory back once the view has stood still for a moment.
    QTest::qWait(2500);
    std::printf("  resident once the view has settled %.0f MB (goal <= %d), %d node delegates\n",
                statusKiB("VmRSS:") / 1024.0, nodes >= 10000 ? 350 : 300,
                editor->nodes()->rowCount());
    if (!shotDir.isEmpty()) {
        window->grabWindow().save(
            QStringLiteral("%1/bench-%2-settled.png").arg(shotDir).arg(nodes));
    }
    // The settle released the window's pipelines: the next move must not be the one to rebuild
    // them.
    clock.reset();
    QTest::mousePress(window, Qt::MiddleButton, {}, centre);
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window, centre + QPoint(step * 6, 0));
        QTest::qWait(int(FrameMs));
    }
    QTest::mouseRelease(window, Qt::MiddleButton, {}, centre + QPoint(60, 0));
    report("first pan once settled", clock);
}

QString argument(const QStringList &args, const QString &name) {
    const qsizetype at = args.indexOf(name);
    return at > 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

QList<Picture> storePictures(MediaStore &media, int count) {
    QList<Picture> pictures;
    for (int i = 0; i < count; ++i) {
        std::optional<Result<MediaStore::PictureResult>> stored;
        media.uploadImage(
            picturePng(i), QStringLiteral("image/png"), false, nullptr,
            [&](const Result<MediaStore::PictureResult> &result) { stored = result; });
        waitUntil([&] { return stored.has_value(); });
        if (!stored->ok()) {
            std::printf("could not store a picture: %s\n", qPrintable(stored->error()));
            return {};
        }
        pictures.append({stored->value().storageKey, stored->value().url, stored->value().bytes});
    }
    return pictures;
}

} // namespace

int main(int argc, char **argv) {
    FreeMemory::configure();
    qputenv("QSG_RENDER_LOOP",
            qgetenv("QSG_RENDER_LOOP").isEmpty() ? "basic" : qgetenv("QSG_RENDER_LOOP"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir temporary;
    QString dataDir = argument(args, QStringLiteral("--data-dir"));
    if (dataDir.isEmpty())
        dataDir = temporary.path();
    QDir().mkpath(dataDir);
    const QDir dir(dataDir);
    shotDir = argument(args, QStringLiteral("--screenshots"));
    if (const QString log = argument(args, QStringLiteral("--frame-log")); !log.isEmpty()) {
        frameLog.setFileName(log);
        if (!frameLog.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::printf("cannot write the frame log %s\n", qPrintable(log));
            return 2;
        }
        frameLog.write("phase\tms\tk\tslots\tshown\tshapes\n");
    }
    const QString bundle = argument(args, QStringLiteral("--bundle"));
    const QString writeBundle = argument(args, QStringLiteral("--write-bundle"));
    QSize size(1600, 1000);
    if (const QString text = argument(args, QStringLiteral("--size")); !text.isEmpty()) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(text);
        if (!match.hasMatch() || match.captured(1).toInt() < 200 ||
            match.captured(2).toInt() < 200) {
            std::printf("--size wants WIDTHxHEIGHT, each at least 200, e.g. 1600x1000\n");
            return 2;
        }
        size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }

    auto keyValues =
        KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite"))).takeValue();
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    AppStateStorage appState(&database, keyValues.get());
    MediaStore media(&database, dir.filePath(QStringLiteral("blobs")));
    BlobCleanup cleanup(&media, &database, keyValues.get());
    CanvasStore store(&appState, &media, &cleanup);
    KeyValueStateStorage settings(keyValues.get());
    ThemeStore theme(&settings);
    // Configuration nodes read their models and defaults from it.
    NoSecrets secrets;
    ConfigStore config(&settings, &secrets);
    CanvasTransfer transfer(&store, &media);
    waitUntil([&] { return store.hydrated(); });

    // The boards to measure, with their node counts.
    QList<std::pair<QString, int>> boards;
    QElapsedTimer preparing;
    preparing.start();
    if (!writeBundle.isEmpty()) {
        const QList<Picture> pictures = storePictures(media, 50);
        if (pictures.isEmpty())
            return 1;
        const QString grid = store.importProject(gridBoard(2000, 2000, pictures));
        std::optional<Result<void>> written;
        transfer.exportProjects({grid}, writeBundle,
                                [&](Result<void> result) { written = std::move(result); });
        waitUntil([&] { return written.has_value(); });
        if (!written->ok()) {
            std::printf("could not write the bundle: %s\n", qPrintable(written->error()));
            return 1;
        }
        std::printf("wrote the grid board (2,000 nodes, 2,000 connections) to %s in %.1f s\n",
                    qPrintable(writeBundle), preparing.elapsed() / 1000.0);
        return 0;
    }
    if (!bundle.isEmpty()) {
        QSet<QString> before;
        for (const CanvasProject &project : *store.projects())
            before.insert(project.id);
        std::optional<Result<int>> imported;
        transfer.importBundle(bundle, [&](Result<int> result) { imported = std::move(result); });
        waitUntil([&] { return imported.has_value(); });
        if (!imported->ok()) {
            std::printf("could not import %s: %s\n", qPrintable(bundle),
                        qPrintable(imported->error()));
            return 1;
        }
        for (const CanvasProject &project : *store.projects()) {
            if (!before.contains(project.id))
                boards.append({project.id, int(project.nodes.size())});
        }
        std::printf("imported %lld board(s) from %s in %.1f s\n", qlonglong(boards.size()),
                    qPrintable(bundle), preparing.elapsed() / 1000.0);
    } else {
        const QList<Picture> pictures = storePictures(media, Pictures);
        if (pictures.isEmpty())
            return 1;
        boards.append({store.importProject(board(2000, 2000, pictures)), 2000});
        if (!args.contains(QStringLiteral("--small-only")))
            boards.append({store.importProject(board(10000, 10000, pictures)), 10000});
        std::printf("generated %d pictures and %lld board(s) in %.1f s (data in %s)\n", Pictures,
                    qlonglong(boards.size()), preparing.elapsed() / 1000.0, qPrintable(dataDir));
    }
    store.flushPendingWrites();
    database.waitForIdle();
    if (args.contains(QStringLiteral("--generate-only")))
        return 0;

    std::printf("resident before the page %.0f MB\n", statusKiB("VmRSS:") / 1024.0);
    // The editor page alone in a window of its own (the program's frame would ask to sign in).
    Router::instance()->navigate(QStringLiteral("/canvas"), true);
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.loadData(QStringLiteral("import QtQuick\n"
                                   "Window { width: %1; height: %2; visible: true\n"
                                   "  Loader { objectName: \"host\"; anchors.fill: parent; "
                                   "focus: true } }")
                        .arg(size.width())
                        .arg(size.height())
                        .toUtf8());
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    std::printf("window %d x %d, render loop %s, graphics %d\n", window->width(), window->height(),
                qgetenv("QSG_RENDER_LOOP").constData(),
                int(window->rendererInterface()->graphicsApi()));
    FrameClock clock(window);
    // The floor: frames of an empty window of the same size, 2 s of forced repaints.
    QTest::qWait(300);
    clock.reset();
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, window, &QQuickWindow::update);
    repaint.start(int(FrameMs));
    QTest::qWait(2000);
    repaint.stop();
    report("empty window", clock);
    emptyFrameMs = percentile(clock.durations, 0.5);
    for (const auto &[id, nodes] : boards)
        runBoard(window, clock, id, nodes);
    return 0;
}
