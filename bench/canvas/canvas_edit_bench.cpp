// UI-thread time to change one node of a large board, 2,000 against 10,000 nodes: through the
// working copy's edit API (updateNode) and the old way (a modified copy of the node list handed
// to setNodes), each once on the working copy alone and once with an editor on it. The store
// keeps its write pending (no event loop runs), so the figures are the edit alone.
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "EditorViewport.h"
#include "Ids.h"
#include "StateStorage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
// Samples behind each median, and the number of successive edits each edit path makes to the same
// node.
constexpr int Rounds = 200;

// Holds nothing: the bench measures the edit, not the write.
class NullStorage : public StateStorage {
public:
    void getItem(const QString &, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        // Answers before getItem returns, so no event loop is needed to learn that nothing is
        // stored.
        done(std::nullopt);
    }
    void setItem(const QString &, const QString &) override {}
    // The producer is dropped without being called, so the work of building the stored text never
    // enters a sample.
    void setItemProduced(const QString &, std::function<QString()>) override {}
    void removeItem(const QString &) override {}
};

// Rows of 100 nodes, 400 apart across and 300 down, even indexes pictures and odd ones text. Node
// 250 is a picture at column 50 of row 2, so at (20000, 600).
QList<CanvasNode> board(int count) {
    QList<CanvasNode> nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        const NodeKind kind = i % 2 ? NodeKind::Text : NodeKind::Image;
        const int row = i / 100;
        CanvasNode node =
            *CanvasNode::create(kind, QPointF((i % 100) * 400.0, row * 300.0),
                                Ids::placedNodeId(NodeKinds::text(kind), 1700000000000 + i));
        node.setContent(QString(200, u'字'));
        nodes.append(node);
    }
    return nodes;
}

// Median microseconds of one call of `edit(round)`.
double medianMicros(const std::function<void(int)> &edit) {
    QList<double> times;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        edit(round);
        // The clock is read before append runs, so growing the list is not part of the sample.
        // Nanoseconds become microseconds.
        times.append(timer.nsecsElapsed() / 1e3);
    }
    std::sort(times.begin(), times.end());
    // With 200 sorted samples this is index 100, the upper of the two middle values. A few slow
    // rounds barely move it.
    return times[times.size() / 2];
}

struct Figures {
    double apiDocument = 0;
    double oldDocument = 0;
    double apiEditor = 0;
    double oldEditor = 0;
};

// Builds one board and times both edit paths in two separate setups, each torn down before the
// next. The edited node sits in the middle: index 1000 of 2,000, a picture node.
Figures measure(int count) {
    Figures figures;
    const QList<CanvasNode> nodes = board(count);
    const QString target = nodes[count / 2].id;
    const qsizetype index = count / 2;
    // The returned edit holds references to the document and to `target`, so it may only be used
    // while both are alive.
    const auto viaApi = [&target](CanvasDocument &document) {
        return [&document, &target](int round) {
            document.updateNode(target, [round](CanvasNode &node) {
                node.setContent(QStringLiteral("第 %1 次").arg(round));
            });
        };
    };
    const auto oldWay = [index](CanvasDocument &document) {
        return [&document, index](int round) {
            // QList shares its data on copy. The non-const index below detaches a shared list, and
            // that is where the nodes are copied, a cost that grows with the board.
            QList<CanvasNode> changed = document.nodes();
            changed[index].setContent(QStringLiteral("第 %1 次").arg(round));
            document.setNodes(std::move(changed));
        };
    };
    {
        NullStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject();
        CanvasDocument document(&store);
        document.open(id);
        document.setNodes(nodes);
        figures.apiDocument = medianMicros(viaApi(document));
        figures.oldDocument = medianMicros(oldWay(document));
    }
    {
        NullStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        const QString id = store.createProject();
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        // The nodes are in the store before the editor opens the project, unlike above, where they
        // go straight into the open document.
        store.updateProject(id, patch);
        CanvasEditor editor(&store, nullptr, 20, 20);
        editor.viewport()->setArea(1600, 1000);
        editor.open(id);
        // Done before timing starts, so this call is not counted in the first sample.
        editor.applyFrame();
        figures.apiEditor = medianMicros(viaApi(*editor.document()));
        figures.oldEditor = medianMicros(oldWay(*editor.document()));
    }
    return figures;
}
} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const Figures small = measure(2000);
    const Figures large = measure(10000);
    std::printf("one node's update, median of %d (microseconds)\n", Rounds);
    std::printf("%-34s %10s %10s %14s\n", "", "2,000", "10,000", "10k / 2k");
    // The last column is the growth for five times the nodes: about 1 means board size does not
    // matter, about 5 means the cost is proportional to it.
    const auto row = [](const char *name, double a, double b) {
        std::printf("%-34s %10.1f %10.1f %14.2f\n", name, a, b, b / a);
    };
    row("updateNode, working copy", small.apiDocument, large.apiDocument);
    row("setNodes copy, working copy", small.oldDocument, large.oldDocument);
    row("updateNode, with editor", small.apiEditor, large.apiEditor);
    row("setNodes copy, with editor", small.oldEditor, large.oldEditor);
    std::printf("old / new at 10,000: working copy %.1fx, with editor %.1fx\n",
                large.oldDocument / large.apiDocument, large.oldEditor / large.apiEditor);
    return 0;
}
