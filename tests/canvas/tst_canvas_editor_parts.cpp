/*
 * Runs a set of independent Qt Test cases against the canvas editor's parts. A slot whose name
 * ends in _data fills a table, and the slot of the same name without that ending runs once per row
 * and reads it with QFETCH. Cases that need a whole editor build a Board from a list of nodes and
 * connections, drive it with presses, moves, releases or direct calls, and then read the parts
 * back. The others create a single part by itself. The class has no fields, so no case depends on
 * what another one left behind or on the order they run in. Signal spies are created after the
 * setup, so their counts cover only the steps under test.
 */
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasInputArea.h"
#include "CanvasNodeModel.h"
#include "ConnectionDraft.h"
#include "ConnectionGeometry.h"
#include "EditorBoard.h"
#include "GraphIndex.h"
#include "GroupMotion.h"
#include "ImageGroupLayout.h"
#include "InlineTextSession.h"
#include "MeshPieces.h"
#include "PointerGesture.h"
#include "RoundedPicture.h"
#include "SelectionModel.h"

#include <QElapsedTimer>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSignalSpy>
#include <QTest>

// The editor's parts on their own: the graph index follows the node and connection lists only,
// the selection keeps its draw order without touching the index, a drag moves its nodes in place,
// and the pointer, draft, text and group parts keep their rules.
class CanvasEditorPartsTest : public QObject {
    Q_OBJECT

private slots:
    void roundedPicturesFollowTheirCorners_data() {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("usedRadius");
        // A quarter circle cut into n segments has n + 1 points, and there are four of them.
        const int corners = 4 * (RoundedPicture::CornerSegments + 1);
        QTest::newRow("a node's picture") << QRectF(10, 20, 300, 200) << 24.0 << corners << 24.0;
        // The radius is capped at half the shorter side: a height of 30 allows 15, so the asked 24
        // becomes 15.
        QTest::newRow("a radius above half the side")
            << QRectF(0, 0, 100, 30) << 24.0 << corners << 15.0;
        QTest::newRow("square corners") << QRectF(0, 0, 100, 50) << 0.0 << 4 << 0.0;
        // NaN has to count as no radius at all. Taken into the arithmetic, it would turn every
        // point into NaN.
        QTest::newRow("a broken radius") << QRectF(0, 0, 100, 50) << qQNaN() << 4 << 0.0;
        // A width of zero gives an empty strip, not a degenerate one with points.
        QTest::newRow("nothing to draw") << QRectF(0, 0, 0, 50) << 24.0 << 0 << 0.0;
    }
    void roundedPicturesFollowTheirCorners() {
        QFETCH(QRectF, rect);
        QFETCH(double, radius);
        QFETCH(int, points);
        QFETCH(double, usedRadius);
        const QList<QPointF> strip = RoundedPicture::outline(rect, radius);
        QCOMPARE(strip.size(), points);
        // The checks below read the first, second and last points, which an empty strip doesn't
        // have.
        if (strip.isEmpty())
            return;
        // Vertical slices, left to right, each from its top to its bottom point.
        for (qsizetype i = 0; i < strip.size(); i += 2) {
            QCOMPARE(strip[i].x(), strip[i + 1].x());
            QVERIFY(strip[i].y() <= strip[i + 1].y());
            if (i > 0)
                QVERIFY(strip[i].x() >= strip[i - 2].x());
        }
        // Edges: the outer slices are the straight sides between the corners, the middle ones
        // reach the top and bottom.
        QCOMPARE(strip.first(), QPointF(rect.left(), rect.top() + usedRadius));
        QCOMPARE(strip[1], QPointF(rect.left(), rect.bottom() - usedRadius));
        QCOMPARE(strip.last(), QPointF(rect.right(), rect.bottom() - usedRadius));
        // The left half of the strip holds the two left corners, so this is the top point of the
        // first slice in the right half. With four square points it is index 2, the top right
        // corner.
        const qsizetype middle = strip.size() / 2;
        QCOMPARE(strip[middle], QPointF(rect.right() - usedRadius, rect.top()));
        // Every point lies on or inside the rounded rectangle.
        const QRectF inner = rect.adjusted(usedRadius, usedRadius, -usedRadius, -usedRadius);
        // The corners of `inner` are the centres of the four arcs, so a point is within the
        // rounded shape exactly when its distance to `inner` is at most the radius. For the 100 by
        // 30 row, `inner` shrinks to a line from (15, 15) to (85, 15). The small tolerance absorbs
        // rounding in the computed arc points.
        for (const QPointF &p : strip) {
            // Zero while the point is between the left and right sides of `inner`, otherwise the
            // distance to the nearer side. The next line does the same for the height.
            const double dx = std::max({0.0, inner.left() - p.x(), p.x() - inner.right()});
            const double dy = std::max({0.0, inner.top() - p.y(), p.y() - inner.bottom()});
            QVERIFY(std::hypot(dx, dy) <= usedRadius + 1e-9);
        }
    }

