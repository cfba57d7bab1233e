/*
 * Checks the canvas's calculations and rules without a window or service: viewport zooming, node
 * placement, strokes, previews, the minimap, resizing, connections and picture groups. A function
 * ending in _data fills a table, and Qt Test then runs its partner once per row, fetching the
 * columns by name and type. The small helpers below build viewports and nodes from plain numbers.
 * Tests share no state, so each can be changed or run alone. Results that involve division are
 * mostly compared with a tolerance, the others exactly.
 */
#include "BackgroundPattern.h"
#include "BoardPreview.h"
#include "ConnectionRules.h"
#include "DataUrl.h"
#include "DropCandidates.h"
#include "ImageGroupLayout.h"
#include "MinimapLayout.h"
#include "NodeGeometry.h"
#include "NodePlacement.h"
#include "ResizeRules.h"
#include "StrokeMesh.h"
#include "ViewportMath.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLineF>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

namespace {
// NaN and infinity stand for broken stored or computed numbers that the functions must turn into
// something usable.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A viewport maps world to screen as world * k + (x, y). With view(100, 50, 2) the world point
// (100, 100) appears at (300, 250).
CanvasViewport view(double x, double y, double k) {
    CanvasViewport v;
    v.x = x;
    v.y = y;
    v.k = k;
    return v;
}

// The box becomes position, width and height, so rows can state a node as one rectangle. With an
// empty box the node lies at the origin without a size, enough for tests that look only at ids,
// types or metadata.
CanvasNode node(const QString &id, const QString &type, QRectF box, QJsonObject metadata = {}) {
    CanvasNode made;
    made.id = id;
    made.type = type;
    made.position = box.topLeft();
    made.width = box.width();
    made.height = box.height();
    made.metadata = metadata;
    return made;
}

// An absolute tolerance in pixels or units. A NaN makes the comparison false, so a result that is
// not a number fails instead of slipping through.
bool near(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}

// One flat colour, so a preview shows the same colour however it scales or crops the picture.
QByteArray pngOf(const QColor &colour) {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Whether the preview shows about `expected` at a point (straight RGB, rounding allowed).
bool showsAt(const QImage &image, QPoint point, const QColor &expected) {
    // Alpha is checked apart from the colour, because a fully transparent pixel can still carry
    // matching red, green and blue values.
    const QColor shown = image.pixelColor(point).toRgb();
    return std::abs(shown.red() - expected.red()) <= 3 &&
           std::abs(shown.green() - expected.green()) <= 3 &&
           std::abs(shown.blue() - expected.blue()) <= 3 && shown.alpha() > 0;
}
} // namespace

// Test tables keep their cells in variants, so these types must be known to the meta-type system.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ResizeRules::Corner)
Q_DECLARE_METATYPE(ConnectionRules::Port)
Q_DECLARE_METATYPE(CanvasViewport)

// The canvas's geometry and rules, with the numbers the view is built on.
class CanvasGeometryTest : public QObject {
    Q_OBJECT

private slots:
    // The scale is multiplied by 1.1 to the power of -deltaY / 100 and then held between 0.05 and
    // 5. At scale 2 a delta of 50 gives 2 / 1.0488, about 1.907; at 5 one step in would give 5.5
    // and stays at 5.
    void wheelZoomKeepsThePointUnderThePointer_data() {
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("deltaY");
        QTest::addColumn<double>("expected");
        QTest::newRow("one step out") << 1.0 << 100.0 << 1 / 1.1;
        QTest::newRow("one step in") << 1.0 << -100.0 << 1.1;
        QTest::newRow("half a step") << 2.0 << 50.0 << 2 * std::pow(1.1, -0.5);
        QTest::newRow("in at the top stays") << 5.0 << -100.0 << 5.0;
        QTest::newRow("out at the bottom stays") << 0.05 << 300.0 << 0.05;
        QTest::newRow("huge delta clamps") << 1.0 << -100000.0 << 5.0;
    }
    // At scale 1 the pointer (333, 211) lies over world (213, 251). One step out gives x = 333 -
    // 213 / 1.1, about 139.36, which keeps that world point under the pointer. The check also
    // covers the clamped rows, where the view must not slide.
    void wheelZoomKeepsThePointUnderThePointer() {
        QFETCH(double, k);
        QFETCH(double, deltaY);
        QFETCH(double, expected);
        const CanvasViewport before = view(120, -40, k);
        const QPointF pointer(333, 211);
        const QPointF world = ViewportMath::screenToWorld(before, pointer);
        const CanvasViewport after = ViewportMath::wheelZoom(before, pointer, deltaY);
        QVERIFY(near(after.k, expected));
        const QPointF still = ViewportMath::worldToScreen(after, world);
        QVERIFY(near(still.x(), pointer.x()) && near(still.y(), pointer.y()));
    }

    // Values outside the range go to the nearest limit, while NaN has no nearest limit and becomes
    // 100 %.
    void zoomToKeepsTheViewCentre_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("percent");
        QTest::newRow("slider at 5") << 0.05 << 0.05 << 5;
        QTest::newRow("slider at 500") << 5.0 << 5.0 << 500;
        QTest::newRow("above the range") << 12.0 << 5.0 << 500;
        QTest::newRow("below the range") << 0.001 << 0.05 << 5;
        QTest::newRow("not a number") << NaN << 1.0 << 100;
    }
    // The centre of the start view is world ((800 + 300) / 0.8, (450 - 75) / 0.8) = (1375,
    // 468.75). At scale 5 the new offset must be 800 - 6875 = -6075 across and 450 - 2343.75 =
    // -1893.75 down.
    void zoomToKeepsTheViewCentre() {
        QFETCH(double, scale);
        QFETCH(double, expected);
        QFETCH(int, percent);
        const QSizeF area(1600, 900);
        const CanvasViewport before = view(-300, 75, 0.8);
        const QPointF centre = ViewportMath::viewCentre(before, area);
        const CanvasViewport after = ViewportMath::zoomTo(before, scale, area);
        QVERIFY(near(after.k, expected));
        // Rounded, not cut off, since a scale such as 0.05 has no exact binary form and could land
        // just below a whole percentage.
        QCOMPARE(int(std::lround(after.k * 100)), percent);
        const QPointF kept = ViewportMath::viewCentre(after, area);
        QVERIFY(near(kept.x(), centre.x()) && near(kept.y(), centre.y()));
    }

    // Reset puts the world origin in the middle of the area at 100 %. Centring keeps the scale of
    // 2 and ignores the old offset: world (100, 50) is (200, 100) in scaled pixels, so the offset
    // becomes (600, 350).
    void resetAndFocusCentreTheArea() {
        const CanvasViewport reset = ViewportMath::reset({1600, 900});
        QCOMPARE(reset, view(800, 450, 1));
        // An area never measured counts as 1200 x 720.
        QCOMPARE(ViewportMath::reset({}), view(600, 360, 1));
        const CanvasViewport focused =
            ViewportMath::centreOn(view(10, 10, 2), QPointF(100, 50), {1600, 900});
        QCOMPARE(focused, view(800 - 200, 450 - 100, 2));
    }

