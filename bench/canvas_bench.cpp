// Figures for the board store and bundles: writing a 2,000-node board and the longest
// UI-thread stall meanwhile, opening it into the working copy, the editor's UI-thread time per
// frame of a box selection and of a node drag on it, and exporting a board with 500 MB of media
// against the disk's own sequential write speed, with peak memory. With the argument "editor"
// only the board and the editor figures are measured.
#include "AppStateStorage.h"
#include "BenchSupport.h"
#include "BlobCleanup.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CanvasTransfer.h"
#include "Database.h"
#include "EditorViewport.h"
#include "Ids.h"
#include "KeyValueStore.h"
#include "MediaStore.h"
#include "SelectionModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int Nodes = 2000;
constexpr qint64 MediaBytes = 500LL * 1024 * 1024;
// Divides MediaBytes evenly: 524,288,000 / 20 is 26,214,400 bytes, or 25 MiB a file.
constexpr int MediaFiles = 20;

// Builds a board of alternating picture and text nodes, starting with a picture. Node i takes key
// i / 2, so pictureKeys needs at least Nodes / 2 entries: node 0 uses key 0 and node 1998 uses key
// 999.
CanvasProject generatedBoard(const QStringList &pictureKeys) {
    CanvasProject project;
    project.title = QStringLiteral("基准画布");
    for (int i = 0; i < Nodes; ++i) {
        const QString type = i % 2 ? QStringLiteral("text") : QStringLiteral("image");
        // x grows by 40 per node while y repeats after 50 rows of 300. Node 51 therefore sits at
        // (2040, 300), and the positions spread over 79,960 by 14,700 board units. Adding i gives
        // each node a different number for its id.
        CanvasNode node = *CanvasNode::create(type, QPointF(i * 40.0, (i % 50) * 300.0),
                                              Ids::placedNodeId(type, 1700000000000 + i));
        if (type == QLatin1String("image")) {
            node.setMetadataField(QStringLiteral("content"), QStringLiteral("file:///old"));
            node.setMetadataField(QStringLiteral("storageKey"), pictureKeys[i / 2]);
            // These characters take three bytes each in UTF-8, so the prompt adds 360 bytes per
            // picture node and the text below 600 bytes per text node.
            node.setMetadataField(QStringLiteral("prompt"), QString(120, u'画'));
        } else {
            node.setMetadataField(QStringLiteral("content"), QString(200, u'字'));
        }
        project.nodes.append(node);
    }
    // Joins the nodes into a ring, the last one (1999) leading back to node 0, so there are as
    // many connections as nodes. It needs a loop of its own because a connection names the id of
    // the following node.
    for (int i = 0; i < Nodes; ++i)
        project.connections.append(
            {Ids::randomId(), project.nodes[i].id, project.nodes[(i + 1) % Nodes].id, {}});
    return project;
}

// Writes as much data as the export has media, so the two speeds can be compared. Returns 0 if the
// file cannot be opened.
double diskWriteMiBps(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    const QByteArray chunk(1024 * 1024, 'd');
    QElapsedTimer timer;
    timer.start();
    for (qint64 written = 0; written < MediaBytes; written += chunk.size())
        file.write(chunk);
    // flush hands Qt's buffer to the system and fsync waits until the system has put it on the
    // disk. Both come before the clock is read; without them the figure would largely be the speed
    // of copying into memory.
    file.flush();
    ::fsync(file.handle());
    const double seconds = timer.nsecsElapsed() / 1e9;
    file.close();
    QFile::remove(path);
    // MediaBytes is 500 MiB, so 2.5 seconds give 200 MiB/s. The probe file is already gone by now,
    // but its removal was not timed.
    return MediaBytes / 1048576.0 / seconds;
}

struct StepTimes {
    double median = 0;
    double worst = 0;
    /// Steps after which `changed` said yes (a box step that changed the selection).
    double changedMedian = 0;
    // How many steps went into changedMedian; when it is 0, that median is 0 as well.
    qsizetype changedSteps = 0;
};

