/*
 * Runs the importer against a real editor board and media store and checks the nodes, selection,
 * stored pictures and toasts that result. A test builds a MediaFixture, then a Board that borrows
 * the fixture's media and cleanup objects, then a MediaImporter over both; locals are destroyed in
 * reverse, so the fixture must be declared first. File imports finish asynchronously: the call
 * starts the work, waitFor spins the event loop until the importer is idle, and only then can the
 * board be read. Input files are written to one temporary directory shared by the test functions.
 */
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "EditorBoard.h"
#include "MediaImporter.h"
#include "NodeGeometry.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>

namespace {
// Encodes a plain single-colour image in memory, so a test picks a picture by size and format
// alone. The format is passed on to save() because a buffer has no file name from which Qt could
// take it.
QByteArray encoded(QSize size, const char *format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x82, 0xf6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}
} // namespace

// Putting files on the board: pictures are compressed into the picture store, video and audio
// stored as they are, several files laid out around the drop point, broken and unsupported
// files refused with a message, and a file put into an existing node.
class MediaImporterTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // Writes the bytes under the given name and returns the file's URL; a second call with the
    // same name overwrites the first file. qFatal is used since QVERIFY expands to a bare return,
    // which does not fit a function with a return value. The file is flushed and closed when `out`
    // goes out of scope, so the importer sees the full content.
    QUrl file(const QString &name, const QByteArray &bytes) {
        QFile out(m_files.filePath(name));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(name));
        return QUrl::fromLocalFile(out.fileName());
    }

    // The QTRY macro keeps processing events, which lets the import complete on this thread. After
    // 20 seconds it records a failure but returns from this helper only, so the caller still runs
    // its remaining checks.
    static void waitFor(MediaImporter &importer) {
        QTRY_VERIFY_WITH_TIMEOUT(!importer.busy(), 20000);
    }

