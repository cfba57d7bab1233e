/*
 * Checks the AI tools for a picture on the board: the texts and preview of the angle tool, the
 * painted mask with its outline, and the runs that send a picture to the service and put the
 * answer into a new node. Tools wires a real board, media store and generation object to a
 * transport that parks requests, so a test starts a run, waits for its request, answers it and
 * then looks at node, task, registry and toasts. The tests for texts, mask and outline need no
 * board and call ImageToolActions, MaskCanvas and MaskOverlay directly.
 */
#include "../storage/RecordingStateStorage.h"
#include "AiConfig.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorBoard.h"
#include "ImageToolActions.h"
#include "MaskCanvas.h"
#include "MaskOverlay.h"
#include "MediaStore.h"
#include "MemorySecretStore.h"
#include "NodeGeometry.h"
#include "ParkedTransport.h"
#include "ServiceClient.h"
#include "ShownToasts.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One flat colour in a format without alpha, so used as a mask it has no transparent pixel.
QByteArray png(int width, int height, QColor color = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return png(image);
}

QString dataUrl(const QByteArray &bytes) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

TransportAnswer json(const QJsonObject &body, int status = 200) {
    return {TransportAnswer::Outcome::Answered,
            status,
            QJsonDocument(body).toJson(QJsonDocument::Compact),
            {},
            "application/json"};
}

// The answer shape for a picture: a data array whose single entry holds the PNG as base64. The
// size is free, so a test can check how a result is fitted into its node.
TransportAnswer pictureAnswer(int width, int height) {
    return json({{"data", QJsonArray{QJsonObject{
                              {"b64_json", QString::fromLatin1(png(width, height).toBase64())}}}}});
}

const QString kEdits = QStringLiteral("/gw/v1/images/edits");

// The picture starts as an inline data URL, with no storage key in the metadata. The local edit
// test later expects a key that begins with image: on this node.
CanvasNode pictureNode(const QString &id, QRectF box, int width = 400, int height = 300) {
    return make("image", id, box,
                {{"content", dataUrl(png(width, height))},
                 {"naturalWidth", width},
                 {"naturalHeight", height},
                 {"mimeType", "image/png"},
                 {"size", "1024x1024"},
                 {"status", "success"}});
}

// A board with an editor, the run machinery and the tool actions on it, and a service the
// test answers.
struct Tools {
    // Members are built in this order and destroyed in reverse. The directory comes first so that
    // it exists before the database opens its file and is removed after everything that uses it.
    QTemporaryDir dir;
    Database database{dir.filePath("skyboard.sqlite")};
    MediaStore media{&database, dir.filePath("blobs")};
    ParkedTransport transport;
    ServiceClient client{transport, [] { return QUrl(QStringLiteral("http://service.test")); }};
    RecordingStateStorage configStorage;
    MemorySecretStore secrets;
    ConfigStore config{&configStorage, &secrets};
    // No database, so tasks live in memory and no test waits for them to load.
    CanvasGenerationTaskStore tasks{nullptr};
    // These three are pointers because they are made in the constructor body, after the
    // configuration has been set.
    std::unique_ptr<Board> board;
    std::unique_ptr<CanvasGeneration> generation;
    std::unique_ptr<ImageToolActions> actions;

    explicit Tools(const QList<CanvasNode> &nodes) {
        // The models have different names so that a test can tell which one was picked:
        // reversePrompt() takes the text model, while the edit runs take the image model.
        AiConfig ai = AiDefaults::config();
        ai.model = QStringLiteral("gpt-5.5");
        ai.imageModel = QStringLiteral("gpt-image-1");
        ai.textModel = QStringLiteral("gpt-4o-mini");
        config.setConfig(ai);
        board = std::make_unique<Board>(nodes, QList<CanvasConnection>{}, CanvasViewport{}, &media);
        generation = std::make_unique<CanvasGeneration>(
            CanvasGeneration::Services{&client, &media, &config, nullptr, &tasks, nullptr});
        generation->setEditor(board->editor.get());
        actions = std::make_unique<ImageToolActions>(&config);
        actions->setEditor(board->editor.get());
        // The board opens through the event loop, and the tests touch its nodes right after
        // construction. A failed QVERIFY would only return from the constructor and let the test
        // go on with a half-open board, so qFatal ends the program instead.
        if (!QTest::qWaitFor([this] { return board->editor->loaded(); }, 5000))
            qFatal("the board did not open");
    }
    CanvasDocument *document() const { return board->editor->document(); }
    const CanvasNode *node(const QString &id) const { return document()->node(id); }
    // Follows the connections that leave a node. A run connects the picture to its new node, so
    // this is how the tests find the id of a result.
    QStringList madeFrom(const QString &id) const {
        QStringList ids;
        for (const CanvasConnection &c : document()->connections())
            if (c.fromNodeId == id)
                ids.append(c.toNodeId);
        return ids;
    }
};