    // The scale is the smallest of the cap, the free width over the content width and the free
    // height over the content height, but not below 0.05; the content is then centred. A 1200 x
    // 720 area leaves 1000 x 520 inside the margins.
    void fitShowsTheWholeRectangle_data() {
        QTest::addColumn<QRectF>("world");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<double>("maxScale");
        QTest::addColumn<CanvasViewport>("expected");
        // Every row uses a 100-pixel margin.
        QTest::newRow("fits at 100 %")
            << QRectF(0, 0, 1000, 500) << QSizeF(1200, 720) << 1.0 << view(100, 110, 1);
        // 1000 / 4000 is 0.25. The content is then 250 pixels high, so it starts at (720 - 250) /
        // 2 = 235.
        QTest::newRow("wide content shrinks to its width")
            << QRectF(0, 0, 4000, 1000) << QSizeF(1200, 720) << 1.0 << view(100, 235, 0.25);
        // 520 / 2600 is 0.2. The middle of the content is world (0, 1200), which gives y = 360 -
        // 240 = 120.
        QTest::newRow("tall content shrinks to its height")
            << QRectF(-100, -100, 200, 2600) << QSizeF(1200, 720) << 1.0 << view(600, 120, 0.2);
        QTest::newRow("a small node zooms in up to the cap")
            << QRectF(0, 0, 100, 50) << QSizeF(1200, 720) << 2.0 << view(500, 310, 2);
        // 1000 / 1e6 would be 0.001, so the floor of 0.05 applies. The middle at 500000 becomes
        // 25000 pixels, hence 600 - 25000 = -24400.
        QTest::newRow("a huge board stops at 5 %")
            << QRectF(0, 0, 1e6, 1e6) << QSizeF(1200, 720) << 1.0 << view(-24400, -24640, 0.05);
        // Without a width or height there is nothing to divide by; the cap of 1 becomes the scale
        // and the point goes to the middle, 600 - 10 and 360 - 20.
        QTest::newRow("a point only centres")
            << QRectF(10, 20, 0, 0) << QSizeF(1200, 720) << 1.0 << view(590, 340, 1);
        // A margin of 100 on both sides would use up all 200 pixels. It has to give way for the
        // node to fit at 100 %.
        QTest::newRow("the margin shrinks in a tiny area")
            << QRectF(0, 0, 100, 100) << QSizeF(200, 200) << 1.0 << view(50, 50, 1);
        QTest::newRow("an unmeasured area counts as 1200 x 720")
            << QRectF(0, 0, 1000, 500) << QSizeF() << 1.0 << view(100, 110, 1);
    }
    void fitShowsTheWholeRectangle() {
        QFETCH(QRectF, world);
        QFETCH(QSizeF, area);
        QFETCH(double, maxScale);
        QFETCH(CanvasViewport, expected);
        const CanvasViewport fitted = ViewportMath::fit(world, area, 100, maxScale);
        QVERIFY2(
            near(fitted.x, expected.x) && near(fitted.y, expected.y) && near(fitted.k, expected.k),
            qPrintable(QStringLiteral("%1, %2, %3").arg(fitted.x).arg(fitted.y).arg(fitted.k)));
        // Unless the 5 % floor holds, the whole rectangle lies inside the area.
        if (fitted.k > ViewportMath::MinScale && !world.isEmpty()) {
            const QSizeF used = area.isEmpty() ? ViewportMath::DefaultArea : area;
            const QRectF shown = ViewportMath::visibleWorld(fitted, used);
            QVERIFY(shown.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(world));
        }
    }

    // The reset view of a 1600 x 900 area shows world (-800, -450) to (800, 450). If any node
    // overlaps that, the plain reset stands; if none does, the nearest node is centred at 100 %.
    void resetKeepsTheContentInView_data() {
        QTest::addColumn<QList<QRectF>>("content");
        QTest::addColumn<CanvasViewport>("expected");
        QTest::newRow("empty board") << QList<QRectF>{} << view(800, 450, 1);
        QTest::newRow("a node near the origin")
            << QList<QRectF>{{-100, -100, 200, 200}, {9000, 9000, 100, 100}} << view(800, 450, 1);
        // The node spans 790 to 890, so a strip of 10 units is still in view and that is enough.
        QTest::newRow("a node just inside the edge")
            << QList<QRectF>{{790, 0, 100, 100}} << view(800, 450, 1);
        // The second box is nearer to the origin. Its middle is (5100, 5050), which the expected
        // offset moves to the middle of the area.
        QTest::newRow("everything far away: the node nearest the origin at 100 %")
            << QList<QRectF>{{5800, 5900, 200, 100}, {5000, 5000, 200, 100}}
            << view(800 - 5100, 450 - 5050, 1);
        // The first box comes as near as (-1000, 1000), about 1414 away, and the second as near as
        // 3000. By their middles, about 5109 and 3050, the second would win, so this row tells the
        // two measures apart.
        QTest::newRow("nearest by its edge, not its middle")
            << QList<QRectF>{{-9000, 1000, 8000, 100}, {3000, 0, 100, 100}}
            << view(800 + 5000, 450 - 1050, 1);
        QTest::newRow("touching the edge counts as out of view")
            << QList<QRectF>{{800, 0, 100, 100}} << view(800 - 850, 450 - 50, 1);
    }
    void resetKeepsTheContentInView() {
        QFETCH(QList<QRectF>, content);
        QFETCH(CanvasViewport, expected);
        QCOMPARE(ViewportMath::resetKeeping({1600, 900}, content), expected);
    }

    // A new node keeps 24 units of space around others. The wanted spot is used if it is free,
    // otherwise the free one nearest to it.
    void newNodesGoToTheNearestFreeSpot_data() {
        QTest::addColumn<QRectF>("wanted");
        QTest::addColumn<QList<QRectF>>("taken");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("empty board")
            << QRectF(-170, -120, 340, 240) << QList<QRectF>{} << QPointF(-170, -120);
        QTest::newRow("a free spot stays")
            << QRectF(-170, -120, 340, 240) << QList<QRectF>{{400, 400, 100, 100}}
            << QPointF(-170, -120);
        QTest::newRow("the gap exactly is free")
            << QRectF(124, 0, 100, 100) << QList<QRectF>{{0, 0, 100, 100}} << QPointF(124, 0);
        // Above is 244 away, below 284, left and right 364.
        QTest::newRow("occupied centre: the nearest side")
            << QRectF(-170, -120, 340, 240) << QList<QRectF>{{-170, -100, 340, 240}}
            << QPointF(-170, -364);
        // The block covers x from -248 to 224 and y from -124 to 348. The 60-unit node fits above
        // it at -124 - 24 - 60 = -208, a shorter move than the 248 it would take to pass on the
        // right.
        QList<QRectF> crowd;
        for (int column = -2; column <= 1; ++column)
            for (int row = -1; row <= 2; ++row)
                crowd.append(QRectF(column * 124, row * 124, 100, 100));
        // A 4 x 4 block with 24-unit gaps: the short node fits above it first.
        QTest::newRow("crowded neighbourhood")
            << QRectF(0, 0, 100, 60) << crowd << QPointF(0, -208);
        // The small box ends at x = 150, so the new node starts at 174. Going below would take
        // 274, and left or above more than 4800.
        QTest::newRow("a huge new node beside a small one")
            << QRectF(0, 0, 5000, 5000) << QList<QRectF>{{100, 200, 50, 50}} << QPointF(174, 0);
        // Above the box the node starts at -4000 - 24 - 100 = -4124. The moves to the right
        // (5024), left (5124) and below (6024) are all longer.
        QTest::newRow("a huge node in the way")
            << QRectF(0, 0, 100, 100) << QList<QRectF>{{-5000, -4000, 10000, 10000}}
            << QPointF(0, -4124);
        // A box with NaN or infinity has no usable edges and must not push the new node away.
        QTest::newRow("broken boxes are ignored")
            << QRectF(0, 0, 100, 100) << QList<QRectF>{{NaN, 0, 100, 100}, {0, 0, Inf, 100}}
            << QPointF(0, 0);
    }
    void newNodesGoToTheNearestFreeSpot() {
        QFETCH(QRectF, wanted);
        QFETCH(QList<QRectF>, taken);
        QFETCH(QPointF, expected);
        const QPointF spot = NodePlacement::freeSpot(wanted, taken);
        QCOMPARE(spot, expected);
        const QRectF placed(spot, wanted.size());
        // The same broken boxes are left out here, because an overlap with them means nothing.
        for (const QRectF &box : taken)
            if (std::isfinite(box.width()) && std::isfinite(box.x()))
                QVERIFY(!placed.intersects(box));
    }