private slots:
    // Qt Test pairs this table with its test through the _data suffix, so both must be renamed
    // together.
    void filesAreSortedByTypeAndName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        using Kind = MediaImporter::Kind;
        // With an empty type the suffix decides, and its case does not matter.
        QTest::newRow("upper-case wav without a type") << "voice.WAV"
                                                       << "" << int(Kind::Audio);
        // A generic binary type says nothing about the content, so the name has to win over it.
        QTest::newRow("mp3 by name") << "a.mp3"
                                     << "application/octet-stream" << int(Kind::Audio);
        QTest::newRow("audio type") << "a.ogg"
                                    << "audio/ogg" << int(Kind::Audio);
        QTest::newRow("video") << "a.mov"
                               << "video/quicktime" << int(Kind::Video);
        QTest::newRow("picture") << "a.webp"
                                 << "image/webp" << int(Kind::Picture);
        QTest::newRow("text") << "a.txt"
                              << "text/plain" << int(Kind::Unsupported);
    }
    void filesAreSortedByTypeAndName() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(int, kind);
        // The enum is compared as int so that it fits a plain table column and a mismatch prints
        // as numbers.
        QCOMPARE(int(MediaImporter::kindOf(name, type)), kind);
    }

    void aDroppedPictureIsCompressedFittedAndCentredOnTheDropPoint() {
        MediaFixture fixture;
        Board board({}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        importer.importFiles({file("wide.png", encoded({4000, 2000}))}, {100, 50});
        // The importer must be busy as soon as the call returns. Otherwise waitFor would come back
        // at once and the checks below would look at a board that is still empty.
        QVERIFY(importer.busy());
        waitFor(importer);
        QCOMPARE(board.editor->document()->nodes().size(), 1);
        const CanvasNode node = board.editor->document()->nodes().first();
        QCOMPARE(node.type.text(), QStringLiteral("image"));
        QCOMPARE(node.title, QStringLiteral("wide.png"));
        QVERIFY(node.id.startsWith("image-"));
        // 4000 x 2000 is scaled to 640 x 320 on the board. Centring on (100, 50) puts the corner
        // at 100 - 320 = -220 and 50 - 160 = -110.
        QCOMPARE(NodeGeometry::rect(node), QRectF(-220, -110, 640, 320));
        // Compressed: at most 2048 on the longer side, JPEG.
        QCOMPARE(node.metadata.value("naturalWidth").toInt(), 2048);
        QCOMPARE(node.metadata.value("mimeType").toString(), QStringLiteral("image/jpeg"));
        QCOMPARE(node.status(), QStringLiteral("success"));
        QVERIFY(node.storageKey().startsWith("image:"));
        QVERIFY(fixture.keys(fixture.media->pictures()).contains(node.storageKey()));
        // A single imported file ends up as the whole selection and has its panel open.
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{node.id});
        QCOMPARE(board.editor->panelNodeId(), node.id);
    }

    void brokenAndUnsupportedFilesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // The hex escape ends at P, which is no hex digit, so the bytes start like a PNG signature
        // and then turn into text that cannot be decoded.
        QTest::newRow("undecodable picture") << "broken.png" << QByteArray("\x89PNG not really");
        QTest::newRow("unsupported type") << "notes.txt" << QByteArray("just some words");
    }
    void brokenAndUnsupportedFilesAreRefused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        MediaFixture fixture;
        Board board({}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        importer.importFiles({file(name, bytes)}, {0, 0});
        waitFor(importer);
        QVERIFY(board.editor->document()->nodes().isEmpty());
        QCOMPARE(shownToasts().last(), QStringLiteral("error: 图片格式不支持，请转成 JPG/PNG"));
        // A refused file must leave nothing in the picture store, or the entry would have no node
        // referring to it.
        QVERIFY(fixture.keys(fixture.media->pictures()).isEmpty());
    }

    void aTooLargeVideoIsRefusedBeforeItIsRead() {
        MediaFixture fixture;
        Board board({}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        QFile big(m_files.filePath("big.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize() sets the length without writing any data, which gives a file above the 50 MB
        // limit at little cost.
        QVERIFY(big.resize(60 * 1024 * 1024));
        big.close();
        importer.importFiles({QUrl::fromLocalFile(big.fileName())}, {0, 0});
        waitFor(importer);
        QVERIFY(board.editor->document()->nodes().isEmpty());
        QCOMPARE(shownToasts().last(), QStringLiteral("error: 视频超过 50MB，请压缩后再上传"));
    }

    void severalFilesAreLaidOutAroundTheDropPoint() {
        // The fixture supplies the probed metadata: no value for the first member and 4000 for the
        // second, which comes back below as the audio node's durationMs. The fake WAV bytes
        // therefore need no real sound.
        MediaFixture fixture(MediaProbe::Metadata{std::nullopt, 4000});
        Board board({}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        // The spy has to exist before the import starts, or signals sent during the call would not
        // be counted.
        QSignalSpy progress(&importer, &MediaImporter::progressChanged);
        importer.importFiles({file("a.png", encoded({300, 200})),
                              file("b.jpg", encoded({800, 800}, "JPEG")),
                              file("c.wav", "RIFF....WAVEfmt "), file("d.txt", "no")},
                             {1000, 1000});
        QCOMPARE(importer.total(), 4);
        waitFor(importer);
        // The refused text file counts as finished too; if it did not, progress would stop at 3 of
        // 4.
        QCOMPARE(importer.finished(), 4);
        // Four files yield at least five signals, so there is more than one per finished file. The
        // count is a lower bound and leaves room for extra notifications.
        QVERIFY(progress.size() >= 5);
        const QList<CanvasNode> nodes = board.editor->document()->nodes();
        QCOMPARE(nodes.size(), 3);
        QList<QPointF> expectedCentres;
        // Slots go by a file's place in the dropped list and the grid is sized for all 4 files.
        // The refused file was last, so slot 3 stays empty and the other three do not move up.
        for (int i : {0, 1, 2})
            expectedCentres.append(MediaImporter::slotCentre({1000, 1000}, i, 4));
        QStringList ids;
        for (const CanvasNode &node : nodes) {
            // Striking each centre off the list makes the check independent of the order in which
            // nodes were added, and two nodes on the same slot would fail at the second one.
            QVERIFY2(expectedCentres.removeOne(NodeGeometry::rect(node).center()),
                     qPrintable(node.title));
            ids.append(node.id);
            if (node.title == "a.png")
                QCOMPARE(QSizeF(node.width, node.height), QSizeF(300, 200));
            if (node.title == "c.wav") {
                QCOMPARE(node.type.text(), QStringLiteral("audio"));
                QCOMPARE(QSizeF(node.width, node.height), QSizeF(340, 120));
                QCOMPARE(node.metadata.value("durationMs").toInt(), 4000);
            }
        }
        // A 2 x 2 grid of 680-unit cells centred on the drop point.
        QCOMPARE(MediaImporter::slotCentre({1000, 1000}, 0, 4), QPointF(660, 660));
        // Index 3 is the second column of the second row, half a cell (340) past the drop point on
        // both axes; index 0 mirrors it at 1000 - 340 = 660.
        QCOMPARE(MediaImporter::slotCentre({1000, 1000}, 3, 4), QPointF(1340, 1340));
        QStringList selected = board.editor->selection()->selectedNodeIds();
        // Both lists are sorted because the claim is which nodes are selected, not in what order.
        selected.sort();
        ids.sort();
        QCOMPARE(selected, ids);
        // The last toast sums up the whole drop: how many files were placed, how many were not,
        // and the reason.
        QCOMPARE(
            shownToasts().last(),
            QStringLiteral("error: 已放入 3 个文件，1 个未能放入：图片格式不支持，请转成 JPG/PNG"));
    }

    void aFilePutIntoANodeChangesItsTypeAroundItsCentre() {
        MediaFixture fixture(MediaProbe::Metadata{std::nullopt, 1500});
        // The first node is an empty picture with an old error, the second the root of a picture
        // group, and the third that group's member, linked back through batchRootId.
        Board board({make("image", "empty", {0, 0, 340, 240}, {{"errorDetails", "x"}}),
                     make("image", "root", {600, 0, 340, 240},
                          {{"content", "file:///old"},
                           {"isBatchRoot", true},
                           {"batchChildIds", QJsonArray{"m"}},
                           {"model", "m1"},
                           {"freeResize", true}}),
                     make("image", "m", {600, 400, 340, 240}, {{"batchRootId", "root"}})},
                    {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        // importIntoNode takes a local path, whereas importFiles takes URLs.
        importer.importIntoNode("empty", file("voice.WAV", "RIFF....WAVE").toLocalFile());
        waitFor(importer);
        const CanvasNode audio = board.node("empty");
        QCOMPARE(audio.type.text(), QStringLiteral("audio"));
        QCOMPARE(audio.title, QStringLiteral("voice.WAV"));
        // The old 340 x 240 node was centred at y = 120, so an audio node 120 high starts at y =
        // 60.
        QCOMPARE(NodeGeometry::rect(audio), QRectF(0, 60, 340, 120));
        QVERIFY(!audio.metadata.contains("errorDetails"));
        QCOMPARE(board.editor->selection()->selectedNodeIds(), QStringList{"empty"});

        importer.importIntoNode("root", file("new.png", encoded({1000, 500})).toLocalFile());
        waitFor(importer);
        const CanvasNode picture = board.node("root");
        // Picture replaced by picture keeps the top-left corner (600, 0) while the size goes from
        // 340 x 240 to 640 x 320, unlike the audio case above, which kept the centre.
        QCOMPARE(NodeGeometry::rect(picture), QRectF(600, 0, 640, 320));
        for (const char *field : {"isBatchRoot", "batchChildIds", "model"})
            QVERIFY2(!picture.metadata.contains(field), field);
        // The field must be stored as false: an absent key reads as undefined, which does not
        // equal QJsonValue(false).
        QCOMPARE(picture.metadata.value("freeResize"), QJsonValue(false));
        QCOMPARE(board.editor->panelNodeId(), QStringLiteral("root"));
        // The old group's member is no longer hidden behind a root that cannot open.
        QVERIFY(!board.node("m").metadata.contains("batchRootId"));
    }

    void anAssetIsInsertedAtTheViewCentre() {
        MediaFixture fixture;
        Board board({}, {}, {}, fixture.media.get(), fixture.cleanup.get());
        MediaImporter importer(board.editor.get(), fixture.media.get());
        QTRY_VERIFY(board.editor->loaded());
        const QPointF centre = board.editor->viewCentre();
        // No title is given, so it comes from the content, which has 37 characters and is cut to
        // 32.
        importer.insertAsset(
            {{"kind", "text"},
             {"content",
              "一段很长的文本，用来检查标题只取前三十二个字符是否正确，多余的部分不会出现"}});
        // Text and video nodes are on the board when insertAsset returns, so they are read without
        // waiting.
        const CanvasNode text = board.editor->document()->nodes().last();
        QCOMPARE(text.title.size(), 32);
        QCOMPARE(NodeGeometry::rect(text).center(), centre);
        QCOMPARE(text.status(), QStringLiteral("success"));
        importer.insertAsset({{"kind", "video"},
                              {"url", "https://example.com/v.mp4"},
                              {"title", "片段"},
                              {"width", 1920},
                              {"height", 1080}});
        const CanvasNode video = board.editor->document()->nodes().last();
        // 1920 x 1080 is scaled by 420 / 1920, giving a height of 236.25; the fraction is kept.
        QCOMPARE(QSizeF(video.width, video.height), QSizeF(420, 236.25));
        QCOMPARE(video.title, QStringLiteral("片段"));
        const QString key = fixture.storeImage(encoded({200, 100}));
        const QString address = fixture.media->pictures().cachedAddress(key);
        importer.insertAsset(
            {{"kind", "image"}, {"dataUrl", address}, {"storageKey", key}, {"title", ""}});
        // This asset carries no width or height, and its node may arrive after the call returns,
        // hence the wait for the third node before last() is read.
        QTRY_COMPARE(board.editor->document()->nodes().size(), 3);
        const CanvasNode picture = board.editor->document()->nodes().last();
        // The node refers to the picture already stored under this key instead of getting a copy
        // under a new one.
        QCOMPARE(picture.storageKey(), key);
        QCOMPARE(picture.title, QStringLiteral("Generated Image"));
        QCOMPARE(QSizeF(picture.width, picture.height), QSizeF(200, 100));
        QCOMPARE(board.editor->panelNodeId(), picture.id);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below it; without
// that its meta-object would be undefined at link time.
QTEST_MAIN(MediaImporterTest)
#include "tst_media_importer.moc"