    void largeMeshesAreDrawnInPiecesOfTheirOwn_data() {
        QTest::addColumn<int>("vertices");
        QTest::addColumn<int>("group");
        QTest::addColumn<QList<int>>("pieces");
        const int lines = MeshPieces::PieceVertices;
        // Integer division rounds the limit down to whole boxes of six vertices, so no box is cut
        // in two. A limit of 100 would give 96.
        const int triangles = MeshPieces::PieceVertices / 6 * 6;
        QTest::newRow("lines") << 10000 << 2 << QList<int>{lines, lines, 10000 - 2 * lines};
        QTest::newRow("boxes of two triangles")
            << 6000 << 6 << QList<int>{triangles, 6000 - triangles};
        QTest::newRow("exactly one piece") << lines << 2 << QList<int>{lines};
        QTest::newRow("nothing") << 0 << 2 << QList<int>{};
    }

    void largeMeshesAreDrawnInPiecesOfTheirOwn() {
        QFETCH(int, vertices);
        QFETCH(int, group);
        QFETCH(QList<int>, pieces);
        QList<QSGGeometry::ColoredPoint2D> mesh(vertices);
        // Each vertex carries its own index as x, which later shows whether order was kept and
        // whether anything was lost or doubled.
        for (int i = 0; i < vertices; ++i)
            mesh[i].set(float(i), 0, 255, 255, 255, 255);
        MeshPieces node;
        // A larger mesh first: pieces it no longer needs stay, empty.
        node.setVertices(QSGGeometry::DrawLines, QList<QSGGeometry::ColoredPoint2D>(20000), 2);
        // The mode changes from lines to triangles along with the mesh, so pieces kept from the
        // first call must take over the new mode too.
        node.setVertices(QSGGeometry::DrawTriangles, mesh, group);
        int next = 0;
        QList<int> counts;
        QList<QSGMaterial *> materials;
        for (QSGNode *child = node.firstChild(); child; child = child->nextSibling()) {
            const QSGGeometry *geometry = static_cast<QSGGeometryNode *>(child)->geometry();
            if (geometry->vertexCount() == 0)
                continue;
            QCOMPARE(geometry->drawingMode(), QSGGeometry::DrawTriangles);
            // In order, none lost, cut between groups only.
            QCOMPARE(geometry->vertexDataAsColoredPoint2D()[0].x, float(next));
            QCOMPARE(geometry->vertexCount() % group, 0);
            next += geometry->vertexCount();
            counts.append(geometry->vertexCount());
            materials.append(static_cast<QSGGeometryNode *>(child)->material());
        }
        QCOMPARE(counts, pieces);
        // The 20000 vertices of the first mesh needed five pieces, and the count stays at five
        // although the rows fill three at the most.
        QCOMPARE(node.childCount(), 5);
        // No two pieces may share a batch.
        for (int i = 0; i < materials.size(); ++i) {
            // A result of 0 from QSGMaterial::compare tells the renderer that two materials are
            // equal and their geometry may be merged. So it may be 0 only where a material meets
            // itself.
            for (int j = 0; j < materials.size(); ++j)
                QCOMPARE(materials[i]->compare(materials[j]) == 0, i == j);
        }
    }

