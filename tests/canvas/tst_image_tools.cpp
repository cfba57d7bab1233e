/*
 * Checks the local picture tools from single rules up to whole jobs on a board. The first tests
 * call PictureOps, CropFrame and the settings classes directly with small sizes whose results can
 * be worked out by hand. The later ones store a generated picture, build a board around a node
 * called "source", run a job through LocalPictureTools and wait until it is no longer busy. They
 * then compare the new nodes, their stored pixels, connections, selection and toasts. Toasts live
 * in a shared service, so init clears them before each run.
 */
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "CropFrame.h"
#include "DataUrl.h"
#include "EditorBoard.h"
#include "Ids.h"
#include "ImageToolHost.h"
#include "ImageToolTexts.h"
#include "LocalPictureTools.h"
#include "PictureOps.h"
#include "SourcePicture.h"
#include "ToolSettings.h"

#include <QBuffer>
#include <QDir>
#include <QSignalSpy>
#include <algorithm>

namespace {
// A picture whose every pixel differs from its neighbours, so any misplaced pixel shows.
QImage pattern(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        // In this format a pixel is one QRgb, so a row can be written as an array. Pixel (1, 0)
        // becomes red 7, green 3, blue 1, and pixel (0, 1) becomes 1, 13, 1. Sums above 255 wrap
        // round through the mask.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba((x * 7 + y) & 0xff, (y * 13 + x * 3) & 0xff, (x ^ y) & 0xff, 255);
    }
    return image;
}

// PNG loses nothing, so pixels read back from the store can be compared exactly with the source.
QByteArray pngOf(const QImage &image) {
    return PictureOps::encodePng(image);
}

// Sum of every channel of every pixel.
quint64 pixelSum(const QImage &picture) {
    // A decoded PNG may come back in another format, and reading its rows as QRgb needs this one.
    // The sum ignores where pixels are, so it stays equal when a picture is cut into tiles,
    // provided no pixel is lost, repeated or altered.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    quint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) + qAlpha(line[x]);
    }
    return sum;
}

QRectF boxOf(const CanvasNode &node) {
    return {node.position, QSizeF(node.width, node.height)};
}
} // namespace

// The image tools of picture nodes: the pixel rules of crop, split and upscale, the crop frame,
// the dialogs' settings, reading the source picture with its refusals, the host that opens and
// closes the tools, and the jobs that put their results on the board.
class ImageToolsTest : public QObject {
    Q_OBJECT

    MediaFixture m_fixture;

    // Reads the bytes back through the media store instead of trusting the node's own fields. A
    // failed read or a missing blob gives a null picture, so the caller's size or pixel comparison
    // fails.
    QImage storedPicture(const CanvasNode &node) {
        const auto blob = MediaFixture::await<Result<std::optional<BlobStore::Blob>>>(
            [&](auto done) { m_fixture.media->getImageBlob(node.storageKey(), nullptr, done); });
        if (!blob.ok() || !blob.value())
            return {};
        return QImage::fromData(blob.value()->bytes);
    }

    // The id is fixed as "source", which the jobs and newNodes() rely on. The title is the stem of
    // the tile names in the split test, and the default box is the start for the placement sums in
    // the crop test.
    CanvasNode pictureNode(const QString &key, QRectF box = {100, 50, 400, 300},
                           const QString &title = QStringLiteral("海报")) {
        CanvasNode node = make("image", "source", box,
                               {{"content", "file:///shown.png"},
                                {"storageKey", key},
                                {"prompt", "一只橘色的风筝"},
                                {"status", "success"}});
        node.title = title;
        return node;
    }

    // The tools keep a pointer to the host, so the host is declared first and destroyed last. The
    // board passed in must outlive this object, which is why the tests create it beforehand.
    struct Tools {
        ImageToolHost host;
        LocalPictureTools tools;
        Tools(CanvasEditor *editor, MediaStore *media)
            : host(editor, media) {
            tools.setHost(&host);
        }
        // Keeps the event loop turning while the job runs. A timeout marks the test as failed but
        // returns from this helper alone.
        void wait() { QTRY_VERIFY_WITH_TIMEOUT(!tools.busy(), 30000); }
    };

    // Returns the nodes in document order, which the split test depends on when it compares tiles
    // by index.
    QList<CanvasNode> newNodes(const Board &board) {
        QList<CanvasNode> made;
        for (const CanvasNode &node : board.editor->document()->nodes()) {
            if (node.id != QLatin1String("source"))
                made.append(node);
        }
        return made;
    }

private slots:
    // Qt Test calls this before each data row as well, so toast counts start at zero for every
    // row.
    void init() { ToastService::instance()->clear(); }