    void placingOneAfterAnotherCoversNothing() {
        // Five nodes added at the same view centre, each placed before the next.
        QList<QRectF> taken;
        // A step up or down is 240 + 24 = 264 and a step sideways 340 + 24 = 364. The first node
        // and its four sides make five places, all well within the 800 allowed below.
        for (int i = 0; i < 5; ++i) {
            const QRectF wanted(-170, -120, 340, 240);
            const QRectF placed(NodePlacement::freeSpot(wanted, taken), wanted.size());
            for (const QRectF &box : std::as_const(taken))
                QVERIFY(!placed.intersects(box));
            // Each lands next to the crowd, not far away.
            QVERIFY(QLineF(placed.topLeft(), wanted.topLeft()).length() < 800);
            taken.append(placed);
        }
    }

    // Neighbouring points are joined by three strips, fringe, core and fringe, of two triangles
    // each, so a segment has six. Three points give 12, and 24 curve segments give 144. Fewer than
    // two points draw nothing.
    void strokesCarryAFadingFringe_data() {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<int>("triangles");
        QTest::newRow("nothing to draw") << QList<QPointF>{} << 0;
        QTest::newRow("a single point") << QList<QPointF>{{5, 5}} << 0;
        QTest::newRow("a straight segment") << QList<QPointF>{{0, 0}, {10, 0}} << 6;
        QTest::newRow("a bend") << QList<QPointF>{{0, 0}, {10, 0}, {10, 10}} << 12;
        // Repeated points still make segments. They have no direction, which must not turn into a
        // division by zero.
        QTest::newRow("repeated points") << QList<QPointF>{{3, 3}, {3, 3}, {3, 3}} << 12;
        QTest::newRow("a sampled curve")
            << NodeGeometry::tessellate(NodeGeometry::connectionCurve({0, 0}, {300, 120}), 24)
            << 24 * 6;
    }
    void strokesCarryAFadingFringe() {
        QFETCH(QList<QPointF>, points);
        QFETCH(int, triangles);
        StrokeMesh::Mesh mesh;
        // A line already in the mesh: the new one's indices start after its vertices.
        StrokeMesh::append(mesh, {{-50, -50}, {-40, -50}}, 1, 0.5);
        // The first line has two points of four vertices each, so the indices of the new line must
        // start at 8. An index below that would join it to the line before.
        const qsizetype before = mesh.vertices.size();
        const qsizetype indicesBefore = mesh.indices.size();
        StrokeMesh::append(mesh, points, 1, 0.5);
        const qsizetype added = mesh.vertices.size() - before;
        QCOMPARE(added, points.size() < 2 ? 0 : points.size() * StrokeMesh::VerticesPerPoint);
        const qsizetype indices = mesh.indices.size() - indicesBefore;
        QCOMPARE(indices, qsizetype(triangles) * 3);
        // Both limits matter: too low would reach into the earlier line, too high past the end of
        // the vertices.
        for (qsizetype i = indicesBefore; i < mesh.indices.size(); ++i)
            QVERIFY(mesh.indices[i] >= before && mesh.indices[i] < mesh.vertices.size());
        for (qsizetype i = before; i < mesh.vertices.size(); ++i) {
            const StrokeMesh::Vertex &v = mesh.vertices[i];
            // Fails if a segment of zero length was divided by its own length to get a direction.
            QVERIFY(std::isfinite(v.x) && std::isfinite(v.y));
            // Across each point: fringe, core, core, fringe.
            const int lane = int((i - before) % StrokeMesh::VerticesPerPoint);
            QCOMPARE(v.alpha, lane == 0 || lane == 3 ? 0.0f : 1.0f);
            // The core lies 1 from the line and the fringe 0.5 further out.
            const QPointF at = points[(i - before) / StrokeMesh::VerticesPerPoint];
            // The distance is taken from the point itself, so it holds at corners too. In the
            // right-angled bend a pointed join would put the core about 1.41 away instead of 1.
            const double offset = std::hypot(v.x - at.x(), v.y - at.y());
            QVERIFY2(std::fabs(offset - (lane == 0 || lane == 3 ? 1.5 : 1.0)) < 1e-4,
                     qPrintable(QString::number(offset)));
        }
    }

    // Half a width of 1 plus a fringe of 0.5 on each side of a horizontal line gives heights of
    // 1.5, 1, -1 and -1.5, in that order across the line.
    void aStraightStrokeIsItsWidthPlusTheFringe() {
        StrokeMesh::Mesh mesh;
        StrokeMesh::append(mesh, {{0, 0}, {10, 0}}, 1, 0.5);
        QList<float> across;
        for (int i = 0; i < StrokeMesh::VerticesPerPoint; ++i)
            across.append(mesh.vertices[i].y);
        QCOMPARE(across, (QList<float>{1.5f, 1.0f, -1.0f, -1.5f}));
        // Every triangle spans the segment, none is flat.
        for (qsizetype t = 0; t < mesh.indices.size(); t += 3) {
            // The cross product is twice the signed area. Only its size is tested, so triangles
            // may turn either way.
            const auto &a = mesh.vertices[mesh.indices[t]];
            const auto &b = mesh.vertices[mesh.indices[t + 1]];
            const auto &c = mesh.vertices[mesh.indices[t + 2]];
            const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            QVERIFY(std::fabs(area) > 1e-6);
        }
    }

