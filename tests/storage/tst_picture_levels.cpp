/*
 * Stores generated pictures and videos through a MediaFixture, then checks both the addresses
 * PictureLevels gives out and the files that appear beside the blob. Work starts from a storage
 * key: one helper turns it into the blob's path on disk, another into the address under which the
 * copies are asked for. Copies are made in the background, so a test either waits for idle before
 * looking at files or polls until an address appears or the picture is known to have none. Each
 * test that touches storage builds its own fixture, so no files or remembered answers pass from
 * one data row to the next.
 */
#include "BlobPreviews.h"
#include "MediaFixture.h"
#include "PictureLevels.h"
#include "StorageKey.h"
#include "VideoEncoder.h"
#include "VideoFrames.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSignalSpy>
#include <QUrl>
#include <cmath>
#include <limits>

namespace {
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture whose halves differ, so a copy's content can be told from another's.
QByteArray halves(QSize size, QColor left, QColor right, const char *format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    QPainter painter(&image);
    // The right part takes the remaining width, so odd widths leave no gap: a width of 5 gives 2
    // columns on the left and 3 on the right.
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()),
                     right);
    // The painter must let go of the image before it is encoded; until then drawing may still be
    // pending.
    painter.end();
    return encoded(image, format);
}

// Reads the size without decoding the whole picture. A missing or unreadable file gives an invalid
// size, which fails a comparison with a real one.
QSize sizeOf(const QString &path) {
    return QImageReader(path).size();
}

// The copies lie under this same path with a suffix added, so tests append ".128", ".512" or
// ".poster" to it.
QString blobPath(MediaFixture &f, const QString &key) {
    return f.media->storeFor(key).filePath(key);
}

// PictureLevels is asked by the address a picture is shown under, not by its storage key; this
// turns the one into the other.
QString address(MediaFixture &f, const QString &key) {
    return MediaFixture::await<QString>(
        [&](auto done) { f.media->resolveImageUrl(key, {}, nullptr, done); });
}

QString mediaAddress(MediaFixture &f, const QString &key) {
    return MediaFixture::await<QString>(
        [&](auto done) { f.media->resolveMediaUrl(key, {}, nullptr, done); });
}

// Asks until the copy is there (or known to be missing for good) and returns its address.
QString awaitLevel(MediaFixture &f, const QString &picture, int side) {
    PictureLevels &levels = f.media->levels();
    QString level;
    QDeadlineTimer deadline(20000);
    // Asking comes first in the condition, so the value that ends the loop is the one returned.
    // The wait runs the event loop, which lets finished background work report back. The deadline
    // of 20 seconds keeps a lost answer from hanging the run.
    while ((level = levels.levelAddress(picture, side)).isEmpty() && !levels.hasNone(picture) &&
           !deadline.hasExpired())
        QTest::qWait(5);
    // Empty means either no copy for good or a timeout; a test that must tell them apart also
    // checks hasNone.
    return level;
}

// Polls like awaitLevel, but takes the address of a video and has no side to choose.
QString awaitPoster(MediaFixture &f, const QString &video) {
    PictureLevels &levels = f.media->levels();
    QString poster;
    QDeadlineTimer deadline(20000);
    while ((poster = levels.posterAddress(video)).isEmpty() && !levels.hasNone(video) &&
           !deadline.hasExpired())
        QTest::qWait(5);
    return poster;
}

