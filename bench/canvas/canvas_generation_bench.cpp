// Runs on a large board, with an editor on it: a count-8 picture run and a text run whose answer
// streams in 2,000 pieces, on 2,000- and 10,000-node boards. Prints the longest UI-thread stall
// (the longest time the event loop was away between two turns) and the UI-thread time per
// streamed piece. The service is a stand-in transport that answers at once from memory.
#include "AiConfig.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "CanvasStore.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorViewport.h"
#include "Ids.h"
#include "MediaStore.h"
#include "NoSecrets.h"
#include "ServiceClient.h"
#include "ServiceTransport.h"
#include "StateStorage.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Sets both the length of the streamed answer and the divisor of the time per piece, so the two
// stay in step.
constexpr int Pieces = 2000;

class NullStorage : public StateStorage {
public:
    void getItem(const QString &, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        done(std::nullopt);
    }
    void setItem(const QString &, const QString &) override {}
    // The producer is never called, so the cost of building the stored text stays out of the
    // stalls.
    void setItemProduced(const QString &, std::function<QString()>) override {}
    void removeItem(const QString &) override {}
};

// A JSON answer with a single base64 PNG under data[0].b64_json, whatever number of pictures the
// request names.
QByteArray picture() {
    QImage image(1024, 1024, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QJsonDocument(
               QJsonObject{{"data", QJsonArray{QJsonObject{
                                        {"b64_json", QString::fromLatin1(bytes.toBase64())}}}}})
        .toJson(QJsonDocument::Compact);
}

// One server-sent event; the blank line ends it. For i = 7 the content is "字7 ", inside
// choices[0].delta.
QByteArray piece(int i) {
    return "data: " +
           QJsonDocument(
               QJsonObject{
                   {"choices",
                    QJsonArray{QJsonObject{
                        {"delta", QJsonObject{{"content", QStringLiteral("字%1 ").arg(i)}}}}}}})
               .toJson(QJsonDocument::Compact) +
           "\n\n";
}

// Answers pictures at once and streams a chat answer piece by piece, one per event-loop turn.
class StandInTransport : public ServiceTransport {
public:
    // Encoded once when the transport is built, so PNG and base64 encoding on this side falls
    // outside the timed runs.
    QByteArray pictureAnswer = picture();
    int streamed = 0;

    void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
              std::function<void(TransportAnswer)> done) override {
        // Only the chat path streams; a request to any other path gets the picture answer.
        if (request.url.path().endsWith(QLatin1String("/chat/completions"))) {
            stream(0, context, hooks, done);
            return;
        }
        // The zero timer makes `done` run from the event loop after send has returned, and not at
        // all if `context` is destroyed first.
        QTimer::singleShot(0, context, [this, done] {
            done({TransportAnswer::Outcome::Answered, 200, pictureAnswer, {}, "application/json"});
        });
    }

private:
    void stream(int i, QObject *context, const TransferHooks &hooks,
                const std::function<void(TransportAnswer)> &done) {
        // Each call only schedules the next step and returns, so 2,000 pieces do not deepen the
        // stack. The hooks and `done` are captured by value because the references passed in may
        // be gone when the timer fires.
        QTimer::singleShot(0, context, [this, i, context, hooks, done] {
            // Reached after pieces 0 to 1999. The end marker goes through onData before `done`
            // closes the transfer; the body is empty because the text has already been delivered.
            if (i == Pieces) {
                hooks.onData("data: [DONE]\n\n");
                done({TransportAnswer::Outcome::Answered, 200, {}, {}, "text/event-stream"});
                return;
            }
            hooks.onData(piece(i));
            ++streamed;
            // Scheduled only once onData has returned, so pieces stay in order and slow handling
            // of one delays the next.
            stream(i + 1, context, hooks, done);
        });
    }
};

// Rows of 100 nodes starting at y = 2000, which keeps them below the two nodes that measure()
// places at y = 0 and y = 1000 and appends into the two extra reserved slots.
QList<CanvasNode> board(int count) {
    QList<CanvasNode> nodes;
    nodes.reserve(count + 2);
    for (int i = 0; i < count; ++i) {
        const NodeKind kind = i % 2 ? NodeKind::Text : NodeKind::Image;
        const int column = i % 100;
        const int row = i / 100;
        CanvasNode node =
            *CanvasNode::create(kind, QPointF(column * 400.0, row * 300.0 + 2000),
                                Ids::placedNodeId(NodeKinds::text(kind), 1700000000000 + i));
        node.setContent(QString(200, u'字'));
        nodes.append(node);
    }
    return nodes;
}

