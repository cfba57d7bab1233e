#include "../common/ManualClock.h"
#include "../storage/MediaFixture.h"
#include "CanvasClipboard.h"
#include "CanvasHistory.h"
#include "EditorBoard.h"
#include "EditorShortcuts.h"
#include "NodeDeletion.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Keeps the order of the list, so comparing the result also checks the order of the nodes.
QStringList ids(const QList<CanvasNode> &nodes) {
    QStringList list;
    for (const CanvasNode &node : nodes)
        list.append(node.id);
    return list;
}

// Takes the node by value, so a freshly made one can be titled inside an initialiser list.
CanvasNode titled(CanvasNode node, const QString &title) {
    node.title = title;
    return node;
}

// united() ignores a null rectangle, so the first node sets the box and an empty list gives a null
// one. The origin is not drawn in by accident.
QRectF bounds(const QList<CanvasNode> &nodes) {
    QRectF box;
    for (const CanvasNode &node : nodes)
        box = box.united(QRectF(node.position, QSizeF(node.width, node.height)));
    return box;
}

// A board whose history runs on a clock the test moves, and whose system clipboard holds what
// the test puts there.
struct EditingBoard : Board {
    ManualClock clock;
    // The fields are, in order: whether the clipboard can be read, the picture's type, its bytes,
    // and the text. The default is readable but empty.
    CanvasClipboard::SystemContent clipboard{true, {}, {}, {}};

    // Without a media fixture the board gets null for both the media library and the cleanup;
    // tests that store pictures pass one in.
    explicit EditingBoard(const QList<CanvasNode> &nodes,
                          const QList<CanvasConnection> &connections = {},
                          MediaFixture *media = nullptr)
        : Board(nodes, connections, {}, media ? media->media.get() : nullptr,
                media ? media->cleanup.get() : nullptr) {
        // The board has to be loaded before the clock is swapped and the test starts editing, or
        // the loading itself could fall into the test's timing.
        QTRY_VERIFY(editor->loaded());
        frame();
        history()->setClock(clock);
        // The lambda returns the member as it is at the moment of the paste, so a test may assign
        // a new clipboard at any time. It holds this board's address, so the board must stay where
        // it was built.
        editor->setClipboardReader([this] { return clipboard; });
        // The internal clipboard outlives a board. Without this reset a paste could bring in nodes
        // copied by an earlier test.
        CanvasClipboard::internal() = {};
    }

    CanvasHistory *history() const { return editor->history(); }
    // Refers to the document's current list, not a snapshot. Tests that need the state before an
    // edit take a copy, as mid() and last() into a value do.
    const QList<CanvasNode> &nodes() const { return editor->document()->nodes(); }
    const QList<CanvasConnection> &connections() const { return editor->document()->connections(); }
    // Undo and redo settle their flags on the next turn of the event loop.
    void settle() { QCoreApplication::processEvents(); }
    void wait(int ms) { clock.advance(ms); }
};

// The captured digit is the node's place among the pasted ones, which limits this pattern to ten
// nodes per paste. Ids from duplicateNode have no such part.
const QRegularExpression PastedNodeId(QStringLiteral("^text-1700000000000-(\\d)-[0-9a-z]{5}$"));
const QRegularExpression
    PastedConnectionId(QStringLiteral("^conn-1700000000000-(\\d)-[0-9a-z]{5}$"));

} // namespace

