#pragma once

#include "../storage/RecordingStateStorage.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasNodeModel.h"
#include "CanvasStore.h"
#include "ConnectionDraft.h"
#include "EditorViewport.h"
#include "GroupMotion.h"
#include "InlineTextSession.h"
#include "PointerGesture.h"
#include "SelectionModel.h"
#include "ToastService.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QTest>
#include <memory>

class BlobCleanup;
class MediaStore;

// Nodes, boards and an editor on them for the editor tests.

inline CanvasNode make(const QString &type, const QString &id, QRectF box,
                       QJsonObject metadata = {}) {
    // Types this program does not know are built from a text node's defaults.
    CanvasNode node = *CanvasNode::create(
        CanvasNode::types().contains(type) ? type : QStringLiteral("text"), {}, id);
    node.type = type;
    node.position = box.topLeft();
    node.width = box.width();
    node.height = box.height();
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it)
        node.metadata.insert(it.key(), it.value());
    return node;
}

inline CanvasViewport viewportAt(double x, double y, double k) {
    CanvasViewport viewport;
    viewport.x = x;
    viewport.y = y;
    viewport.k = k;
    return viewport;
}

inline QJsonObject group(const QStringList &members, bool expanded = false) {
    return {{"isBatchRoot", true},
            {"batchChildIds", QJsonArray::fromStringList(members)},
            {"imageBatchExpanded", expanded},
            {"content", "file:///root.png"}};
}

// A board in the store and an editor on it, with the view at {0, 0, 1} on a 1000 x 800 area
// (canvas pixels are world units until the test zooms), a clock the test moves, and short
// write delays.
struct Board {
    RecordingStateStorage storage;
    CanvasStore store;
    QString id;
    qint64 now = 1700000000000;
    std::unique_ptr<CanvasEditor> editor;
    std::unique_ptr<QAbstractItemModelTester> tester;

    /// `media` and `cleanup`, when given, are the store's picture store and cleanup pass.
    explicit Board(const QList<CanvasNode> &nodes, const QList<CanvasConnection> &connections = {},
                   const CanvasViewport &viewport = {}, MediaStore *media = nullptr,
                   BlobCleanup *cleanup = nullptr)
        : store(&storage, media, cleanup) {
        id = store.createProject(QStringLiteral("板"));
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        patch.connections = connections;
        patch.viewport = viewport;
        store.updateProject(id, patch);
        editor = std::make_unique<CanvasEditor>(&store, nullptr, 20, 20);
        tester = std::make_unique<QAbstractItemModelTester>(
            editor->nodes(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        editor->setClock([this] { return now; });
        editor->viewport()->setArea(1000, 800);
        editor->open(id);
        frame();
    }

    void frame() { editor->applyFrame(); }
    const CanvasNode &node(const QString &nodeId) const {
        for (const CanvasNode &n : editor->document()->nodes()) {
            if (n.id == nodeId)
                return n;
        }
        qFatal("no node %s", qPrintable(nodeId));
    }
    CanvasProject stored() const { return *store.openProject(id); }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        editor->pointerPress(at, button, modifiers);
    }
    void move(QPointF to) {
        editor->pointerMove(to);
        frame();
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        editor->pointerRelease(at, button);
        frame();
    }
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {}) {
        press(from, button, modifiers);
        move((from + to) / 2);
        move(to);
        release(to, button);
    }
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        press(at, Qt::LeftButton, modifiers);
        release(at);
    }
    // Ports show on hovered nodes: the pointer comes over the node first.
    void dragFromPort(QPointF port, QPointF to) {
        editor->hoverMove(port);
        frame();
        drag(port, to);
    }
};

inline int toastsWith(const QString &text) {
    ToastModel *model = ToastService::instance()->model();
    int found = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        found += model->data(model->index(row), ToastModel::TextRole).toString() == text ? 1 : 0;
    return found;
}