// The longest time between two turns of the event loop while `running` holds.
struct StallWatch {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer beat;
    StallWatch() {
        // A zero interval fires whenever the event loop comes round, so a long gap between beats
        // means something held the thread.
        beat.setInterval(0);
        QObject::connect(&beat, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        // `last` starts at 0, so the first gap runs from here to the first beat. Work done before
        // the loop turns again is therefore counted as a stall.
        clock.start();
        beat.start();
    }
    double longestMs() const { return longest / 1e6; }
};

struct Figures {
    double imageStallMs = 0;
    double textStallMs = 0;
    double microsPerPiece = 0;
};

// Measures both runs on one fresh setup. Locals are destroyed in reverse order, so the generation
// and editor go before the store and database, and the temporary directory goes last.
Figures measure(int count) {
    QTemporaryDir dir;
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    MediaStore media(&database, dir.filePath(QStringLiteral("blobs")));
    NullStorage storage;
    NoSecrets secrets;
    CanvasStore store(&storage, &media, nullptr);
    StandInTransport transport;
    // The transport answers from memory, so this address only gives requests a URL whose path can
    // be matched.
    ServiceClient client(transport, [] { return QUrl(QStringLiteral("http://service.test")); });
    ConfigStore config(&storage, &secrets);
    AiConfig ai = AiDefaults::config();
    ai.model = ai.imageModel = QStringLiteral("gpt-image-1");
    ai.textModel = QStringLiteral("gpt-4o-mini");
    config.setConfig(ai);
    CanvasGenerationTaskStore tasks(nullptr);

    QList<CanvasNode> nodes = board(count);
    // The picture run is started on this node by its id; the count of 8 is in its metadata.
    CanvasNode image = *CanvasNode::create(NodeKind::Config, {0, 0}, QStringLiteral("cfg-image"),
                                           {{"generationMode", "image"}, {"count", "8"}});
    CanvasNode text = *CanvasNode::create(NodeKind::Text, {0, 1000}, QStringLiteral("text"));
    nodes.append(image);
    nodes.append(text);
    const QString id = store.createProject(QStringLiteral("bench"));
    CanvasProjectPatch patch;
    patch.nodes = nodes;
    store.updateProject(id, patch);
    CanvasEditor editor(&store);
    editor.viewport()->setArea(1600, 1000);
    editor.open(id);
    // No exec() runs in this program, so the loop has to be turned by hand until loading ends.
    // Loading is thus finished before either watch starts.
    while (!editor.loaded())
        QCoreApplication::processEvents();
    CanvasGeneration generation(
        CanvasGeneration::Services{&client, &media, &config, nullptr, &tasks, nullptr});
    generation.setEditor(&editor);

    Figures figures;
    {
        // Created just before the run, so the synchronous part of runNodeGeneration falls into the
        // first gap.
        StallWatch watch;
        generation.runNodeGeneration(QStringLiteral("cfg-image"), QStringLiteral("image"),
                                     QStringLiteral("八张图"));
        while (generation.isRunning(QStringLiteral("cfg-image")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        figures.imageStallMs = watch.longestMs();
    }
    {
        // A new watch, so the picture run's longest gap does not carry over. The board is the same
        // one, with whatever that run left on it.
        StallWatch watch;
        QElapsedTimer elapsed;
        elapsed.start();
        generation.runNodeGeneration(QStringLiteral("text"), QStringLiteral("text"),
                                     QStringLiteral("写一篇长文"));
        while (generation.isRunning(QStringLiteral("text")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        figures.textStallMs = watch.longestMs();
        // Time of the whole run, its start and finish included, shared over the pieces: 400 ms
        // would be 400,000 microseconds, or 200 per piece.
        figures.microsPerPiece = elapsed.nsecsElapsed() / 1e3 / Pieces;
    }
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // First-use costs (picture codecs, the database's first writes) stay out of the figures.
    measure(200);
    const Figures small = measure(2000);
    const Figures large = measure(10000);
    std::printf("runs on a large board with an editor (milliseconds, microseconds per piece)\n");
    std::printf("%-40s %10s %10s %10s\n", "", "2,000", "10,000", "10k / 2k");
    // The ratio column reads against a fivefold board: near 1.00 the figure is independent of
    // size, near 5.00 it grows in proportion.
    const auto row = [](const char *name, double a, double b) {
        std::printf("%-40s %10.2f %10.2f %10.2f\n", name, a, b, b / a);
    };
    row("count-8 picture run: longest stall (ms)", small.imageStallMs, large.imageStallMs);
    row("2,000-piece text run: longest stall (ms)", small.textStallMs, large.textStallMs);
    row("2,000-piece text run: UI time per piece", small.microsPerPiece, large.microsPerPiece);
    return 0;
}