// Counts of the mask's pixels by kind: transparent, opaque white, anything else.
struct MaskCounts {
    int clear = 0;
    int white = 0;
    int other = 0;
};

MaskCounts countMask(const QImage &mask) {
    MaskCounts counts;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            // Alpha is looked at first, so a fully transparent pixel counts as clear whatever its
            // colour. A half-transparent one, as smoothing at an edge would leave, ends up in
            // other.
            const QRgb pixel = mask.pixel(x, y);
            if (qAlpha(pixel) == 0)
                ++counts.clear;
            else if (pixel == 0xffffffff)
                ++counts.white;
            else
                ++counts.other;
        }
    return counts;
}

// In a mask, transparent means painted: that is the area the service may change.
bool clearAt(const QImage &mask, int x, int y) {
    return qAlpha(mask.pixel(x, y)) == 0;
}

} // namespace

class ImageAiToolsTest : public QObject {
    Q_OBJECT
private slots:
    // The toast service is a single object shared by the tests, so a toast left from one test
    // would show up in the next one's shownToasts().
    void init() { ToastService::instance()->clear(); }
    void angleDescriptions_data();
    void angleDescriptions();
    void anglePromptAndPreviewScale();
    void localEditMessages_data();
    void localEditMessages();
    void reversePromptOnAnEmptyNodeWarns();
    void reversePromptBuildsTheReadyPair();
    void maskSentForAStroke();
    void maskDotsAndErase();
    void outlineOnASmallGrid();
    void outlineStepGrowsWithThePicture_data();
    void outlineStepGrowsWithThePicture();
    void overlayTint();
    void localEditRunsIntoANewNode();
    void multiAngleRunsIntoANewNode();
    void stopIdlesTheResultNode();
    void failures_data();
    void failures();
    void refusedWithoutPictureOrRequest();
};

// The sign picks the wording and the number is shown without it: a positive horizontal turns right
// and a negative one left, a positive pitch looks down and a negative one up, and 0 has words of
// its own. Distance is shown with one decimal, so 5 reads 5.0 and 2.3000000000000003 reads 2.3.
void ImageAiToolsTest::angleDescriptions_data() {
    QTest::addColumn<int>("horizontal");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("description");
    QTest::newRow("defaults") << 0 << 9 << 4.8 << false
                              << "AI 多角度：正面视角，俯视 9 度，镜头距离 4.8，标准镜头";
    QTest::newRow("right, level, whole distance")
        << 30 << 0 << 5.0 << false << "AI 多角度：向右旋转 30 度，水平视角，镜头距离 5.0，标准镜头";
    QTest::newRow("left, from below, wide")
        << -60 << -45 << 1.0 << true
        << "AI 多角度：向左旋转 60 度，仰视 45 度，镜头距离 1.0，广角镜头";
    QTest::newRow("one degree each, far")
        << 1 << -1 << 10.0 << false
        << "AI 多角度：向右旋转 1 度，仰视 1 度，镜头距离 10.0，标准镜头";
    QTest::newRow("fraction from a slider step")
        << -5 << 45 << 2.3000000000000003 << true
        << "AI 多角度：向左旋转 5 度，俯视 45 度，镜头距离 2.3，广角镜头";
}

void ImageAiToolsTest::angleDescriptions() {
    QFETCH(int, horizontal);
    QFETCH(int, pitch);
    QFETCH(double, distance);
    QFETCH(bool, wide);
    QFETCH(QString, description);
    QCOMPARE(ImageToolActions::angleDescription(horizontal, pitch, distance, wide), description);
}