    // The padding leaves 284 x 80. The scale is the smallest of 0.25, 284 / width and 80 / height,
    // and the drawing is centred.
    void boardPreviewsFitTheBoard_data() {
        QTest::addColumn<QList<QRectF>>("boxes");
        QTest::addColumn<QList<QRectF>>("expected");
        // A 300 x 96 card preview with 8 pixels of padding.
        QTest::newRow("empty board") << QList<QRectF>{} << QList<QRectF>{};
        // A quarter of 340 x 240 is 85 x 60, centred at (300 - 85) / 2 = 107.5 and (96 - 60) / 2 =
        // 18. The cap keeps a single node from filling the card.
        QTest::newRow("a lone node stays at a quarter")
            << QList<QRectF>{{1000, 1000, 340, 240}} << QList<QRectF>{{107.5, 18, 85, 60}};
        // Together they are 740 x 240, or 185 x 60 at a quarter, so the first starts at 57.5 and
        // the second 400 / 4 = 100 further on.
        QTest::newRow("two nodes side by side")
            << QList<QRectF>{{0, 0, 340, 240}, {400, 0, 340, 240}}
            << QList<QRectF>{{57.5, 18, 85, 60}, {157.5, 18, 85, 60}};
        // 284 / 2840 is 0.1, so the boxes become 10 x 10. The second starts at 8 + 274 = 282 and
        // ends exactly at the right padding.
        QTest::newRow("a wide board shrinks to the width")
            << QList<QRectF>{{0, 0, 100, 100}, {2740, 0, 100, 100}}
            << QList<QRectF>{{8, 43, 10, 10}, {282, 43, 10, 10}};
    }
    void boardPreviewsFitTheBoard() {
        QFETCH(QList<QRectF>, boxes);
        QFETCH(QList<QRectF>, expected);
        const QList<QRectF> placed = BoardPreview::layout(boxes, {300, 96});
        QCOMPARE(placed.size(), expected.size());
        for (qsizetype i = 0; i < placed.size(); ++i)
            QVERIFY2(near(placed[i].x(), expected[i].x()) && near(placed[i].y(), expected[i].y()) &&
                         near(placed[i].width(), expected[i].width()) &&
                         near(placed[i].height(), expected[i].height()),
                     qPrintable(QStringLiteral("%1, %2, %3 x %4")
                                    .arg(placed[i].x())
                                    .arg(placed[i].y())
                                    .arg(placed[i].width())
                                    .arg(placed[i].height())));
    }

    void boardPreviewsDrawNodesAndPictures() {
        QTemporaryDir folder;
        const QString file = folder.filePath("blue.png");
        {
            // The inner scope closes the file, so that its bytes are on disk before the preview
            // reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(pngOf(Qt::blue));
        }
        // Text, an inline red picture and a stored blue one side by side; a hidden group member
        // far away must neither be drawn nor widen the layout.
        const QList<CanvasNode> nodes{
            node("t", "text", {0, 0, 340, 240}),
            node("red", "image", {400, 0, 340, 240},
                 {{"content", DataUrl::fromBytes(pngOf(Qt::red), "image/png")},
                  {"isBatchRoot", true},
                  {"batchChildIds", QJsonArray{"member"}}}),
            node("blue", "image", {800, 0, 340, 240}, {{"content", "file:///elsewhere.png"}}),
            node("member", "image", {9000, 9000, 340, 240}, {{"batchRootId", "red"}}),
            node("nothing", "image", {1200, 0, 340, 240})};
        // The map leads from node id to file. The blue node's own content names a different
        // address, so the blue seen below must come from the map.
        const QImage image = BoardPreview::render(nodes, {{"blue", file}}, {400, 96}, false);
        QCOMPARE(image.size(), QSize(400, 96));
        // Bounds 1540 x 240 at a quarter: 385 x 60 from (7.5, 18).
        QVERIFY(showsAt(image, {50, 48}, QColor(0x78, 0x71, 0x6c)));
        // The four boxes start at 7.5, 107.5, 207.5 and 307.5 and are 85 wide, so x = 50, 150, 250
        // and 350 are their middles; y = 48 is the middle of the height.
        QVERIFY(showsAt(image, {150, 48}, Qt::red));
        QVERIFY(showsAt(image, {250, 48}, Qt::blue));
        // An image node without a picture is a green box.
        QVERIFY(showsAt(image, {350, 48}, QColor(0x10, 0xb9, 0x81)));
        // Corners stay clear: rounded boxes, transparent around them.
        QCOMPARE(image.pixelColor(8, 18).alpha(), 0);
        QCOMPARE(image.pixelColor(2, 2).alpha(), 0);

        const QImage dark = BoardPreview::render(nodes, {}, {400, 96}, true);
        QVERIFY(showsAt(dark, {50, 48}, QColor(0xd6, 0xd3, 0xd1)));
        // Without its file the stored picture is a plain image box.
        QVERIFY(showsAt(dark, {250, 48}, QColor(0x10, 0xb9, 0x81)));

        // No nodes still give an image of the asked size, fully transparent. Every eighth pixel is
        // enough to notice a fill.
        const QImage empty = BoardPreview::render({}, {}, {400, 96}, false);
        for (int y = 0; y < empty.height(); y += 8)
            for (int x = 0; x < empty.width(); x += 8)
                QCOMPARE(empty.pixelColor(x, y).alpha(), 0);
    }

    // The two directions must undo each other exactly. In the broken viewport NaN and infinite
    // offsets become 0, while a scale of 0 is a real number and so rises to the floor of 0.05, not
    // to 1.
    void screenToWorldAndBack() {
        const CanvasViewport v = view(100, 50, 2);
        QCOMPARE(ViewportMath::screenToWorld(v, {300, 250}), QPointF(100, 100));
        QCOMPARE(ViewportMath::worldToScreen(v, {100, 100}), QPointF(300, 250));
        // A broken stored viewport is read as a usable one.
        const CanvasViewport broken = ViewportMath::sanitize(view(NaN, Inf, 0));
        QCOMPARE(broken, view(0, 0, 0.05));
    }

    void cullingUsesTheMarginAndStrictOverlap_data() {
        QTest::addColumn<double>("k");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<bool>("drawn");
        // At k = 1 the area 1000 x 800 shows world (0, 0)–(1000, 800); the margin adds 280.
        QTest::newRow("inside") << 1.0 << QRectF(10, 10, 100, 100) << true;
        // The box spans -300 to -200 and the margin begins at -280, so 80 units overlap.
        QTest::newRow("in the margin") << 1.0 << QRectF(-300, 10, 100, 100) << true;
        // The box ends at -280, exactly where the margin begins. A shared edge is not an overlap.
        QTest::newRow("touching the margin's edge") << 1.0 << QRectF(-380, 10, 100, 100) << false;
        QTest::newRow("beyond the margin") << 1.0 << QRectF(1290, 10, 100, 100) << false;
        // If the margin were 280 screen pixels, it would be only 70 units at scale 4 and the box
        // ending at -170 would be left out.
        QTest::newRow("margin in world units when zoomed in")
            << 4.0 << QRectF(-270, 10, 100, 100) << true;
        // At 0.1 the same area shows 10000 x 8000 units, which holds this box even without the
        // margin.
        QTest::newRow("zoomed out sees further") << 0.1 << QRectF(9000, 7000, 100, 100) << true;
    }
    void cullingUsesTheMarginAndStrictOverlap() {
        QFETCH(double, k);
        QFETCH(QRectF, box);
        QFETCH(bool, drawn);
        const QRectF cull = ViewportMath::cullRect(view(0, 0, k), {1000, 800});
        QCOMPARE(ViewportMath::overlapsStrictly(box, cull), drawn);
    }