    // An opaque mesh goes to the renderer's opaque pass; pieces made later follow the setting.
    void opaqueMeshesDrawWithoutBlending() {
        MeshPieces node;
        // Reads the blending flag of each child in order, so the length of the list also tells how
        // many pieces there are.
        const auto blended = [&node] {
            QList<bool> flags;
            for (QSGNode *child = node.firstChild(); child; child = child->nextSibling())
                flags.append(static_cast<QSGGeometryNode *>(child)->material()->flags() &
                             QSGMaterial::Blending);
            return flags;
        };
        node.setVertices(QSGGeometry::DrawTriangles, QList<QSGGeometry::ColoredPoint2D>(6000), 6);
        QCOMPARE(blended(), QList<bool>(2, true));
        // Set between two meshes on purpose: 6000 vertices made two pieces and 9000 need a third,
        // so the check covers both pieces that existed before the change and one created after it.
        node.setBlended(false);
        node.setVertices(QSGGeometry::DrawTriangles, QList<QSGGeometry::ColoredPoint2D>(9000), 6);
        QCOMPARE(blended(), QList<bool>(3, false));
        // No new vertices follow here, so the setting must reach the existing pieces by itself.
        node.setBlended(true);
        QCOMPARE(blended(), QList<bool>(3, true));
    }

    void theIndexKnowsPlacesLinksAndGroups() {
        // The board holds awkward input: the id "a" appears twice, at places 0 and 5, and "c1" and
        // "c1b" join the same two nodes in opposite directions.
        Board board({make("text", "a", {0, 0, 100, 100}), make("text", "b", {200, 0, 100, 100}),
                     make("image", "root", {0, 300, 100, 100}, group({"m1", "m2"})),
                     make("image", "m1", {0, 300, 100, 100}),
                     make("image", "m2", {0, 300, 100, 100}), make("text", "a", {9, 9, 9, 9})},
                    {{"c1", "a", "b", {}}, {"c2", "b", "m1", {}}, {"c1b", "b", "a", {}}});
        const GraphIndex *index = board.editor->graph();
        // For a duplicate id the first node in the list wins, so the later one at (9, 9) isn't
        // found by its id.
        QCOMPARE(index->indexOf("a"), 0);
        QCOMPARE(index->node("a")->position, QPointF(0, 0));
        QCOMPARE(index->indexOf("missing"), -1);
        QVERIFY(!index->node("missing"));
        QCOMPARE(index->hidden(), (QSet<QString>{"m1", "m2"}));
        // Neighbours are a set of nodes without direction: "a" appears once although two
        // connections lead to it, while connectionsOf lists both of them.
        QCOMPARE(index->neighbours("b"), (QSet<QString>{"a", "m1"}));
        QCOMPARE(index->connectionsOf("b"), (QSet<QString>{"c1", "c2", "c1b"}));
        QVERIFY(index->connectionsOf("root").isEmpty());
        QVERIFY(index->neighbours("missing").isEmpty());
        QCOMPARE(index->groupOf("m2")->rootId, QString("root"));
        // The place is counted among the members without the root, starting at 0, so "m2" as the
        // second member has 1.
        QCOMPARE(index->groupOf("m2")->index, 1);
        QVERIFY(!index->groupOf("a"));

        // Connection changes and appended nodes are taken in without reading the board again.
        QSignalSpy rebuilt(index, &GraphIndex::rebuilt);
        board.editor->deleteConnection("c2");
        // "m1" was reachable through "c2" alone and drops out, while "a" stays because "c1" and
        // "c1b" remain.
        QCOMPARE(index->neighbours("b"), QSet<QString>{"a"});
        board.editor->addNode("text");
        // The new node's id is made by the editor, but a node just added is the selected one, so
        // the selection gives it away.
        const QString added = board.editor->selection()->selectedNodeIds().constFirst();
        // Six entries were in the list before, the duplicate "a" included, so the new one gets
        // place 6.
        QCOMPARE(index->indexOf(added), 6);
        board.editor->document()->insert({make("image", "root2", {0, 600, 100, 100}, group({"m3"})),
                                          make("image", "m3", {0, 600, 100, 100})},
                                         {{"c3", added, "root2", {}}});
        // The added node has place 6 and "root2" place 7, which leaves 8 for "m3".
        QCOMPARE(index->indexOf("m3"), 8);
        QVERIFY(index->isHidden("m3"));
        QCOMPARE(index->groupOf("m3")->rootId, QString("root2"));
        QCOMPARE(index->neighbours("root2"), QSet<QString>{added});
        QCOMPARE(rebuilt.count(), 0);

        // Removing shifts places: the index is read again.
        board.editor->deleteNodes({"b"});
        QCOMPARE(rebuilt.count(), 1);
        // "b" was at place 1, so everything after it moves down by one: "root" from 2 to 1 and
        // "m3" from 8 to 7. Places stored before a removal are no longer valid.
        QCOMPARE(index->indexOf("root"), 1);
        QCOMPARE(index->indexOf("m3"), 7);
        QVERIFY(!index->contains("b"));
    }

