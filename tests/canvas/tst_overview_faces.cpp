/*
 * Checks the pieces behind the canvas overview without opening a window. The table-driven tests
 * and the silhouette test call static functions and compare exact geometry and fields. The last
 * two follow a PictureLevelSource as its size on screen changes, to see which file it names and
 * how wide that file is to be decoded. They use a media store of their own, so the tests share no
 * state.
 */
#include "../storage/MediaFixture.h"
#include "CanvasEditor.h"
#include "EditorBoard.h"
#include "NodeGeometry.h"
#include "NodeSilhouettes.h"
#include "OverviewPictures.h"
#include "PictureLevelSource.h"
#include "PictureLevels.h"

#include <QSignalSpy>
#include <QUrl>
#include <limits>

// Lets a test table carry a list of lines, so it stands before the first column of that type.
Q_DECLARE_METATYPE(QList<QLineF>)

namespace {
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gets the address the store gives out for a key. The store answers through a callback, and await
// waits for it and returns the value.
QString address(MediaFixture &f, const QString &key) {
    return MediaFixture::await<QString>(
        [&](auto done) { f.media->resolveImageUrl(key, {}, nullptr, done); });
}
} // namespace

// What the overview draws for a node, and which copy of a picture a node draws from.
class OverviewFacesTest : public QObject {
    Q_OBJECT

private slots:
    void textFillsLinesAsTheNodeLaysItOut_data() {
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<QList<QLineF>>("lines");
        const QRectF box(100, 200, 340, 240);
        // Text starts 16 in and 32 down; a line is round(1.65 x 14) = 23 high; 268 across.
        const double left = 116;
        // Lines run through the middle of their row: 200 + 32 for the top of the text, plus half
        // of 23.
        const double first = 232 + 11.5;
        QTest::newRow("empty") << box << "" << 14.0 << QList<QLineF>{};
        QTest::newRow("only blanks") << box << " \n  " << 14.0 << QList<QLineF>{};
        // A wide character takes the full font size: 5 x 14 = 70.
        QTest::newRow("one short line")
            << box << "春天的海边" << 14.0 << QList<QLineF>{{left, first, left + 70, first}};
        // A narrow character takes 0.6 of the font size: 5 x 8.4 = 42.
        QTest::newRow("narrow characters")
            << box << "abcde" << 14.0 << QList<QLineF>{{left, first, left + 42, first}};
        // 268 / 14 gives 19 whole characters a row, so 40 split into 19, 19 and 2, which are 266,
        // 266 and 28 wide.
        QTest::newRow("wrapped at the width")
            << box << QString(40, u'字') << 14.0
            << QList<QLineF>{{left, first, left + 266, first},
                             {left, first + 23, left + 266, first + 23},
                             {left, first + 46, left + 28, first + 46}};
        // The empty row draws nothing but keeps its height, so "三" is two rows down, at 2 x 23 =
        // 46.
        QTest::newRow("a line break and an empty line")
            << box << "一二\n\n三" << 14.0
            << QList<QLineF>{{left, first, left + 28, first},
                             {left, first + 46, left + 14, first + 46}};
        // 240 high: lines whose middle lies above 424 (the bottom less 16) are drawn: 8 of them.
        QTest::newRow("cut at the bottom of the node")
            << box << QString("行\n").repeated(20) << 14.0 << [&] {
                   QList<QLineF> lines;
                   // The eighth middle is 243.5 + 7 x 23 = 404.5, above 424. The ninth would be
                   // 427.5.
                   for (int i = 0; i < 8; ++i)
                       lines.append({left, first + 23 * i, left + 14, first + 23 * i});
                   return lines;
               }();
        // The row height follows the font: 1.65 x 20 = 33, half of which is 16.5.
        QTest::newRow("a larger font")
            << box << "大字" << 20.0 << QList<QLineF>{{left, 232 + 16.5, left + 40, 232 + 16.5}};
        // A 340 wide node leaves 268 for text, so 72 go to the sides, more than this box has.
        QTest::newRow("too narrow for text")
            << QRectF(0, 0, 60, 240) << "字" << 14.0 << QList<QLineF>{};
    }
    void textFillsLinesAsTheNodeLaysItOut() {
        QFETCH(QRectF, box);
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(QList<QLineF>, lines);
        QCOMPARE(NodeGeometry::textLines(box, text, fontSize), lines);
    }

    void picturesAreLetterBoxedUnlessStretched_data() {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<bool>("stretch");
        QTest::addColumn<QRectF>("drawn");
        const QRectF box(0, 0, 340, 240);
        // The width is the limit: 340 / 64 x 32 = 170 high, with (240 - 170) / 2 = 35 above and
        // below.
        QTest::newRow("wide") << QSizeF(64, 32) << false << QRectF(0, 35, 340, 170);
        // The height is the limit: 240 / 64 x 32 = 120 wide, with (340 - 120) / 2 = 110 on either
        // side.
        QTest::newRow("tall") << QSizeF(32, 64) << false << QRectF(110, 0, 120, 240);
        QTest::newRow("stretched") << QSizeF(32, 64) << true << box;
        // A default QSizeF is invalid and has no proportions to keep, so the picture fills the
        // box.
        QTest::newRow("unknown size") << QSizeF() << false << box;
    }
    void picturesAreLetterBoxedUnlessStretched() {
        QFETCH(QSizeF, picture);
        QFETCH(bool, stretch);
        QFETCH(QRectF, drawn);
        QCOMPARE(OverviewPictures::pictureRect({0, 0, 340, 240}, picture, stretch), drawn);
    }

