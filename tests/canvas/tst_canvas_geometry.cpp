#include "ConnectionRules.h"
#include "DropCandidates.h"
#include "ImageGroupLayout.h"
#include "MinimapLayout.h"
#include "NodeGeometry.h"
#include "ResizeRules.h"
#include "ViewportMath.h"

#include <QJsonArray>
#include <QTest>
#include <cmath>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

CanvasViewport view(double x, double y, double k) {
    CanvasViewport v;
    v.x = x;
    v.y = y;
    v.k = k;
    return v;
}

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

bool near(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}
} // namespace

Q_DECLARE_METATYPE(ResizeRules::Corner)
Q_DECLARE_METATYPE(ConnectionRules::Port)

// The canvas's geometry and rules, with the numbers the view is built on.
class CanvasGeometryTest : public QObject {
    Q_OBJECT

private slots:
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
    void zoomToKeepsTheViewCentre() {
        QFETCH(double, scale);
        QFETCH(double, expected);
        QFETCH(int, percent);
        const QSizeF area(1600, 900);
        const CanvasViewport before = view(-300, 75, 0.8);
        const QPointF centre = ViewportMath::viewCentre(before, area);
        const CanvasViewport after = ViewportMath::zoomTo(before, scale, area);
        QVERIFY(near(after.k, expected));
        QCOMPARE(int(std::lround(after.k * 100)), percent);
        const QPointF kept = ViewportMath::viewCentre(after, area);
        QVERIFY(near(kept.x(), centre.x()) && near(kept.y(), centre.y()));
    }