    void theCropRegionFollowsTheFloorAndCeilingRule_data() {
        QTest::addColumn<QRectF>("fraction");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QRect>("region");
        // The start is rounded down and the size rounded up, separately. These values come out
        // whole: 0.12 x 1000 = 120 and 0.76 x 500 = 380.
        QTest::newRow("default rectangle")
            << QRectF(0.12, 0.12, 0.76, 0.76) << QSize(1000, 500) << QRect(120, 60, 760, 380);
        // x is 3.33 and becomes 3, the width 3.33 becomes 4, y is 3.5 and becomes 3, and the
        // height 1.75 becomes 2. Rounding the far edge up instead would give a height of 3, as
        // 5.25 goes to 6.
        QTest::newRow("fractions round outwards")
            << QRectF(0.333, 0.5, 0.333, 0.25) << QSize(10, 7) << QRect(3, 3, 4, 2);
        // The start 1.5 becomes 1 and the size 1.5 becomes 2, so the region ends at 3, exactly on
        // the edge.
        QTest::newRow("never past the edge")
            << QRectF(0.5, 0.5, 0.5, 0.5) << QSize(3, 3) << QRect(1, 1, 2, 2);
        // The start 0.12 falls to 0 and the size 0.76 rises to 1, so even the smallest picture
        // leaves something to crop.
        QTest::newRow("one pixel picture")
            << QRectF(0.12, 0.12, 0.76, 0.76) << QSize(1, 1) << QRect(0, 0, 1, 1);
        QTest::newRow("whole strip")
            << QRectF(0, 0, 1, 1) << QSize(20000, 300) << QRect(0, 0, 20000, 300);
    }
    void theCropRegionFollowsTheFloorAndCeilingRule() {
        QFETCH(QRectF, fraction);
        QFETCH(QSize, natural);
        QFETCH(QRect, region);
        QCOMPARE(PictureOps::cropRegion(fraction, natural), region);
    }

    void aCropIsAnExactCopyOfTheSourceRegion() {
        // Odd sides make the fractions fall between pixels: x 30.84 becomes 30, y 39.3 becomes 39,
        // width 128.5 becomes 129 and height 53.71 becomes 54. An offset wrong by a single pixel
        // would already fail below.
        const QImage source = pattern({257, 131});
        const QRectF fraction(0.12, 0.3, 0.5, 0.41);
        const QImage cut = PictureOps::crop(source, fraction);
        const QRect region = PictureOps::cropRegion(fraction, source.size());
        QCOMPARE(cut.size(), region.size());
        for (int y = 0; y < cut.height(); ++y) {
            for (int x = 0; x < cut.width(); ++x)
                QCOMPARE(cut.pixel(x, y), source.pixel(region.x() + x, region.y() + y));
        }
    }

