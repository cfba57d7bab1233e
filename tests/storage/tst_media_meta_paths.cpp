// The picture size of a record's address is read only from data addresses and blob files: an
// address naming any other local file gets the fallback size, as an unreadable picture does.
#include "MediaFixture.h"

#include <QFile>
#include <QUrl>

class MediaMetaPathsTest : public QObject {
    Q_OBJECT

private slots:
    void readsSizesOnlyBelowTheBlobFolder();
};

void MediaMetaPathsTest::readsSizesOnlyBelowTheBlobFolder() {
    // The real reader, as the program builds the media store.
    QTemporaryDir dir;
    Database database(dir.filePath("skyboard.sqlite"));
    MediaStore media(&database, dir.filePath("blobs"));
    const QByteArray png = MediaFixture::png({40, 30});
    auto stored = MediaFixture::await<Result<MediaStore::PictureResult>>(
        [&](auto done) { media.uploadImage(png, "image/png", false, nullptr, done); });
    QVERIFY2(stored.ok(), qPrintable(stored.error()));
    QCOMPARE(stored.value().width, 40);

    QTemporaryDir elsewhere;
    QFile outside(elsewhere.filePath("private.png"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write(png);
    outside.close();
    const QString blobFile = media.pictures().filePath(stored.value().storageKey);
    QVERIFY(QDir().mkpath(dir.filePath("blobs/escape")));
    QVERIFY(QFile::link(outside.fileName(), dir.filePath("blobs/escape/link.png")));

    const struct {
        QString address;
        int width;
    } cases[] = {
        {QUrl::fromLocalFile(blobFile).toString(), 40},
        {QUrl::fromLocalFile(outside.fileName()).toString(), ImageMetaReader::FallbackSide},
        {QUrl::fromLocalFile(dir.filePath("blobs/pictures/../../../") +
                             QFileInfo(elsewhere.path()).fileName() + "/private.png")
             .toString(),
         ImageMetaReader::FallbackSide},
        {QUrl::fromLocalFile(dir.filePath("blobs/escape/link.png")).toString(),
         ImageMetaReader::FallbackSide},
        {"data:image/png;base64," + QString::fromLatin1(png.toBase64()), 40},
    };
    for (const auto &item : cases) {
        const auto meta = MediaFixture::await<ImageMetaReader::Meta>(
            [&](auto done) { media.metaReader().read(item.address, nullptr, done); });
        QVERIFY2(meta.width == item.width, qPrintable(item.address));
    }
}

QTEST_GUILESS_MAIN(MediaMetaPathsTest)
#include "tst_media_meta_paths.moc"