void ImageAiToolsTest::anglePromptAndPreviewScale() {
    // The description goes in unchanged between the fixed request and a closing full stop, which
    // the description itself lacks.
    QCOMPARE(
        ImageToolActions::anglePrompt("AI 多角度：正面视角，俯视 9 度，镜头距离 4.8，标准镜头"),
        QStringLiteral("基于参考图重新生成同一主体的新视角，保持主体、颜色、材质和画面风格一致，"
                       "不要只做透视变形。AI 多角度：正面视角，俯视 9 度，镜头距离 4.8，"
                       "标准镜头。"));
    // The scale is 1.08 less 0.035 per unit of distance, and a wide lens takes off another 0.08.
    // Distance 1 with a wide lens gives 0.965.
    QCOMPARE(ImageToolActions::angleScale(4.8, false), 1.08 - 0.035 * 4.8);
    QCOMPARE(ImageToolActions::angleScale(1, true), 1.08 - 0.035 - 0.08);
    QCOMPARE(ImageToolActions::angleScale(10, true), 0.72); // clamped from 0.65
    QCOMPARE(ImageToolActions::angleScale(0, false), 1.08);
    // Corners of a 192 × 128 picture in a 192-pixel preview, as perspective(520px)
    // rotateY(−11.25deg) rotateX(−3.85deg) scale(0.832) about the centre places them.
    const QMatrix4x4 preview = ImageToolActions::anglePreview(25, -11, 4.8, true, 192, 192);
    // The picture is 128 high in a preview of 192, so it starts (192 − 128) / 2 = 32 from the top
    // and ends at 160.
    const QPointF topLeft = preview.map(QPointF(0, 32));
    const QPointF bottomRight = preview.map(QPointF(192, 160));
    QVERIFY2(qAbs(topLeft.x() - 18.76) < 0.05 && qAbs(topLeft.y() - 44.08) < 0.05,
             qPrintable(QString("%1,%2").arg(topLeft.x()).arg(topLeft.y())));
    QVERIFY2(qAbs(bottomRight.x() - 176.91) < 0.05 && qAbs(bottomRight.y() - 150.39) < 0.05,
             qPrintable(QString("%1,%2").arg(bottomRight.x()).arg(bottomRight.y())));
    // Rotation and scale work about the centre, so this point has to stay where it is; an origin
    // at a corner would move it.
    const QPointF centre = preview.map(QPointF(96, 96));
    QVERIFY(qAbs(centre.x() - 96) < 1e-3 && qAbs(centre.y() - 96) < 1e-3);
    // Unlike the description, the label drops a zero decimal: 5 and not 5.0. Rounding comes first,
    // so 1.0000000001 also becomes 1.
    QCOMPARE(ImageToolActions::distanceLabel(4.8), QStringLiteral("4.8"));
    QCOMPARE(ImageToolActions::distanceLabel(5), QStringLiteral("5"));
    QCOMPARE(ImageToolActions::distanceLabel(1.0000000001), QStringLiteral("1"));
}

void ImageAiToolsTest::localEditMessages_data() {
    // Rows differ in what the user has supplied. Blanks and line breaks do not count as a request,
    // and a missing request is reported before missing painting.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("painted");
    QTest::addColumn<QString>("message");
    QTest::newRow("text, no painting") << "换成金属" << false << "请先涂抹局部区域";
    QTest::newRow("painting, no text") << "" << true << "请输入修改要求";
    QTest::newRow("painting, blank text") << "  \n " << true << "请输入修改要求";
    QTest::newRow("neither: the text comes first") << "" << false << "请输入修改要求";
    QTest::newRow("both") << "换成金属" << true << "";
}

void ImageAiToolsTest::localEditMessages() {
    QFETCH(QString, text);
    QFETCH(bool, painted);
    QFETCH(QString, message);
    QCOMPARE(ImageToolActions::localEditMessage(text, painted), message);
}

void ImageAiToolsTest::reversePromptOnAnEmptyNodeWarns() {
    Tools tools({make("image", "empty", {0, 0, 340, 240}, {{"status", "idle"}})});
    // The refusal comes before the board is changed, which is why the node and connection counts
    // below are still those of the start.
    QVERIFY(!tools.actions->reversePrompt("empty"));
    QCOMPARE(shownToasts(), QStringList{"warning: 图片节点为空，无法反推提示词"});
    QCOMPARE(tools.document()->nodeCount(), 1);
    QCOMPARE(tools.document()->connectionCount(), 0);
}

