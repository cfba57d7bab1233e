/*
 * Drives a CanvasEditor through the Board fixture and checks what reaches three places: the
 * editor's own view state, the live document read with board.node(), and the saved project read
 * with board.stored(). Each test builds its own Board from literal nodes and connections, sends
 * input in screen pixels and compares results mostly in world units, which differ once the
 * viewport is moved or zoomed. A raw pointerMove() shows no effect until board.frame(), while
 * board.move() takes effect at once. Group animation runs on board.now, which tests advance by
 * hand, but delayed writes and settling need real time, hence QTRY_COMPARE and qWait. Slots ending
 * in _data supply the rows that the slot of the same name fetches.
 */
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasNodeModel.h"
#include "CanvasStore.h"
#include "ConnectionGeometry.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "Ids.h"
#include "ToastService.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <limits>

// The editor façade without a window: pointer rules, write-back, connections, groups, inline
// text editing and which nodes get delegates.
class CanvasEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Pointer moves are only remembered until the next frame, and the last one wins. The viewport
    // gets the distance from the press, not a sum of steps: 530 - 500 = 30 and 520 - 500 = 20.
    void panFollowsTheLatestPointerOncePerFrameAndIsWrittenAfterItSettles() {
        Board board({make("text", "a", {0, 0, 300, 200})});
        board.press({500, 500});
        board.editor->pointerMove({510, 500});
        board.editor->pointerMove({530, 520});
        QCOMPARE(board.editor->viewport()->x(), 0.0);
        board.frame();
        QCOMPARE(board.editor->viewport()->x(), 30.0);
        QCOMPARE(board.editor->viewport()->y(), 20.0);
        // This move gets no frame before the release, so it must not count. The release position
        // decides: 540 - 500 = 40, where the queued move would have given 100.
        board.editor->pointerMove({600, 600});
        board.release({540, 520});
        QCOMPARE(board.editor->viewport()->x(), 40.0);
        // The viewport on screen runs ahead of the saved one. The store still holds 0 right after
        // the release and gets 40 only after a delay, so the second check has to poll.
        QCOMPARE(board.stored().viewport.x, 0.0);
        QTRY_COMPARE(board.stored().viewport.x, 40.0);
        QCOMPARE(board.stored().viewport.y, 20.0);
    }

    void aClickOnEmptyCanvasClearsTheSelection_data() {
        QTest::addColumn<QPointF>("releaseAt");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("still") << QPointF(500, 500) << true;
        // The limit applies to each axis, not to the straight-line distance: (3, -3) is about 4.24
        // pixels long and still counts as a click, while (4, 0) already pans.
        QTest::newRow("3 pixels is still a click") << QPointF(503, 497) << true;
        QTest::newRow("4 pixels pans") << QPointF(504, 500) << false;
    }
    void aClickOnEmptyCanvasClearsTheSelection() {
        QFETCH(QPointF, releaseAt);
        QFETCH(bool, cleared);
        Board board({make("text", "a", {0, 0, 300, 200})});
        // A node must be selected first, otherwise an empty selection at the end would prove
        // nothing. A pan has to leave this selection alone.
        board.click({100, 100});
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{"a"});
        board.press({500, 500});
        board.move(releaseAt);
        board.release(releaseAt);
        QCOMPARE(board.editor->selection()->selectedNodeIds().isEmpty(), cleared);
    }

    void middleButtonPansOverNodesWhilePrimaryMovesThem() {
        Board board({make("image", "a", {0, 0, 300, 200})});
        // The press lands inside the node, yet the middle button pans by (50, 30) and the node
        // stays at its place.
        board.drag({100, 100}, {150, 130}, Qt::MiddleButton);
        QCOMPARE(board.node("a").position, QPointF(0, 0));
        QCOMPARE(board.editor->viewport()->x(), 50.0);
        // After the pan, screen (150, 130) is world (100, 100), still inside the node. The primary
        // button moves the node by (100, 10) and leaves the viewport at 50.
        board.drag({150, 130}, {250, 140});
        QCOMPARE(board.node("a").position, QPointF(100, 10));
        QCOMPARE(board.editor->viewport()->x(), 50.0);
    }

    // At zoom 2 a screen distance is halved in world units. The members are never selected
    // themselves; they follow because their group root is dragged.
    void dragMovesTheSelectionWithGroupMembersAndWritesOnceAtRelease() {
        Board board({make("image", "root", {0, 0, 100, 100}, group({"m1", "m2"})),
                     make("image", "m1", {500, 0, 100, 100}, {{"batchRootId", "root"}}),
                     make("image", "m2", {700, 0, 100, 100}, {{"batchRootId", "root"}}),
                     make("text", "other", {0, 300, 100, 100})},
                    {}, viewportAt(0, 0, 2));
        // Screen (50, 650) is world (25, 325), inside "other". The Shift click at world (50, 50)
        // then adds "root" to the selection instead of replacing it.
        board.click({50, 650});
        board.click({100, 100}, Qt::ShiftModifier);
        QCOMPARE(board.editor->selection()->selectedNodeIds(), (QStringList{"other", "root"}));
        QSignalSpy changes(&board.store, &CanvasStore::projectsChanged);
        board.press({100, 100});
        board.move({140, 120});
        board.move({160, 180});
        // The pointer went from (100, 100) to (160, 180), so (60, 80) on screen becomes (30, 40)
        // in the world. The document follows live, but the store must stay silent until the
        // release, or a drag would cause a write for each frame.
        QCOMPARE(board.node("root").position, QPointF(30, 40));
        QCOMPARE(changes.size(), 0);
        board.release({160, 180});
        QCOMPARE(changes.size(), 1);
        for (const QString id : {"root", "other", "m1", "m2"}) {
            const QPointF start = id == QLatin1String("root")    ? QPointF(0, 0)
                                  : id == QLatin1String("other") ? QPointF(0, 300)
                                  : id == QLatin1String("m1")    ? QPointF(500, 0)
                                                                 : QPointF(700, 0);
            QCOMPARE(board.node(id).position, start + QPointF(30, 40));
        }
        // Index 2 is "m2", which started at x 700. This reads the saved copy, so it shows that the
        // single write carried the unselected members too.
        QCOMPARE(board.stored().nodes[2].position, QPointF(730, 40));
    }

    // Movement of (2, 1) stays under the drag limit, so the node keeps its exact position and the
    // release is handled as a click. For a picture that click also opens the panel.
    void aSmallJiggleIsAClickThatOpensThePanel() {
        Board board(
            {make("image", "img", {0, 0, 300, 200}), make("text", "txt", {400, 0, 300, 200})});
        board.press({100, 100});
        board.move({102, 101});
        board.release({102, 101});
        QCOMPARE(board.node("img").position, QPointF(0, 0));
        QCOMPARE(board.editor->panelNodeId(), QStringLiteral("img"));
        // A text node's panel only stays open if it already was.
        board.click({500, 100});
        QCOMPARE(board.editor->panelNodeId(), QString());
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{"txt"});
    }

    void losingThePointerEndsTheDragWhereTheLastFrameLeftIt() {
        Board board({make("text", "a", {0, 0, 300, 200})});
        QSignalSpy changes(&board.store, &CanvasStore::projectsChanged);
        board.press({100, 100});
        board.move({110, 100});
        // Queued without a frame, so the cancel has to drop it. Were it applied, by the cancel or
        // by the later frame, the node would end at (200, 200).
        board.editor->pointerMove({300, 300});
        board.editor->pointerCancel();
        board.frame();
        QCOMPARE(board.node("a").position, QPointF(10, 0));
        // A cancelled pointer commits the drag instead of reverting it: the last drawn position is
        // written, once, and no gesture stays active.
        QCOMPARE(changes.size(), 1);
        QVERIFY(!board.editor->gesture()->active());
        QCOMPARE(board.stored().nodes.first().position, QPointF(10, 0));
    }

    void resizingFromACornerKeepsThePicturesRatio_data() {
        QTest::addColumn<double>("k");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("at 100 %") << 1.0 << QRectF(0, 0, 500, 250);
        // The 100 pixels of pointer travel are 50 world units at zoom 2, so the width is 400 + 50
        // = 450. The 2:1 ratio then gives a height of 225.
        QTest::newRow("at 200 % the pointer moves half as far") << 2.0 << QRectF(0, 0, 450, 225);
    }
    void resizingFromACornerKeepsThePicturesRatio() {
        QFETCH(double, k);
        QFETCH(QRectF, expected);
        Board board(
            {make("image", "a", {0, 0, 400, 200},
                  {{"content", "file:///a.png"}, {"naturalWidth", 1000}, {"naturalHeight", 500}})},
            {}, viewportAt(0, 0, k));
        // The bottom right corner in screen pixels. The hit check makes sure that the drag starts
        // on the resize handle; if it started on the body, the node would move instead.
        const QPointF corner(400 * k, 200 * k);
        QCOMPARE(board.editor->hitAt(corner).kind, CanvasEditor::Hit::Corner);
        // The pointer moves 100 across but only 10 down. Width leads and the height follows the
        // ratio, so at zoom 1 the result is 500 x 250 and not 500 x 210. The top left corner stays
        // fixed.
        board.drag(corner, corner + QPointF(100, 10));
        const CanvasNode &resized = board.node("a");
        QCOMPARE(QRectF(resized.position, QSizeF(resized.width, resized.height)), expected);
        QCOMPARE(board.stored().nodes.first().width, expected.width());
    }

    void wheelZoomsAtThePointer() {
        Board board({});
        const QPointF pointer(300, 200);
        // The world point under the pointer is taken before zooming. Afterwards it must map back
        // to the same screen point, which holds only if the offset is corrected together with the
        // scale.
        const QPointF world = board.editor->viewport()->screenToWorld(pointer);
        board.editor->wheel(pointer, 100);
        // A positive wheel delta zooms out; 100 units divide the scale by 1.1. The comparison
        // allows for rounding because the scale is computed in floating point.
        QVERIFY(qAbs(board.editor->viewport()->k() - 1 / 1.1) < 1e-9);
        const QPointF still = board.editor->viewport()->worldToScreen(world);
        QVERIFY(qAbs(still.x() - pointer.x()) < 1e-9 && qAbs(still.y() - pointer.y()) < 1e-9);
        board.editor->zoomTo(0.05);
        QCOMPARE(board.editor->viewport()->zoomPercent(), 5);
        board.editor->resetView();
        // The reset puts the world origin at the middle of the 1000 x 800 view, at scale 1, not at
        // its top left corner.
        QCOMPARE(board.editor->viewport()->value(), viewportAt(500, 400, 1));
    }

    void connectionsRunIntoConfigurationNodesFromEitherEnd() {
        Board board(
            {make("image", "img", {0, 0, 300, 200}), make("config", "cfg", {600, 0, 384, 300})});
        // The output port sits on the right edge at half height: x = 0 + 300, y = 200 / 2. The
        // drop point only has to be inside the target's box, not on its port.
        board.dragFromPort({300, 100}, {700, 100});
        QCOMPARE(board.editor->document()->connections().size(), 1);
        const CanvasConnection made = board.editor->document()->connections().first();
        QCOMPARE(made.fromNodeId, QStringLiteral("img"));
        QCOMPARE(made.toNodeId, QStringLiteral("cfg"));
        QCOMPARE(made.id, QStringLiteral("conn-1700000000000"));
        QVERIFY(!board.editor->draft()->connecting());
        // The other way round finds the same pair, which exists already.
        board.dragFromPort({600, 150}, {150, 100});
        QCOMPARE(board.editor->document()->connections().size(), 1);
        QCOMPARE(board.stored().connections.size(), 1);
    }

    void thePreviewFollowsThePointerOrTheCandidate() {
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "b", {600, 0, 300, 200})});
        board.editor->hoverMove({300, 100});
        board.press({300, 100});
        board.move({450, 300});
        QVERIFY(board.editor->draft()->connecting());
        // Over empty canvas the preview ends exactly at the pointer.
        QCOMPARE(board.editor->connections()->preview()->end, QPointF(450, 300));
        board.move({620, 50});
        QCOMPARE(board.editor->draft()->dropCandidateId(), QStringLiteral("b"));
        // Once the pointer is inside "b", the preview snaps to that node's input port at (600,
        // 100), although the pointer is at (620, 50). The candidate is also highlighted and shows
        // its ports, so the user sees where the release will connect.
        QCOMPARE(board.editor->connections()->preview()->end, QPointF(600, 100));
        QCOMPARE(board.editor->nodes()->viewOf("b")->highlighted, true);
        QCOMPARE(board.editor->nodes()->viewOf("b")->portsVisible, true);
        board.release({620, 50});
        QVERIFY(!board.editor->connections()->preview());
    }

    void twoConfigurationNodesNeverJoin() {
        Board board(
            {make("config", "c1", {0, 0, 384, 300}), make("config", "c2", {600, 0, 384, 300})});
        // Toasts are not counted per board, so the test compares with a starting count rather than
        // with zero.
        const int warned = toastsWith(CanvasEditor::ConfigPairWarning);
        // Dropping straight onto the other configuration node ends the attempt quietly: no
        // connection, no menu and no warning. The warning belongs to the menu choice below.
        board.dragFromPort({0, 150}, {700, 100});
        QVERIFY(board.editor->document()->connections().isEmpty());
        QVERIFY(!board.editor->draft()->menuOpen());
        QCOMPARE(toastsWith(CanvasEditor::ConfigPairWarning), warned);
        // Dropped on empty canvas the menu opens; a configuration node there is refused.
        board.dragFromPort({0, 150}, {300, 600});
        QVERIFY(board.editor->draft()->menuOpen());
        QCOMPARE(board.editor->draft()->menuPosition(), QPointF(300, 600));
        // The refusal leaves everything as it was apart from the toast. The menu stays open so
        // that another entry can be chosen for the same pending connection.
        board.editor->chooseMenuEntry("config");
        QCOMPARE(toastsWith(CanvasEditor::ConfigPairWarning), warned + 1);
        QCOMPARE(board.editor->document()->nodes().size(), 2);
        QVERIFY(board.editor->draft()->menuOpen());
        // A picture there runs into the configuration node.
        board.editor->chooseMenuEntry("image");
        QCOMPARE(board.editor->document()->nodes().size(), 3);
        const CanvasNode made = board.editor->document()->nodes().last();
        QVERIFY(made.id.startsWith("image-1700000000000-"));
        // The new node is laid around the drop point, not with its corner on it: (300, 600) gives
        // a position of (130, 480).
        QCOMPARE(made.position, QPointF(300 - 170, 600 - 120));
        const CanvasConnection joined = board.editor->document()->connections().first();
        // The drag began at an input port, so the new node becomes the source and "c1" the target.
        QCOMPARE(joined.fromNodeId, made.id);
        QCOMPARE(joined.toNodeId, QStringLiteral("c1"));
        QVERIFY(Ids::isRandomId(joined.id));
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{made.id});
        QCOMPARE(board.editor->panelNodeId(), made.id);
        QVERIFY(!board.editor->draft()->menuOpen());
        QVERIFY(!board.editor->draft()->connecting());
    }

    // The second column says whether the new node's panel opens. It does for video and
    // configuration nodes, but not for text and audio.
    void menuEntriesMakeTheirNodes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("panel");
        QTest::newRow("text") << "text" << false;
        QTest::newRow("audio") << "audio" << false;
        QTest::newRow("video") << "video" << true;
        QTest::newRow("config") << "config" << true;
    }
    void menuEntriesMakeTheirNodes() {
        QFETCH(QString, type);
        QFETCH(bool, panel);
        Board board({make("image", "img", {0, 0, 300, 200})});
        board.dragFromPort({300, 100}, {700, 600});
        board.editor->chooseMenuEntry(type);
        const CanvasNode made = board.editor->document()->nodes().last();
        QCOMPARE(made.type.text(), type);
        QCOMPARE(board.editor->panelNodeId() == made.id, panel);
        // Here the drag began at the picture's output, so the picture is the source for each type
        // of new node.
        QCOMPARE(board.editor->document()->connections().first().fromNodeId, QStringLiteral("img"));
        if (type == QLatin1String("config")) {
            // A configuration node arrives with its settings already in the metadata, so it can be
            // used without first being filled in.
            QCOMPARE(made.metadata.value("model").toString(),
                     QStringLiteral("default::rada-gpt-i2i"));
            QCOMPARE(made.metadata.value("size").toString(), QStringLiteral("1:1"));
            QCOMPARE(made.metadata.value("count").toInt(), 3);
        }
    }

    // The menu and the pending connection have to end together. If only the menu closed, the draft
    // would still be connecting and would affect the next pointer moves.
    void theMenuClosesWithEscapeOrAClickOnEmptyCanvas() {
        Board board({make("image", "img", {0, 0, 300, 200})});
        board.dragFromPort({300, 100}, {700, 600});
        QVERIFY(board.editor->draft()->menuOpen());
        // While it is open, moves do not look for candidates and a release adds nothing.
        board.editor->escape();
        QVERIFY(!board.editor->draft()->menuOpen());
        QVERIFY(!board.editor->draft()->connecting());
        board.dragFromPort({300, 100}, {700, 600});
        board.click({900, 100});
        QVERIFY(!board.editor->draft()->menuOpen());
        QVERIFY(!board.editor->draft()->connecting());
        QCOMPARE(board.editor->document()->nodes().size(), 1);
    }

    void hiddenMembersAndTheirConnectionsAppearWhenTheGroupOpens() {
        Board board({make("image", "root", {0, 0, 300, 300}, group({"m1", "m2"})),
                     make("image", "m1", {400, 0, 300, 300},
                          {{"batchRootId", "root"}, {"content", "file:///1.png"}}),
                     make("image", "m2", {800, 0, 300, 300}, {{"batchRootId", "root"}}),
                     make("config", "cfg", {0, 500, 384, 300})},
                    {{"c1", "m1", "cfg", {}}, {"c2", "root", "cfg", {}}});
        // The group starts closed, so the connection from the hidden "m1" is left out and only the
        // one from "root" is drawn. Hidden members have no row and cannot be hit, although (500,
        // 100) lies inside the box stored for "m1".
        QCOMPARE(board.editor->connections()->drawnCount(), 1);
        QCOMPARE(board.editor->nodes()->rowOf("m1"), -1);
        QCOMPARE(board.editor->hitAt({500, 100}).kind, CanvasEditor::Hit::Empty);
        const NodeView *root = board.editor->nodes()->viewOf("root");
        QCOMPARE(root->kind, QStringLiteral("group"));
        // The count covers both members, while the stack has a single layer; of the two, only "m1"
        // has a picture to show.
        QCOMPARE(root->memberCount, 2);
        QCOMPARE(root->layers.size(), 1);

        // A double click on a closed group root opens it. The open state is written to the root's
        // metadata and so survives in the store, whereas the phase exists only for the animation.
        board.editor->doubleClick({100, 100});
        board.frame();
        QCOMPARE(board.editor->connections()->drawnCount(), 2);
        QVERIFY(board.stored().nodes.first().metadata.value("imageBatchExpanded").toBool());
        QCOMPARE(board.editor->nodes()->viewOf("root")->groupPhase, QStringLiteral("opening"));
        const NodeView *member = board.editor->nodes()->viewOf("m2");
        QVERIFY(member && member->appearing && member->groupMember);
        QCOMPARE(member->memberIndex, 1);
        // The offset leads from the member's own place back to the stack it flies out of. That
        // spot is (48, 22) in the world, and "m2" sits at (800, 0), so the offset is (-752, 22).
        QCOMPARE(QPointF(member->stackDx, member->stackDy), QPointF(48 - 800, 22));
        // Checks the exact end of the opening phase: at 259 ms it still runs, at 260 ms it is
        // over. Moving the clock alone changes nothing; expire() has to look at it, and a frame
        // has to bring the result to the views.
        board.now += 259;
        board.editor->groupMotion()->expire();
        board.frame();
        QCOMPARE(board.editor->nodes()->viewOf("root")->groupPhase, QStringLiteral("opening"));
        board.now += 1;
        board.editor->groupMotion()->expire();
        board.frame();
        QCOMPARE(board.editor->nodes()->viewOf("root")->groupPhase, QString());

        // Closing: the members stay drawn, flying back, for 320 ms, not hit meanwhile.
        board.editor->toggleGroup("root");
        board.frame();
        // The member's connection goes at once, while the member itself is still drawn until its
        // flight ends.
        QCOMPARE(board.editor->connections()->drawnCount(), 1);
        QVERIFY(board.editor->nodes()->viewOf("m1")->collapsing);
        QCOMPARE(board.editor->hitAt({500, 100}).kind, CanvasEditor::Hit::Empty);
        board.now += 320;
        board.editor->groupMotion()->expire();
        board.frame();
        QCOMPARE(board.editor->nodes()->rowOf("m1"), -1);
    }

    // The root takes over the member's picture, storage key and size, and remembers which member
    // it came from. "m2" is listed in the group without having a node, and that must not get in
    // the way.
    void aMemberBecomesThePrimaryPicture() {
        Board board({make("image", "root", {0, 0, 300, 300}, group({"m1", "m2"}, true)),
                     make("image", "m1", {400, 0, 200, 400},
                          {{"batchRootId", "root"},
                           {"content", "file:///1.png"},
                           {"storageKey", "image:1"}})});
        board.editor->setGroupPrimary("m1");
        const CanvasNode &root = board.node("root");
        QCOMPARE(root.content(), QStringLiteral("file:///1.png"));
        QCOMPARE(root.metadata.value("primaryImageId").toString(), QStringLiteral("m1"));
        QCOMPARE(QSizeF(root.width, root.height), QSizeF(200, 400));
        QCOMPARE(board.stored().nodes.first().storageKey(), QStringLiteral("image:1"));
    }

    void inlineTextIsWrittenAfterAPauseAndWhenEditingEnds() {
        Board board({make("text", "t", {0, 0, 300, 200}, {{"content", "旧"}})});
        board.editor->doubleClick({100, 100});
        QCOMPARE(board.editor->textSession()->nodeId(), QStringLiteral("t"));
        board.frame();
        QVERIFY(board.editor->nodes()->viewOf("t")->editing);
        board.editor->editText("新");
        // The document keeps the old text while the user types. It changes only after a pause, so
        // a burst of keystrokes does not become a burst of writes.
        QCOMPARE(board.node("t").content(), QStringLiteral("旧"));
        QTRY_COMPARE(board.node("t").content(), QStringLiteral("新"));
        QCOMPARE(board.stored().nodes.first().content(), QStringLiteral("新"));
        board.editor->editText("新的");
        // Ending the edit writes the pending text immediately. The check right after it does not
        // poll, so waiting for the pause here would fail the test.
        board.editor->endTextEdit();
        QCOMPARE(board.node("t").content(), QStringLiteral("新的"));
        QCOMPARE(board.editor->textSession()->nodeId(), QString());
        // A press anywhere else on the canvas ends editing with the latest text.
        board.editor->beginTextEdit("t");
        board.editor->editText("再改");
        board.click({800, 700});
        QCOMPARE(board.editor->textSession()->nodeId(), QString());
        QCOMPARE(board.node("t").content(), QStringLiteral("再改"));
    }

    void onlyNodesNearTheViewGetDelegatesAndLeavingOnesAreReused() {
        // At {0, 0, 1} on 1000 x 800 nodes overlapping (−280, −280)–(1280, 1080) are drawn.
        Board board({make("text", "in", {100, 100, 300, 200}),
                     make("text", "margin", {1100, 100, 300, 200}),
                     make("text", "out", {1290, 100, 300, 200}),
                     make("image", "pic", {100, 500, 300, 200})});
        // "margin" starts at 1100, outside the 1000 pixel view but inside the limit of 1280, so it
        // is shown. "out" starts at 1290 and is not.
        QCOMPARE(board.editor->nodes()->shownCount(), 3);
        QCOMPARE(board.editor->nodes()->rowOf("out"), -1);
        const int rowOfIn = board.editor->nodes()->rowOf("in");
        const int rows = board.editor->nodes()->rowCount();
        // Pan left by 900 in one frame: "in" leaves, "out" comes in and takes its text slot.
        board.press({900, 750});
        board.move({0, 750});
        board.release({0, 750});
        QCOMPARE(board.editor->nodes()->rowOf("in"), -1);
        // The newcomer takes the row that "in" gave up, not the one of "pic", which is of another
        // type. The row count stays the same because rows are kept for reuse instead of being
        // removed.
        QCOMPARE(board.editor->nodes()->rowOf("out"), rowOfIn);
        QCOMPARE(board.editor->nodes()->rowCount(), rows);
    }

    void newDelegatesArriveAFewPerFrameAndTheOverviewDrawsShapes() {
        QList<CanvasNode> many;
        // A grid of ten by ten whose last node ends at (890, 690), so all hundred are inside the
        // view and only the budget limits how many are shown.
        for (int i = 0; i < 100; ++i)
            many.append(make("text", QString::number(i),
                             {double(i % 10) * 90, double(i / 10) * 70, 80, 60}));
        Board board(many);
        QCOMPARE(board.editor->nodes()->shownCount(), CanvasEditor::CreationBudget);
        // Nodes still waiting for a delegate are drawn as plain shapes, so shown nodes and shapes
        // add up to 100 and nothing is missing meanwhile.
        QCOMPARE(board.editor->silhouettes().size(), 100 - CanvasEditor::CreationBudget);
        // Two more frames must be enough for the rest, which holds only while the budget is at
        // least 34 nodes per frame.
        board.frame();
        board.frame();
        QCOMPARE(board.editor->nodes()->shownCount(), 100);
        QVERIFY(board.editor->silhouettes().isEmpty());
        // This far out the editor switches to the overview: no node keeps a delegate, and all are
        // drawn as shapes.
        board.editor->zoomTo(0.1);
        board.frame();
        QCOMPARE(board.editor->nodes()->shownCount(), 0);
        QCOMPARE(board.editor->silhouettes().size(), 100);
    }

    // Moving the overview only moves its shapes; anything that changes the board or how a node
    // is marked still reaches them.
    void theOverviewKeepsItsShapesWhileTheViewMovesAndFollowsTheBoard() {
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "b", {400, 0, 300, 200}),
                     make("image", "c", {800, 0, 300, 200})});
        board.editor->zoomTo(0.1);
        board.frame();
        // The spy is attached after the overview has been entered, so the change that filled the
        // shapes is not counted.
        QSignalSpy changed(board.editor.get(), &CanvasEditor::silhouettesChanged);
        const auto shapeOf = [&](const QString &id) {
            for (const CanvasEditor::Silhouette &shape : board.editor->silhouettes()) {
                // Shapes are found by their box, which works because no two nodes here share one.
                // Without a match an empty shape is returned.
                if (shape.box == NodeGeometry::rect(board.node(id)))
                    return shape;
            }
            return CanvasEditor::Silhouette{};
        };
        // Both views stay within the overview but differ in offset and scale. Neither may rebuild
        // the shapes, because their boxes are in world units and do not depend on the view.
        for (const CanvasViewport &view : {viewportAt(300, 200, 0.1), viewportAt(-50, 0, 0.08)}) {
            board.editor->viewport()->moveTo(view);
            board.frame();
        }
        QCOMPARE(changed.size(), 0);
        QCOMPARE(board.editor->silhouettes().size(), 3);

        board.editor->selectOnly(QStringLiteral("b"));
        board.frame();
        QVERIFY(shapeOf(QStringLiteral("b")).highlighted);
        board.editor->viewport()->moveTo(viewportAt(0, 0, 0.09));
        board.frame();
        board.editor->deleteNodes({QStringLiteral("a")});
        board.frame();
        QCOMPARE(board.editor->silhouettes().size(), 2);
        board.editor->undo();
        board.frame();
        QCOMPARE(board.editor->silhouettes().size(), 3);
        QCOMPARE(shapeOf(QStringLiteral("a")).text, board.node(QStringLiteral("a")).content());

        // Out of the overview and back: the shapes are those of the board as it is then.
        board.editor->zoomTo(1);
        board.frame();
        QVERIFY(board.editor->silhouettes().isEmpty());
        // Deleted while no shapes exist, so there is nothing to update at that moment. Going back
        // to the overview must build from the current board and not bring back an older list.
        board.editor->deleteNodes({QStringLiteral("c")});
        board.frame();
        board.editor->zoomTo(0.1);
        board.frame();
        QCOMPARE(board.editor->silhouettes().size(), 2);
    }

    // What the renderer keeps grows with the busiest frame; releasing it after views of a few
    // nodes would only cost a rebuild.
    void theViewSettlesOnceAFrameHasDrawnManyNodes() {
        QList<CanvasNode> nodes;
        for (int i = 0; i < 10; ++i)
            nodes.append(make("text", QString::number(i), {double(i) * 90, 0, 80, 60}));
        for (int i = 0; i < CanvasEditor::SettleReleaseNodes; ++i)
            nodes.append(make("text", QStringLiteral("far%1").arg(i),
                              {8000 + double(i % 10) * 90, double(i / 10) * 70, 80, 60}));
        Board board(nodes, {}, viewportAt(0, 0, 1));
        QSignalSpy settled(board.editor.get(), &CanvasEditor::viewSettled);
        const auto settles = [&] {
            settled.clear();
            // Real time, long enough for the view to come to rest. The spy is cleared first, so
            // the result covers only signals sent during this wait.
            QTest::qWait(1800);
            return settled.size();
        };
        // The whole board as shapes.
        board.editor->zoomTo(0.05);
        board.frame();
        QCOMPARE(board.editor->silhouettes().size(), nodes.size());
        QCOMPARE(settles(), 1);
        // Back to the ten nodes: the overview drawn before the settle still counts once.
        board.editor->viewport()->moveTo(viewportAt(0, 0, 1));
        board.frame();
        QCOMPARE(board.editor->nodes()->shownCount(), 10);
        QCOMPARE(settles(), 1);
        // Since the last settle only ten nodes have been drawn, fewer than the limit, so coming to
        // rest raises no signal this time.
        board.editor->viewport()->moveTo(viewportAt(30, 0, 1));
        board.frame();
        QCOMPARE(settles(), 0);
    }

    void brokenBoardsAreDrawnAndNeverCrash() {
        // The largest finite double: adding another such size to it gives infinity. The minimap
        // scale below must still come out finite and positive.
        constexpr double huge = std::numeric_limits<double>::max();
        Board board(
            {make("widget", "odd", {0, 0, 300, 200}), make("text", "dup", {0, 300, 300, 200}),
             make("image", "dup", {400, 300, 300, 200}), make("image", "big", {0, 0, huge, huge}),
             make("image", "self", {0, 600, 300, 200}, group({"self", "self"})),
             make("text", "font", {500, 0, 300, 200}, {{"fontSize", -3}, {"status", "nonsense"}})},
            {{"dangling", "odd", "missing", {}}, {"loop", "odd", "odd", {}}});
        QCOMPARE(board.editor->nodes()->viewOf("odd")->kind, QStringLiteral("unknown"));
        // A negative font size falls back to 14, and an unknown status leaves the node an ordinary
        // text node. A group that lists only itself is shown as a plain picture.
        QCOMPARE(board.editor->nodes()->viewOf("font")->fontSize, 14.0);
        QCOMPARE(board.editor->nodes()->viewOf("font")->kind, QStringLiteral("text"));
        QCOMPARE(board.editor->nodes()->viewOf("self")->kind, QStringLiteral("image"));
        QVERIFY(board.editor->nodes()->viewOf("big"));
        // "dangling" names a node that does not exist and is skipped; a connection from a node to
        // itself is still drawn.
        QCOMPARE(board.editor->connections()->drawnCount(), 1);
        const MinimapLayout minimap = board.editor->minimapLayout();
        QVERIFY(std::isfinite(minimap.scale) && minimap.scale > 0);
        for (const QPointF &at : {QPointF(100, 100), QPointF(500, 400), QPointF(-5, -5)}) {
            board.drag(at, at + QPointF(40, 40));
            board.editor->doubleClick(at);
            board.editor->wheel(at, -1e9);
        }
        board.frame();
        // Negative wheel deltas zoom in, and even an extreme one stops at the upper limit of 5.
        QCOMPARE(board.editor->viewport()->k(), 5.0);
    }

    void hoverRelatesNeighboursAndActivatesTheirConnections() {
        Board board({make("text", "a", {0, 0, 300, 200}), make("config", "b", {500, 0, 384, 300}),
                     make("text", "c", {0, 400, 300, 200})},
                    {{"ab", "a", "b", {}}});
        board.editor->hoverMove({100, 100});
        board.frame();
        QCOMPARE(board.editor->selection()->highlightNodeId(), QStringLiteral("a"));
        QVERIFY(board.editor->nodes()->viewOf("a")->portsVisible);
        // "b" is related through the connection "ab", while "c" has no connection and stays
        // unmarked. The hovered node's connection becomes active without being selected.
        QVERIFY(board.editor->nodes()->viewOf("b")->related);
        QVERIFY(!board.editor->nodes()->viewOf("c")->related);
        QVERIFY(board.editor->connections()->paths().first().active);
        QVERIFY(!board.editor->nodes()->viewOf("b")->hasOutputPort);
        board.editor->hoverLeave();
        board.frame();
        QVERIFY(!board.editor->connections()->paths().first().active);
        // A click on the connection's path selects it alone.
        board.click({350, 110});
        QCOMPARE(board.editor->selection()->selectedConnectionId(), QStringLiteral("ab"));
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
        QVERIFY(board.editor->connections()->paths().first().active);
    }

    // A node's own button drawn over the board takes the pointer: the node stays hovered while
    // the pointer is over its box, and only there.
    void aControlOverTheHoveredNodeKeepsItHovered_data() {
        QTest::addColumn<QPointF>("covered");
        QTest::addColumn<QString>("hovered");
        QTest::newRow("the node's own corner button") << QPointF(270, 20) << QStringLiteral("a");
        // The point is inside "c", yet the result is empty and not "c": a covered pointer can keep
        // the present hover but never moves it to another node.
        QTest::newRow("over the other node") << QPointF(100, 500) << QString();
        QTest::newRow("over empty canvas") << QPointF(400, 300) << QString();
    }
    void aControlOverTheHoveredNodeKeepsItHovered() {
        QFETCH(QPointF, covered);
        QFETCH(QString, hovered);
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "c", {0, 400, 300, 200})});
        board.editor->hoverMove({100, 100});
        board.editor->hoverCovered(covered);
        board.frame();
        QCOMPARE(board.editor->selection()->hoveredNodeId(), hovered);
        QCOMPARE(board.editor->nodes()->viewOf("a")->hovered, !hovered.isEmpty());
    }

    void rightClicksAskForTheContextMenu() {
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "b", {600, 0, 300, 200})},
                    {{"ab", "a", "b", {}}});
        QSignalSpy menus(board.editor.get(), &CanvasEditor::contextMenuRequested);
        QSignalSpy dismissed(board.editor.get(), &CanvasEditor::contextMenuDismissed);
        // Three presses: on "a", on the straight connection at y 100, and on empty canvas. The
        // last one asks for no menu, so two requests are expected.
        board.press({100, 100}, Qt::RightButton);
        board.press({450, 100}, Qt::RightButton);
        board.press({450, 600}, Qt::RightButton);
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus.at(0).at(0).toString(), QStringLiteral("node"));
        QCOMPARE(menus.at(1).at(1).toString(), QStringLiteral("ab"));
        // The right click selected the connection and dropped the node selection, and the later
        // press on empty canvas did not undo that.
        QCOMPARE(board.editor->selection()->selectedConnectionId(), QStringLiteral("ab"));
        QVERIFY(dismissed.size() >= 1);
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
    }

    void nodeActionsAreRaisedForTheirNodes() {
        Board board({make("text", "t", {0, 0, 300, 200}),
                     make("image", "i", {400, 0, 300, 200}, {{"content", "file:///i.png"}})});
        QSignalSpy retry(board.editor.get(), &CanvasEditor::retryRequested);
        QSignalSpy textToImage(board.editor.get(), &CanvasEditor::textToImageRequested);
        QSignalSpy view(board.editor.get(), &CanvasEditor::pictureViewRequested);
        board.editor->requestRetry("t");
        // An id without a node raises nothing, which is why one retry is counted for two calls.
        board.editor->requestRetry("missing");
        board.editor->requestTextToImage("t");
        // A double click on a picture with content asks for the viewer, whereas on a text node it
        // starts editing and on a group it opens the stack.
        board.editor->doubleClick({500, 100});
        QCOMPARE(retry.size(), 1);
        QCOMPARE(textToImage.size(), 1);
        QCOMPARE(view.size(), 1);
        QCOMPARE(view.first().first().toString(), QStringLiteral("i"));
    }

    void focusCentresTheNodeAndSelectsIt() {
        Board board(
            {make("text", "a", {1000, 1000, 200, 100}), make("text", "b", {0, 0, 200, 100})});
        board.click({50, 50});
        board.editor->zoomTo(2);
        board.editor->focusNode("a");
        // The centre is in world units, so it is the middle of the node, (1000 + 200 / 2, 1000 +
        // 100 / 2), whatever the zoom. Focusing also replaces the earlier selection of "b".
        QCOMPARE(board.editor->viewport()->viewCentre(), QPointF(1100, 1050));
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{"a"});
    }

    void appearanceChangesReachTheViews() {
        Board board({make("image", "i", {0, 0, 300, 200},
                          {{"content", "file:///i.png"},
                           {"naturalWidth", 64},
                           {"naturalHeight", 32},
                           {"bytes", 2048}})});
        QSignalSpy appearance(board.editor.get(), &CanvasEditor::appearanceChanged);
        // The info text is empty until the option is switched on, even though the metadata for it
        // is there.
        QCOMPARE(board.editor->nodes()->viewOf("i")->infoText, QString());
        board.editor->document()->setShowImageInfo(true);
        board.editor->document()->setBackgroundMode("dots");
        board.frame();
        QCOMPARE(appearance.size(), 2);
        QCOMPARE(board.editor->backgroundMode(), QStringLiteral("dots"));
        // The text uses the picture's natural size and not the node's 300 x 200, and counts 1024
        // bytes to the KB: 2048 gives 2.0.
        QCOMPARE(board.editor->nodes()->viewOf("i")->infoText, QStringLiteral("64 x 32 · 2.0 KB"));
    }

    void openingAnotherBoardStartsAfresh() {
        Board board({make("text", "a", {0, 0, 200, 100})});
        board.click({50, 50});
        board.editor->setMinimapVisible(true);
        // The new board is empty, so a selection, a visible minimap or a shown node found after
        // opening it could only be left over from the first one.
        const QString other = board.store.createProject("另一个");
        board.editor->open(other);
        QVERIFY(board.editor->loaded());
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
        QVERIFY(!board.editor->minimapVisible());
        board.frame();
        QCOMPARE(board.editor->nodes()->shownCount(), 0);
    }
};

// Runs the tests with a QCoreApplication, so no display or window platform is needed. The class
// with Q_OBJECT is defined in a source file, so its generated moc code has to be included after
// it.
QTEST_GUILESS_MAIN(CanvasEditorTest)
#include "tst_canvas_editor.moc"