    void selectingNeverRebuildsTheIndexButReordersTheDrawing() {
        // Three overlapping nodes: the topmost one under the pointer is hit first.
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "b", {50, 50, 300, 200}),
                     make("text", "c", {100, 100, 300, 200}),
                     make("text", "far", {900, 700, 50, 50})});
        QSignalSpy rebuilt(board.editor->graph(), &GraphIndex::rebuilt);
        // The point (120, 120) lies in "a", "b" and "c" alike, and with nothing selected the last
        // one in the list is on top.
        QCOMPARE(board.editor->hitAt({120, 120}).id, QString("c"));
        board.editor->selectOnly("a");
        board.frame();
        QCOMPARE(board.editor->hitAt({120, 120}).id, QString("a"));
        // The values are places in the node list from bottom to top. Place 0, the selected "a",
        // moves to the end and is drawn above the rest.
        QCOMPARE(board.editor->selection()->drawOrder(), (QList<qsizetype>{1, 2, 3, 0}));
        board.editor->setSelection({"b", "a"});
        // Selected nodes go on top in the order of the board, not of the selection: "b" was named
        // first, yet 0 comes before 1.
        QCOMPARE(board.editor->selection()->drawOrder(), (QList<qsizetype>{2, 3, 0, 1}));
        board.editor->clearSelection();
        QCOMPARE(board.editor->hitAt({120, 120}).id, QString("c"));

        // A box drawn over several frames selects as it grows.
        board.press({960, 790}, Qt::LeftButton, Qt::ControlModifier);
        board.move({955, 760});
        QVERIFY(board.editor->selection()->selectedNodeIds().isEmpty());
        // The box begins at (10, 10) while "a" begins at (0, 0), so touching a node is enough and
        // it needn't be enclosed.
        board.move({10, 10});
        QCOMPARE(board.editor->selection()->selectedNodeIds(), (QStringList{"a", "b", "c", "far"}));
        // The selection is worked out again from the current box, so nodes leave it when the box
        // shrinks. "c" ends at (400, 300) and is now outside.
        board.move({500, 400});
        QCOMPARE(board.editor->selection()->selectedNodeIds(), (QStringList{"far"}));
        board.release({500, 400});
        QCOMPARE(rebuilt.count(), 0);
    }

    void selectionTakesKnownIdsOnceInTheirOrder() {
        Board board({make("text", "a", {0, 0, 100, 100}), make("text", "b", {200, 0, 100, 100})});
        SelectionModel *selection = board.editor->selection();
        QSignalSpy changed(selection, &SelectionModel::selectionChanged);
        // An unknown id and the second "b" are dropped, and the rest keep the order given. All of
        // it counts as one change.
        selection->select({"b", "ghost", "a", "b"});
        QCOMPARE(selection->selectedNodeIds(), (QStringList{"b", "a"}));
        QCOMPARE(changed.count(), 1);
        // The same nodes in the same order announce nothing.
        selection->select({"b", "a"});
        QCOMPARE(changed.count(), 1);
        // Selecting a connection clears the nodes. Its id isn't checked against the board, which
        // has no connections here.
        selection->selectConnection("c");
        QVERIFY(selection->selectedNodeIds().isEmpty());
        QCOMPARE(selection->selectedConnectionId(), QString("c"));
        // The same nodes again: the connection goes, so it is a change.
        selection->select({});
        QCOMPARE(selection->selectedConnectionId(), QString());
        QCOMPARE(changed.count(), 3);
    }

    void aDragMovesOnlyItsNodesInPlaceAndWritesOnceAtRelease() {
        QList<CanvasNode> nodes;
        // Nodes are 300 wide and 400 apart, so they don't overlap and a press at (100, 100) can
        // hit only "n0".
        for (int i = 0; i < 50; ++i)
            nodes.append(make("text", QStringLiteral("n%1").arg(i), {i * 400.0, 0, 300, 200}));
        Board board(nodes);
        QSignalSpy rebuilt(board.editor->graph(), &GraphIndex::rebuilt);
        QSignalSpy changes(board.editor->document(), &CanvasDocument::changed);
        QSignalSpy edited(board.editor->document(), &CanvasDocument::edited);
        const CanvasNode untouched = board.node("n1");

        board.press({100, 100});
        board.move({120, 110});
        // The first frame may leave the list shared with the undo history; later frames write
        // into the same list instead of copying the board.
        const CanvasNode *list = board.editor->document()->nodes().constData();
        for (int step = 1; step <= 5; ++step) {
            board.move({120.0 + step * 10, 110});
            QCOMPARE(board.editor->document()->nodes().constData(), list);
        }
        // One announcement for the first move and one for each of the five steps.
        QCOMPARE(changes.count(), 6);
        for (const QList<QVariant> &announced : std::as_const(changes)) {
            const auto change = announced.first().value<CanvasChange>();
            QCOMPARE(change.kind, CanvasChange::Kind::Moved);
            QCOMPARE(change.nodeIds, QStringList{"n0"});
        }
        // The last move ended at x = 170 and the press was at 100, so the node moved by 70, and by
        // 10 in y. The stored board still has the old position.
        QCOMPARE(board.node("n0").position, QPointF(70, 10));
        QCOMPARE(board.stored().nodes.first().position, QPointF(0, 0));
        QCOMPARE(edited.count(), 0);

        board.release({200, 110});
        QCOMPARE(edited.count(), 1);
        // The release applies its own point before it writes: 200 - 100 gives 100, although the
        // last move had left the node at 70.
        QCOMPARE(board.stored().nodes.first().position, QPointF(100, 10));
        QCOMPARE(board.node("n1").position, untouched.position);
        QCOMPARE(board.node("n1").metadata, untouched.metadata);
        QCOMPARE(rebuilt.count(), 0);
    }

    void aResizeFrameChangesOneNodeAndItsCurves() {
        Board board({make("text", "a", {0, 0, 300, 200}), make("text", "b", {500, 0, 300, 200})},
                    {{"c", "a", "b", {}}});
        QSignalSpy rebuilt(board.editor->graph(), &GraphIndex::rebuilt);
        // Taken as a value before the drag, because the paths are computed anew while the node
        // grows.
        const QPointF before = board.editor->connections()->paths().first().points.first();
        // This is the bottom right corner of "a", so the press takes hold of its size. Moving by
        // (40, 60) turns 300 by 200 into 340 by 260.
        board.press({300, 200});
        board.move({340, 260});
        QCOMPARE(board.node("a").width, 340.0);
        QCOMPARE(board.node("a").height, 260.0);
        QVERIFY(board.editor->connections()->paths().first().points.first() != before);
        board.release({340, 260});
        QCOMPARE(rebuilt.count(), 0);
    }

    void thePointerCountsAClickWithinThreePixels_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("frame");
        const int pan = int(PointerGesture::Kind::Pan);
        const int click = int(PointerGesture::Kind::Click);
        // Going from (10, 10) to (13, 7) is 3 along each axis but about 4.2 in a straight line, so
        // the limit holds for each axis separately. The next row goes 4 along x and counts as
        // moved.
        QTest::newRow("pan within slop") << pan << QPointF(13, 7) << false << true;
        QTest::newRow("pan beyond slop") << pan << QPointF(14, 10) << true << true;
        QTest::newRow("click never asks for a frame") << click << QPointF(40, 40) << true << false;
    }
    void thePointerCountsAClickWithinThreePixels() {
        QFETCH(int, kind);
        QFETCH(QPointF, to);
        QFETCH(bool, moved);
        QFETCH(bool, frame);
        PointerGesture gesture;
        // Without a press there is nothing to follow, so tracking is refused.
        QVERIFY(!gesture.track({20, 20}));
        gesture.press({10, 10}, Qt::LeftButton);
        gesture.start(PointerGesture::Kind(kind));
        QCOMPARE(gesture.track(to), frame);
        QCOMPARE(gesture.moved(), moved);
        // The distance from the press is kept even within the slop, where the gesture doesn't yet
        // count as moved.
        QCOMPARE(gesture.delta(), to - QPointF(10, 10));
        // Taking the pending frame also clears it, so several moves before a frame lead to a
        // single update.
        QCOMPARE(gesture.takePending(), frame);
        QVERIFY(!gesture.takePending());
    }

    void theCursorFollowsTheGestureAndTheHover() {
        PointerGesture gesture;
        QSignalSpy active(&gesture, &PointerGesture::activeChanged);
        gesture.setHoverCursor(Qt::OpenHandCursor);
        gesture.start(PointerGesture::Kind::Pan);
        QCOMPARE(gesture.cursorShape(), int(Qt::ClosedHandCursor));
        gesture.start(PointerGesture::Kind::Connect);
        QCOMPARE(gesture.cursorShape(), int(Qt::CrossCursor));
        // Going from one gesture straight to another keeps the pointer active, so only the first
        // start is announced.
        QCOMPARE(active.count(), 1);
        gesture.setMoving({"a"}, {{1, 2}});
        gesture.finish();
        QVERIFY(gesture.moving().isEmpty());
        // Finishing also forgets the hover cursor set at the beginning. It doesn't return to the
        // open hand.
        QCOMPARE(gesture.cursorShape(), int(Qt::ArrowCursor));
        QCOMPARE(active.count(), 2);
    }

    void aDraftJoinsItsCandidateOrOpensTheMenu() {
        Board board(
            {make("text", "a", {0, 0, 300, 200}), make("config", "cfg", {600, 0, 300, 200})});
        ConnectionDraft *draft = board.editor->draft();
        draft->start("a", ConnectionRules::Port::Source, {300, 100});
        QVERIFY(board.editor->connections()->preview());
        // The point is 20 inside "cfg", whose left side is at x = 600, which makes that node the
        // candidate.
        draft->update({620, 100}, 1);
        QCOMPARE(draft->dropCandidateId(), QString("cfg"));
        const ConnectionDraft::Release joined = draft->release({620, 100}, 1);
        QCOMPARE(joined.kind, ConnectionDraft::Release::Join);
        QCOMPARE(joined.start.id, QString("a"));
        QCOMPARE(joined.candidate.id, QString("cfg"));
        QVERIFY(!draft->connecting());
        QVERIFY(!board.editor->connections()->preview());

        draft->start("a", ConnectionRules::Port::Source, {300, 100});
        // No node lies under (400, 600), so the release asks for the menu. The draft stays alive
        // with its start until close() is called.
        const ConnectionDraft::Release loose = draft->release({400, 600}, 1);
        QCOMPARE(loose.kind, ConnectionDraft::Release::Menu);
        QVERIFY(draft->menuOpen());
        QCOMPARE(draft->menuPosition(), QPointF(400, 600));
        QVERIFY(draft->connecting());
        draft->close();
        QVERIFY(!draft->menuOpen());
        QVERIFY(!draft->connecting());

        // Opening a board while the menu is up leaves no dashed line behind.
        draft->start("a", ConnectionRules::Port::Source, {300, 100});
        draft->release({400, 600}, 1);
        board.editor->open(board.id);
        QVERIFY(!draft->menuOpen());
        QVERIFY(!draft->connecting());
        QVERIFY(!board.editor->connections()->preview());
    }

    void aTextSessionWritesAtItsEndButNotForANodeThatLeft() {
        Board board({make("text", "t", {0, 0, 300, 200}), make("image", "p", {400, 0, 300, 200})});
        InlineTextSession *session = board.editor->textSession();
        // Only a node that holds text can begin a session. The picture is refused, and the session
        // is free for the next begin().
        QVERIFY(!session->begin("p"));
        QVERIFY(session->begin("t"));
        session->edit(QStringLiteral("新的"));
        // Ending writes the edit at once, without waiting for a pause in typing.
        session->end();
        QCOMPARE(board.node("t").content(), QStringLiteral("新的"));
        QVERIFY(!session->editing());

        QVERIFY(session->begin("t"));
        session->edit(QStringLiteral("丢弃"));
        session->drop();
        // Lets the event loop run, so that a write left behind on a short timer by drop() would
        // show up in the content.
        QTest::qWait(60);
        QCOMPARE(board.node("t").content(), QStringLiteral("新的"));
    }

    void steadyTypingReachesTheBoardWithinTheMaximumWait() {
        Board board({make("text", "t", {0, 0, 300, 200})});
        // This session is separate from the editor's own, with a pause of 200 ms and a maximum
        // wait of 300 ms.
        InlineTextSession session(board.editor->document(), board.editor->graph(), 200, nullptr,
                                  300);
        QVERIFY(session.begin("t"));
        QElapsedTimer typing;
        typing.start();
        QString text;
        // A key every 50 ms never leaves the 200 ms pause.
        while (typing.elapsed() < 700 && board.node("t").content().isEmpty()) {
            text += QLatin1Char('a');
            session.edit(text);
            QTest::qWait(50);
        }
        QVERIFY(!board.node("t").content().isEmpty());
        // The write during typing doesn't end the session, and keys typed after it still have to
        // reach the board here.
        session.end();
        QCOMPARE(board.node("t").content(), text);
    }

    void groupMarksRunOutOnTheClockAndClosingMembersStayDrawnMeanwhile() {
        Board board({make("image", "root", {0, 0, 100, 100}, group({"m1", "m2"}, true)),
                     make("image", "m1", {0, 0, 100, 100}), make("image", "m2", {0, 0, 100, 100})});
        GroupMotion *motion = board.editor->groupMotion();
        board.editor->toggleGroup("root");
        QVERIFY(motion->isClosing("root"));
        // The graph hides the members as soon as the group is closed. The motion part alone
        // remembers that they are still to be drawn.
        QVERIFY(board.editor->graph()->isHidden("m1"));
        QVERIFY(motion->isClosingMember("m1"));
        QSignalSpy marks(motion, &GroupMotion::marksChanged);
        // The clock is a plain value moved by hand, so the test needs no real waiting. One
        // millisecond before the end the mark must still stand, and at exactly ClosingMs it goes.
        board.now += ImageGroupLayout::ClosingMs - 1;
        motion->expire();
        QCOMPARE(marks.count(), 0);
        board.now += 1;
        motion->expire();
        QCOMPARE(marks.count(), 1);
        QVERIFY(!motion->isClosing("root"));
        QVERIFY(!motion->isClosingMember("m1"));
    }

    void nodesComingIntoViewArePlacedWhileTheFrameHasTime_data() {
        QTest::addColumn<int>("freeSlots");
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("timeFor");
        QTest::addColumn<int>("placed");
        // `timeFor`: how many more nodes the frame has time for after the first (−1: no limit).
        QTest::newRow("new slots, time for all") << 0 << 10 << -1 << 6;
        QTest::newRow("new slots, the count stops first") << 0 << 4 << -1 << 4;
        // The first node is placed without asking and two more are allowed, which makes three.
        QTest::newRow("new slots, time for three") << 0 << 10 << 2 << 3;
        QTest::newRow("new slots, no time still makes one") << 0 << 10 << 0 << 1;
        QTest::newRow("new slots, a zero count makes none") << 0 << 0 << 0 << 0;
        // The budget limits newly made slots only. With six free ones a budget of 0 still places
        // all six.
        QTest::newRow("reused slots, time for all") << 6 << 0 << -1 << 6;
        QTest::newRow("reused slots, time for three") << 6 << 10 << 2 << 3;
        QTest::newRow("reused slots, no time still fills one") << 6 << 0 << 0 << 1;
        // Two nodes take the free slots and the third gets a new one, which ends with three rows.
        QTest::newRow("reused first, then new") << 2 << 10 << 2 << 3;
    }
    void nodesComingIntoViewArePlacedWhileTheFrameHasTime() {
        QFETCH(int, freeSlots);
        QFETCH(int, budget);
        QFETCH(int, timeFor);
        QFETCH(int, placed);
        const auto views = [](const QString &prefix, int count) {
            QList<NodeView> made;
            for (int i = 0; i < count; ++i) {
                NodeView view;
                view.id = prefix + QString::number(i);
                view.kind = QStringLiteral("text");
                made.append(view);
            }
            return made;
        };
        CanvasNodeModel model;
        // Fills the slots and then empties them: the rows stay in the model but show nothing,
        // ready for reuse. The "old" ids differ from the "n" ids below, so no row can be matched
        // by its id.
        model.sync(views(QStringLiteral("old"), freeSlots), freeSlots);
        model.sync({}, 0);
        QCOMPARE(model.rowCount(), freeSlots);
        QCOMPARE(model.shownCount(), 0);

        const QList<NodeView> coming = views(QStringLiteral("n"), 6);
        int asked = 0;
        int placedWhenAsked = -1;
        // With `timeFor` at 2 the answers are yes, yes, no. The counter stays untouched when there
        // is no limit. The return value lists the nodes that found no place.
        const QStringList waiting = model.sync(coming, budget, [&] {
            // Asked before each placement but the first, with the earlier ones in place.
            if (placedWhenAsked < 0)
                placedWhenAsked = model.shownCount();
            return timeFor < 0 || asked++ < timeFor;
        });
        QCOMPARE(model.shownCount(), placed);
        QCOMPARE(waiting.size(), 6 - placed);
        // The first nodes of the list come first.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(model.rowOf(coming[i].id) >= 0, i < placed);
        // Free rows are used before new ones are made: six free and three placed stay at six, two
        // free and three placed give three.
        QCOMPARE(model.rowCount(), std::max(freeSlots, placed));
        if (placed > 1)
            QCOMPARE(placedWhenAsked, 1);

        // The next call goes on with the ones that waited and keeps the ones placed.
        const int firstRow = model.rowOf(coming[0].id);
        model.sync(coming, 10);
        QCOMPARE(model.shownCount(), 6);
        if (placed > 0)
            QCOMPARE(model.rowOf(coming[0].id), firstRow);
    }

    void aLayerLetsGoOfTheEditorItLeaves() {
        Board first({make("text", "a", {0, 0, 300, 200})});
        Board second({make("text", "b", {0, 0, 300, 200})});
        // Declared after both boards, so it is destroyed before the editors it was attached to.
        CanvasInputArea area;
        area.setEditor(first.editor.get());
        first.editor->hoverMove({500, 500});
        QCOMPARE(area.cursor().shape(), Qt::OpenHandCursor);
        area.setEditor(second.editor.get());
        // The area takes the cursor of the new editor right away, without waiting for the next
        // hover.
        QCOMPARE(area.cursor().shape(), Qt::ArrowCursor);
        // Passing over the node and out again gives the first editor's cursor a chance to change.
        // Staying on empty space would change nothing and prove nothing.
        first.editor->hoverMove({100, 100});
        first.editor->hoverMove({500, 500});
        QCOMPARE(first.editor->gesture()->cursorShape(), int(Qt::OpenHandCursor));
        QCOMPARE(area.cursor().shape(), Qt::ArrowCursor);
        second.editor->hoverMove({500, 500});
        QCOMPARE(area.cursor().shape(), Qt::OpenHandCursor);
    }
};

// Supplies main() with the application object and event loop that the waits and timers above rely
// on. The .moc file must be included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(CanvasEditorPartsTest)
#include "tst_canvas_editor_parts.moc"