void ImageAiToolsTest::reversePromptBuildsTheReadyPair() {
    Tools tools({pictureNode("pic", {100, 50, 400, 300})});
    tools.board->editor->setSelection({"pic"});
    QVERIFY(tools.actions->reversePrompt("pic"));
    QVERIFY(shownToasts().isEmpty());
    QCOMPARE(tools.document()->nodeCount(), 3);
    const QStringList fromPicture = tools.madeFrom("pic");
    QCOMPARE(fromPicture.size(), 1);
    // Only the configuration node is connected from the picture. A copy is kept because the checks
    // below go on using it.
    const CanvasNode config = *tools.node(fromPicture.first());
    QVERIFY(config.is(NodeKind::Config));
    // Nothing connects the picture to the text node, so it has to be found by its kind.
    QString textId;
    for (const CanvasNode &node : tools.document()->nodes())
        if (node.is(NodeKind::Text))
            textId = node.id;
    const CanvasNode text = *tools.node(textId);
    QCOMPARE(tools.madeFrom(textId), QStringList{config.id});

    const QString instruction =
        QStringLiteral("请根据参考图片反推一段适合用于 AI 生图的提示词。\n\n要求：\n1. "
                       "只输出提示词正文，不要解释。\n"
                       "2. 覆盖主体、构图、风格、光线、色彩、材质、镜头和氛围。\n"
                       "3. 尽量写成可直接用于生图模型的完整提示词。");
    QCOMPARE(text.title, QStringLiteral("反推提示词"));
    QCOMPARE(text.content(), instruction);
    // The instruction is stored twice, as the visible content and as the prompt of the node.
    QCOMPARE(text.prompt(), instruction);
    QCOMPARE(text.status(), QStringLiteral("success"));
    QCOMPARE(text.fontSize(), 14.0);
    // Left edge 96 right of the picture, centred on its middle line (200).
    QCOMPARE(NodeGeometry::rect(text), QRectF(500 + 96, 200 - 120, 340, 240));

    QCOMPARE(config.title, QStringLiteral("反推提示词配置"));
    QCOMPARE(config.text("generationMode"), QStringLiteral("text"));
    // The generation mode is text, so the model is the configured text model and not the image
    // model.
    QCOMPARE(config.text("model"), QStringLiteral("gpt-4o-mini"));
    QCOMPARE(config.metadata.value("count").toInt(), 1);
    // The composer text points to its two inputs by node id, so the picture and the instruction
    // keep their roles whatever their titles are.
    QCOMPARE(config.text("composerContent"),
             QStringLiteral("参考图片：@[node:pic]\n任务说明：@[node:%1]").arg(textId));
    // The text node ends at 596 + 340 = 936, and another gap of 96 gives 1032. A height of 300
    // centred on 200 puts the top at 50.
    QCOMPARE(NodeGeometry::rect(config), QRectF(596 + 340 + 96, 200 - 150, 384, 300));

    // The selection moves from the picture to the configuration node and its panel opens, but
    // nothing is sent: the pair is only made ready.
    QCOMPARE(tools.board->editor->selection()->selectedNodeIds(), QStringList{config.id});
    QCOMPARE(tools.board->editor->panelNodeId(), config.id);
    QVERIFY(!tools.generation->isRunning(config.id));
    QVERIFY(tools.transport.parked.isEmpty());

    // One undo step takes both nodes and both connections away.
    tools.board->editor->undo();
    QCOMPARE(tools.document()->nodeCount(), 1);
    QCOMPARE(tools.document()->connectionCount(), 0);
}

void ImageAiToolsTest::maskSentForAStroke() {
    MaskCanvas canvas;
    canvas.setPictureSize({600, 400});
    // A brush size is a diameter, so the stroke reaches 20 pixels to each side of its line at y =
    // 200.
    canvas.setBrushSize(40);
    QVERIFY(!canvas.painted());
    canvas.press({100, 200});
    canvas.move({300, 200});
    canvas.move({500, 200});
    canvas.release();
    canvas.waitForIdle();
    QVERIFY(canvas.painted());
    const QImage mask = canvas.maskImage();
    QCOMPARE(mask.size(), QSize(600, 400));
    const MaskCounts counts = countMask(mask);
    QCOMPARE(counts.other, 0); // every pixel is either fully transparent or opaque white
    // A 400 × 40 band with two half discs of radius 20 at its ends: about 16 000 + 1 257.
    QVERIFY2(qAbs(counts.clear - 17257) < 500, qPrintable(QString::number(counts.clear)));
    QVERIFY(clearAt(mask, 300, 200));
    // 15 above the line is inside the radius of 20; the next point, 25 below it, is outside.
    QVERIFY(clearAt(mask, 300, 185));
    QVERIFY(!clearAt(mask, 300, 225));
    // Round caps: the end reaches 20 px past the last point on its axis, not at its corners.
    QVERIFY(clearAt(mask, 517, 200));
    QVERIFY(!clearAt(mask, 523, 200));
    // 17 past the end and 17 off the line is about 24 from the last point, outside a radius of 20.
    // A square cap would have painted it; the next check does the same at the other end.
    QVERIFY(!clearAt(mask, 517, 217));
    QVERIFY(!clearAt(mask, 83, 183));
    // Stored as a PNG it keeps its alpha.
    QSignalSpy ready(&canvas, &MaskCanvas::maskReady);
    canvas.exportMask();
    QVERIFY(ready.wait(5000));
    const QImage decoded = QImage::fromData(ready.first().first().toByteArray(), "PNG");
    QCOMPARE(decoded.size(), QSize(600, 400));
    QVERIFY(decoded.hasAlphaChannel());
    QCOMPARE(qAlpha(decoded.pixel(300, 200)), 0);
    QCOMPARE(decoded.pixel(10, 10), 0xffffffffu);
}