// Editing the board: history, selection, box selection, the context menu, delete, duplicate,
// the clipboards and the keyboard.
class CanvasEditingTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Messages left over from an earlier row would
    // otherwise be counted by toastsWith().
    void init() { ToastService::instance()->clear(); }

    // Steps: "add" places a text node, "gen" changes the board as generation does, "w<ms>"
    // lets time pass, "undo" and "redo".
    void undoAndRedoFollowTheRecordedSteps_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<bool>("canRedo");
        // The adds happen at 0, 100 and 200 ms. Each one restarts the 180 ms delay, so a single
        // step is recorded at 380 and one undo removes all three nodes.
        QTest::newRow("a burst under 180 ms is one step")
            << QStringList{"add", "w100", "add", "w100", "add", "w200", "undo"} << 0 << false
            << true;
        // The boundary itself counts: after exactly 180 ms the first node is already a step, so
        // undo takes back the second alone and 1 remains.
        QTest::newRow("changes 180 ms apart are steps")
            << QStringList{"add", "w180", "add", "w200", "undo"} << 1 << true << true;
        // Two steps are undone, from 2 nodes to 0, and one is redone. That leaves one step on each
        // side, so both flags are true.
        QTest::newRow("redo brings the step back")
            << QStringList{"add", "w200", "add", "w200", "undo", "undo", "redo"} << 1 << true
            << true;
        // After the undo there is 1 node and something to redo. The new node makes 2 and starts
        // another line of history, so the old step can no longer be redone.
        QTest::newRow("a new edit after undo empties redo")
            << QStringList{"add", "w200", "add", "w200", "undo", "add", "w200"} << 2 << true
            << false;
        // At 50 ms the second node is not recorded yet. Undo must still treat it as a step,
        // otherwise it would jump back past the first node to an empty board.
        QTest::newRow("a change not yet recorded is undone first")
            << QStringList{"add", "w200", "add", "w50", "undo"} << 1 << true << true;
        // This change goes straight to the document, past the editor's own methods, so the history
        // has to notice it from the document.
        QTest::newRow("generation results are steps too")
            << QStringList{"add", "w200", "gen", "w200", "undo"} << 1 << true << true;
        QTest::newRow("empty stacks do nothing")
            << QStringList{"undo", "redo"} << 0 << false << false;
    }
    void undoAndRedoFollowTheRecordedSteps() {
        QFETCH(QStringList, steps);
        QFETCH(int, nodes);
        QFETCH(bool, canUndo);
        QFETCH(bool, canRedo);
        EditingBoard board({});
        QSignalSpy writes(&board.store, &CanvasStore::projectsChanged);
        for (const QString &step : steps) {
            if (step == QLatin1String("add")) {
                board.editor->addNode("text");
            } else if (step == QLatin1String("gen")) {
                QList<CanvasNode> changed = board.nodes();
                changed.append(make("image", "generated", {0, 0, 100, 100}));
                // Replacing the whole list is how this step adds a node without the editor placing
                // or selecting it.
                board.editor->document()->setNodes(changed);
            } else if (step == QLatin1String("undo")) {
                board.editor->undo();
                board.settle();
            } else if (step == QLatin1String("redo")) {
                board.editor->redo();
                board.settle();
            } else {
                // The letter is cut off and the rest read as milliseconds: "w200" moves the clock
                // by 200.
                board.wait(step.mid(1).toInt());
            }
        }
        QCOMPARE(board.nodes().size(), nodes);
        // The stored board is compared too, because an undo shown on screen but not written back
        // would return at the next open.
        QCOMPARE(board.stored().nodes.size(), nodes);
        QCOMPARE(board.editor->canUndo(), canUndo);
        QCOMPARE(board.editor->canRedo(), canRedo);
    }

    // The undone step is a background change, which shows that a snapshot holds more than nodes.
    // The click after it selects a node and makes no step of its own.
    void undoingRestoresTheLaterStepsAndClearsTheSelection() {
        EditingBoard board({make("text", "a", {0, 0, 300, 200})});
        board.editor->document()->setBackgroundMode("dots");
        board.wait(200);
        board.click({100, 100});
        board.editor->undo();
        // Still true directly after undo(), because the flag falls on the next turn of the event
        // loop. While it is up, the restored state is not taken for a new edit.
        QVERIFY(board.history()->applying());
        QCOMPARE(board.editor->backgroundMode(), QStringLiteral("lines"));
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
        // Applying a snapshot is never recorded as a step of its own.
        board.wait(500);
        board.settle();
        QVERIFY(!board.history()->applying());
        // The background change was the one step, so nothing is left to undo even though the clock
        // has moved 500 ms since.
        QVERIFY(!board.editor->canUndo());
        QVERIFY(board.editor->canRedo());
    }

    // Each add is followed by 200 ms and becomes a step of its own. With 51 steps made and Depth
    // of them undone, one node is left: the step that added it was pushed out, so the empty board
    // cannot be reached.
    void theOldestOfFiftyOneStepsIsDropped() {
        EditingBoard board({});
        for (int step = 0; step < 51; ++step) {
            board.editor->addNode("text");
            board.wait(200);
        }
        int undone = 0;
        while (board.editor->canUndo()) {
            board.editor->undo();
            board.settle();
            ++undone;
        }
        QCOMPARE(undone, CanvasHistory::Depth);
        QCOMPARE(board.nodes().size(), 1);
    }

    // Each move is followed by 200 ms, longer than the recording delay. If a drag were recorded on
    // the way, undo would stop at a position in between instead of at (0, 0).
    void aDragIsOneStepRecordedAfterRelease() {
        EditingBoard board({make("text", "a", {0, 0, 300, 200})});
        board.press({100, 100});
        for (int step = 1; step <= 5; ++step) {
            board.move({100.0 + 20 * step, 100});
            board.wait(200);
            QVERIFY(!board.history()->recordPending());
        }
        board.release({200, 100});
        // Release starts the delay and records nothing yet, so canUndo is still false here and
        // becomes true once 180 ms have passed.
        QVERIFY(board.history()->recordPending());
        QVERIFY(!board.editor->canUndo());
        board.wait(180);
        QVERIFY(board.editor->canUndo());
        board.editor->undo();
        QCOMPARE(board.nodes().first().position, QPointF(0, 0));
    }

    // The same board is opened again, so its node is still there. What goes is the way back: undo
    // after opening must leave the node alone.
    void openingABoardEmptiesTheHistory() {
        EditingBoard board({});
        board.editor->addNode("text");
        board.wait(200);
        QVERIFY(board.editor->canUndo());
        board.editor->open(board.id);
        QVERIFY(!board.editor->canUndo());
        QVERIFY(!board.editor->canRedo());
        board.editor->undo();
        QCOMPARE(board.nodes().size(), 1);
    }

    void undoAfterDeleteBringsBackTheMediaTheCleanupKept() {
        MediaFixture media;
        const QString kept = media.storeImage();
        // Named by no node, so it is the control: it has to vanish, or the test would not show
        // that a cleanup ran at all.
        const QString unused = media.storeImage();
        EditingBoard board({make("image", "img", {0, 0, 300, 200},
                                 {{"storageKey", kept}, {"content", "file:///img.png"}})},
                           {}, &media);
        board.editor->deleteNodes({"img"});
        // Both the editor and the store have lost the node, so from here on the history is what
        // still names the picture.
        QVERIFY(board.nodes().isEmpty());
        QVERIFY(board.stored().nodes.isEmpty());
        // Passes run one after another: this one ends after the editor's.
        QVERIFY(media.runCleanup(board.history()->storageRoots()).ok());
        QCOMPARE(media.keySet(media.media->pictures()), QSet<QString>{kept});
        board.wait(200);
        board.editor->undo();
        QCOMPARE(board.nodes().first().storageKey(), kept);
        QCOMPARE(board.stored().nodes.first().storageKey(), kept);
        QVERIFY(!unused.isEmpty());
    }

    // A copied node may be deleted before it is pasted, so the clipboard has to keep its picture
    // alive through a cleanup.
    void copiedPicturesOutliveTheirNodesUntilPasted() {
        MediaFixture media;
        const QString copied = media.storeImage();
        EditingBoard board({make("image", "img", {0, 0, 300, 200},
                                 {{"storageKey", copied}, {"content", "file:///img.png"}})},
                           {}, &media);
        board.editor->selectOnly("img");
        board.editor->copySelection();
        board.editor->deleteNodes({"img"});
        // Opening a board forgets the history, so only the clipboard still names the picture.
        board.editor->open(board.id);
        // The empty list passes no history roots, so the picture can survive only because the
        // cleanup counts the clipboard by itself.
        QVERIFY(media.runCleanup({}).ok());
        QCOMPARE(media.keySet(media.media->pictures()), QSet<QString>{copied});
        board.editor->paste();
        QCOMPARE(board.nodes().size(), 1);
        QCOMPARE(board.nodes().first().storageKey(), copied);
    }

    // Clearing takes two calls: clearBoard() asks through a signal and changes nothing,
    // confirmClearBoard() empties the board.
    void clearingTheBoardIsConfirmedAndUndoable() {
        EditingBoard board(
            {make("text", "a", {0, 0, 300, 200}), make("text", "b", {400, 0, 300, 200})},
            {{"c", "a", "b", {}}});
        QSignalSpy asked(board.editor.get(), &CanvasEditor::clearBoardRequested);
        board.editor->clearBoard();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(board.nodes().size(), 2);
        board.editor->confirmClearBoard();
        QVERIFY(board.nodes().isEmpty());
        QVERIFY(board.connections().isEmpty());
        board.wait(200);
        // Nodes and connections were removed as one step, so a single undo brings back both nodes
        // together with the line between them.
        board.editor->undo();
        QCOMPARE(board.nodes().size(), 2);
        QCOMPARE(board.connections().size(), 1);
    }

    // The board is a root with members m1, m2 and m3, m1 being the primary, and a separate node.
    // One connection runs from the root to that node and one from m2, so the expected count shows
    // which ends survived.
    void deletingFollowsTheGroupRules_data() {
        QTest::addColumn<QStringList>("deleted");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("connections");
        // Both connections lose their start, the root itself and m2, so 0 are left.
        QTest::newRow("the root takes its members along")
            << QStringList{"root"} << QStringList{"other"} << QStringList{} << QString()
            << QString() << 0;
        // The root takes over the picture of m2, now the first member. Neither connection touches
        // m1, so both stay.
        QTest::newRow("the primary goes: the next member shows")
            << QStringList{"m1"} << QStringList{"root", "m2", "m3", "other"}
            << QStringList{"m2", "m3"} << "m2"
            << "file:///m2.png" << 2;
        // Removing m2 cuts its connection and leaves the root's. The primary and its picture are
        // untouched because m1 is still there.
        QTest::newRow("another member goes: the primary stays")
            << QStringList{"m2"} << QStringList{"root", "m1", "m3", "other"}
            << QStringList{"m1", "m3"} << "m1"
            << "file:///m1.png" << 1;
        // The primary is cleared, yet the root keeps showing the last picture it had, m1.png,
        // instead of going blank.
        QTest::newRow("every member goes: no primary is left")
            << QStringList{"m1", "m2", "m3"} << QStringList{"root", "other"} << QStringList{}
            << QString() << "file:///m1.png" << 1;
    }
    void deletingFollowsTheGroupRules() {
        QFETCH(QStringList, deleted);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, members);
        QFETCH(QString, primary);
        QFETCH(QString, content);
        QFETCH(int, connections);
        QJsonObject rootFields = group({"m1", "m2", "m3"}, true);
        rootFields.insert("primaryImageId", "m1");
        rootFields.insert("content", "file:///m1.png");
        rootFields.insert("storageKey", "image:m1");
        QList<CanvasNode> nodes{make("image", "root", {0, 0, 300, 200}, rootFields)};
        for (const QString member : {"m1", "m2", "m3"}) {
            nodes.append(make("image", member, {400, 0, 300, 200},
                              {{"batchRootId", "root"},
                               {"content", QStringLiteral("file:///%1.png").arg(member)},
                               {"storageKey", QStringLiteral("image:%1").arg(member)}}));
        }
        nodes.append(make("config", "other", {0, 400, 384, 300}));
        // Works on plain lists and returns new ones, so the rules can be checked without a board,
        // a store or an editor.
        const NodeDeletion::Outcome outcome = NodeDeletion::remove(
            nodes, {{"c1", "root", "other", {}}, {"c2", "m2", "other", {}}}, deleted);
        QCOMPARE(ids(outcome.nodes), remaining);
        QCOMPARE(outcome.connections.size(), connections);
        // With the root gone there are no group fields left to compare.
        if (!remaining.contains("root"))
            return;
        const CanvasNode &root = outcome.nodes.first();
        QCOMPARE(root.metadata.value("batchChildIds").toVariant().toStringList(), members);
        QCOMPARE(root.metadata.value("primaryImageId").toString(), primary);
        QCOMPARE(root.content(), content);
        // The storage key has to move together with the content; if they differed, the address and
        // the stored file would name two pictures. Without a primary the key is not compared.
        if (!primary.isEmpty())
            QCOMPARE(root.storageKey(), QStringLiteral("image:%1").arg(primary));
    }

    // Members of the group are selected along with the root. Although deleting the root would take
    // them anyway, each id must be reported once, which makes four.
    void selectAllThenDeleteEmptiesTheBoard() {
        EditingBoard board({make("image", "root", {0, 0, 300, 200}, group({"m1", "m2"})),
                            make("image", "m1", {400, 0, 300, 200}, {{"batchRootId", "root"}}),
                            make("image", "m2", {800, 0, 300, 200}, {{"batchRootId", "root"}}),
                            make("text", "t", {0, 400, 300, 200})},
                           {{"c1", "m1", "t", {}}, {"c2", "t", "root", {}}});
        QSignalSpy deleted(board.editor.get(), &CanvasEditor::nodesDeleted);
        QVERIFY(board.editor->handleKey(Qt::Key_A, Qt::ControlModifier, nullptr));
        QCOMPARE(board.editor->selection()->selectedNodeIds().size(), 4);
        QVERIFY(board.editor->handleKey(Qt::Key_Delete, Qt::NoModifier, nullptr));
        QVERIFY(board.nodes().isEmpty());
        QVERIFY(board.connections().isEmpty());
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toStringList().size(), 4);
    }

    // A connection is deleted by the same keys as nodes, but here no node is selected.
    void deleteTakesTheSelectedConnectionWhenNoNodeIsSelected() {
        EditingBoard board(
            {make("text", "a", {0, 0, 300, 200}), make("text", "b", {600, 0, 300, 200})},
            {{"c", "a", "b", {}}});
        board.editor->selectConnection("c");
        // Between the right edge of a at x = 300 and the left edge of b at x = 600, halfway is
        // 450, and 100 is the middle of both heights. The press therefore lands on the connecting
        // line.
        board.editor->pointerPress({450, 100}, Qt::RightButton, {});
        QCOMPARE(board.editor->contextMenuKind(), QStringLiteral("connection"));
        QVERIFY(board.editor->handleKey(Qt::Key_Backspace, Qt::NoModifier, nullptr));
        QVERIFY(board.connections().isEmpty());
        QCOMPARE(board.nodes().size(), 2);
        // The selected id must be cleared with the connection, or it would name one that no longer
        // exists.
        QVERIFY(board.editor->selection()->selectedConnectionId().isEmpty());
        QVERIFY(!board.editor->contextMenuOpen());
    }

    // The node already has a title ending in " Copy", which shows a difference from pasting:
    // duplicating adds the suffix again, while pasting keeps one.
    void theContextMenuActsOnItsNode() {
        EditingBoard board(
            {titled(make("text", "a", {0, 0, 300, 200}, {{"fontSize", 18}}), "A Copy"),
             make("text", "b", {600, 0, 300, 200})},
            {{"c", "a", "b", {}}});
        board.editor->pointerPress({100, 100}, Qt::RightButton, {});
        QVERIFY(board.editor->contextMenuOpen());
        QCOMPARE(board.editor->contextMenuKind(), QStringLiteral("node"));
        QCOMPARE(board.editor->contextMenuTargetId(), QStringLiteral("a"));
        QCOMPARE(board.editor->contextMenuPosition(), QPointF(100, 100));
        board.editor->duplicateNode(board.editor->contextMenuTargetId());
        // Taken as a copy, because the list may change with the next edit. New nodes are appended,
        // so the last one is the duplicate.
        const CanvasNode copy = board.nodes().last();
        QVERIFY(QRegularExpression("^text-1700000000000-[0-9a-z]{5}$").match(copy.id).hasMatch());
        QCOMPARE(copy.title, QStringLiteral("A Copy Copy"));
        // The duplicate is shifted by 36 in both directions so that it does not cover the original
        // exactly.
        QCOMPARE(copy.position, QPointF(36, 36));
        QCOMPARE(copy.metadata.value("fontSize").toInt(), 18);
        // Still the one original connection: duplicating a node does not duplicate the lines
        // attached to it.
        QCOMPARE(board.connections().size(), 1);
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{copy.id});
        QCOMPARE(board.editor->panelNodeId(), copy.id);
        QVERIFY(!board.editor->contextMenuOpen());
        // A press elsewhere closes it; a right-click on empty canvas opens none.
        board.editor->pointerPress({100, 100}, Qt::RightButton, {});
        board.click({500, 600});
        QVERIFY(!board.editor->contextMenuOpen());
        board.editor->pointerPress({500, 600}, Qt::RightButton, {});
        QVERIFY(!board.editor->contextMenuOpen());
    }

    // Nodes a and b are copied while c is not, so the test can tell a connection inside the copied
    // set, ab, from one that leaves it, bc.
    void pastedNodesAreCentredRenamedAndConnected() {
        EditingBoard board({titled(make("text", "a", {0, 0, 300, 200}), "A"),
                            titled(make("text", "b", {600, 400, 300, 200}), "B"),
                            make("text", "c", {2000, 0, 300, 200})},
                           {{"ab", "a", "b", {}}, {"bc", "b", "c", {}}});
        // The view is moved away from the originals. Pasted nodes give way to nodes already in
        // their place, so an exact match with the view centre needs a free spot there.
        board.editor->viewport()->moveTo(viewportAt(-1000, -500, 1));
        board.editor->setSelection({"a", "b"});
        board.editor->copySelection();
        board.editor->paste();
        // The three originals keep their places at the front, so everything from index 3 on was
        // pasted.
        const QList<CanvasNode> first = board.nodes().mid(3);
        QCOMPARE(first.size(), 2);
        QCOMPARE(first[0].title, QStringLiteral("A Copy"));
        QCOMPARE(first[1].title, QStringLiteral("B Copy"));
        for (int i = 0; i < 2; ++i) {
            const QRegularExpressionMatch match = PastedNodeId.match(first[i].id);
            QVERIFY2(match.hasMatch(), qPrintable(first[i].id));
            QCOMPARE(match.captured(1).toInt(), i);
        }
        QCOMPARE(bounds(first).center(), board.editor->viewCentre());
        // From the corner of a at (0, 0) to the far corner of b at (900, 600). An unchanged size
        // means the nodes kept their distance from each other.
        QCOMPARE(bounds(first).size(), QSizeF(900, 600));
        // Two originals plus the copy of ab. A copy of bc would have an end outside the pasted
        // nodes, so it is left out.
        QCOMPARE(board.connections().size(), 3);
        const CanvasConnection joined = board.connections().last();
        QVERIFY2(PastedConnectionId.match(joined.id).hasMatch(), qPrintable(joined.id));
        QCOMPARE(joined.fromNodeId, first[0].id);
        QCOMPARE(joined.toNodeId, first[1].id);
        QCOMPARE(board.editor->selection()->selectedNodeIds(), ids(first));
        QCOMPARE(board.editor->panelNodeId(), first[0].id);

        // The clipboard stays: copies of copies keep a single suffix.
        board.editor->paste();
        // Five nodes plus two. This paste also selects its own nodes, titled with the suffix
        // already, and those are what the next copy takes.
        QCOMPARE(board.nodes().size(), 7);
        board.editor->copySelection();
        board.editor->paste();
        QCOMPARE(board.nodes().last().title, QStringLiteral("B Copy"));
        QCOMPARE(board.nodes().size(), 9);
    }

    // A pasted node must not refer to the original group. References are rewritten to the new ids
    // if their targets were copied too, and dropped if not.
    void pastedGroupsOnlyNameTheirOwnCopies_data() {
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<bool>("rootStaysAGroup");
        QTest::addColumn<bool>("memberStaysInTheGroup");
        QTest::newRow("root and members") << QStringList{"root", "m1", "m2"} << true << true;
        QTest::newRow("root alone becomes a picture") << QStringList{"root"} << false << false;
        QTest::newRow("a member alone stands free") << QStringList{"m1"} << false << false;
    }
    void pastedGroupsOnlyNameTheirOwnCopies() {
        QFETCH(QStringList, copied);
        QFETCH(bool, rootStaysAGroup);
        QFETCH(bool, memberStaysInTheGroup);
        QJsonObject rootFields = group({"m1", "m2"}, true);
        // The primary is the second member on purpose: a paste that simply picked the first member
        // would fail.
        rootFields.insert("primaryImageId", "m2");
        EditingBoard board({make("image", "root", {0, 0, 300, 200}, rootFields),
                            make("image", "m1", {400, 0, 300, 200}, {{"batchRootId", "root"}}),
                            make("image", "m2", {800, 0, 300, 200}, {{"batchRootId", "root"}})});
        board.editor->setSelection(copied);
        board.editor->copySelection();
        board.editor->paste();
        const QList<CanvasNode> pasted = board.nodes().mid(3);
        QCOMPARE(pasted.size(), copied.size());
        const QStringList pastedIds = ids(pasted);
        for (const CanvasNode &copy : pasted) {
            // Which fields a copy still has decides its case: a root with its members, a member
            // with its root, or a free picture. The flags of the row say whether that case is
            // allowed.
            if (copy.metadata.value("isBatchRoot").toBool()) {
                QVERIFY(rootStaysAGroup);
                const QStringList members =
                    copy.metadata.value("batchChildIds").toVariant().toStringList();
                // The root was copied first, so its members are the ids after it, in order, and m2
                // is at index 2.
                QCOMPARE(members, pastedIds.mid(1));
                QCOMPARE(copy.metadata.value("primaryImageId").toString(), pastedIds[2]);
            } else if (copy.metadata.contains("batchRootId")) {
                QVERIFY(memberStaysInTheGroup);
                QCOMPARE(copy.metadata.value("batchRootId").toString(), pastedIds[0]);
            } else {
                QVERIFY(!copy.metadata.contains("batchChildIds"));
                QVERIFY(!copy.metadata.contains("primaryImageId"));
            }
        }
        // The originals keep their group.
        QCOMPARE(board.nodes().first().metadata.value("batchChildIds").toArray().size(), 2);
    }

    // Empty content in a row means that no node may appear. An empty toast means that no
    // particular message is expected.
    void pasteReadsTextFromTheSystemClipboard_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toast");
        const QString longText(40, QChar(u'字'));
        QTest::newRow("trimmed") << true << "  hello board \n"
                                 << "hello board"
                                 << "hello board" << CanvasClipboard::TextAddedText;
        // Of the 40 characters the title gets the first 32, while the content keeps all of them.
        QTest::newRow("title from 32 characters")
            << true << longText << longText << QString(32, QChar(u'字'))
            << CanvasClipboard::TextAddedText;
        // The emoji takes two UTF-16 units, so the text has 33. A cut at 32 would leave half of
        // the pair, so the title ends before it, at 31.
        const QString emoji = QString(31, QChar(u'a')) + QStringLiteral("😀");
        QTest::newRow("no half characters in the title")
            << true << emoji << emoji << QString(31, QChar(u'a')) << CanvasClipboard::TextAddedText;
        // Trimming leaves nothing, so the paste does nothing and does not claim to have added
        // text.
        QTest::newRow("only spaces") << true << "   \n" << QString() << QString() << QString();
        QTest::newRow("unreadable") << false << "text" << QString() << QString() << QString();
        // One character over the limit is enough. The text is refused as a whole with a message,
        // not shortened.
        QTest::newRow("too long") << true
                                  << QString(CanvasClipboard::MaxTextLength + 1, QChar(u'x'))
                                  << QString() << QString() << CanvasClipboard::TextTooLongText;
    }
    void pasteReadsTextFromTheSystemClipboard() {
        QFETCH(bool, readable);
        QFETCH(QString, text);
        QFETCH(QString, content);
        QFETCH(QString, title);
        QFETCH(QString, toast);
        EditingBoard board({make("text", "a", {0, 0, 300, 200})});
        board.clipboard = {readable, {}, {}, text};
        // Sent as a key with Meta, so this also covers the path from the shortcut to the paste.
        QVERIFY(board.editor->handleKey(Qt::Key_V, Qt::MetaModifier, nullptr));
        if (content.isEmpty()) {
            QCOMPARE(board.nodes().size(), 1);
        } else {
            const CanvasNode made = board.nodes().last();
            QCOMPARE(made.content(), content);
            QCOMPARE(made.title, title);
            QCOMPARE(made.status(), QStringLiteral("success"));
            QCOMPARE(QRectF(made.position, QSizeF(made.width, made.height)).center(),
                     board.editor->viewCentre());
            QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{made.id});
        }
        if (!toast.isEmpty())
            QCOMPARE(toastsWith(toast), 1);
        // Checked in both directions, so a refused or ignored paste cannot report success.
        QCOMPARE(toastsWith(CanvasClipboard::TextAddedText),
                 toast == CanvasClipboard::TextAddedText ? 1 : 0);
    }

    void pasteStoresAClipboardPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSizeF>("size");
        // The longer side decides the factor: 640 / 1280 is 0.5, which turns 400 into 200 and
        // keeps the proportions.
        QTest::newRow("scaled into 640 x 640")
            << MediaFixture::png({1280, 400}) << QSizeF(640, 200);
        // Already inside the limit, and not enlarged to fill it.
        QTest::newRow("small pictures keep their size")
            << MediaFixture::png({30, 20}) << QSizeF(30, 20);
        // The default QSizeF is invalid and counts as empty, which the test uses as the sign for a
        // failure.
        QTest::newRow("not a picture") << QByteArray("not a picture") << QSizeF();
    }
    void pasteStoresAClipboardPicture() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSizeF, size);
        MediaFixture media;
        EditingBoard board({}, {}, &media);
        // Both a picture and a text are offered. One node made from the picture shows that the
        // picture wins.
        board.clipboard = {true, "image/png", bytes, "ignored text"};
        board.editor->paste();
        // This message comes at once, before the bytes are known to be a picture, so it is
        // expected in the failing row as well.
        QCOMPARE(toastsWith(CanvasClipboard::PictureAddedText), 1);
        if (size.isEmpty()) {
            // The refusal arrives later through the event loop, so it has to be polled for; only
            // after it does the empty board mean anything.
            QTRY_COMPARE(toastsWith(QStringLiteral("图片格式不支持，请转成 JPG/PNG")), 1);
            QVERIFY(board.nodes().isEmpty());
            return;
        }
        QTRY_COMPARE(board.nodes().size(), 1);
        const CanvasNode made = board.nodes().first();
        QCOMPARE(made.title, CanvasClipboard::PictureFileName);
        QCOMPARE(QSizeF(made.width, made.height), size);
        QCOMPARE(QRectF(made.position, size).center(), board.editor->viewCentre());
        QVERIFY(made.storageKey().startsWith("image:"));
        QCOMPARE(made.status(), QStringLiteral("success"));
        QCOMPARE(board.editor->panelNodeId(), made.id);
    }

    // The second column says whether adding a node of this type opens its panel: yes for image and
    // config, no for text and audio.
    void addedNodesSitAtTheViewCentre_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("panel");
        QTest::newRow("text") << "text" << false;
        QTest::newRow("audio") << "audio" << false;
        QTest::newRow("image") << "image" << true;
        QTest::newRow("config") << "config" << true;
    }
    void addedNodesSitAtTheViewCentre() {
        QFETCH(QString, type);
        QFETCH(bool, panel);
        // The node on the board lies away from the view centre, so the spot there is free.
        EditingBoard board({make("text", "a", {2000, 0, 300, 200})});
        board.editor->selectConnection("none");
        // With an offset and a zoom of 2, screen and world coordinates differ, so a centre
        // computed in the wrong one would be noticed.
        board.editor->viewport()->moveTo(viewportAt(100, 50, 2));
        board.editor->addNode(type);
        const CanvasNode made = board.nodes().last();
        QCOMPARE(made.type.text(), type);
        QCOMPARE(QRectF(made.position, QSizeF(made.width, made.height)).center(),
                 board.editor->viewCentre());
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{made.id});
        QVERIFY(board.editor->selection()->selectedConnectionId().isEmpty());
        // Compares the result with the column, so a panel that opens for text or audio fails just
        // like one that stays closed for an image.
        QCOMPARE(board.editor->panelNodeId() == made.id, panel);
        if (type == QLatin1String("config"))
            QVERIFY(made.metadata.contains("model"));
    }

    void nodesAddedOnATakenSpotGoToTheNearestFreeOne() {
        EditingBoard board({});
        // Five clicks on "文本" give five nodes side by side, none covering another.
        for (int i = 0; i < 5; ++i)
            board.editor->addNode("text");
        QCOMPARE(board.nodes().size(), 5);
        const QPointF centre = board.editor->viewCentre();
        QList<QRectF> boxes;
        for (const CanvasNode &node : board.nodes())
            boxes.append(QRectF(node.position, QSizeF(node.width, node.height)));
        // The board was empty, so the first node gets the exact centre; the other four have to
        // move aside.
        QCOMPARE(boxes.first().center(), centre);
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            // Starting at i + 1 compares each pair once, ten pairs for five boxes. intersects() is
            // false for boxes that merely share an edge.
            for (qsizetype j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].intersects(boxes[j]),
                         qPrintable(QString("%1 %2").arg(i).arg(j)));
            // All stay near the view centre, where the user is looking.
            QVERIFY(QLineF(boxes[i].center(), centre).length() < 700);
        }

        // A pasted group lands as one block beside what is already there.
        board.editor->setSelection({board.nodes()[0].id, board.nodes()[1].id});
        board.editor->copySelection();
        board.editor->paste();
        QCOMPARE(board.nodes().size(), 7);
        const QRectF first(board.nodes()[5].position,
                           QSizeF(board.nodes()[5].width, board.nodes()[5].height));
        const QRectF second(board.nodes()[6].position,
                            QSizeF(board.nodes()[6].width, board.nodes()[6].height));
        // The distance between the two copies equals that of their originals, so the pair was
        // moved as a whole instead of each finding its own spot.
        QCOMPARE(second.topLeft() - first.topLeft(), boxes[1].topLeft() - boxes[0].topLeft());
        for (const QRectF &box : std::as_const(boxes)) {
            QVERIFY(!first.intersects(box));
            QVERIFY(!second.intersects(box));
        }

        // Clipboard text goes to a free spot too.
        CanvasClipboard::internal() = {};
        board.clipboard = {true, {}, {}, "便签"};
        board.editor->paste();
        const CanvasNode text = board.nodes().last();
        const QRectF textBox(text.position, QSizeF(text.width, text.height));
        // Stops one before the end, because the last node is the text itself and would intersect
        // its own box.
        for (qsizetype i = 0; i + 1 < board.nodes().size(); ++i) {
            const CanvasNode &other = board.nodes()[i];
            QVERIFY(!textBox.intersects(QRectF(other.position, QSizeF(other.width, other.height))));
        }
    }

    void fittingShowsTheContentOrTheSelection() {
        EditingBoard board({make("text", "a", {-2000, -1000, 300, 200}),
                            make("text", "b", {3000, 1500, 300, 200}),
                            make("text", "far", {9000, 6000, 300, 200})});
        // A fixed area makes the visible world known: its corners are the screen points (0, 0) and
        // (1200, 720) used below.
        board.editor->viewport()->setArea(1200, 720);
        board.editor->setSelection({"a", "b"});
        // Shift+2 reaches the editor as the character @ on some keyboards, and Shift+1 as an
        // exclamation mark; both forms are bound.
        QVERIFY(board.editor->handleKey(Qt::Key_At, Qt::ShiftModifier, nullptr));
        QRectF shown(board.editor->viewport()->screenToWorld({0, 0}),
                     board.editor->viewport()->screenToWorld({1200, 720}));
        // The box around a and b runs from (-2000, -1000) to (3300, 1700), which gives 5300 x
        // 2700. The far node must stay outside, or everything would have been fitted.
        QVERIFY(shown.contains(QRectF(-2000, -1000, 5300, 2700)));
        QVERIFY(!shown.contains(QPointF(9000, 6000)));
        QVERIFY(board.editor->handleKey(Qt::Key_Exclam, Qt::ShiftModifier, nullptr));
        shown = QRectF(board.editor->viewport()->screenToWorld({0, 0}),
                       board.editor->viewport()->screenToWorld({1200, 720}));
        // With the far node, the content reaches to (9300, 6200): 11300 wide and 7200 high from
        // the same corner.
        QVERIFY(shown.contains(QRectF(-2000, -1000, 11300, 7200)));
        // Without a selection "适应选中" leaves the view alone.
        const CanvasViewport before = board.editor->viewport()->value();
        board.editor->clearSelection();
        board.editor->fitSelection();
        QCOMPARE(board.editor->viewport()->value(), before);
        // Reset keeps the content in view: the origin's view would show nothing, so the node
        // nearest to the origin comes to the centre at 100 %.
        board.editor->resetView();
        QCOMPARE(board.editor->viewport()->k(), 1.0);
        // The middle of a: -2000 + 150 and -1000 + 100. It is nearer to the origin than the middle
        // of b at (3150, 1600).
        QCOMPARE(board.editor->viewCentre(), QPointF(-1850, -900));
    }

    // The box runs from (50, 50) to `to`; a node at (100, 100, 200 x 100), a second one at
    // (400, 100) and a hidden group member at (100, 300).
    void theBoxSelectsWhatItOverlaps_data() {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QStringList>("selected");
        // The box covers the corner of a from (100, 100) to (150, 150). Part of a node is enough,
        // it need not lie fully inside.
        QTest::newRow("overlapping")
            << QPointF(150, 150) << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringList{"a"};
        // The box ends at x = 100, exactly where a begins. A shared edge has no area, so nothing
        // is selected.
        QTest::newRow("touching does not count")
            << QPointF(100, 400) << Qt::KeyboardModifiers(Qt::MetaModifier) << QStringList{};
        // This box reaches a, b and the member at (100, 300), but that member is hidden in its
        // group and could not be seen while being selected.
        QTest::newRow("hidden members are left out")
            << QPointF(450, 450) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << QStringList{"a", "b"};
        // The earlier selection comes first in the list and the node from the box is added after
        // it.
        QTest::newRow("with Shift the first selection stays")
            << QPointF(150, 150) << (Qt::ControlModifier | Qt::ShiftModifier)
            << QStringList{"root", "a"};
    }
    void theBoxSelectsWhatItOverlaps() {
        QFETCH(QPointF, to);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QStringList, selected);
        EditingBoard board({make("text", "a", {100, 100, 200, 100}),
                            make("text", "b", {400, 100, 200, 100}),
                            make("image", "root", {700, 400, 200, 100}, group({"m1", "m2"})),
                            make("image", "m1", {100, 300, 200, 100}, {{"batchRootId", "root"}}),
                            make("image", "m2", {2000, 300, 200, 100}, {{"batchRootId", "root"}})});
        // Selected beforehand so that the rows can differ: without Shift the box replaces this
        // selection, with Shift it adds to it.
        board.editor->selectOnly("root");
        board.press({50, 50}, Qt::LeftButton, modifiers);
        QVERIFY(board.editor->selection()->boxVisible());
        // A stop halfway makes the selection be worked out twice for one box, so a node added
        // twice or left over from the smaller box would show up.
        board.move((QPointF(50, 50) + to) / 2);
        board.move(to);
        QCOMPARE(board.editor->selection()->box(), QRectF(QPointF(50, 50), to).normalized());
        QCOMPARE(board.editor->selection()->selectedNodeIds(), selected);
        // The same drag with other modifiers could move the view; while a box is drawn the view
        // has to stay at 0.
        QCOMPARE(board.editor->viewport()->x(), 0.0);
        board.release(to);
        QVERIFY(!board.editor->selection()->boxVisible());
        QCOMPARE(board.editor->selection()->selectedNodeIds(), selected);
    }

    // One press of Escape clears the selection, the menu and the panel together and signals it
    // once, so they need not be closed one by one.
    void escapeClosesEverything() {
        EditingBoard board({make("image", "a", {0, 0, 300, 200})});
        QSignalSpy dismissed(board.editor.get(), &CanvasEditor::overlaysDismissed);
        board.click({100, 100});
        QCOMPARE(board.editor->panelNodeId(), QStringLiteral("a"));
        board.editor->pointerPress({100, 100}, Qt::RightButton, {});
        QVERIFY(board.editor->contextMenuOpen());
        QVERIFY(board.editor->handleKey(Qt::Key_Escape, Qt::NoModifier, nullptr));
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
        QVERIFY(!board.editor->contextMenuOpen());
        QVERIFY(board.editor->panelNodeId().isEmpty());
        QCOMPARE(dismissed.size(), 1);
        // A box being drawn ends too.
        board.press({500, 500}, Qt::LeftButton, Qt::ControlModifier);
        board.move({600, 600});
        board.editor->escape();
        QVERIFY(!board.editor->selection()->boxVisible());
        QVERIFY(!board.editor->gesture()->active());
    }

    void keysMapToActions_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("action");
        using A = EditorShortcuts::Action;
        // Ctrl and Meta are both accepted as the command key, so the rows mix them instead of
        // listing each action twice.
        const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
        const auto meta = Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << int(A::Undo);
        QTest::newRow("Cmd+Z") << int(Qt::Key_Z) << meta << int(A::Undo);
        QTest::newRow("Ctrl+Shift+Z")
            << int(Qt::Key_Z) << (ctrl | Qt::ShiftModifier) << int(A::Redo);
        QTest::newRow("Ctrl+Y") << int(Qt::Key_Y) << ctrl << int(A::Redo);
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << int(A::SelectAll);
        QTest::newRow("Cmd+C") << int(Qt::Key_C) << meta << int(A::Copy);
        QTest::newRow("Ctrl+Shift+V")
            << int(Qt::Key_V) << (ctrl | Qt::ShiftModifier) << int(A::Paste);
        // An extra Alt makes it a different combination. On many keyboards Ctrl+Alt is how AltGr
        // arrives, which types characters.
        QTest::newRow("Ctrl+Alt+Z is not undo")
            << int(Qt::Key_Z) << (ctrl | Qt::AltModifier) << int(A::None);
        QTest::newRow("Z alone") << int(Qt::Key_Z) << Qt::KeyboardModifiers() << int(A::None);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers() << int(A::Delete);
        QTest::newRow("Backspace")
            << int(Qt::Key_Backspace) << Qt::KeyboardModifiers() << int(A::Delete);
        // Delete and Backspace act without modifiers; with Ctrl the key is left alone, and the
        // same holds for Tab below.
        QTest::newRow("Ctrl+Backspace") << int(Qt::Key_Backspace) << ctrl << int(A::None);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers() << int(A::Escape);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << Qt::KeyboardModifiers() << int(A::FocusToolbar);
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << ctrl << int(A::None);
        const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Shift+1") << int(Qt::Key_1) << shift << int(A::FitAll);
        // Qt may report the shifted character instead of the digit, depending on the keyboard, so
        // both key codes have to give the same action.
        QTest::newRow("Shift+1 as !") << int(Qt::Key_Exclam) << shift << int(A::FitAll);
        QTest::newRow("Shift+2") << int(Qt::Key_2) << shift << int(A::FitSelection);
        QTest::newRow("Shift+2 as @") << int(Qt::Key_At) << shift << int(A::FitSelection);
        QTest::newRow("1 alone") << int(Qt::Key_1) << Qt::KeyboardModifiers() << int(A::None);
        QTest::newRow("Ctrl+Shift+1")
            << int(Qt::Key_1) << (ctrl | Qt::ShiftModifier) << int(A::None);
    }

    // In the source form, "|" separates whole shortcuts, "+" separates caps and " / " lists
    // alternatives within one cap. Mod becomes Ctrl, or ⌘ on macOS, where caps are joined by
    // spaces instead of plus signs.
    void shortcutsAreLabelledForThePlatform_data() {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QStringList>("caps");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("macCaps");
        QTest::addColumn<QString>("macHint");
        QTest::newRow("undo") << "Mod+Z" << QStringList{"Ctrl", "Z"} << "Ctrl+Z"
                              << QStringList{"⌘", "Z"} << "⌘ Z";
        QTest::newRow("redo, two ways")
            << "Mod+Shift+Z|Mod+Y" << QStringList{"Ctrl", "Shift", "Z"} << "Ctrl+Shift+Z / Ctrl+Y"
            << QStringList{"⌘", "⇧", "Z"} << "⌘ ⇧ Z / ⌘ Y";
        // The spaces around "+" are dropped, while those around "/" stay, because the two
        // alternatives share one cap. Each alternative is translated separately.
        QTest::newRow("a cap with alternatives")
            << "Shift / Mod + 点击" << QStringList{"Shift / Ctrl", "点击"} << "Shift / Ctrl+点击"
            << QStringList{"⇧ / ⌘", "点击"} << "⇧ / ⌘ 点击";
        QTest::newRow("plain keys stay")
            << "Delete / Backspace" << QStringList{"Delete / Backspace"} << "Delete / Backspace"
            << QStringList{"Delete / Backspace"} << "Delete / Backspace";
        QTest::newRow("alt") << "Alt+Shift+1" << QStringList{"Alt", "Shift", "1"} << "Alt+Shift+1"
                             << QStringList{"⌥", "⇧", "1"} << "⌥ ⇧ 1";
        // No shortcut gives no caps at all, not a list with one empty cap.
        QTest::newRow("empty") << "" << QStringList{} << "" << QStringList{} << "";
    }
    void shortcutsAreLabelledForThePlatform() {
        QFETCH(QString, shortcut);
        QFETCH(QStringList, caps);
        QFETCH(QString, hint);
        QFETCH(QStringList, macCaps);
        QFETCH(QString, macHint);
        using EditorShortcuts::Platform;
        // Caps are made from the first alternative, so the text is cut at "|" before. The hint
        // below gets the full text and shows all alternatives.
        QCOMPARE(EditorShortcuts::keyCaps(shortcut.section('|', 0, 0), Platform::Other), caps);
        QCOMPARE(EditorShortcuts::keyHint(shortcut, Platform::Other), hint);
        QCOMPARE(EditorShortcuts::keyCaps(shortcut.section('|', 0, 0), Platform::MacOS), macCaps);
        QCOMPARE(EditorShortcuts::keyHint(shortcut, Platform::MacOS), macHint);
    }
    void keysMapToActions() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, action);
        using EditorShortcuts::FocusKind;
        QCOMPARE(int(EditorShortcuts::actionFor(key, modifiers, FocusKind::Canvas)), action);
        // The same keys are tried once more with the focus in an element that keeps them. Each row
        // must then give no action, Escape and Tab included.
        QCOMPARE(EditorShortcuts::actionFor(key, modifiers, FocusKind::KeepsKeys),
                 EditorShortcuts::Action::None);
    }

    // Focus decides whether a key belongs to the board. Text inputs keep their keys, and so does
    // anything inside a no-zoom element or a popup; a plain item does not.
    void fieldsAndNoZoomElementsKeepTheirKeys_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("keepsKeys");
        QTest::newRow("text field") << "field" << true;
        QTest::newRow("text area") << "area" << true;
        QTest::newRow("inside a no-zoom element") << "player" << true;
        QTest::newRow("inside a dialog") << "inDialog" << true;
        QTest::newRow("a button") << "button" << false;
        QTest::newRow("the page") << "page" << false;
    }
    void fieldsAndNoZoomElementsKeepTheirKeys() {
        QFETCH(QString, focused);
        QFETCH(bool, keepsKeys);
        // Declared before the component and the page so that it is destroyed after them, since
        // both depend on it.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The player and the dialog item are plain Items, so what makes them keep keys can only
        // come from the elements around them.
        component.setData(R"(
            import QtQuick
            import QtQuick.Templates as T
            Item {
                T.Popup { contentItem: Item { Item { objectName: "inDialog" } } }
                objectName: "page"
                TextInput { objectName: "field" }
                Item { Item { TextEdit { objectName: "area" } } }
                Item {
                    property bool canvasNoZoom: true
                    Item { objectName: "player" }
                }
                Rectangle { objectName: "button" }
            })",
                          {});
        // create() hands the object to the caller, and it returns null if the QML did not load, in
        // which case the next line prints the reason.
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        // findChild() looks through descendants and would not find the page itself, so that row is
        // handled separately.
        QObject *item =
            focused == QLatin1String("page") ? page.get() : page->findChild<QObject *>(focused);
        QVERIFY(item);
        QCOMPARE(EditorShortcuts::focusKindOf(item) == EditorShortcuts::FocusKind::KeepsKeys,
                 keepsKeys);

        // Backspace typed into a prompt box edits the text and deletes no node.
        EditingBoard board({make("text", "a", {0, 0, 300, 200})});
        board.editor->selectOnly("a");
        // False means that the key was not used and can go on to the focused item. The node count
        // then confirms that nothing was deleted on the side.
        QCOMPARE(board.editor->handleKey(Qt::Key_Backspace, Qt::NoModifier, item), !keepsKeys);
        QCOMPARE(board.nodes().isEmpty(), !keepsKeys);
    }
};

// As the test class is defined in this source file, its moc output has to be included after it.
QTEST_MAIN(CanvasEditingTest)
#include "tst_canvas_editing.moc"