    void resetAndFocusCentreTheArea() {
        const CanvasViewport reset = ViewportMath::reset({1600, 900});
        QCOMPARE(reset, view(800, 450, 1));
        // An area never measured counts as 1200 x 720.
        QCOMPARE(ViewportMath::reset({}), view(600, 360, 1));
        const CanvasViewport focused =
            ViewportMath::centreOn(view(10, 10, 2), QPointF(100, 50), {1600, 900});
        QCOMPARE(focused, view(800 - 200, 450 - 100, 2));
    }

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
        QTest::newRow("in the margin") << 1.0 << QRectF(-300, 10, 100, 100) << true;
        QTest::newRow("touching the margin's edge") << 1.0 << QRectF(-380, 10, 100, 100) << false;
        QTest::newRow("beyond the margin") << 1.0 << QRectF(1290, 10, 100, 100) << false;
        QTest::newRow("margin in world units when zoomed in")
            << 4.0 << QRectF(-270, 10, 100, 100) << true;
        QTest::newRow("zoomed out sees further") << 0.1 << QRectF(9000, 7000, 100, 100) << true;
    }
    void cullingUsesTheMarginAndStrictOverlap() {
        QFETCH(double, k);
        QFETCH(QRectF, box);
        QFETCH(bool, drawn);
        const QRectF cull = ViewportMath::cullRect(view(0, 0, k), {1000, 800});
        QCOMPARE(ViewportMath::overlapsStrictly(box, cull), drawn);
    }

    void patternFollowsTheZoom() {
        QCOMPARE(ViewportMath::dotRadius(0.1), 0.8);
        QCOMPARE(ViewportMath::dotRadius(0.12), 1.15);
        QCOMPARE(ViewportMath::dotRadius(3), 1.15);
        QCOMPARE(ViewportMath::patternCellPixels(0.5), 24.0);
    }

    void minimapFitsTheBoard() {
        const MinimapLayout empty = MinimapLayout::fit({});
        QCOMPARE(empty.world, QRectF(-500, -500, 1000, 1000));
        QCOMPARE(empty.scale, 0.16);
        QCOMPARE(empty.offset, QPointF(40, 0));
        // A single node still gives positive bounds thanks to the margin.
        const MinimapLayout one = MinimapLayout::fit({QRectF(0, 0, 340, 240)});
        QCOMPARE(one.world, QRectF(-500, -500, 1340, 1240));
        QVERIFY(near(one.scale, std::min(240.0 / 1340, 160.0 / 1240)));
        QVERIFY(near(one.offset.x(), (240 - 1340 * one.scale) / 2));
        QVERIFY(near(one.offset.y(), 0));
        const QRectF mapped = one.mapNode(QRectF(0, 0, 340, 240));
        QVERIFY(near(mapped.x(), 500 * one.scale + one.offset.x()));
        // Tiny things keep a visible size.
        QCOMPARE(one.mapNode(QRectF(0, 0, 1, 1)).size(), QSizeF(2, 2));
        QCOMPARE(one.mapView(QRectF(0, 0, 1, 1)).size(), QSizeF(4, 4));
        const QPointF world = one.toWorld(mapped.topLeft());
        QVERIFY(near(world.x(), 0) && near(world.y(), 0));
    }

    void resizeKeepsMinimumAspectAndOppositeCorner_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("metadata");
        QTest::addColumn<QRectF>("start");
        QTest::addColumn<ResizeRules::Corner>("corner");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("expected");
        const QJsonObject wide{{"naturalWidth", 1000}, {"naturalHeight", 500}};
        const QJsonObject tall{{"naturalWidth", 500}, {"naturalHeight", 1000}};
        QTest::newRow("locked ratio from natural size")
            << "image" << wide << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight
            << QPointF(100, 10) << QRectF(0, 0, 500, 250);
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
        QTest::newRow("audio grows to the minimum height")
            << "audio" << QJsonObject() << QRectF(0, 0, 340, 120)
            << ResizeRules::Corner::BottomRight << QPointF(10, 0) << QRectF(0, 0, 350, 160);
        QTest::newRow("locked wide minimum")
            << "image" << wide << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomRight
            << QPointF(-500, -500) << QRectF(0, 0, 320, 160);
        QTest::newRow("locked tall minimum")
            << "image" << tall << QRectF(0, 0, 300, 600) << ResizeRules::Corner::BottomRight
            << QPointF(-500, -500) << QRectF(0, 0, 220, 440);
        QTest::newRow("top-left keeps the bottom-right corner")
            << "text" << QJsonObject() << QRectF(100, 100, 300, 300) << ResizeRules::Corner::TopLeft
            << QPointF(50, 20) << QRectF(150, 120, 250, 280);
        QTest::newRow("top-right keeps the bottom-left corner")
            << "text" << QJsonObject() << QRectF(100, 100, 300, 300)
            << ResizeRules::Corner::TopRight << QPointF(50, 500) << QRectF(100, 240, 350, 160);
        QTest::newRow("video is always locked, ratio from its box")
            << "video" << QJsonObject() << QRectF(0, 0, 400, 200) << ResizeRules::Corner::BottomLeft
            << QPointF(-100, 0) << QRectF(-100, 0, 500, 250);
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
        QCOMPARE(ResizeRules::resize(begun, delta), expected);
    }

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
        QTest::newRow("too narrow takes the default") << "image"
                                                      << "1:8" << QSizeF(340, 240);
        QTest::newRow("zero width") << "image"
                                    << "0x5" << QSizeF(340, 240);
        QTest::newRow("zero height counts as one") << "image"
                                                   << "3:0" << QSizeF(340, 340 / 3.0);
        QTest::newRow("video") << "video"
                               << "16:9" << QSizeF(236 * 16.0 / 9, 236);
        QTest::newRow("trailing text is ignored") << "image"
                                                  << "2:1 (横版)" << QSizeF(340, 170);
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

    void shapePreviewKeepsTheCentreAndSparesFilledNodes() {
        const CanvasNode empty = node("i", "image", QRectF(0, 0, 340, 240));
        const CanvasNode shaped = ResizeRules::withShapePreview(empty, "1:1");
        QCOMPARE(QRectF(shaped.position, QSizeF(shaped.width, shaped.height)),
                 QRectF(50, 0, 240, 240));
        const CanvasNode filled =
            node("i", "image", QRectF(0, 0, 340, 240), {{"content", "file:///a.png"}});
        QCOMPARE(ResizeRules::withShapePreview(filled, "1:1"), filled);
    }

    void connectionRuleDecidesDirection_data() {
        QTest::addColumn<QString>("startType");
        QTest::addColumn<QString>("otherType");
        QTest::addColumn<ConnectionRules::Port>("port");
        QTest::addColumn<QString>("expected");
        QTest::newRow("picture into configuration")
            << "image"
            << "config" << ConnectionRules::Port::Source << "a>b";
        QTest::newRow("from the configuration's input onto a picture")
            << "config"
            << "image" << ConnectionRules::Port::Target << "b>a";
        QTest::newRow("two configuration nodes") << "config"
                                                 << "config" << ConnectionRules::Port::Target << "";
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
        QCOMPARE(pair ? pair->from + ">" + pair->to : QString(), expected);
    }

    void connectionRuleRefusesMissingAndSelf() {
        const CanvasNode a = node("a", "image", {});
        QVERIFY(!ConnectionRules::resolve(&a, &a, ConnectionRules::Port::Source));
        QVERIFY(!ConnectionRules::resolve(&a, nullptr, ConnectionRules::Port::Source));
        const QList<CanvasConnection> existing{{"c", "a", "b", {}}};
        QVERIFY(ConnectionRules::exists(existing, {"a", "b"}));
        QVERIFY(!ConnectionRules::exists(existing, {"b", "a"}));
    }

    void dropCandidateRanksAndReaches_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("nearNode");
        // "far" at (1000, 0, 200 x 200) is a text node; "top" and "under" overlap at
        // (0, 0, 200 x 200) and (100, 0, 200 x 200), "top" drawn last.
        QTest::newRow("30 units beside at k = 1") << QPointF(1230, 150) << 1.0 << "far" << true;
        QTest::newRow("30 units beside at k = 2") << QPointF(1230, 150) << 2.0 << "" << false;
        QTest::newRow("near the anchor beyond the margin")
            << QPointF(1235, 100) << 1.0 << "far" << true;
        QTest::newRow("topmost wins inside both") << QPointF(150, 50) << 1.0 << "top" << true;
        QTest::newRow("inside beats the margin of a higher node")
            << QPointF(220, 50) << 1.0 << "under" << true;
        QTest::newRow("empty canvas") << QPointF(600, 600) << 1.0 << "" << false;
        QTest::newRow("the start node is near but no candidate")
            << QPointF(-990, 50) << 1.0 << "" << true;
        QTest::newRow("a hidden member is not there") << QPointF(2050, 50) << 1.0 << "" << false;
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
        QCOMPARE(
            DropCandidates::find(nodes, {}, {-38, 100}, 1, start, ConnectionRules::Port::Target)
                .candidate,
            QString());
        QCOMPARE(
            DropCandidates::find(nodes, {}, {238, 100}, 1, start, ConnectionRules::Port::Target)
                .candidate,
            QStringLiteral("b"));
    }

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
        QCOMPARE(ImageGroupLayout::hiddenMembers(nodes), (QSet<QString>{"m1", "m2", "m3"}));
        QVERIFY(ImageGroupLayout::hiddenMembers(nodes, {"root"}).isEmpty());
        CanvasNode open = root;
        open.setMetadataField("imageBatchExpanded", true);
        QVERIFY(ImageGroupLayout::hiddenMembers({open}).isEmpty());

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

    void draggingARootMovesItsMembers() {
        const CanvasNode root =
            node("root", "image", {},
                 {{"isBatchRoot", true}, {"batchChildIds", QJsonArray{"m1", "m2", "gone"}}});
        const QList<CanvasNode> nodes{root, node("m1", "image", {}), node("m2", "image", {}),
                                      node("other", "text", {})};
        const QHash<QString, qsizetype> index{{"root", 0}, {"m1", 1}, {"m2", 2}, {"other", 3}};
        QCOMPARE(ImageGroupLayout::movingSet(nodes, index, {"other", "root", "m1"}),
                 (QStringList{"other", "root", "m1", "m2"}));
    }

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
        CanvasNode broken = node("n", "image", {});
        broken.position = position;
        broken.width = width;
        broken.height = height;
        QCOMPARE(NodeGeometry::rect(broken), expected);
    }

    void curvesAndTheirHitDistance() {
        const NodeGeometry::Curve near_ = NodeGeometry::connectionCurve({0, 0}, {40, 100});
        QCOMPARE(near_.control1, QPointF(50, 0));
        QCOMPARE(near_.control2, QPointF(-10, 100));
        const NodeGeometry::Curve far = NodeGeometry::connectionCurve({0, 0}, {400, 0});
        QCOMPARE(far.control1, QPointF(200, 0));
        const NodeGeometry::Curve preview = NodeGeometry::previewCurve({0, 0}, {40, 100});
        QCOMPARE(preview.control1, QPointF(20, 0));
        const QList<QPointF> points = NodeGeometry::tessellate(far, 10);
        QCOMPARE(points.size(), 11);
        QCOMPARE(points.first(), QPointF(0, 0));
        QCOMPARE(points.last(), QPointF(400, 0));
        QCOMPARE(NodeGeometry::distanceToPolyline({200, 7}, points), 7.0);
        QCOMPARE(NodeGeometry::distanceToPolyline({-3, -4}, points), 5.0);
        QVERIFY(NodeGeometry::segmentsFor(far, 5) > NodeGeometry::segmentsFor(far, 0.1));
    }
};

QTEST_GUILESS_MAIN(CanvasGeometryTest)
#include "tst_canvas_geometry.moc"