void ImageAiToolsTest::maskDotsAndErase() {
    MaskCanvas canvas;
    canvas.setPictureSize({300, 300});
    // A press without movement paints a dot of the brush's diameter, across a tile border.
    canvas.setBrushSize(100);
    // The picture ends at x = 300, only 44 right of the centre, so 256 + 43 = 299 is the last
    // column and the dot is cut there.
    canvas.press({256, 150});
    canvas.release();
    canvas.waitForIdle();
    QImage mask = canvas.maskImage();
    QVERIFY(clearAt(mask, 256, 150));
    QVERIFY(clearAt(mask, 256 + 43, 150));
    QVERIFY(clearAt(mask, 256 - 48, 150));
    QVERIFY(!clearAt(mask, 256 + 36, 150 + 36)); // outside the circle, inside its square
    const int dot = countMask(mask).clear;
    // π · 50² = 7854, less the 192 cut off by the right edge, plus a rim of smoothed pixels.
    QVERIFY2(qAbs(dot - 7760) < 250, qPrintable(QString::number(dot)));

    // Erasing through the middle splits the dot; erasing everything empties the mask.
    canvas.setErasing(true);
    // The dot spans y 100 to 200, and the eraser runs from 80 to 220, so it cuts right through. It
    // clears x 246 to 266 and leaves parts on both sides, such as 230 and 280.
    canvas.setBrushSize(20);
    canvas.press({256, 80});
    canvas.move({256, 220});
    canvas.release();
    canvas.waitForIdle();
    mask = canvas.maskImage();
    QVERIFY(!clearAt(mask, 256, 150));
    QVERIFY(clearAt(mask, 230, 150));
    QVERIFY(clearAt(mask, 280, 150));
    // painted() follows what is left on the mask, not whether a stroke was made: it stays true
    // here and turns false once the last painted pixel is gone.
    QVERIFY(canvas.painted());
    // With a radius of 80 along y 100 to 200 the eraser covers the whole dot, whose radius is 50.
    canvas.setBrushSize(160);
    canvas.press({256, 100});
    canvas.move({256, 200});
    canvas.release();
    canvas.waitForIdle();
    QCOMPARE(countMask(canvas.maskImage()).clear, 0);
    QVERIFY(!canvas.painted());

    // Brush sizes stay within 8–160 in steps of 2; clear() empties the mask.
    canvas.setBrushSize(3);
    QCOMPARE(canvas.brushSize(), 8);
    canvas.setBrushSize(171);
    QCOMPARE(canvas.brushSize(), 160);
    // An odd size goes down to the even step below it: 33 becomes 32.
    canvas.setBrushSize(33);
    QCOMPARE(canvas.brushSize(), 32);
    canvas.setErasing(false);
    canvas.press({10, 10});
    canvas.release();
    // Called straight after release, with no wait between them, so clear() has to take away that
    // last dot and its outline as well.
    canvas.clear();
    canvas.waitForIdle();
    QVERIFY(!canvas.painted());
    QVERIFY(canvas.outline().isEmpty());
}

void ImageAiToolsTest::outlineOnASmallGrid() {
    // A painted 5 × 5 square at (5, 5) on a 20 × 20 picture: step 1; its border has 16 points,
    // of which those with (x + y) mod 13 > 8 (sums 10 to 12) fall into the dash gaps.
    const auto square = [](int x, int y) { return x >= 5 && x <= 9 && y >= 5 && y <= 9; };
    const QList<QPoint> points = MaskCanvas::outlineOf({20, 20}, square);
    // The gaps take (5, 5), (5, 6), (6, 5), (5, 7) and (7, 5), so 11 of the 16 border points
    // remain.
    const QList<QPoint> expected{{8, 5}, {9, 5}, {9, 6}, {5, 8}, {9, 7}, {5, 9},
                                 {6, 9}, {7, 9}, {8, 9}, {9, 8}, {9, 9}};
    // Sets make the comparison independent of the order in which points are found; the size check
    // after it catches a point listed twice, which a set would hide.
    QCOMPARE(QSet<QPoint>(points.cbegin(), points.cend()),
             QSet<QPoint>(expected.cbegin(), expected.cend()));
    QCOMPARE(points.size(), expected.size());

    // Step 2 on a 2400-pixel-wide picture: only even grid points, neighbours two away.
    const auto band = [](int x, int y) { return x >= 101 && x <= 140 && y >= 0 && y < 20; };
    const QList<QPoint> wide = MaskCanvas::outlineOf({2400, 20}, band);
    QVERIFY(!wide.isEmpty());
    for (const QPoint &p : wide) {
        QCOMPARE(p.x() % 2, 0);
        QCOMPARE(p.y() % 2, 0);
        // On the even grid the band runs from x 102 to 140 and from y 0 to 18. Points on y = 0
        // between the sides are not accepted: where painting touches the top of the picture, no
        // line is drawn.
        QVERIFY(p.x() == 102 || p.x() == 140 || p.y() == 18);
        // The dash pattern grows with the step: the period is 13 × 2 = 26 and the drawn part runs
        // up to 8 × 2 = 16.
        QVERIFY((p.x() + p.y()) % 26 <= 16);
    }

    // The canvas computes it on release from what it painted.
    MaskCanvas canvas;
    canvas.setPictureSize({20, 20});
    canvas.setBrushSize(8);
    QSignalSpy outlined(&canvas, &MaskCanvas::outlineChanged);
    canvas.press({10, 10});
    canvas.release();
    canvas.waitForIdle();
    QTRY_VERIFY(!outlined.isEmpty());
    const QImage mask = canvas.maskImage();
    // The expected outline is computed from the finished mask, with transparent read as painted.
    // Both lists come from the same scan, so they are compared with their order.
    const QList<QPoint> fromCanvas = MaskCanvas::outlineOf(
        {20, 20}, [&mask](int x, int y) { return qAlpha(mask.pixel(x, y)) == 0; });
    QVERIFY(!fromCanvas.isEmpty());
    QCOMPARE(canvas.outline(), fromCanvas);
}