    void tilesCoverThePictureExactlyWithTheRemainderSpread_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("heights");
        // The expected sizes fit cuts at the rounded-down multiples of the tile size: half of 1001
        // is 500.5, so the cut is at 500 and the second column gets 501.
        QTest::newRow("1001 x 1000 in 2 x 2")
            << QSize(1001, 1000) << 2 << 2 << QList<int>{500, 501} << QList<int>{500, 500};
        // The cuts fall at 3.67 and 7.33, rounded down to 3 and 7, giving widths 3, 4 and 4. The
        // two spare pixels go to different columns instead of both to the last.
        QTest::newRow("remainder over three columns")
            << QSize(11, 4) << 1 << 3 << QList<int>{3, 4, 4} << QList<int>{4};
        QTest::newRow("one pixel per tile")
            << QSize(12, 12) << 12 << 12 << QList<int>(12, 1) << QList<int>(12, 1);
        QTest::newRow("single tile") << QSize(7, 5) << 1 << 1 << QList<int>{7} << QList<int>{5};
    }
    void tilesCoverThePictureExactlyWithTheRemainderSpread() {
        QFETCH(QSize, natural);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, heights);
        const QList<QRect> tiles = PictureOps::tiles(natural, rows, columns);
        QCOMPARE(tiles.size(), rows * columns);
        // Every pixel lies in exactly one tile.
        std::vector<int> hits(size_t(natural.width()) * natural.height(), 0);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                // Tiles are listed row by row, so the index is the row times the number of columns
                // plus the column. The jobs' titles and positions follow the same order.
                const QRect tile = tiles.at(row * columns + column);
                QCOMPARE(tile.width(), widths.at(column));
                QCOMPARE(tile.height(), heights.at(row));
                for (int y = tile.top(); y <= tile.bottom(); ++y) {
                    for (int x = tile.left(); x <= tile.right(); ++x)
                        ++hits[size_t(y) * natural.width() + x];
                }
            }
        }
        // A count of 0 would be a gap between tiles and a count of 2 an overlap. Matching widths
        // and heights alone would not reveal tiles that sit in the wrong place.
        QVERIFY(std::all_of(hits.begin(), hits.end(), [](int hit) { return hit == 1; }));
    }

    void upscaleSizesFollowTheTargetFormula_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<int>("defaultTarget");
        QTest::addColumn<QSize>("output");
        QTest::addColumn<bool>("possible");
        // The longer side is brought to the target and the other follows in proportion: 2048 x
        // 1000 / 1500 = 1365.33, rounded to 1365.
        QTest::newRow("1500 x 1000 goes to 2048")
            << QSize(1500, 1000) << 2048 << QSize(2048, 1365) << true;
        // For a portrait the height is the longer side, so it becomes 1024 and the width 512.
        QTest::newRow("small portrait to 1K")
            << QSize(300, 600) << 1024 << QSize(512, 1024) << true;
        // The default target has to be larger than the longer side, so a side of exactly 1024
        // moves on to 2048.
        QTest::newRow("exactly 1024 goes to 2K")
            << QSize(1024, 1024) << 2048 << QSize(2048, 2048) << true;
        // With no larger target left, the default stays at 4096 and upscaling is refused.
        QTest::newRow("already 4K") << QSize(4096, 3000) << 4096 << QSize(4096, 3000) << false;
        QTest::newRow("one pixel") << QSize(1, 1) << 1024 << QSize(1024, 1024) << true;
        // The size formula still answers for a picture that is too large, here with a smaller one:
        // 300 x 4096 / 20000 = 61.44, so 61. It is canUpscale that says no, so callers must ask
        // both.
        QTest::newRow("long strip") << QSize(20000, 300) << 4096 << QSize(4096, 61) << false;
    }
    void upscaleSizesFollowTheTargetFormula() {
        QFETCH(QSize, natural);
        QFETCH(int, defaultTarget);
        QFETCH(QSize, output);
        QFETCH(bool, possible);
        QCOMPARE(PictureOps::defaultTarget(natural), defaultTarget);
        QCOMPARE(PictureOps::upscaleSize(natural, defaultTarget), output);
        QCOMPARE(PictureOps::canUpscale(natural, defaultTarget), possible);
    }

    void nearestKeepsHardEdgesWhileSmoothingBlends_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<bool>("onlyBlackAndWhite");
        QTest::newRow("nearest") << "nearest" << true;
        QTest::newRow("bilinear") << "bilinear" << false;
        QTest::newRow("high") << "high" << false;
    }
    void nearestKeepsHardEdgesWhileSmoothingBlends() {
        QFETCH(QString, algorithm);
        QFETCH(bool, onlyBlackAndWhite);
        QImage checker(4, 4, QImage::Format_RGB32);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x)
                checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        }
        // The 4 x 4 board becomes 1024 x 1024, so each cell grows to 256 pixels a side.
        const QSize output = PictureOps::upscaleSize(checker.size(), 1024);
        const QImage result =
            PictureOps::upscale(checker, output, PictureOps::algorithmFromText(algorithm));
        QCOMPARE(result.size(), QSize(1024, 1024));
        // Stops at the first pixel that is neither black nor white. Nearest must have none, while
        // both smoothing ways must produce at least one among the sampled pixels.
        bool hard = true;
        for (int y = 0; y < result.height() && hard; y += 7) {
            for (int x = 0; x < result.width() && hard; x += 3) {
                const int grey = qGray(result.pixel(x, y));
                hard = grey == 0 || grey == 255;
            }
        }
        QCOMPARE(hard, onlyBlackAndWhite);
        // Each cell keeps its colour at its centre whichever way it was scaled.
        QVERIFY(qGray(result.pixel(128, 128)) < 128);
        // These points are the centres of the first two cells in the top row: (0, 0) is black, and
        // (1, 0) is white because its coordinates add up to an odd number.
        QVERIFY(qGray(result.pixel(384, 128)) > 127);
    }

    void withTheRatioLockedEveryHandleMakesASquare_data() {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QPointF>("movement");
        QTest::newRow("nw") << "nw" << QPointF(-30, -10);
        QTest::newRow("n") << "n" << QPointF(0, -40);
        QTest::newRow("ne") << "ne" << QPointF(20, 15);
        QTest::newRow("e") << "e" << QPointF(-50, 0);
        QTest::newRow("se") << "se" << QPointF(-10, -60);
        QTest::newRow("s") << "s" << QPointF(0, 25);
        QTest::newRow("sw") << "sw" << QPointF(40, 5);
        QTest::newRow("w") << "w" << QPointF(35, 0);
    }
    void withTheRatioLockedEveryHandleMakesASquare() {
        QFETCH(QString, handle);
        QFETCH(QPointF, movement);
        CropFrame frame;
        frame.setShownSize({600, 400});
        frame.setNaturalSize({1500, 1000});
        // A smaller rectangle first, so the square fits inside the picture.
        frame.begin("se");
        // The drag is in shown pixels: -300 / 600 takes 0.5 from the width and -150 / 400 takes
        // 0.375 from the height. That leaves 0.26 x 0.385, or 156 x 154 shown pixels, with room to
        // grow in either direction.
        frame.dragBy(-300, -150);
        frame.setLocked(true);
        // Read after the lock is set, so the comparison covers the drag alone and not a change
        // made by locking.
        const QRectF before = frame.rect();
        frame.begin(handle);
        frame.dragBy(movement.x(), movement.y());
        frame.end();
        const QRectF after = frame.rect();
        QVERIFY(after != before);
        // The rectangle holds fractions of the picture, so a square has unequal fractions:
        // multiplied by the shown size, both sides must come to the same length.
        QVERIFY(qAbs(after.width() * 600 - after.height() * 400) < 1e-9);
        // Whole pixels can differ by one, because each side is rounded separately.
        const QSize pixels = CropFrame::pixelSize(after, {1500, 1000});
        QVERIFY(qAbs(pixels.width() - pixels.height()) <= 1);
        // West and north handles keep the opposite edge where it was.
        if (handle.contains('w'))
            QVERIFY(qAbs(after.right() - before.right()) < 1e-9);
        if (handle.contains('n'))
            QVERIFY(qAbs(after.bottom() - before.bottom()) < 1e-9);
        // The locked ratio must not push the rectangle out of the picture. The tolerance on the
        // far edges allows for rounding in the floating-point sums.
        QVERIFY(after.left() >= 0 && after.top() >= 0);
        QVERIFY(after.right() <= 1 + 1e-9 && after.bottom() <= 1 + 1e-9);
    }

    void freeDragsMoveEdgesAndStayInsideThePicture_data() {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QPointF>("movement");
        QTest::addColumn<QRectF>("result");
        // A movement is divided by the shown side: 60 / 600 = 0.1, so the width grows from 0.76 to
        // 0.86.
        QTest::newRow("e adds to the width")
            << "e" << QPointF(60, 0) << QRectF(0.12, 0.12, 0.86, 0.76);
        // The left edge moves by the same 0.1, so x becomes 0.22 and the width 0.66; their sum,
        // the right edge, stays at 0.88.
        QTest::newRow("w moves x and takes from the width")
            << "w" << QPointF(60, 0) << QRectF(0.22, 0.12, 0.66, 0.76);
        // -20 / 400 = -0.05, so y becomes 0.07 and the height 0.81, with the bottom edge still at
        // 0.88.
        QTest::newRow("n moves y and takes from the height")
            << "n" << QPointF(0, -20) << QRectF(0.12, 0.07, 0.76, 0.81);
        // Moving keeps the size. x is held at 0 and y at 1 - 0.76 = 0.24, the last position where
        // the rectangle still fits.
        QTest::newRow("move stops at the edge")
            << "move" << QPointF(-600, 900) << QRectF(0, 0.24, 0.76, 0.76);
        // Both sides stop at 0.06 and the top left corner stays, so a wild drag can neither empty
        // nor flip the rectangle.
        QTest::newRow("never below the smallest side")
            << "se" << QPointF(-1000, -1000) << QRectF(0.12, 0.12, 0.06, 0.06);
        // The width stops at 1. From x = 0.12 that would reach 1.12, so x is moved back to 0.
        QTest::newRow("never wider than the picture")
            << "e" << QPointF(3000, 0) << QRectF(0, 0.12, 1, 0.76);
    }
    void freeDragsMoveEdgesAndStayInsideThePicture() {
        QFETCH(QString, handle);
        QFETCH(QPointF, movement);
        QFETCH(QRectF, result);
        CropFrame frame;
        frame.setShownSize({600, 400});
        frame.begin(handle);
        frame.dragBy(movement.x(), movement.y());
        const QRectF rect = frame.rect();
        QVERIFY2(qAbs(rect.x() - result.x()) < 1e-9 && qAbs(rect.y() - result.y()) < 1e-9 &&
                     qAbs(rect.width() - result.width()) < 1e-9 &&
                     qAbs(rect.height() - result.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
    }

    void keysStepTheRectangleAndResetRestoresIt() {
        CropFrame frame;
        frame.setShownSize({600, 400});
        // A plain key step is 0.01 of the picture, taking x from 0.12 to 0.13. With the last
        // argument true, as in the next call, a step is 0.05 and the height goes from 0.76 to
        // 0.81.
        frame.step("move", 1, 0, false);
        QVERIFY(qAbs(frame.rect().x() - 0.13) < 1e-9);
        frame.step("s", 0, 1, true);
        QVERIFY(qAbs(frame.rect().height() - 0.81) < 1e-9);
        frame.reset();
        QCOMPARE(frame.rect(), CropFrame::DefaultRect);
    }

    void theInfoLineShowsPixelsRatioAndOriginal() {
        CropFrame frame;
        // Until the natural size is set, size and ratio read as unknown and the original text is
        // empty.
        QCOMPARE(frame.sizeText(), QStringLiteral("裁剪尺寸 未知"));
        QCOMPARE(frame.ratioText(), QStringLiteral("比例 未知"));
        QCOMPARE(frame.originalText(), QString());
        frame.setNaturalSize({1000, 500});
        QCOMPARE(frame.sizeText(), QStringLiteral("裁剪尺寸 760 x 380"));
        // The ratio is that of the cropped pixels, 760 to 380, reduced to its smallest whole
        // numbers.
        QCOMPARE(frame.ratioText(), QStringLiteral("比例 2:1"));
        QCOMPARE(frame.originalText(), QStringLiteral("原图 1000 x 500"));
    }

    void splitFieldsAreRoundedAndClamped_data() {
        QTest::addColumn<double>("entered");
        // Values are rounded to the nearest whole number and then held between 1 and 12, so 12.6
        // becomes 13 and then 12.
        QTest::addColumn<int>("cells");
        QTest::newRow("zero") << 0.0 << 1;
        QTest::newRow("negative") << -3.0 << 1;
        QTest::newRow("rounded down") << 2.4 << 2;
        QTest::newRow("rounded up") << 2.5 << 3;
        QTest::newRow("above twelve") << 12.6 << 12;
        // NaN fails every comparison, so a plain clamp cannot be relied on to catch it; the rule
        // is one cell.
        QTest::newRow("not a number") << qQNaN() << 1;
    }
    void splitFieldsAreRoundedAndClamped() {
        QFETCH(double, entered);
        QFETCH(int, cells);
        QCOMPARE(SplitSettings::cells(entered), cells);
    }

    void theSplitDialogTextsFollowTheGrid() {
        SplitSettings settings;
        // New settings count as still reading, so the source shows that state while the tile size
        // is unknown. Once reading ends without a size, the source too becomes unknown.
        QCOMPARE(settings.sourceText(), QStringLiteral("读取中"));
        QCOMPARE(settings.tileText(), QStringLiteral("未知"));
        settings.setReading(false);
        QCOMPARE(settings.sourceText(), QStringLiteral("未知"));
        settings.setNaturalSize({1001, 1000});
        QCOMPARE(settings.subtitle(),
                 QStringLiteral("生成 4 个图片子节点，并按原图网格排列到画布右侧"));
        QCOMPARE(settings.sourceText(), QStringLiteral("1001 x 1000 px"));
        QCOMPARE(settings.countText(), QStringLiteral("4 个"));
        // The text shows the rounded-down tile size, although the second column really gets 501
        // pixels.
        QCOMPARE(settings.tileText(), QStringLiteral("500 x 500"));
        settings.setRows(3);
        // 40 is held to 12 columns, so the count is 3 x 12 = 36. A tile is 1001 / 12 = 83.4 by
        // 1000 / 3 = 333.3, both rounded down in the text.
        settings.setColumns(40);
        QCOMPARE(settings.columns(), 12);
        QCOMPARE(settings.countText(), QStringLiteral("36 个"));
        QCOMPARE(settings.tileText(), QStringLiteral("83 x 333"));
    }

    void upscaleDefaultsPresetsAndNotes_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QList<bool>>("enabled");
        // A chosen value of 0 means that the target is left to the default. Without a size no
        // preset can be ruled out, so the three stay enabled, yet confirming is blocked.
        QTest::newRow("unknown size keeps 2K") << QSize() << 0 << 2048 << "未知"
                                               << "" << QList<bool>{true, true, true};
        // A preset is enabled when it exceeds the longer side, so 1024 is off for a side of 1500
        // while 2048 and 4096 are on.
        QTest::newRow("1500 x 1000 defaults to 2K")
            << QSize(1500, 1000) << 0 << 2048 << "2048 x 1365 px"
            << "" << QList<bool>{false, true, true};
        QTest::newRow("4K picture")
            << QSize(4096, 3000) << 0 << 4096 << "4096 x 3000 px"
            << "图片已达到 4K，无需放大" << QList<bool>{false, false, false};
        // setTarget takes the value even though its preset is disabled, and the output shrinks to
        // 1024 x 683. The note is then what blocks confirming, so the dialog does not depend on
        // the disabled button alone.
        QTest::newRow("a disabled preset chosen in code")
            << QSize(1500, 1000) << 1024 << 1024 << "1024 x 683 px"
            << "图片已达到当前目标像素，无需放大" << QList<bool>{false, true, true};
    }
    void upscaleDefaultsPresetsAndNotes() {
        QFETCH(QSize, natural);
        QFETCH(int, chosen);
        QFETCH(int, target);
        QFETCH(QString, output);
        QFETCH(QString, note);
        QFETCH(QList<bool>, enabled);
        UpscaleSettings settings;
        QCOMPARE(settings.algorithm(), QStringLiteral("high"));
        settings.setReading(false);
        settings.setNaturalSize(natural);
        if (chosen)
            settings.setTarget(chosen);
        QCOMPARE(settings.target(), target);
        QCOMPARE(settings.outputText(), output);
        QCOMPARE(settings.note(), note);
        // Confirming needs both a known size and an empty note. The first row has no note either,
        // so the size has to be checked separately.
        QCOMPARE(settings.canConfirm(), !natural.isEmpty() && note.isEmpty());
        const QVariantList presets = settings.presets();
        QCOMPARE(presets.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(presets.at(i).toMap().value("enabled").toBool(), enabled.at(i));
        QCOMPARE(presets.at(2).toMap().value("label").toString(), QStringLiteral("4K · 4096px"));
    }

    void decodingRefusesWhatItCannotOrShouldNotHold_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("not a picture") << QByteArray("\x89PNG broken") << QSize() << "unreadable";
        // The first 90 bytes still hold the PNG signature and header, 33 bytes together, so the
        // size can be read but the pixels cannot be completed.
        QTest::newRow("cut-off png")
            << pngOf(pattern({64, 64})).left(90) << QSize() << "unreadable";
        QTest::newRow("one pixel") << pngOf(pattern({1, 1})) << QSize(1, 1) << "";
        // 20000 x 300 is 6 million pixels, far below the limit of 64 million: the limit is on the
        // total, not on the length of a side.
        QTest::newRow("long strip") << pngOf(pattern({20000, 300})) << QSize(20000, 300) << "";
        // A one-bit picture: small to make, but 144 million pixels when decoded.
        QImage huge(12000, 12000, QImage::Format_Mono);
        // At one bit per pixel a row takes 1500 bytes and the whole picture 18 MB, which the test
        // can afford to build.
        huge.fill(0);
        QTest::newRow("12000 x 12000") << pngOf(huge) << QSize() << "too large";
    }
    void decodingRefusesWhatItCannotOrShouldNotHold() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        const Result<QImage> decoded = SourcePicture::decodeBlocking(bytes);
        if (error.isEmpty()) {
            QVERIFY2(decoded.ok(), qPrintable(decoded.error()));
            QCOMPARE(decoded.value().size(), size);
            return;
        }
        QVERIFY(!decoded.ok());
        // The two refusals have different texts, so a huge but sound picture must not be reported
        // as unreadable.
        QCOMPARE(decoded.error(),
                 error == "too large" ? SourcePicture::tooLargeText() : ImageToolTexts::Unreadable);
        QCOMPARE(SourcePicture::tooLargeText(),
                 QStringLiteral("图片超过 6400 万像素，无法在本地处理"));
    }

    void theHostOpensOnlyForPictureNodes_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("nodeId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("crop on a picture") << "crop"
                                           << "picture" << true;
        QTest::newRow("super-resolution on a picture") << "superResolve"
                                                       << "picture" << true;
        QTest::newRow("empty picture node") << "crop"
                                            << "empty" << false;
        QTest::newRow("text node") << "split"
                                   << "note" << false;
        QTest::newRow("unknown tool") << "sharpen"
                                      << "picture" << false;
        QTest::newRow("missing node") << "crop"
                                      << "gone" << false;
    }
    void theHostOpensOnlyForPictureNodes() {
        QFETCH(QString, tool);
        QFETCH(QString, nodeId);
        QFETCH(bool, opens);
        Board board({make("image", "picture", {0, 0, 200, 100}, {{"content", "file:///a.png"}}),
                     make("image", "empty", {300, 0, 200, 100}),
                     make("text", "note", {0, 300, 200, 100}, {{"content", "字"}})});
        ImageToolHost host(board.editor.get(), m_fixture.media.get());
        // A refused open must leave no trace, so tool and node id stay empty together.
        QCOMPARE(host.open(tool, nodeId), opens);
        QCOMPARE(host.tool(), opens ? tool : QString());
        QCOMPARE(host.nodeId(), opens ? nodeId : QString());
    }

    void theHostClosesWhenItsNodeOrBoardGoes_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("node deleted") << "delete";
        QTest::newRow("undo of the node") << "undo";
        QTest::newRow("board cleared") << "clear";
        QTest::newRow("escape") << "escape";
        QTest::newRow("picture replaced") << "replace";
        QTest::newRow("editor gone") << "editor";
    }
    void theHostClosesWhenItsNodeOrBoardGoes() {
        QFETCH(QString, what);
        // The board is held by pointer so that the last case can destroy its editor while the host
        // is still alive.
        auto board = std::make_unique<Board>(
            QList<CanvasNode>{make("text", "note", {0, 300, 200, 100}, {{"content", "字"}})});
        // The picture is inserted after the board exists, which makes it a step that undo can take
        // back. The note was there from the start and remains.
        board->editor->document()->insert(
            {make("image", "picture", {0, 0, 200, 100}, {{"content", "file:///a.png"}})});
        board->now += 1000;
        ImageToolHost host(board->editor.get(), m_fixture.media.get());
        QVERIFY(host.open("split", "picture"));
        // Created after open(), so the signal for opening is not counted and at least one must
        // come from closing.
        QSignalSpy closed(&host, &ImageToolHost::openedChanged);
        if (what == "delete")
            board->editor->deleteNodes({"picture"});
        else if (what == "undo")
            QTRY_VERIFY_WITH_TIMEOUT(
                (board->editor->undo(), !board->editor->document()->node("picture")), 2000);
        else if (what == "clear")
            board->editor->confirmClearBoard();
        else if (what == "escape")
            emit board->editor->overlaysDismissed();
        else if (what == "replace")
            board->editor->document()->updateNode(
                "picture", [](CanvasNode &node) { node.setContent("file:///b.png"); });
        else
            board.reset();
        QCOMPARE(host.tool(), QString());
        QCOMPARE(host.nodeId(), QString());
        QVERIFY(closed.count() >= 1);
    }

    void aCropBecomesAConnectedNodeWithTheSourcesPixels() {
        const QImage source = pattern({400, 300});
        const QString key = m_fixture.storeImage(pngOf(source));
        Board board({pictureNode(key)}, {}, {}, m_fixture.media.get(), m_fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        // A copy from before the job, used at the end to show that cropping leaves the source
        // node's metadata and box alone.
        const CanvasNode before = board.node("source");
        Tools tools(board.editor.get(), m_fixture.media.get());
        QVERIFY(tools.host.open("crop", "source"));
        QSignalSpy finished(&tools.tools, &LocalPictureTools::finished);
        const QRectF fraction(0.1, 0.2, 0.3, 0.5);
        tools.tools.crop("source", fraction);
        // The call returns while the work is still going on, so results may be read after wait()
        // and not earlier.
        QVERIFY(tools.tools.busy());
        tools.wait();
        QCOMPARE(finished.count(), 1);
        // The second argument of finished tells whether the job succeeded; the failure test
        // expects false in the same place.
        QVERIFY(finished.first().at(1).toBool());
        const QList<CanvasNode> made = newNodes(board);
        QCOMPARE(made.size(), 1);
        const CanvasNode &cropped = made.first();
        QCOMPARE(cropped.title, QStringLiteral("Cropped Image"));
        QVERIFY(Ids::isRandomId(cropped.id));
        // 120 x 150 picture pixels: width min(400, max(220, 120)), height in proportion.
        QCOMPARE(boxOf(cropped), QRectF(596, 50, 220, 275));
        // The prompt is carried over from the source, while the natural size is that of the crop:
        // 0.3 x 400 = 120.
        QCOMPARE(cropped.prompt(), QStringLiteral("一只橘色的风筝"));
        QCOMPARE(cropped.naturalWidth(), 120.0);
        const QImage result = storedPicture(cropped);
        // The comparison is exact, so the cut has to survive encoding, storing and decoding
        // without a changed pixel.
        QCOMPARE(result.convertToFormat(QImage::Format_ARGB32),
                 source.copy(PictureOps::cropRegion(fraction, source.size())));
        const QList<CanvasConnection> &links = board.editor->document()->connections();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().fromNodeId, QStringLiteral("source"));
        QCOMPARE(links.first().toNodeId, cropped.id);
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{cropped.id});
        QCOMPARE(board.editor->panelNodeId(), cropped.id);
        QCOMPARE(tools.host.tool(), QString());
        QCOMPARE(board.node("source").metadata, before.metadata);
        QCOMPARE(boxOf(board.node("source")), boxOf(before));
        // One undo step takes the node and its connection away together.
        board.now += 1000;
        // Node and connection must form a single history step, otherwise one undo would leave a
        // node without its link or the reverse.
        board.editor->undo();
        QCOMPARE(board.editor->document()->nodes().size(), 1);
        QVERIFY(board.editor->document()->connections().isEmpty());
    }

    void aSplitMakesTilesWhosePixelsAddUpToTheSource() {
        const QImage source = pattern({1001, 1000});
        const QString key = m_fixture.storeImage(pngOf(source));
        Board board({pictureNode(key, {100, 50, 400, 300})}, {}, {}, m_fixture.media.get(),
                    m_fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        Tools tools(board.editor.get(), m_fixture.media.get());
        QVERIFY(tools.host.open("split", "source"));
        tools.tools.split("source", 2, 2);
        // The dialog closes at once; the tiles follow.
        QCOMPARE(tools.host.tool(), QString());
        tools.wait();
        const QList<CanvasNode> tiles = newNodes(board);
        QCOMPARE(tiles.size(), 4);
        const QStringList titles{"海报 1-1", "海报 1-2", "海报 2-1", "海报 2-2"};
        // Each tile is shown at half the source box, 200 x 150, starting 96 to the right of it:
        // 100 + 400 + 96 = 596. Tiles stand 16 apart, so the second column is at 596 + 200 + 16 =
        // 812 and the second row at 50 + 150 + 16 = 216.
        const QList<QRectF> boxes{
            {596, 50, 200, 150}, {812, 50, 200, 150}, {596, 216, 200, 150}, {812, 216, 200, 150}};
        // The boxes are equal although the pictures are not: the spare column of 1001 pixels goes
        // to the right-hand tiles.
        const QList<QSize> sizes{{500, 500}, {501, 500}, {500, 500}, {501, 500}};
        quint64 sum = 0;
        QStringList ids;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(tiles.at(i).title, titles.at(i));
            QCOMPARE(boxOf(tiles.at(i)), boxes.at(i));
            const QImage tile = storedPicture(tiles.at(i));
            QCOMPARE(tile.size(), sizes.at(i));
            sum += pixelSum(tile);
            ids.append(tiles.at(i).id);
        }
        // Together with the tile sizes this shows that no pixel was lost, repeated or recoloured
        // on the way through the store.
        QCOMPARE(sum, pixelSum(source));
        QCOMPARE(board.editor->document()->connections().size(), 4);
        QCOMPARE(board.editor->selection()->selectedNodeIds(), ids);
        // With four nodes selected no panel opens, unlike after a crop, where the single new node
        // gets it.
        QCOMPARE(board.editor->panelNodeId(), QString());
        QCOMPARE(toastsWith("已切分为 4 个子节点"), 1);
        board.now += 1000;
        // One undo has to remove the four tiles at once, so they must be added as one step.
        board.editor->undo();
        QCOMPARE(board.editor->document()->nodes().size(), 1);
    }

    void anUpscaleIsPlacedByTheMediaFitRule() {
        const QString key = m_fixture.storeImage(pngOf(pattern({150, 100})));
        Board board({pictureNode(key, {0, 0, 300, 200})}, {}, {}, m_fixture.media.get(),
                    m_fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        Tools tools(board.editor.get(), m_fixture.media.get());
        QVERIFY(tools.host.open("upscale", "source"));
        tools.tools.upscale("source", 1024, "nearest");
        tools.wait();
        const QList<CanvasNode> made = newNodes(board);
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().title, QStringLiteral("Upscaled Image"));
        // 100 x 1024 / 150 = 682.67, rounded to 683.
        QCOMPARE(storedPicture(made.first()).size(), QSize(1024, 683));
        // The shown width is held to 640 and the height follows from the stored pixels: 640 x 683
        // / 1024 = 426.875. The left edge is 0 + 300 + 96 = 396.
        QCOMPARE(boxOf(made.first()), QRectF(396, 0, 640, 640.0 * 683 / 1024));
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{made.first().id});
        QCOMPARE(board.editor->document()->connections().size(), 1);
    }

    // Each bad source ends with its message and the board as it was.
    void badSourcesLeaveTheBoardUnchanged_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a picture") << "broken"
                                       << "crop" << ImageToolTexts::Unreadable;
        QTest::newRow("key deleted meanwhile") << "deleted"
                                               << "split" << ImageToolTexts::Gone;
        QTest::newRow("12000 x 12000") << "huge"
                                       << "upscale" << SourcePicture::tooLargeText();
        // One pixel cannot be shared among two rows and two columns, and the message names the
        // grid that was asked for.
        QTest::newRow("one pixel split in 2 x 2")
            << "pixel"
            << "split" << QStringLiteral("图片小于 2 x 2 像素，无法切分");
        QTest::newRow("strip is already 4K") << "strip"
                                             << "upscale" << ImageToolTexts::AtMost4K;
        // An empty message means that the exact text is not fixed; the check below then asks for
        // the error prefix alone.
        QTest::newRow("storing fails") << "unstorable"
                                       << "crop"
                                       << "";
    }
    void badSourcesLeaveTheBoardUnchanged() {
        QFETCH(QString, source);
        QFETCH(QString, tool);
        QFETCH(QString, message);
        // A fixture of its own, because one case wrecks the picture folder and must not harm the
        // store shared by the other tests.
        MediaFixture fixture;
        QString key;
        QString content = QStringLiteral("file:///shown.png");
        if (source == "broken") {
            key = fixture.storeImage("not a picture at all");
        } else if (source == "deleted") {
            key = fixture.storeImage(pngOf(pattern({8, 8})));
        } else if (source == "huge") {
            QImage huge(12000, 12000, QImage::Format_Mono);
            huge.fill(1);
            key = fixture.storeImage(pngOf(huge));
        } else if (source == "pixel") {
            key = fixture.storeImage(pngOf(pattern({1, 1})));
        } else if (source == "strip") {
            key = fixture.storeImage(pngOf(pattern({20000, 300})));
        } else {
            // key stays empty here; the picture travels inside the node's content as a data URL.
            content = DataUrl::fromBytes(pngOf(pattern({40, 30})), "image/png");
        }
        Board board({pictureNode(key)}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        CanvasNode node = board.node("source");
        if (source == "unstorable") {
            board.editor->document()->updateNode("source", [&](CanvasNode &n) {
                // Without a storage key the source has to be read from the content. Reading then
                // succeeds, and storing the result is the step left to fail.
                n.removeMetadataField("storageKey");
                n.setContent(content);
            });
            // A file where the picture folder belongs: no picture can be written.
            const QString folder = fixture.dir.filePath("blobs/pictures");
            // The folder goes first, then its parent is made sure of, so that the file opened
            // below can take the folder's name.
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(fixture.dir.filePath("blobs")));
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        if (source == "deleted")
            MediaFixture::await<Result<void>>(
                [&](auto done) { fixture.media->deleteStoredImages({key}, nullptr, done); });
        // Taken once the case is set up, so its own changes to the node are not mistaken for
        // effects of the job.
        const CanvasContent before = board.editor->document()->content();
        const int connections = int(before.connections.size());
        Tools tools(board.editor.get(), fixture.media.get());
        // The host opens for these nodes too: it does not look at the picture data, so the fault
        // comes to light inside the job.
        QVERIFY(tools.host.open(tool, "source"));
        QSignalSpy finished(&tools.tools, &LocalPictureTools::finished);
        if (tool == "crop")
            tools.tools.crop("source", CropFrame::DefaultRect);
        else if (tool == "split")
            tools.tools.split("source", 2, 2);
        else
            tools.tools.upscale("source", 4096, "high");
        tools.wait();
        // A failed job must still report exactly once, with false, or a caller waiting for the
        // signal would hang.
        QCOMPARE(finished.count(), 1);
        QVERIFY(!finished.first().at(1).toBool());
        QCOMPARE(board.editor->document()->nodes().size(), 1);
        QCOMPARE(board.editor->document()->nodes().first().metadata, before.nodes.first().metadata);
        QCOMPARE(board.editor->document()->connections().size(), connections);
        const QStringList toasts = shownToasts();
        // Exactly one toast: the user is told, and not twice when several steps of the job notice
        // the trouble.
        QCOMPARE(toasts.size(), 1);
        if (!message.isEmpty())
            QCOMPARE(toasts.first(), "error: " + message);
        else
            QVERIFY(toasts.first().startsWith("error: "));
    }

    void aOnePixelPictureCropsToOnePixel() {
        const QString key = m_fixture.storeImage(pngOf(pattern({1, 1})));
        Board board({pictureNode(key, {0, 0, 100, 100})}, {}, {}, m_fixture.media.get(),
                    m_fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        Tools tools(board.editor.get(), m_fixture.media.get());
        // Started without opening the host first, so a job must not depend on an open dialog.
        tools.tools.crop("source", CropFrame::DefaultRect);
        tools.wait();
        const QList<CanvasNode> made = newNodes(board);
        QCOMPARE(made.size(), 1);
        QCOMPARE(storedPicture(made.first()).size(), QSize(1, 1));
        // The width is min(source width, max(220, 1)).
        QCOMPARE(boxOf(made.first()).size(), QSizeF(100, 100));
    }

    void aSourceDeletedWhileTheJobRunsEndsQuietly() {
        const QString key = m_fixture.storeImage(pngOf(pattern({600, 400})));
        Board board({pictureNode(key)}, {}, {}, m_fixture.media.get(), m_fixture.cleanup.get());
        QTRY_VERIFY(board.editor->loaded());
        Tools tools(board.editor.get(), m_fixture.media.get());
        tools.tools.split("source", 3, 3);
        // The source is removed before the event loop has had a turn, so the job finds it missing
        // when its result arrives. It must then add no tiles, leave no loose connections to a
        // deleted node and show neither a success nor an error toast.
        board.editor->deleteNodes({"source"});
        tools.wait();
        QVERIFY(board.editor->document()->nodes().isEmpty());
        QVERIFY(shownToasts().isEmpty());
    }
};

QTEST_MAIN(ImageToolsTest)
#include "tst_image_tools.moc"