// A file that cannot be opened reads as empty bytes.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The small copies of stored pictures (levels) and the poster frames of stored videos: which
// copy a size on screen needs, and how the copies are made, found broken, made again and
// removed together with their blob.
class PictureLevelsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected level is the smallest one at least as large as the pixels needed, and 0 stands
    // for the picture itself. So 128 still gets the 128 level, 128.5 moves up to 512, and 513 is
    // beyond both.
    void theSmallestSharpLevelIsChosen_data() {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<int>("level");
        QTest::newRow("nothing on screen") << 0.0 << 128;
        QTest::newRow("a dot") << 3.0 << 128;
        QTest::newRow("exactly the small level") << 128.0 << 128;
        QTest::newRow("just above it") << 128.5 << 512;
        QTest::newRow("a node at 100 %") << 340.0 << 512;
        QTest::newRow("exactly the medium level") << 512.0 << 512;
        QTest::newRow("just above it, the picture itself") << 513.0 << 0;
        QTest::newRow("a node at 500 % on a 2x screen") << 3400.0 << 0;
        // Neither value can be matched to a level, so both must fall back to the picture itself.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0;
        QTest::newRow("endless") << std::numeric_limits<double>::infinity() << 0;
    }
    void theSmallestSharpLevelIsChosen() {
        QFETCH(double, pixels);
        QFETCH(int, level);
        QCOMPARE(PictureLevels::levelFor(pixels), level);
    }

    // Copies fit in a square of 128 or 512, keep their proportions and are never enlarged. For
    // 1024 x 600 the small copy is 128 wide and 600 * 128 / 1024 = 75 high; 300 x 200 gives 128 x
    // 85 (from 85.3) but keeps its own size as the medium copy.
    void storingAPictureMakesBothLevelsBesideIt_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("small");
        QTest::addColumn<QSize>("medium");
        QTest::newRow("wide png") << QSize(1024, 600) << QByteArray("PNG") << QSize(128, 75)
                                  << QSize(512, 300);
        QTest::newRow("tall jpeg")
            << QSize(600, 1200) << QByteArray("JPEG") << QSize(64, 128) << QSize(256, 512);
        QTest::newRow("between the levels")
            << QSize(300, 200) << QByteArray("PNG") << QSize(128, 85) << QSize(300, 200);
        QTest::newRow("smaller than both")
            << QSize(40, 30) << QByteArray("PNG") << QSize(40, 30) << QSize(40, 30);
    }
    void storingAPictureMakesBothLevelsBesideIt() {
        QFETCH(QSize, picture);
        QFETCH(QByteArray, format);
        QFETCH(QSize, small);
        QFETCH(QSize, medium);
        MediaFixture f;
        const QString key = f.storeImage(halves(picture, Qt::red, Qt::blue, format.constData()));
        // Made when stored, before anyone asks.
        f.media->levels().waitForIdle();
        const QString blob = blobPath(f, key);
        QCOMPARE(sizeOf(blob + ".128"), small);
        QCOMPARE(sizeOf(blob + ".512"), medium);
        const QString shown = address(f, key);
        QCOMPARE(awaitLevel(f, shown, 128), QUrl::fromLocalFile(blob + ".128").toString());
        QCOMPARE(awaitLevel(f, shown, 512), QUrl::fromLocalFile(blob + ".512").toString());
        // Sizes other than the two levels and addresses the store did not give out have none.
        QVERIFY(f.media->levels().levelAddress(shown, 256).isEmpty());
        QVERIFY(f.media->levels().levelAddress("file:///etc/passwd", 128).isEmpty());
        const QImage copy(blob + ".128");
        // Samples near the left and right edges, away from the blended middle. The thresholds
        // leave room for colours shifted by scaling or lossy encoding.
        QCOMPARE(QColor(copy.pixel(2, copy.height() / 2)).red() > 200, true);
        QCOMPARE(QColor(copy.pixel(copy.width() - 3, copy.height() / 2)).blue() > 200, true);
    }

    // Empty damage means the copy is only deleted; otherwise the given bytes take its place.
    void missingOrUnreadableLevelsAreMadeAgain_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("small level deleted") << ".128" << QByteArray();
        QTest::newRow("medium level deleted") << ".512" << QByteArray();
        QTest::newRow("small level garbage") << ".128" << QByteArray("not a picture at all");
        QTest::newRow("medium level truncated") << ".512" << QByteArray("\xff\xd8\xff", 3);
    }
    void missingOrUnreadableLevelsAreMadeAgain() {
        QFETCH(QString, suffix);
        QFETCH(QByteArray, damage);
        MediaFixture f;
        const QString key = f.storeImage(halves({800, 800}, Qt::green, Qt::black));
        // Both copies must be finished first, or the background work could write over the damage.
        f.media->levels().waitForIdle();
        const QString damaged = blobPath(f, key) + suffix;
        QFile::remove(damaged);
        if (!damage.isEmpty()) {
            QFile file(damaged);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damage);
        }
        // The next run checks the copies when a picture is first shown.
        PictureLevels nextRun(&f.media->pictures(), &f.media->media());
        const QString shown = address(f, key);
        // The first question gets an empty answer even when the 128 copy itself is intact, as in
        // the rows that damage the medium one: no address is given out until the copies have been
        // checked.
        QVERIFY(nextRun.levelAddress(shown, 128).isEmpty());
        QTRY_VERIFY(!nextRun.levelAddress(shown, 128).isEmpty());
        QVERIFY(BlobPreviews::levelsReadable(blobPath(f, key)));
        QCOMPARE(sizeOf(damaged), suffix == ".128" ? QSize(128, 128) : QSize(512, 512));
    }

    void aCopyThatFailsToLoadIsMadeAgainUnderANewAddressOnce() {
        MediaFixture f;
        const QString key = f.storeImage(halves({700, 350}, Qt::red, Qt::blue));
        const QString shown = address(f, key);
        const QString first = awaitLevel(f, shown, 512);
        QVERIFY(!first.isEmpty());
        // Takes the address of the copy, not that of the picture.
        f.media->levels().rebuild(first);
        const QString second = awaitLevel(f, shown, 512);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
        // The path is the same file as before, so the two addresses differ only in a part that
        // toLocalFile drops.
        QCOMPARE(QUrl(second).toLocalFile(), QUrl(first).toLocalFile());
        // Once per run: a copy that fails again is left to the caller's fallback.
        f.media->levels().rebuild(second);
        QCOMPARE(f.media->levels().levelAddress(shown, 512), second);
    }

    void brokenOrHostilePicturesGetNoLevels_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a picture") << QByteArray("hello, this is text");
        QTest::newRow("empty") << QByteArray();
        // 60 bytes cover the PNG header, which still states 300 x 300, but not all of the pixel
        // data.
        QTest::newRow("truncated png") << halves({300, 300}, Qt::red, Qt::blue).left(60);
        // A PNG header claiming 100000 x 100000 pixels.
        QByteArray huge = halves({8, 8}, Qt::red, Qt::blue);
        // A PNG stores its width at byte 16 and its height at byte 20, highest byte first: 65536 +
        // 0x86 * 256 + 0xa0 = 100000. The char casts are needed because values above 127 may not
        // fit a signed char inside braces.
        const char side[4] = {0x00, 0x01, char(0x86), char(0xa0)};
        huge.replace(16, 4, QByteArray(side, 4));
        huge.replace(20, 4, QByteArray(side, 4));
        QTest::newRow("enormous header") << huge;
    }
    void brokenOrHostilePicturesGetNoLevels() {
        QFETCH(QByteArray, bytes);
        MediaFixture f;
        const QString key = StorageKey::generate("image").text();
        const auto written = MediaFixture::await<Result<QString>>([&](auto done) {
            // The "empty" row is stored as a single space, so a blob of one byte is what gets
            // examined.
            f.media->setImageBlob(key, bytes.isEmpty() ? QByteArray(" ") : bytes, "image/png",
                                  nullptr, done);
        });
        QVERIFY(written.ok());
        const QString shown = written.value();
        QVERIFY(awaitLevel(f, shown, 128).isEmpty());
        // Shows that the empty answer above was a final verdict and not a timeout.
        QVERIFY(f.media->levels().hasNone(shown));
        QVERIFY(!f.media->levels().pictureSize(shown).isValid());
        for (const QString &copy : BlobPreviews::paths(blobPath(f, key))) {
            QVERIFY2(!QFile::exists(copy), qPrintable(copy));
            QVERIFY(!QFile::exists(copy + ".part"));
        }
    }

    void levelsGoWithTheirPicture() {
        MediaFixture f;
        const QString deleted = f.storeImage(halves({600, 400}, Qt::red, Qt::blue));
        const QString unreferenced = f.storeImage(halves({600, 400}, Qt::green, Qt::blue));
        const QString kept = f.storeImage(halves({600, 400}, Qt::yellow, Qt::blue));
        // Without this wait the copies might not exist yet, and the later checks that they are
        // gone would prove nothing.
        f.media->levels().waitForIdle();
        const QString deletedBlob = blobPath(f, deleted);
        const QString unreferencedBlob = blobPath(f, unreferenced);
        const QString keptBlob = blobPath(f, kept);
        QVERIFY(BlobPreviews::levelsReadable(deletedBlob));
        const QString shown = address(f, deleted);
        QVERIFY(!awaitLevel(f, shown, 128).isEmpty());
        // Created after the copy has been awaited, so the signals that announced it are not
        // counted. The signal carries the storage key, not the address.
        QSignalSpy changed(&f.media->levels(), &PictureLevels::changed);

        const auto removed = MediaFixture::await<Result<void>>(
            [&](auto done) { f.media->deleteStoredImages({deleted}, nullptr, done); });
        QVERIFY(removed.ok());
        for (const QString &copy : BlobPreviews::paths(deletedBlob))
            QVERIFY(!QFile::exists(copy));
        QVERIFY(changed.contains(QVariantList{deleted}));
        QVERIFY(f.media->levels().levelAddress(shown, 128).isEmpty());

        // The cleanup pass: an unreferenced picture's levels go with it; a copy whose blob file
        // is gone (a crash between the two deletes) goes too; referenced pictures keep theirs.
        const QString strayBlob = QFileInfo(keptBlob).dir().filePath(QString(21, 'A'));
        // The stray name has no blob of its own; one finished copy and one half-written ".part"
        // file are planted under it.
        QVERIFY(QFile::copy(keptBlob + ".128", strayBlob + ".128"));
        QVERIFY(QFile::copy(keptBlob + ".512", strayBlob + ".512.part"));
        const auto report = f.runCleanup({QJsonObject{{"storageKey", kept}}});
        QVERIFY(report.ok());
        // Only the picture removed by this pass is reported: the one deleted earlier is already
        // gone, and stray copies do not count as pictures.
        QCOMPARE(report.value().removedPictures, QStringList{unreferenced});
        for (const QString &copy : BlobPreviews::paths(unreferencedBlob))
            QVERIFY(!QFile::exists(copy));
        QVERIFY(!QFile::exists(strayBlob + ".128"));
        QVERIFY(!QFile::exists(strayBlob + ".512.part"));
        QVERIFY(BlobPreviews::levelsReadable(keptBlob));
    }

    void replacedBytesGetNewLevelsUnderANewAddress() {
        MediaFixture f;
        const QString key = f.storeImage(halves({400, 400}, Qt::red, Qt::red));
        const QString shown = address(f, key);
        const QString before = awaitLevel(f, shown, 128);
        QVERIFY(!before.isEmpty());
        QCOMPARE(f.media->levels().pictureSize(shown), QSize(400, 400));
        const QByteArray oldLevel = fileBytes(blobPath(f, key) + ".128");
        const auto written = MediaFixture::await<Result<QString>>([&](auto done) {
            f.media->setImageBlob(key, halves({400, 200}, Qt::blue, Qt::blue), "image/png", nullptr,
                                  done);
        });
        QVERIFY(written.ok());
        // The picture's own address is still the one to ask with. Since awaitLevel stops at the
        // first answer that isn't empty, the old copy's address must already be withdrawn when
        // setImageBlob reports back.
        const QString after = awaitLevel(f, shown, 128);
        QVERIFY(!after.isEmpty());
        QVERIFY(after != before);
        // 400 x 200 scales to 128 x 64, while the old square picture gave 128 x 128.
        QCOMPARE(sizeOf(blobPath(f, key) + ".128"), QSize(128, 64));
        // The size the picture decodes to follows the new bytes.
        QCOMPARE(f.media->levels().pictureSize(shown), QSize(400, 200));
        QVERIFY(fileBytes(blobPath(f, key) + ".128") != oldLevel);
        QVERIFY(QColor(QImage(QUrl(after).toLocalFile()).pixel(5, 5)).blue() > 200);
    }

    void aStoredVideoGetsAPosterFrame() {
        if (!VideoFrames::available())
            QSKIP("this build reads no video frames");
        MediaFixture f;
        const QString path = f.dir.filePath("clip.mp4");
        VideoEncoder::Order order;
        order.size = {320, 180};
        order.seconds = 1;
        order.framesPerSecond = 8;
        order.prompt = QStringLiteral("海边的日落");
        QVERIFY(VideoEncoder::write(path, order, {}).ok());
        // The clip is written to a separate file first and then stored by its bytes, so the poster
        // is made from the blob and not from clip.mp4.
        const QString key = f.storeMedia("video", fileBytes(path));
        const QString poster = awaitPoster(f, mediaAddress(f, key));
        QVERIFY(!poster.isEmpty());
        QCOMPARE(QUrl(poster).toLocalFile(), blobPath(f, key) + ".poster");
        // The poster has the full size of the video frame here; it is not cut down to one of the
        // picture levels.
        QCOMPARE(sizeOf(QUrl(poster).toLocalFile()), QSize(320, 180));
        const QImage frame(QUrl(poster).toLocalFile());
        // A black centre would mean that a blank frame was taken.
        QVERIFY(frame.pixelColor(160, 90) != QColor(Qt::black));

        // Removed with the video.
        const auto removed = MediaFixture::await<Result<void>>(
            [&](auto done) { f.media->deleteStoredMedia({key}, nullptr, done); });
        QVERIFY(removed.ok());
        QVERIFY(!QFile::exists(blobPath(f, key) + ".poster"));
    }

    void videosThatCannotBeReadKeepTheirFace_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a video") << "video" << QByteArray("media bytes");
        // These bytes decode as a picture, yet an audio blob must not get a poster from them.
        QTest::newRow("a picture's bytes in an audio blob")
            << "audio" << halves({64, 64}, Qt::red, Qt::blue);
        // The length is given because the data begins with a zero byte, at which a plain string
        // would end. The literal is split so that the "f" of "ftyp" is not read as another hex
        // digit of \x18.
        QTest::newRow("truncated mp4 header") << "video"
                                              << QByteArray("\x00\x00\x00\x18"
                                                            "ftypmp42\x00\x00\x00\x00",
                                                            16);
    }
    void videosThatCannotBeReadKeepTheirFace() {
        QFETCH(QString, prefix);
        QFETCH(QByteArray, bytes);
        MediaFixture f;
        const QString key = f.storeMedia(prefix, bytes);
        const QString shown = mediaAddress(f, key);
        QVERIFY(awaitPoster(f, shown).isEmpty());
        // Lets remaining background work finish, so a poster written late would still be caught by
        // the check below.
        f.media->levels().waitForIdle();
        QVERIFY(!QFile::exists(blobPath(f, key) + ".poster"));
    }
};

// Creates the application object that the event loop behind qWait and QTRY_VERIFY depends on.
QTEST_MAIN(PictureLevelsTest)
#include "tst_picture_levels.moc"