void ImageAiToolsTest::outlineStepGrowsWithThePicture_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("step");
    // The rows fit the width divided by 1200, rounded, and never less than 1: 1799 gives 1.499 and
    // so 1, 1800 gives 1.5 and so 2, and 20 000 gives 16.7 and so 17.
    QTest::newRow("1 × 1") << QSize(1, 1) << 1;
    QTest::newRow("1799 wide") << QSize(1799, 10) << 1;
    QTest::newRow("1800 wide") << QSize(1800, 10) << 2;
    QTest::newRow("4096 square") << QSize(4096, 4096) << 3;
    QTest::newRow("20 000 × 300 strip") << QSize(20000, 300) << 17;
}

void ImageAiToolsTest::outlineStepGrowsWithThePicture() {
    QFETCH(QSize, size);
    QFETCH(int, step);
    QCOMPARE(MaskCanvas::outlineStep(size), step);
}

void ImageAiToolsTest::overlayTint() {
    QImage tile(2, 1, QImage::Format_Alpha8);
    tile.setPixel(0, 0, 0);
    // In Format_Alpha8 each byte is the coverage of one pixel, so the bytes are written directly:
    // the left one unpainted, the right one fully painted.
    reinterpret_cast<uchar *>(tile.scanLine(0))[0] = 0;
    reinterpret_cast<uchar *>(tile.scanLine(0))[1] = 255;
    const QImage shown = MaskOverlay::tint(tile);
    QCOMPARE(shown.pixel(0, 0), 0u);
    // pixel() hands out premultiplied values as they are stored, so the colour has to be divided
    // by its alpha first. At alpha 97 one stored level is worth about 2.6 in the result, hence the
    // tolerance of 2.
    const QColor fill = QColor::fromRgba(qUnpremultiply(shown.pixel(1, 0)));
    QCOMPARE(fill.alpha(), 97); // .38 of 255
    QVERIFY(qAbs(fill.red() - 37) <= 2 && qAbs(fill.green() - 99) <= 2 &&
            qAbs(fill.blue() - 235) <= 2);
}