    void silhouettesCarryTheFaceOfTheirNode() {
        const QRectF box(10, 20, 340, 240);
        // The last argument becomes the highlight, and freeResize becomes stretch.
        const auto picture = CanvasEditor::silhouetteOf(
            make("image", "p", box, {{"content", "file:///a.png"}, {"freeResize", true}}), true);
        QVERIFY(picture.picture);
        QCOMPARE(picture.address, QStringLiteral("file:///a.png"));
        QVERIFY(picture.stretch);
        QVERIFY(picture.highlighted);
        QVERIFY(picture.text.isEmpty());

        const auto empty = CanvasEditor::silhouetteOf(make("image", "e", box), false);
        QVERIFY(!empty.picture);
        QVERIFY(empty.address.isEmpty());

        // Font sizes are capped, here from 500 to 200, and a node without one gets 14.
        const auto text = CanvasEditor::silhouetteOf(
            make("text", "t", box, {{"content", "文字"}, {"fontSize", 500}}), false);
        QCOMPARE(text.text, QStringLiteral("文字"));
        QCOMPARE(text.fontSize, 200.0);
        QCOMPARE(CanvasEditor::silhouetteOf(make("text", "d", box, {{"content", "文字"}}), false)
                     .fontSize,
                 14.0);
        // A text node that shows its loading face has no lines.
        QVERIFY(CanvasEditor::silhouetteOf(
                    make("text", "l", box, {{"content", "文字"}, {"status", "loading"}}), false)
                    .text.isEmpty());
    }

    void aNodeDrawsTheCopyItsSizeOnScreenNeeds() {
        MediaFixture f;
        const QString key = f.storeImage(png({1600, 1200}, Qt::darkCyan));
        const QString shown = address(f, key);
        const QString blob = f.media->pictures().filePath(key);
        // A later run: the levels made when the picture was stored are checked when first asked.
        f.media->levels().waitForIdle();
        PictureLevels run(&f.media->pictures(), &f.media->media());
        PictureLevelSource source;
        source.setLevels(&run);
        source.setAddress(shown);
        source.setPixels(100);
        // Until the levels are there, the picture itself at the level's width.
        QCOMPARE(source.source(), shown);
        QCOMPARE(source.decodeWidth(), 128);
        // The switch to the level file comes later, once it has been checked. A decode width of 0
        // goes with a step that equals the file's own width.
        QTRY_COMPARE(source.source(), QUrl::fromLocalFile(blob + ".128").toString());
        QCOMPARE(source.decodeWidth(), 0);

        // smallDecode: light enough to keep drawing while the next source loads.
        struct Case {
            double pixels;
            QString source;
            int decodeWidth;
            bool smallDecode;
        };
        // The size is rounded up to a step: 340 to 384, 513 to 768. Steps up to 512 use a level
        // file, wider ones the picture itself.
        const QList<Case> cases{
            {340, QUrl::fromLocalFile(blob + ".512").toString(), 384, true},
            {500, QUrl::fromLocalFile(blob + ".512").toString(), 0, true},
            {513, shown, 768, false},
            {1360, shown, 1536, false},
            // Never wider than the picture, which a fitted picture would be scaled up to.
            {1700, shown, 1600, false},
            {128, QUrl::fromLocalFile(blob + ".128").toString(), 0, true},
        };
        QSignalSpy changed(&source, &PictureLevelSource::sourceChanged);
        for (const Case &c : cases) {
            source.setPixels(c.pixels);
            QCOMPARE(source.source(), c.source);
            QCOMPARE(source.decodeWidth(), c.decodeWidth);
            QCOMPARE(source.smallDecode(), c.smallDecode);
        }
        // One signal per case, even from 340 to 500, where the file stays the same and just the
        // decode width changes.
        QCOMPARE(changed.size(), cases.size());
        // Moving within a level changes nothing.
        source.setPixels(120);
        QCOMPARE(changed.size(), cases.size());
        // A size that is not a number counts as nothing on screen.
        source.setPixels(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(source.source(), QUrl::fromLocalFile(blob + ".128").toString());
        QCOMPARE(source.decodeWidth(), 64);
        source.setPixels(120);

        // A copy that does not load: made again under a new address; failing again, the picture
        // itself is drawn.
        const QString broken = source.source();
        source.failed();
        // Making the copy again takes time, so the new address is waited for. It must be neither
        // the broken one nor the picture's.
        QTRY_VERIFY(source.source() != broken && source.source() != shown);
        source.failed();
        QCOMPARE(source.source(), shown);
        QCOMPARE(source.decodeWidth(), 128);
    }

    void addressesTheStoreDidNotGiveOutAreDrawnAsTheyAre() {
        MediaFixture f;
        PictureLevelSource source;
        source.setLevels(&f.media->levels());
        source.setAddress("https://example.com/a.png");
        source.setPixels(300);
        QCOMPARE(source.source(), QStringLiteral("https://example.com/a.png"));
        // No level files exist for this address, but the decode width still goes up to a step,
        // from 300 to 320.
        QCOMPARE(source.decodeWidth(), 320);
        // As a poster the same address gives nothing to draw, not the address itself.
        source.setPoster(true);
        QVERIFY(source.source().isEmpty());
    }
};

QTEST_MAIN(OverviewFacesTest)
#include "tst_overview_faces.moc"