// Takes a copy, so sorting leaves the caller's list in step order. With an even count it picks the
// upper of the two middle values: for 200 times, index 100.
double medianOf(QList<double> times) {
    if (times.isEmpty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `steps` pointer moves, each followed by the frame that applies it, and times each pair:
// what the UI thread spends per frame of the gesture.
StepTimes timeSteps(
    CanvasEditor &editor, int steps, const std::function<QPointF(int)> &pointAt,
    const std::function<bool()> &changed = [] { return false; }) {
    QList<double> times;
    QList<double> changedTimes;
    // Counts from 1 because the caller has already pressed at the position for step 0. steps has
    // to be at least 1, or there would be no worst time to read below.
    for (int i = 1; i <= steps; ++i) {
        QElapsedTimer step;
        step.start();
        editor.pointerMove(pointAt(i));
        editor.applyFrame();
        const double ms = step.nsecsElapsed() / 1e6;
        times.append(ms);
        // Asked once per step and after the time was taken, so a costly or stateful check does not
        // distort the figure.
        if (changed())
            changedTimes.append(ms);
    }
    return {medianOf(times), *std::max_element(times.cbegin(), times.cend()),
            medianOf(changedTimes), changedTimes.size()};
}

// A box drawn over the board at 0.25 zoom (its selection grows to a few hundred nodes), then one
// node dragged across the view.
void measureEditorSteps(CanvasStore &store, const QString &boardId) {
    CanvasEditor editor(&store, nullptr);
    editor.viewport()->setArea(1600, 1000);
    editor.open(boardId);
    // The returned stall is ignored; the call is here to run the event loop until the board is
    // loaded.
    runMeasuringStall([&] { return editor.loaded(); });
    CanvasViewport view;
    view.x = 200;
    view.y = 200;
    view.k = 0.25;
    editor.viewport()->moveTo(view);
    // Applies the new view now, so that its cost does not fall into the first timed step.
    editor.applyFrame();
    constexpr int Steps = 200;

    const QPointF boxStart(100, 100);
    // The Ctrl press starts the box. Its corner then moves by (7, 4) per step and ends at (1500,
    // 900), still inside the 1600 x 1000 view.
    editor.pointerPress(boxStart, Qt::LeftButton, Qt::ControlModifier);
    QStringList lastSelection;
    const StepTimes box = timeSteps(
        editor, Steps, [&](int i) { return boxStart + QPointF(i * 7.0, i * 4.0); },
        [&] {
            const QStringList now = editor.selection()->selectedNodeIds();
            // Stores the new list and compares the previous one with it. The first step is
            // compared with an empty list, so it counts as a change only if something is already
            // selected.
            return std::exchange(lastSelection, now) != now;
        });
    // Read before the selection is cleared for the drag.
    const qsizetype boxed = editor.selection()->selectedNodeIds().size();
    editor.pointerRelease(boxStart + QPointF(Steps * 7.0, Steps * 4.0), Qt::LeftButton);
    // With the box's nodes still selected, the drag below could move all of them instead of one.
    editor.clearSelection();
    editor.applyFrame();
    std::printf("box selection step (%d nodes, %lld selected at the end): median %.3f ms, "
                "worst %.3f ms; the %lld steps that changed the selection: median %.3f ms\n",
                Nodes, qlonglong(boxed), box.median, box.worst, qlonglong(box.changedSteps),
                box.changedMedian);

    // The press has to land on a node. This point is 10 px right of and below the view offset
    // (200, 200), and node 0 is at board position (0, 0).
    const QPointF grip(210, 210);
    editor.pointerPress(grip, Qt::LeftButton, {});
    // No changed function is passed, so the default says no each time and the two changed figures
    // stay 0. The pointer travels 600 px right and 400 px down in all.
    const StepTimes drag =
        timeSteps(editor, Steps, [&](int i) { return grip + QPointF(i * 3.0, i * 2.0); });
    editor.pointerRelease(grip + QPointF(Steps * 3.0, Steps * 2.0), Qt::LeftButton);
    std::printf("drag step (%d nodes, one moved): median %.3f ms, worst %.3f ms\n", Nodes,
                drag.median, drag.worst);
}
} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Made in the working directory, so the disk measured is the one the program is started on. It
    // is declared before the databases and stores, which are therefore gone when it is removed.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("canvas-bench-XXXXXX")));
    auto keyValues =
        KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite"))).takeValue();
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    AppStateStorage appState(&database, keyValues.get());
    MediaStore media(&database, dir.filePath(QStringLiteral("blobs")));
    BlobCleanup cleanup(&media, &database, keyValues.get());
    CanvasStore store(&appState, &media, &cleanup);
    // Waits for the store's initial load before the board is imported.
    runMeasuringStall([&] { return store.hydrated(); });

    QStringList pictureKeys;
    for (int i = 0; i < Nodes / 2; ++i) {
        const QString key = QStringLiteral("image:") + Ids::randomId();
        pictureKeys.append(key);
        // Writes just the record for each key; no picture data is created for these nodes.
        database.put(QStringLiteral("image_files"), key,
                     {QByteArray("{\"bytes\":1}"), QStringLiteral("image/png")});
    }
    database.waitForIdle();
    const QString boardId = store.importProject(generatedBoard(pictureKeys));
    // Gets the import fully written first, so that its write cannot run into the rename measured
    // below.
    store.flushPendingWrites();
    database.waitForIdle();

    QElapsedTimer idle;
    idle.start();
    std::printf("baseline: longest UI stall while idle for 1 s %.2f ms\n",
                runMeasuringStall([&] { return idle.elapsed() > 1000; }));

    // 1. One change to the big board: the write runs 400 ms later on the database thread.
    QElapsedTimer uiCall;
    uiCall.start();
    store.renameProject(boardId, QStringLiteral("改名"));
    const double callMs = uiCall.nsecsElapsed() / 1e6;
    // Covers the delay and the moment the write is handed over. The blocking wait for the database
    // that follows is not part of this stall.
    const double stallMs = runMeasuringStall([&] { return !store.hasPendingWrite(); });
    QElapsedTimer untilWritten;
    untilWritten.start();
    database.waitForIdle();
    std::printf("store write: UI call %.2f ms, longest UI stall %.2f ms (goal <= 5)\n", callMs,
                stallMs);
    // The first rename is already written, so another change is needed to give the flush something
    // to do. The flush then writes without waiting out the delay.
    store.renameProject(boardId, QStringLiteral("再改名"));
    QElapsedTimer serialise;
    serialise.start();
    store.flushPendingWrites();
    database.waitForIdle();
    const qint64 jsonBytes = QJsonDocument(CanvasRecords::toJsonArray(*store.projects()))
                                 .toJson(QJsonDocument::Compact)
                                 .size();
    std::printf("store write: serialise and write %d nodes + %d connections (%.1f MB of JSON) "
                "%.1f ms\n",
                Nodes, Nodes, jsonBytes / 1e6, serialise.nsecsElapsed() / 1e6);

    // 2. Opening the board into the working copy.
    {
        CanvasDocument document(&store);
        QElapsedTimer opening;
        opening.start();
        document.open(boardId);
        // The total time runs from before open, while this stall covers the wait after open has
        // returned.
        const double openStall = runMeasuringStall([&] { return document.isLoaded(); });
        std::printf("open board: %.1f ms until loaded (goal <= 200), longest UI stall %.1f ms\n",
                    opening.nsecsElapsed() / 1e6, openStall);
    }

    measureEditorSteps(store, boardId);
    // Leaves before the media is generated, so an "editor" run never writes the 500 MB.
    if (app.arguments().contains(QStringLiteral("editor")))
        return 0;

    // 3. Export of a board with 500 MB of media, three rounds against three disk measurements
    // (the figures of a shared virtual disk vary a lot; the medians are printed).
    QStringList mediaKeys;
    {
        // One buffer serves all the keys, and this block ends before the memory count starts,
        // which releases this reference to it.
        const QByteArray blob(int(MediaBytes / MediaFiles), 'v');
        for (int i = 0; i < MediaFiles; ++i) {
            bool written = false;
            const QString key = QStringLiteral("video:") + Ids::randomId();
            media.setMediaBlob(key, blob, QStringLiteral("video/mp4"), nullptr,
                               [&](const Result<QString> &) { written = true; });
            // Waits for one file before starting the next. written is set whatever the result was.
            runMeasuringStall([&] { return written; });
            mediaKeys.append(key);
        }
    }
    CanvasProject mediaBoard;
    mediaBoard.title = QStringLiteral("媒体");
    for (const QString &key : mediaKeys) {
        CanvasNode node = *CanvasNode::create(QStringLiteral("video"), {}, Ids::randomId());
        node.setMetadataField(QStringLiteral("storageKey"), key);
        mediaBoard.nodes.append(node);
    }
    const QString mediaBoardId = store.importProject(mediaBoard);
    // Start the peak-memory count afresh (Linux: "5" resets VmHWM).
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    // Taken after the reset and before the transfer exists, as the level to compare the peak with.
    const long rssBefore = statusKiB("VmRSS:");
    CanvasTransfer transfer(&store, &media);
    QList<double> disk;
    QList<double> exports;
    QList<double> stalls;
    bool ok = true;
    const QString exportPath = dir.filePath(QStringLiteral("export.zip"));
    for (int round = 0; round < 3; ++round) {
        // The probe runs right before each export, so both meet similar disk conditions. Its file
        // and the exported bundle are deleted within the round, so they do not pile up.
        disk.append(diskWriteMiBps(dir.filePath(QStringLiteral("disk-probe"))));
        bool exported = false;
        QElapsedTimer exporting;
        exporting.start();
        transfer.exportProjects({mediaBoardId}, exportPath, [&](const Result<void> &result) {
            // One failed round is enough to make the whole run report FAILED.
            ok = ok && result.ok();
            exported = true;
        });
        stalls.append(runMeasuringStall([&] { return exported; }));
        // Read after the wait above, which runs the event loop until the export calls back. An
        // export of 4 seconds counts as 125 MiB/s.
        exports.append(MediaBytes / 1048576.0 / (exporting.nsecsElapsed() / 1e9));
        QFile::remove(exportPath);
    }
    const auto median = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        // For the three rounds this is index 1, the true middle value; the list must not be empty.
        return values[values.size() / 2];
    };
    std::printf("export 500 MB (flushed to disk): %s, median %.0f MiB/s against the disk's median "
                "%.0f MiB/s (%.0f %%, goal >= 50 %%); longest UI stall %.1f ms\n",
                ok ? "ok" : "FAILED", median(exports), median(disk),
                100.0 * median(exports) / median(disk),
                *std::max_element(stalls.begin(), stalls.end()));
    std::printf("export 500 MB: resident memory %ld MiB before, peak %ld MiB during\n",
                rssBefore / 1024, statusKiB("VmHWM:") / 1024);
    // The exit code reflects whether the exports succeeded; a missed speed or stall goal shows
    // only in the printed figures.
    return ok ? 0 : 1;
}