void ImageAiToolsTest::localEditRunsIntoANewNode() {
    Tools tools({pictureNode("pic", {100, 50, 400, 300})});
    MaskCanvas canvas;
    canvas.setPictureSize({400, 300});
    canvas.press({200, 150});
    canvas.release();
    // Read without waitForIdle(), so maskImage() itself has to include the dot just painted; the
    // check of pixel (200, 150) in the sent mask depends on it.
    const QByteArray mask = png(canvas.maskImage());
    QVERIFY(tools.generation->runLocalEdit("pic", "把中间改成金属", mask));

    // The result node is there as soon as the run starts, in the loading state, before the service
    // has seen a request.
    const QStringList made = tools.madeFrom("pic");
    QCOMPARE(made.size(), 1);
    const QString id = made.first();
    const CanvasNode node = *tools.node(id);
    // The title keeps the user's words alone, while the prompt puts the rule about the transparent
    // area in front of them.
    const QString prompt = QStringLiteral("只修改蒙版透明区域，其他区域保持不变。把中间改成金属");
    QCOMPARE(node.title, QStringLiteral("把中间改成金属"));
    QCOMPARE(NodeGeometry::rect(node), QRectF(500 + 96, 50, 400, 300));
    QCOMPARE(node.status(), QStringLiteral("loading"));
    QCOMPARE(node.prompt(), prompt);
    QCOMPARE(node.text("generationType"), QStringLiteral("edit"));
    QCOMPARE(node.text("model"), QStringLiteral("gpt-image-1"));
    QCOMPARE(node.text("size"), QStringLiteral("1024x1024"));
    QCOMPARE(node.metadata.value("count").toInt(), 1);
    const QString sourceKey = tools.node("pic")->storageKey();
    QVERIFY(sourceKey.startsWith("image:"));
    // The reference is the storage key of the source and not its picture data, so the new node
    // does not carry a copy.
    QCOMPARE(node.metadata.value("references").toArray(), QJsonArray{sourceKey});
    QCOMPARE(tools.board->editor->selection()->selectedNodeIds(), QStringList{id});
    QCOMPARE(tools.board->editor->panelNodeId(), id);
    QVERIFY(tools.generation->isRunning(id));
    QCOMPARE(tools.tasks.task(id)->title, QStringLiteral("把中间改成金属"));
    QCOMPARE(tools.tasks.task(id)->kind, QStringLiteral("image"));
    // The run is registered under the new node's id; the picture it started from is kept as its
    // origin.
    QCOMPARE(tools.generation->registry().entry(id)->origin, QStringLiteral("pic"));

    // One multipart edit: the prompt, the source picture and the mask.
    QTRY_COMPARE(tools.transport.waiting(kEdits).size(), 1);
    const auto request = tools.transport.waiting(kEdits).first();
    QStringList parts;
    QByteArray sentMask;
    for (const FormPart &part : request->request.form) {
        parts.append(QString::fromUtf8(part.name));
        // After the protocol's own line naming the reference pictures.
        if (part.name == "prompt")
            QVERIFY(QString::fromUtf8(part.value).endsWith(QStringLiteral("\n\n") + prompt));
        if (part.name == "mask")
            sentMask = part.value;
    }
    QVERIFY2(parts.contains("image") && parts.contains("mask"), qPrintable(parts.join(',')));
    QCOMPARE(QImage::fromData(sentMask).size(), QSize(400, 300));
    // The transparent pixel shows that the mask arrives with its alpha; an opaque copy would mark
    // no area to change.
    QCOMPARE(qAlpha(QImage::fromData(sentMask).pixel(200, 150)), 0);

    // The result is fitted into the source's size, its top-left kept.
    tools.transport.answer(request, pictureAnswer(1024, 512));
    // 1024 × 512 goes into 400 × 300 by the smaller factor, 400 / 1024, which gives 400 × 200. The
    // natural size stays that of the answer.
    QTRY_COMPARE(tools.node(id)->status(), QStringLiteral("success"));
    const CanvasNode done = *tools.node(id);
    QCOMPARE(NodeGeometry::rect(done), QRectF(596, 50, 400, 200));
    QCOMPARE(done.naturalWidth(), 1024.0);
    QVERIFY(done.storageKey().startsWith("image:"));
    QCOMPARE(done.prompt(), prompt);
    QCOMPARE(done.text("generationType"), QStringLiteral("edit"));
    QCOMPARE(tools.tasks.task(id)->status, QStringLiteral("success"));
    QVERIFY(!tools.generation->isRunning(id));
    // A finished run has to leave the registry, or the node would go on counting as running.
    QVERIFY(tools.generation->registry().isEmpty());
    QCOMPARE(tools.node("pic")->storageKey(), sourceKey); // the source never changes
    QVERIFY(shownToasts().isEmpty());
}

void ImageAiToolsTest::multiAngleRunsIntoANewNode() {
    Tools tools({pictureNode("pic", {0, 0, 400, 300})});
    QVERIFY(tools.generation->runMultiAngle("pic", 20, -10, 3, true));
    const QString description =
        QStringLiteral("AI 多角度：向右旋转 20 度，仰视 10 度，镜头距离 3.0，广角镜头");
    const QString id = tools.madeFrom("pic").value(0);
    const CanvasNode node = *tools.node(id);
    QCOMPARE(node.title, description);
    // This node starts at 340 × 240 and not at the source's size, since a new view need not share
    // the source's shape. It lies 96 right of the picture: 400 + 96 = 496.
    QCOMPARE(NodeGeometry::rect(node), QRectF(496, 0, 340, 240));
    QCOMPARE(node.prompt(), ImageToolActions::anglePrompt(description));
    QCOMPARE(tools.tasks.task(id)->title, description);
    QTRY_COMPARE(tools.transport.waiting(kEdits).size(), 1);
    const auto request = tools.transport.waiting(kEdits).first();
    // Both tools use the same edits address; the mask part is what tells a local edit from a new
    // view of the whole picture.
    for (const FormPart &part : request->request.form)
        QVERIFY(part.name != "mask");
    tools.transport.answer(request, pictureAnswer(500, 1000));
    QTRY_COMPARE(tools.node(id)->status(), QStringLiteral("success"));
    // 500 × 1000 goes into 340 × 240 by the factor 240 / 1000, which gives 120 × 240.
    QCOMPARE(NodeGeometry::rect(*tools.node(id)), QRectF(496, 0, 120, 240));
    QCOMPARE(tools.tasks.task(id)->status, QStringLiteral("success"));
}