    // The dot radius jumps at a scale of 0.12, with 0.12 itself already on the larger side. The
    // pattern cell is 48 world units, so 24 pixels at half scale.
    void patternFollowsTheZoom() {
        QCOMPARE(ViewportMath::dotRadius(0.1), 0.8);
        QCOMPARE(ViewportMath::dotRadius(0.12), 1.15);
        QCOMPARE(ViewportMath::dotRadius(3), 1.15);
        QCOMPARE(ViewportMath::patternCellPixels(0.5), 24.0);
    }

    // Lines stand at offset + n * 48 * k for whole n, from 0 up to but not including the extent.
    void backgroundLinesLieOnTheWorldGrid_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("k");
        QTest::addColumn<double>("extent");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("origin at the edge") << 0.0 << 1.0 << 100.0 << QList<double>{0, 48, 96};
        QTest::newRow("origin left of the area") << -10.0 << 1.0 << 100.0 << QList<double>{38, 86};
        QTest::newRow("origin far right") << 130.0 << 1.0 << 100.0 << QList<double>{34, 82};
        // The step is 24 pixels: 5, 29, 53; the next at 77 lies beyond 60.
        QTest::newRow("half scale") << 5.0 << 0.5 << 60.0 << QList<double>{5, 29, 53};
        QTest::newRow("a line exactly at the far edge is outside")
            << 0.0 << 1.0 << 96.0 << QList<double>{0, 48};
        QTest::newRow("empty area") << 0.0 << 1.0 << 0.0 << QList<double>{};
        QTest::newRow("offset not a number")
            << std::numeric_limits<double>::quiet_NaN() << 1.0 << 100.0 << QList<double>{};
    }
    void backgroundLinesLieOnTheWorldGrid() {
        QFETCH(double, offset);
        QFETCH(double, k);
        QFETCH(double, extent);
        QFETCH(QList<double>, expected);
        const QList<double> lines = BackgroundPattern::linePositions(offset, k, extent);
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(near(lines[i], expected[i]), qPrintable(QString::number(lines[i])));
    }

    void backgroundLinesStayFewAndExactWhenZoomedOut() {
        // At 5 % a line every 2.4 pixels: the positions must not drift off the grid over a wide
        // area, nor leave a gap where a world line crosses.
        const QList<double> lines = BackgroundPattern::linePositions(-123456.7, 0.05, 3840);
        QCOMPARE(lines.size(), 1600);
        for (double at : lines) {
            const double cells = (at + 123456.7) / 2.4;
            QVERIFY2(near(cells, std::round(cells)), qPrintable(QString::number(at)));
        }
    }

    void backgroundLineColourIsThePatternOverTheBackground() {
        // White at an opacity of 0.4 over black is 255 * 0.4 = 102.
        QCOMPARE(BackgroundPattern::lineColor(QColor(255, 255, 255), QColor(0, 0, 0)),
                 QColor(102, 102, 102));
        // The theme's colours carry their own alpha, which the layer's opacity multiplies.
        const QColor dark =
            BackgroundPattern::lineColor(QColor(245, 245, 244, 26), QColor(0x18, 0x17, 0x15));
        QCOMPARE(dark.alpha(), 255);
        // 0x18 is 24, so red should be 24 + 221 * 0.4 * 26 / 255, about 33. One unit either way is
        // left for rounding.
        QVERIFY(qAbs(dark.red() - (0x18 + (245 - 0x18) * 0.4 * 26 / 255)) <= 1);
    }

    void minimapFitsTheBoard() {
        // An empty board counts as 1000 x 1000 around the origin. In the 240 x 160 map the height
        // decides: 160 / 1000 = 0.16, and the 80 pixels left across are split into 40 on each
        // side.
        const MinimapLayout empty = MinimapLayout::fit({});
        QCOMPARE(empty.world, QRectF(-500, -500, 1000, 1000));
        QCOMPARE(empty.scale, 0.16);
        QCOMPARE(empty.offset, QPointF(40, 0));
        // A single node still gives positive bounds thanks to the margin.
        const MinimapLayout one = MinimapLayout::fit({QRectF(0, 0, 340, 240)});
        // The bounds grow by 500 on every side, giving 1340 x 1240. The height decides again, 160
        // / 1240 or about 0.129, so the vertical offset is 0 and the horizontal one about 33.5.
        QCOMPARE(one.world, QRectF(-500, -500, 1340, 1240));
        QVERIFY(near(one.scale, std::min(240.0 / 1340, 160.0 / 1240)));
        QVERIFY(near(one.offset.x(), (240 - 1340 * one.scale) / 2));
        QVERIFY(near(one.offset.y(), 0));
        const QRectF mapped = one.mapNode(QRectF(0, 0, 340, 240));
        QVERIFY(near(mapped.x(), 500 * one.scale + one.offset.x()));
        // Tiny things keep a visible size.
        QCOMPARE(one.mapNode(QRectF(0, 0, 1, 1)).size(), QSizeF(2, 2));
        QCOMPARE(one.mapView(QRectF(0, 0, 1, 1)).size(), QSizeF(4, 4));
        // Going back from the map must give the node's own corner; a click on the map depends on
        // this being the exact inverse.
        const QPointF world = one.toWorld(mapped.topLeft());
        QVERIFY(near(world.x(), 0) && near(world.y(), 0));
    }

    // A node may not become smaller than 220 x 160, and the corner opposite the dragged one stays
    // where it is. With a locked ratio the side that moved more, measured through the ratio, sets
    // the other.
    void resizeKeepsMinimumAspectAndOppositeCorner_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<ResizeRules::Corner>("corner");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("expected");
        // These give ratios of 2 and 0.5. The natural size decides the locked ratio of a picture
        // when it is known.
        const QJsonObject wide{{"naturalWidth", 1000}, {"naturalHeight", 500}};
        const QJsonObject tall{{"naturalWidth", 500}, {"naturalHeight", 1000}};
        QTest::newRow("locked ratio from natural size")
            << "image" << wide << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight
            << QPointF(100, 10) << QRectF(0, 0, 500, 250);
        // 100 down is worth 200 across at a ratio of 2, far more than the 5 moved sideways, so the
        // height of 300 leads and the width follows to 600.
        QTest::newRow("locked, vertical move leads")
            << "image" << wide << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight
            << QPointF(5, 100) << QRectF(0, 0, 600, 300);
        QTest::newRow("free picture")
            << "image"
            << QJsonObject{{"freeResize", true}, {"naturalWidth", 1000}, {"naturalHeight", 500}}
            << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight << QPointF(100, 10)
            << QRectF(0, 0, 500, 210);
        QTest::newRow("minimum for a free node")
            << "text" << QJsonObject() << QRectF(0, 0, 340, 240) << ResizeRules::Corner::BottomRight
            << QPointF(-500, -500) << QRectF(0, 0, 220, 160);
        // The box starts below the minimum height of 160, so even a purely horizontal drag raises
        // it from 120.
        QTest::newRow("audio grows to the minimum height")
            << "audio" << QJsonObject() << QRectF(0, 0, 340, 120)
            << ResizeRules::Corner::BottomRight << QPointF(10, 0) << QRectF(0, 0, 350, 160);
        // At a ratio of 2 the smallest box meeting both minimums is 320 x 160; a width of 220
        // would leave only 110 in height.
        QTest::newRow("locked wide minimum")
            << "image" << wide << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight
            << QPointF(-500, -500) << QRectF(0, 0, 320, 160);
        // Here the width decides: 220 at a ratio of 0.5 needs a height of 440.
        QTest::newRow("locked tall minimum")
            << "image" << tall << QRectF(0, 0, 300, 600) << ResizeRules::Corner::BottomRight
            << QPointF(-500, -500) << QRectF(0, 0, 220, 440);
        QTest::newRow("top-left keeps the bottom-right corner")
            << "text" << QJsonObject() << QRectF(100, 100, 300, 300) << ResizeRules::Corner::TopLeft
            << QPointF(50, 20) << QRectF(150, 120, 250, 280);
        // The height stops at 160. The bottom edge stays at 400, so the top goes to 240 and not to
        // the 600 the pointer reached.
        QTest::newRow("top-right keeps the bottom-left corner")
            << "text" << QJsonObject() << QRectF(100, 100, 300, 300)
            << ResizeRules::Corner::TopRight << QPointF(50, 500) << QRectF(100, 240, 350, 160);
        // Without a natural size the box itself gives the ratio, 400 / 200. The right edge stays
        // at 400 while the left moves to -100.
        QTest::newRow("video is always locked, ratio from its box")
            << "video" << QJsonObject() << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomLeft
            << QPointF(-100, 0) << QRectF(-100, 0, 500, 250);
        // Counting the height as 1 avoids dividing by zero and gives a ratio of 400. The minimum
        // height of 160 then asks for a width of 160 * 400 = 64000.
        QTest::newRow("zero height counts as one")
            << "video" << QJsonObject() << QRectF(0, 0, 400, 0) << ResizeRules::Corner::BottomRight
            << QPointF(0, 10) << QRectF(0, 0, 64000, 160);
    }
    void resizeKeepsMinimumAspectAndOppositeCorner() {
        QFETCH(QString, type);
        QFETCH(QJsonObject, metadata);
        QFETCH(QRectF, start);
        QFETCH(ResizeRules::Corner, corner);
        QFETCH(QPointF, delta);
        QFETCH(QRectF, expected);
        const ResizeRules::Start begun =
            ResizeRules::begin(node("n", type, start, metadata), corner);
        // The delta is measured from the start of the drag, not from the last step, so rounding or
        // clamping along the way does not add up.
        QCOMPARE(ResizeRules::resize(begun, delta), expected);
    }

    // Locking keeps the width of 400 and takes the height from the natural ratio, 400 / 2 = 200.
    // The middle stays at y = 200, so the top moves to 100. Unlocking changes only the flag, and a
    // text node keeps its box.
    void lockingTheAspectAgainRestoresIt() {
        const CanvasNode free =
            node("n", "image", QRectF(0, 0, 400, 400),
                 {{"freeResize", true}, {"naturalWidth", 1000}, {"naturalHeight", 500}});
        const CanvasNode locked = ResizeRules::withFreeResize(free, false);
        QCOMPARE(locked.metadata.value("freeResize").toBool(), false);
        QCOMPARE(locked.height, 200.0);
        QCOMPARE(locked.position, QPointF(0, 100));
        const CanvasNode unlocked = ResizeRules::withFreeResize(locked, true);
        QCOMPARE(unlocked.height, 200.0);
        QVERIFY(unlocked.metadata.value("freeResize").toBool());
        const CanvasNode text =
            ResizeRules::withFreeResize(node("t", "text", QRectF(0, 0, 400, 400)), false);
        QCOMPARE(text.height, 400.0);
    }

    // A picture node's shape is the largest box of the wanted ratio within 340 x 240: 16:9 gives
    // 340 x 191.25 and 9:16 gives 135 x 240. A video of 16:9 gets a height of 236 instead.
    void shapePreviewTakesTheOutputAspect_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSizeF>("expected");
        QTest::newRow("wide picture") << "image"
                                      << "16:9" << QSizeF(340, 340 / (16.0 / 9));
        QTest::newRow("tall picture") << "image"
                                      << "9:16" << QSizeF(240 * 9.0 / 16, 240);
        QTest::newRow("square in pixels") << "image"
                                          << "1024x1024" << QSizeF(240, 240);
        // A ratio of 1:8 would leave a strip only 30 wide, so the default box is used. A width of
        // zero ends the same way in the next row.
        QTest::newRow("too narrow takes the default") << "image"
                                                      << "1:8" << QSizeF(340, 240);
        QTest::newRow("zero width") << "image"
                                    << "0x5" << QSizeF(340, 240);
        // Read as 3:1, which gives a height of 340 / 3, about 113.3.
        QTest::newRow("zero height counts as one") << "image"
                                                   << "3:0" << QSizeF(340, 340 / 3.0);
        QTest::newRow("video") << "video"
                               << "16:9" << QSizeF(236 * 16.0 / 9, 236);
        QTest::newRow("trailing text is ignored") << "image"
                                                  << "2:1 (横版)" << QSizeF(340, 170);
        // A negative size marks rows that must give no answer at all, as opposed to the default
        // box.
        QTest::newRow("no pair leaves it") << "image"
                                           << "auto" << QSizeF(-1, -1);
        QTest::newRow("not a media node") << "text"
                                          << "16:9" << QSizeF(-1, -1);
    }
    void shapePreviewTakesTheOutputAspect() {
        QFETCH(QString, type);
        QFETCH(QString, size);
        QFETCH(QSizeF, expected);
        const std::optional<QSizeF> got = ResizeRules::previewSize(NodeKinds::fromText(type), size);
        if (expected.width() < 0) {
            QVERIFY(!got);
            return;
        }
        QVERIFY(got);
        QVERIFY(near(got->width(), expected.width()) && near(got->height(), expected.height()));
    }

    // The middle (170, 120) stays, so a square of 240 starts at (50, 0). A node with content
    // already has a shape and comes back unchanged.
    void shapePreviewKeepsTheCentreAndSparesFilledNodes() {
        const CanvasNode empty = node("i", "image", QRectF(0, 0, 340, 240));
        const CanvasNode shaped = ResizeRules::withShapePreview(empty, "1:1");
        QCOMPARE(QRectF(shaped.position, QSizeF(shaped.width, shaped.height)),
                 QRectF(50, 0, 240, 240));
        const CanvasNode filled =
            node("i", "image", QRectF(0, 0, 340, 240), {{"content", "file:///a.png"}});
        QCOMPARE(ResizeRules::withShapePreview(filled, "1:1"), filled);
    }

    // Expected values name the direction as from>to, with "a" the node where the drag began; an
    // empty text means the pair is refused.
    void connectionRuleDecidesDirection_data() {
        QTest::addColumn<QString>("startType");
        QTest::addColumn<QString>("otherType");
        QTest::addColumn<ConnectionRules::Port>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("picture into configuration")
            << "image"
            << "config" << ConnectionRules::Port::Source << "a>b";
        // A drag from the configuration node's input brings something into it, so the node dropped
        // on becomes the source.
        QTest::newRow("from the configuration's input onto a picture")
            << "config"
            << "image" << ConnectionRules::Port::Target << "b>a";
        QTest::newRow("two configuration nodes") << "config"
                                                 << "config" << ConnectionRules::Port::Target << "";
        // The start stays the source although the drag began at its Target port; only a
        // configuration node at the start turns the direction round.
        QTest::newRow("between materials the start is the source")
            << "text"
            << "image" << ConnectionRules::Port::Target << "a>b";
        QTest::newRow("from an output onto a configuration's input")
            << "video"
            << "config" << ConnectionRules::Port::Target << "a>b";
    }
    void connectionRuleDecidesDirection() {
        QFETCH(QString, startType);
        QFETCH(QString, otherType);
        QFETCH(ConnectionRules::Port, port);
        QFETCH(QString, expected);
        const CanvasNode a = node("a", startType, {});
        const CanvasNode b = node("b", otherType, {});
        const auto pair = ConnectionRules::resolve(&a, &b, port);
        // A refused pair becomes an empty text, so one comparison covers both outcomes.
        QCOMPARE(pair ? pair->from + ">" + pair->to : QString(), expected);
    }

    // The same node at both ends and a missing node are refused. Existing connections are compared
    // with their direction, so a to b does not stand for b to a.
    void connectionRuleRefusesMissingAndSelf() {
        const CanvasNode a = node("a", "image", {});
        QVERIFY(!ConnectionRules::resolve(&a, &a, ConnectionRules::Port::Source));
        QVERIFY(!ConnectionRules::resolve(&a, nullptr, ConnectionRules::Port::Source));
        const QList<CanvasConnection> existing{{"c", "a", "b", {}}};
        QVERIFY(ConnectionRules::exists(existing, {"a", "b"}));
        QVERIFY(!ConnectionRules::exists(existing, {"b", "a"}));
    }

    // The candidate is the node a drop would connect to. nearNode is a separate answer: it can be
    // true when the node at the point may not be connected.
    void dropCandidateRanksAndReaches_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("nearNode");
        // "far" at (1000, 0, 200 x 200) is a text node; "top" and "under" overlap at
        // (0, 0, 200 x 200) and (100, 0, 200 x 200), "top" drawn last.
        QTest::newRow("30 units beside at k = 1") << QPointF(1230, 150) << 1.0 << "far" << true;
        // The same 30 units are 60 pixels at scale 2. The reach shrinks in world units as the
        // board is zoomed in.
        QTest::newRow("30 units beside at k = 2") << QPointF(1230, 150) << 2.0 << "" << false;
        QTest::newRow("near the anchor beyond the margin")
            << QPointF(1235, 100) << 1.0 << "far" << true;
        QTest::newRow("topmost wins inside both") << QPointF(150, 50) << 1.0 << "top" << true;
        // The point is 20 units right of "top" but inside "under". Being inside counts for more
        // than drawing order, which only decides between two nodes of the same rank.
        QTest::newRow("inside beats the margin of a higher node")
            << QPointF(220, 50) << 1.0 << "under" << true;
        QTest::newRow("empty canvas") << QPointF(600, 600) << 1.0 << "" << false;
        QTest::newRow("the start node is near but no candidate")
            << QPointF(-990, 50) << 1.0 << "" << true;
        QTest::newRow("a hidden member is not there") << QPointF(2050, 50) << 1.0 << "" << false;
        // The point is inside the other configuration node, which the connection rule refuses as a
        // partner for the start.
        QTest::newRow("configuration pair is near but refused")
            << QPointF(-1950, 50) << 1.0 << "" << true;
    }
    void dropCandidateRanksAndReaches() {
        QFETCH(QPointF, point);
        QFETCH(double, k);
        QFETCH(QString, candidate);
        QFETCH(bool, nearNode);
        const CanvasNode start = node("start", "config", QRectF(-1000, 0, 200, 200));
        const QList<CanvasNode> nodes{
            start,
            node("otherConfig", "config", QRectF(-2000, 0, 200, 200)),
            node("far", "text", QRectF(1000, 0, 200, 200)),
            node("under", "image", QRectF(100, 0, 200, 200)),
            node("top", "image", QRectF(0, 0, 200, 200)),
            node("hidden", "image", QRectF(2000, 0, 200, 200)),
        };
        // The start is a configuration node dragged from its input, so picture and text nodes
        // qualify as sources. Hidden members are passed by id.
        const DropCandidates::Result result =
            DropCandidates::find(nodes, {"hidden"}, point, k, start, ConnectionRules::Port::Target);
        QCOMPARE(result.candidate, candidate);
        QCOMPARE(result.nearNode, nearNode);
    }

    void dropAnchorDependsOnTheStartPort() {
        const CanvasNode start = node("start", "image", QRectF(-1000, 0, 200, 200));
        const QList<CanvasNode> nodes{start, node("b", "text", QRectF(0, 0, 200, 200))};
        // From an output port the anchor is the other node's left middle, 38 units away.
        QCOMPARE(
            DropCandidates::find(nodes, {}, {-38, 100}, 1, start, ConnectionRules::Port::Source)
                .candidate,
            QStringLiteral("b"));
        // From an input port the anchor is the right middle of the other node, at (200, 100). This
        // point is 238 units from it and also too far from the box.
        QCOMPARE(
            DropCandidates::find(nodes, {}, {-38, 100}, 1, start, ConnectionRules::Port::Target)
                .candidate,
            QString());
        // The mirror image of the first case: 38 units to the right of that anchor.
        QCOMPARE(
            DropCandidates::find(nodes, {}, {238, 100}, 1, start, ConnectionRules::Port::Target)
                .candidate,
            QStringLiteral("b"));
    }

    // Member ids keep their first order; the repeated "m1" and the root's own id are dropped, so a
    // group cannot count a member twice or contain itself.
    void imageGroupsStackAndHide() {
        const QJsonObject rootMetadata{
            {"isBatchRoot", true},
            {"batchChildIds", QJsonArray{"m1", "m2", "m1", "root", "m3"}},
            {"content", "file:///1.png"}};
        const CanvasNode root = node("root", "image", QRectF(100, 100, 340, 240), rootMetadata);
        QCOMPARE(ImageGroupLayout::memberIds(root), (QStringList{"m1", "m2", "m3"}));
        QVERIFY(ImageGroupLayout::isGroupRoot(root));
        QVERIFY(!ImageGroupLayout::isGroupRoot(
            node("x", "image", {}, {{"isBatchRoot", true}, {"batchChildIds", QJsonArray{"m1"}}})));
        const QList<CanvasNode> nodes{root};
        // The hidden ids come from the root's list alone: the members themselves are not among
        // these nodes.
        QCOMPARE(ImageGroupLayout::hiddenMembers(nodes), (QSet<QString>{"m1", "m2", "m3"}));
        // A root named in the second argument shows its members without its metadata being
        // changed; the flag set below has the same effect from the node itself.
        QVERIFY(ImageGroupLayout::hiddenMembers(nodes, {"root"}).isEmpty());
        CanvasNode open = root;
        open.setMetadataField("imageBatchExpanded", true);
        QVERIFY(ImageGroupLayout::hiddenMembers({open}).isEmpty());

        // One layer for each member beyond the first, but no more than five: 4 members give 3, and
        // 12 give 5.
        QCOMPARE(ImageGroupLayout::layerCount(1), 0);
        QCOMPARE(ImageGroupLayout::layerCount(4), 3);
        QCOMPARE(ImageGroupLayout::layerCount(12), 5);
        const ImageGroupLayout::Layer rest = ImageGroupLayout::layer(2, false);
        QCOMPARE(rest.offset, QPointF(70, 34));
        QCOMPARE(rest.rotation, 14.0);
        const ImageGroupLayout::Layer spread = ImageGroupLayout::layer(2, true);
        QCOMPARE(spread.offset, QPointF(98, 44));
        QCOMPARE(spread.rotation, 18.0);
        QCOMPARE(spread.scale, 0.98);
        QCOMPARE(ImageGroupLayout::stackPosition({100, 100}, 3), QPointF(176, 138));
        QCOMPARE(ImageGroupLayout::appearDelay(3), 117);
    }

    // The selection keeps its order and missing members follow it. "m1" is already selected and is
    // not added again, "gone" is in the root's list but has no index entry and is left out, so
    // only "m2" is added.
    void draggingARootMovesItsMembers() {
        const CanvasNode root =
            node("root", "image", {},
                 {{"isBatchRoot", true}, {"batchChildIds", QJsonArray{"m1", "m2", "gone"}}});
        const QList<CanvasNode> nodes{root, node("m1", "image", {}), node("m2", "image", {}),
                                      node("other", "text", {})};
        // Each id maps to its place in the node list above and has to agree with that order.
        const QHash<QString, qsizetype> index{{"root", 0}, {"m1", 1}, {"m2", 2}, {"other", 3}};
        QCOMPARE(ImageGroupLayout::movingSet(nodes, index, {"other", "root", "m1"}),
                 (QStringList{"other", "root", "m1", "m2"}));
    }

    // The root takes over the member's picture fields, its box size and its id as the primary
    // picture, but stays at its own position. The member has no freeResize, so the root's old one
    // must go instead of surviving the change.
    void primaryTakesTheMembersPictureSizeAndAspect() {
        const CanvasNode root = node("root", "image", QRectF(0, 0, 340, 240),
                                     {{"content", "file:///old.png"},
                                      {"storageKey", "image:old"},
                                      {"freeResize", true},
                                      {"naturalWidth", 10}});
        const CanvasNode member = node("m", "image", QRectF(500, 500, 300, 600),
                                       {{"content", "file:///new.png"},
                                        {"storageKey", "image:new"},
                                        {"naturalWidth", 500},
                                        {"naturalHeight", 1000}});
        const CanvasNode made = ImageGroupLayout::withPrimary(root, member);
        QCOMPARE(made.content(), QStringLiteral("file:///new.png"));
        QCOMPARE(made.metadata.value("primaryImageId").toString(), QStringLiteral("m"));
        QCOMPARE(made.metadata.value("naturalHeight").toInt(), 1000);
        QVERIFY(!made.metadata.contains("freeResize"));
        QCOMPARE(QSizeF(made.width, made.height), QSizeF(300, 600));
        QCOMPARE(made.position, QPointF(0, 0));
        // Reopening the board resolves the root's picture from its key: it must be the new one.
        QCOMPARE(made.storageKey(), QStringLiteral("image:new"));
    }

    // NaN and both infinities become 0, huge finite values stop at the limits, and negative sizes
    // become 0. A tiny positive height is kept, since it can still be drawn.
    void brokenNumbersGiveADrawableBox_data() {
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("not a number") << QPointF(NaN, 5) << NaN << 10.0 << QRectF(0, 5, 0, 10);
        QTest::newRow("infinite") << QPointF(Inf, -Inf) << Inf << -Inf << QRectF(0, 0, 0, 0);
        QTest::newRow("huge") << QPointF(1e300, 0) << 1e300 << 1e-300
                              << QRectF(NodeGeometry::MaxCoordinate, 0, NodeGeometry::MaxExtent,
                                        1e-300);
        QTest::newRow("negative size") << QPointF(1, 2) << -40.0 << 30.0 << QRectF(1, 2, 0, 30);
    }
    void brokenNumbersGiveADrawableBox() {
        QFETCH(QPointF, position);
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(QRectF, expected);
        // The numbers are set on the fields directly, as they would come from a damaged board, and
        // each has to be repaired on its own: a bad x leaves y untouched.
        CanvasNode broken = node("n", "image", {});
        broken.position = position;
        broken.width = width;
        broken.height = height;
        QCOMPARE(NodeGeometry::rect(broken), expected);
    }

    // A connection's control points lie half the horizontal distance out, but at least 50 units.
    // 40 across therefore uses 50, putting the second at 40 - 50 = -10, while 400 across uses 200.
    // The preview curve has no such minimum and uses 20.
    void curvesAndTheirHitDistance() {
        const NodeGeometry::Curve near_ = NodeGeometry::connectionCurve({0, 0}, {40, 100});
        QCOMPARE(near_.control1, QPointF(50, 0));
        QCOMPARE(near_.control2, QPointF(-10, 100));
        const NodeGeometry::Curve far = NodeGeometry::connectionCurve({0, 0}, {400, 0});
        QCOMPARE(far.control1, QPointF(200, 0));
        const NodeGeometry::Curve preview = NodeGeometry::previewCurve({0, 0}, {40, 100});
        QCOMPARE(preview.control1, QPointF(20, 0));
        // Ten segments need eleven points, and both ends must be hit exactly so that the line
        // meets its nodes.
        const QList<QPointF> points = NodeGeometry::tessellate(far, 10);
        QCOMPARE(points.size(), 11);
        QCOMPARE(points.first(), QPointF(0, 0));
        QCOMPARE(points.last(), QPointF(400, 0));
        QCOMPARE(NodeGeometry::distanceToPolyline({200, 7}, points), 7.0);
        // Before the start of the line the distance is measured to its end point, 3 and 4 giving
        // 5. To the endless line it would be only 4.
        QCOMPARE(NodeGeometry::distanceToPolyline({-3, -4}, points), 5.0);
        // The same curve is split more finely for the larger second argument.
        QVERIFY(NodeGeometry::segmentsFor(far, 5) > NodeGeometry::segmentsFor(far, 0.1));
    }
};

// Nothing here opens a window, and drawing shapes and pictures into a QImage works without a GUI
// application.
QTEST_GUILESS_MAIN(CanvasGeometryTest)
#include "tst_canvas_geometry.moc"