void ImageAiToolsTest::stopIdlesTheResultNode() {
    Tools tools({pictureNode("pic", {0, 0, 400, 300})});
    QVERIFY(tools.generation->runMultiAngle("pic", 0, 9, 4.8, false));
    const QString id = tools.madeFrom("pic").value(0);
    // Stops only once the request is parked, so the run is cancelled while it waits for its
    // answer.
    QTRY_COMPARE(tools.transport.waiting(kEdits).size(), 1);
    tools.generation->stopNodeGeneration(id);
    QCOMPARE(tools.node(id)->status(), QStringLiteral("idle"));
    QCOMPARE(tools.node("pic")->status(), QStringLiteral("success"));
    // A stopped run takes its task out of the list; it is not kept as a failure.
    QVERIFY(!tools.tasks.task(id));
    QVERIFY(!tools.generation->isRunning(id));
    // Lets the event loop deliver whatever the cancelled request still reports. A late result must
    // not turn the idle node into an error, bring the task back or show a toast.
    QTest::qWait(50);
    QCOMPARE(tools.node(id)->status(), QStringLiteral("idle"));
    QVERIFY(!tools.tasks.task(id));
    QVERIFY(shownToasts().isEmpty());
    QVERIFY(tools.generation->registry().isEmpty());
}

void ImageAiToolsTest::failures_data() {
    QTest::addColumn<bool>("local");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("toasts");
    // The message inside the error object is what the user gets to see. Both kinds of run put it
    // on the node and on the task; only the local edit shows a toast as well.
    const QJsonObject refused{{"error", QJsonObject{{"message", "内容不合规"}}}};
    QTest::newRow("local edit: toast and error")
        << true << 400 << refused << "内容不合规" << QStringList{"error: 内容不合规"};
    QTest::newRow("multi-angle: error only")
        << false << 400 << refused << "内容不合规" << QStringList{};
}

void ImageAiToolsTest::failures() {
    QFETCH(bool, local);
    QFETCH(int, status);
    QFETCH(QJsonObject, body);
    QFETCH(QString, message);
    QFETCH(QStringList, toasts);
    Tools tools({pictureNode("pic", {0, 0, 400, 300})});
    // The mask here is opaque throughout and is still accepted: to start, a local edit needs mask
    // bytes and a request.
    const bool started = local ? tools.generation->runLocalEdit("pic", "改", png(400, 300))
                               : tools.generation->runMultiAngle("pic", 0, 9, 4.8, false);
    QVERIFY(started);
    const QString id = tools.madeFrom("pic").value(0);
    QTRY_COMPARE(tools.transport.waiting(kEdits).size(), 1);
    tools.transport.answer(tools.transport.waiting(kEdits).first(), json(body, status));
    QTRY_COMPARE(tools.node(id)->status(), QStringLiteral("error"));
    QCOMPARE(tools.node(id)->errorDetails(), message);
    QCOMPARE(tools.tasks.task(id)->status, QStringLiteral("error"));
    QCOMPARE(tools.tasks.task(id)->error, message);
    QCOMPARE(shownToasts(), toasts);
    QVERIFY(!tools.generation->isRunning(id));
}

void ImageAiToolsTest::refusedWithoutPictureOrRequest() {
    Tools tools({pictureNode("pic", {0, 0, 400, 300}),
                 make("image", "empty", {0, 400, 340, 240}, {{"status", "idle"}})});
    // Nothing starts for a node without a picture, a missing node, or an incomplete request.
    QVERIFY(!tools.generation->runMultiAngle("empty", 0, 9, 4.8, false));
    QVERIFY(!tools.generation->runMultiAngle("gone", 0, 9, 4.8, false));
    // Here the picture is fine but the request is blank; the next call has a request but no mask
    // bytes.
    QVERIFY(!tools.generation->runLocalEdit("pic", "  ", png(400, 300)));
    QVERIFY(!tools.generation->runLocalEdit("pic", "改", {}));
    // A refused run must not leave a result node behind, so the board still has just the two it
    // started with.
    QCOMPARE(tools.document()->nodeCount(), 2);
    QVERIFY(tools.transport.parked.isEmpty());
    QVERIFY(tools.generation->runningNodeIds().isEmpty());
}

// Unlike the guiless form, QTEST_MAIN sets up a GUI application when Qt GUI is linked, for the
// board and the painting done here.
QTEST_MAIN(ImageAiToolsTest)
#include "tst_image_ai_tools.moc"
