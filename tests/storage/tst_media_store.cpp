/*
 * Drives a media store from upload to deletion on a real database and a real blob folder. Its
 * calls answer through a done callback, which MediaFixture::await turns into a returned value, so
 * each test reads as a plain sequence. Uploads yield a storage key; that key then leads to a file
 * address, the raw bytes, a data address or a saved copy. Pictures and other media live in
 * separate stores, pictures() and media(), and the media side refuses a picture key. Each test
 * builds its own store or reader, so nothing carries over between them.
 */
#include "DataUrl.h"
#include "Ids.h"
#include "MediaBytes.h"
#include "MediaFixture.h"
#include "StorageKey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QUrl>

namespace {
using PictureResult = Result<MediaStore::PictureResult>;
using MediaResult = Result<MediaStore::MediaResult>;
using BlobResult = Result<std::optional<BlobStore::Blob>>;

// Returns the address of a stored picture's file, or the fallback when no blob belongs to the key;
// without a fallback that is an empty string.
QString resolveImage(MediaFixture &f, const QString &key, const QString &fallback = {}) {
    return MediaFixture::await<QString>(
        [&](auto done) { f.media->resolveImageUrl(key, fallback, nullptr, done); });
}
} // namespace

// The picture and media stores on a real database and folder.
class MediaStoreTest : public QObject {
    Q_OBJECT

private slots:
    // With the compress flag false the picture is kept byte for byte, so its size and type must
    // match what went in, and the blob read back must equal the input.
    void uploadedPictureCanBeShownAndReadBack() {
        MediaFixture f;
        const QByteArray png = MediaFixture::png({40, 30});
        const auto stored = MediaFixture::await<PictureResult>(
            [&](auto done) { f.media->uploadImage(png, "image/png", false, nullptr, done); });
        QVERIFY(stored.ok());
        const MediaStore::PictureResult &picture = stored.value();
        QVERIFY(StorageKey::parse(picture.storageKey));
        QVERIFY(picture.storageKey.startsWith("image:"));
        QCOMPARE(picture.width, 40);
        QCOMPARE(picture.height, 30);
        QCOMPARE(picture.bytes, png.size());
        QCOMPARE(picture.mimeType, QStringLiteral("image/png"));
        // The address is a file Image can open, and the same one every time in this run.
        QCOMPARE(QImage(QUrl(picture.url).toLocalFile()).size(), QSize(40, 30));
        QCOMPARE(resolveImage(f, picture.storageKey), picture.url);

        const auto blob = MediaFixture::await<BlobResult>(
            [&](auto done) { f.media->getImageBlob(picture.storageKey, nullptr, done); });
        QVERIFY(blob.ok() && blob.value());
        QCOMPARE(blob.value()->bytes, png);
        QCOMPARE(blob.value()->mimeType, QStringLiteral("image/png"));
    }

    // The compress flag is true here, so the stored type is image/jpeg although the caller said
    // image/png. The longer side is cut from 3000 to 2048 and the other follows: 1500 * 2048 /
    // 3000 = 1024. The corner, transparent before, must come out white.
    void compressedUploadIsAJpeg() {
        MediaFixture f;
        const auto stored = MediaFixture::await<PictureResult>([&](auto done) {
            f.media->uploadImage(MediaFixture::png({3000, 1500}, Qt::transparent), "image/png",
                                 true, nullptr, done);
        });
        QVERIFY(stored.ok());
        QCOMPARE(stored.value().mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(QSize(stored.value().width, stored.value().height), QSize(2048, 1024));
        QCOMPARE(QImage(QUrl(stored.value().url).toLocalFile()).pixelColor(5, 5),
                 QColor(Qt::white));
    }

    void uploadOfSomethingElseFailsAndStoresNothing() {
        MediaFixture f;
        const auto stored = MediaFixture::await<PictureResult>(
            [&](auto done) { f.media->uploadImage("garbage", "image/png", true, nullptr, done); });
        QVERIFY(!stored.ok());
        QCOMPARE(stored.error(), QStringLiteral("图片格式不支持，请转成 JPG/PNG"));
        QVERIFY(f.keys(f.media->pictures()).isEmpty());
    }

    void uploadFromADataAddress() {
        MediaFixture f;
        const QString address = DataUrl::fromBytes(MediaFixture::png({7, 5}), "image/png");
        const auto stored = MediaFixture::await<PictureResult>(
            [&](auto done) { f.media->uploadImageFromAddress(address, false, nullptr, done); });
        QVERIFY(stored.ok());
        QCOMPARE(QSize(stored.value().width, stored.value().height), QSize(7, 5));
    }

    // Addresses in records may come from an imported board: only the store's own files may be
    // read by address, however the path is spelled.
    void readsLocalFilesOnlyFromTheStore_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("read");
        QTest::newRow("a stored picture's own file") << "stored" << true;
        QTest::newRow("a private file elsewhere") << "outside" << false;
        QTest::newRow("up and out of the store with ..") << "dotdot" << false;
        QTest::newRow("a link in the store to a file elsewhere") << "link" << false;
        QTest::newRow("a file that does not exist") << "missing" << false;
    }

    // Tries each address through both ways of reading one, uploadImageFromAddress and
    // imageToDataUrl, since both must keep to the same rule. The private file holds a proper
    // picture, the same size as the stored one, so its content gives no reason to refuse it.
    void readsLocalFilesOnlyFromTheStore() {
        QFETCH(QString, where);
        QFETCH(bool, read);
        MediaFixture f;
        QTemporaryDir elsewhere;
        const QString secret = elsewhere.filePath("id_rsa.png");
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(MediaFixture::png({9, 4}));
        file.close();
        const QString stored = resolveImage(f, f.storeImage(MediaFixture::png({9, 4})));
        const QString blobs = f.dir.filePath("blobs");
        QString address;
        if (where == "stored")
            address = stored;
        else if (where == "outside")
            address = QUrl::fromLocalFile(secret).toString();
        else if (where == "dotdot")
            address = "file://" + blobs + "/pictures/../../.." + secret;
        else if (where == "link") {
            // By its path the link lies inside the store, and only following it shows that the
            // target is elsewhere. A check that compares path texts would let it through.
            QVERIFY(QFile::link(secret, blobs + "/pictures/link.png"));
            address = QUrl::fromLocalFile(blobs + "/pictures/link.png").toString();
        } else
            address = QUrl::fromLocalFile(blobs + "/pictures/none.png").toString();

        const auto uploaded = MediaFixture::await<PictureResult>(
            [&](auto done) { f.media->uploadImageFromAddress(address, false, nullptr, done); });
        QCOMPARE(uploaded.ok(), read);
        const auto dataUrl = MediaFixture::await<Result<QString>>([&](auto done) {
            f.media->imageToDataUrl({{"url", address}}, nullptr, done);
        });
        QCOMPARE(dataUrl.ok(), read);
        // These refusals share one text, so the caller cannot tell a forbidden file from one that
        // does not exist.
        if (!read)
            QCOMPARE(dataUrl.error(), MediaStore::readFailureText());
    }

    // An empty key, a well-formed key without a blob and a malformed key all end the same way: the
    // fallback comes back, not an error.
    void resolvingFallsBackWithoutABlob() {
        MediaFixture f;
        QCOMPARE(resolveImage(f, QString(), "fallback"), QStringLiteral("fallback"));
        QCOMPARE(resolveImage(f, "image:" + Ids::randomId(), "fallback"),
                 QStringLiteral("fallback"));
        QCOMPARE(resolveImage(f, "image:../../etc/passwd", "fallback"), QStringLiteral("fallback"));
        QCOMPARE(resolveImage(f, "image:" + Ids::randomId()), QString());
    }

    void deleteReleasesTheAddressAndTheFile() {
        MediaFixture f;
        const QString key = f.storeImage();
        // Asked for before the delete, because afterwards the key no longer leads to the file.
        const QString url = resolveImage(f, key);
        QVERIFY(QFile::exists(QUrl(url).toLocalFile()));
        const auto removed = MediaFixture::await<Result<void>>([&](auto done) {
            f.media->deleteStoredImages({key, key}, nullptr, done);
        });
        QVERIFY(removed.ok());
        QVERIFY(!QFile::exists(QUrl(url).toLocalFile()));
        // A cached address that outlived its file could still be handed out for this key, so the
        // cache entry has to go as well.
        QCOMPARE(f.media->pictures().cachedAddress(key), QString());
        QCOMPARE(resolveImage(f, key, "gone"), QStringLiteral("gone"));
    }

    void setReplacesTheBlobUnderItsKey() {
        MediaFixture f;
        const QString key = "video:" + Ids::randomId();
        for (const QByteArray &bytes : {QByteArray("first"), QByteArray("second")}) {
            const auto written = MediaFixture::await<Result<QString>>(
                [&](auto done) { f.media->setMediaBlob(key, bytes, "video/webm", nullptr, done); });
            QVERIFY(written.ok());
        }
        const auto blob = MediaFixture::await<BlobResult>(
            [&](auto done) { f.media->getMediaBlob(key, nullptr, done); });
        QVERIFY(blob.ok() && blob.value());
        QCOMPARE(blob.value()->bytes, QByteArray("second"));
        QCOMPARE(blob.value()->mimeType, QStringLiteral("video/webm"));
        QCOMPARE(f.keys(f.media->media()), QStringList{key});
    }

    // A key is data: whatever it says, it never names a file outside the store.
    void invalidKeysAreRefused_data() {
        // The slash, backslash and NUL rows put the bad character between two runs of ten, which
        // keeps the usual 21 characters after the prefix, so their length is not what gets them
        // refused.
        QTest::addColumn<QString>("key");
        QTest::newRow("traversal") << "video:../../../../tmp/evil";
        QTest::newRow("slash") << "video:aaaaaaaaaa/aaaaaaaaaa";
        QTest::newRow("backslash") << "video:aaaaaaaaaa\\aaaaaaaaaa";
        // Joined from pieces because a QString made from a C string would end at the NUL and lose
        // the rest of the key.
        QTest::newRow("nul") << QString("video:aaaaaaaaaa") + QChar(u'\0') + "aaaaaaaaaa";
        QTest::newRow("unknown prefix") << "../x:aaaaaaaaaaaaaaaaaaaaa";
        // The prefix is a known one, but it belongs to the picture store, so the media store has
        // to refuse it.
        QTest::newRow("picture key in media") << "image:aaaaaaaaaaaaaaaaaaaaa";
    }
    void invalidKeysAreRefused() {
        QFETCH(QString, key);
        MediaFixture f;
        const auto written = MediaFixture::await<Result<QString>>(
            [&](auto done) { f.media->setMediaBlob(key, "x", "video/mp4", nullptr, done); });
        QVERIFY(!written.ok());
        QVERIFY(f.keys(f.media->media()).isEmpty());
        // Walks the whole fixture folder for stray files. Matching .sqlite anywhere in the path
        // also admits the files SQLite keeps beside a database, such as those ending in -wal or
        // -journal.
        for (QDirIterator it(f.dir.path(), QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            QVERIFY2(it.next().contains(".sqlite"), qPrintable(it.filePath()));
        QVERIFY(!QFile::exists("/tmp/evil"));
    }

    // Here known says whether the probe has an answer, and expected holds the JSON fields left for
    // the metadata. A video without an answer falls back to 1280 x 720 with no duration, audio
    // keeps only the duration, and other types carry neither, even when the probe offers both.
    void mediaUploadReadsMetadata_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("video known")
            << "video/mp4" << true
            << QJsonObject{{"width", 640}, {"height", 360}, {"durationMs", 2500}};
        QTest::newRow("video unknown")
            << "video/mp4" << false << QJsonObject{{"width", 1280}, {"height", 720}};
        QTest::newRow("audio known") << "audio/mpeg" << true << QJsonObject{{"durationMs", 2500}};
        QTest::newRow("other") << "application/pdf" << true << QJsonObject{};
    }
    void mediaUploadReadsMetadata() {
        QFETCH(QString, type);
        QFETCH(bool, known);
        QFETCH(QJsonObject, expected);
        MediaProbe::Metadata answer;
        if (known) {
            answer.size = QSize(640, 360);
            answer.durationMs = 2500;
        }
        // The payload is just the word bytes, so the metadata can only come from the answer given
        // to the fixture.
        MediaFixture f(answer);
        const auto stored = MediaFixture::await<MediaResult>(
            [&](auto done) { f.media->uploadMediaFile("bytes", type, "video", nullptr, done); });
        QVERIFY(stored.ok());
        // take() removes each field once it is checked. What remains must equal expected exactly,
        // so a field too many fails as well as a missing one. The key starts with video: even for
        // the audio and PDF rows, because the prefix comes from the argument and not from the
        // type.
        QJsonObject json = stored.value().toJson();
        QVERIFY(json.take("storageKey").toString().startsWith("video:"));
        QVERIFY(!json.take("url").toString().isEmpty());
        QCOMPARE(json.take("bytes").toInt(), 5);
        QCOMPARE(json.take("mimeType").toString(), type);
        QCOMPARE(json, expected);
    }

    void mediaWithoutATypeDefaultsToOctetStreamUnderFile() {
        MediaFixture f;
        const auto stored = MediaFixture::await<MediaResult>(
            [&](auto done) { f.media->uploadMediaFile("bytes", "", "", nullptr, done); });
        QVERIFY(stored.ok());
        QVERIFY(stored.value().storageKey.startsWith("file:"));
        QCOMPARE(stored.value().mimeType, QStringLiteral("application/octet-stream"));
    }

    void pictureThatNeverLoadsMeasures1024() {
        // A loader whose promise is never kept stands for a picture that never arrives.
        auto promise = std::make_shared<QPromise<QSize>>();
        // The lambda shares ownership of the promise, because a QPromise destroyed unfinished
        // cancels its future, and the reader would no longer face an endless wait. The second
        // argument is the time limit in milliseconds.
        ImageMetaReader reader([promise](const QString &) { return promise->future(); }, 50);
        QElapsedTimer timer;
        timer.start();
        const auto meta = MediaFixture::await<ImageMetaReader::Meta>(
            [&](auto done) { reader.read("data:image/webp;base64,xx", nullptr, done); });
        QVERIFY(timer.elapsed() >= 45);
        QCOMPARE(meta.width, 1024);
        QCOMPARE(meta.height, 1024);
        QCOMPARE(meta.mimeType, QStringLiteral("image/webp"));
    }

    void brokenPictureMeasures1024() {
        ImageMetaReader reader;
        const auto meta = MediaFixture::await<ImageMetaReader::Meta>(
            [&](auto done) { reader.read("data:image/png;base64,AAAA", nullptr, done); });
        QCOMPARE(meta.width, 1024);
        QCOMPARE(meta.height, 1024);
    }

    void imageToDataUrlReadsTheStoredBlob() {
        MediaFixture f;
        const QByteArray png = MediaFixture::png();
        const QString key = f.storeImage(png);
        const auto fromKey = MediaFixture::await<Result<QString>>([&](auto done) {
            f.media->imageToDataUrl({{"storageKey", key}}, nullptr, done);
        });
        QVERIFY(fromKey.ok());
        QCOMPARE(fromKey.value(), DataUrl::fromBytes(png, "image/png"));
        // A dataUrl that is already present wins over the key and is passed on as it stands, even
        // one like data:x that holds no picture.
        const auto given = MediaFixture::await<Result<QString>>([&](auto done) {
            f.media->imageToDataUrl({{"dataUrl", "data:x"}, {"storageKey", key}}, nullptr, done);
        });
        QCOMPARE(given.value(), QStringLiteral("data:x"));
        const auto missing = MediaFixture::await<Result<QString>>([&](auto done) {
            f.media->imageToDataUrl({{"url", "https://example.invalid/a.png"}}, nullptr, done);
        });
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error(), QStringLiteral("读取图片失败"));
    }

    void blobsSurviveReopening() {
        QTemporaryDir dir;
        QString key;
        {
            // The media store is given a pointer to this database, so the database is declared
            // first and thereby destroyed last.
            Database database(dir.filePath("skyboard.sqlite"));
            MediaStore media(&database, dir.filePath("blobs"), std::make_unique<FakeProbe>());
            key = MediaFixture::await<MediaResult>([&](auto done) {
                      media.uploadMediaFile("audio", "audio/mpeg", "audio", nullptr, done);
                  })
                      .value()
                      .storageKey;
        }
        Database database(dir.filePath("skyboard.sqlite"));
        MediaStore media(&database, dir.filePath("blobs"), std::make_unique<FakeProbe>());
        const auto blob = MediaFixture::await<BlobResult>(
            [&](auto done) { media.getMediaBlob(key, nullptr, done); });
        QVERIFY(blob.ok() && blob.value());
        QCOMPARE(blob.value()->bytes, QByteArray("audio"));
        QCOMPARE(blob.value()->mimeType, QStringLiteral("audio/mpeg"));
    }

    void savingStoredMediaCopiesItsFileInChunks() {
        MediaFixture f;
        QByteArray bytes(700 * 1024, Qt::Uninitialized);
        // The pattern repeats only every 251 bytes, which does not line up with chunk sizes that
        // are powers of two, so chunks written twice or in the wrong order would show in the
        // comparison.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 % 251);
        const QString key = f.storeMedia("video", bytes);
        QTemporaryDir chosen;
        const QString target = chosen.filePath("片.mp4");
        QList<qint64> reported;
        const auto saved = MediaFixture::await<Result<void>>([&](auto done) {
            // The address uses the reserved .invalid domain and can never be fetched, so success
            // shows that the stored blob is preferred over the address.
            MediaBytes::save(
                f.media.get(), key, "https://never.invalid/x", target, nullptr, {},
                [&](qint64 written, qint64 total) {
                    QCOMPARE(total, bytes.size());
                    reported.append(written);
                },
                done);
        });
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // Waits, since the last progress report may arrive after done. On an empty list value(-1)
        // gives 0 and the check simply keeps waiting, where an index would be out of range.
        QTRY_COMPARE(reported.value(reported.size() - 1), qint64(bytes.size()));
        // At least three reports for 700 KB show that the file was not copied in one piece.
        QVERIFY(reported.size() >= 3);
    }

    void savingFailsWithATextAndLeavesNoFile_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("storedKey");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<QString>("error");
        QTest::newRow("blob into a missing folder") << "" << true << "missing/a.mp3"
                                                    << "无法写入文件";
        QTest::newRow("data address into a missing folder")
            << "data:text/plain;base64,aGk=" << false << "missing/a.txt"
            << "无法写入文件";
        QTest::newRow("file address") << "file:///etc/passwd" << false << "a.txt"
                                      << "没有可下载的文件";
        QTest::newRow("key without a blob") << "" << false << "a.mp3"
                                            << "文件已不在本机";
    }

    void savingFailsWithATextAndLeavesNoFile() {
        QFETCH(QString, address);
        QFETCH(bool, storedKey);
        QFETCH(QString, targetName);
        QFETCH(QString, error);
        MediaFixture f;
        // Three cases: a key with a blob, a well-formed key without one when there is no address
        // either, and an empty key so that save() has to go by the address.
        const QString key = storedKey ? f.storeMedia("audio", "audio")
                                      : (address.isEmpty() ? "audio:" + Ids::randomId() : "");
        QTemporaryDir chosen;
        const auto saved = MediaFixture::await<Result<void>>([&](auto done) {
            MediaBytes::save(f.media.get(), key, address, chosen.filePath(targetName), nullptr, {},
                             {}, done);
        });
        QVERIFY(!saved.ok());
        QVERIFY2(saved.error().startsWith(error), qPrintable(saved.error()));
        // The chosen folder must stay empty, which also means that save() does not create the
        // missing folder by itself.
        QCOMPARE(QDir(chosen.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void savingADataAddressWritesItsPayload() {
        MediaFixture f;
        QTemporaryDir chosen;
        const auto saved = MediaFixture::await<Result<void>>([&](auto done) {
            MediaBytes::save(f.media.get(), "",
                             "data:text/plain;base64,aGk=", chosen.filePath("a.txt"), nullptr, {},
                             {}, done);
        });
        QVERIFY(saved.ok());
        QFile file(chosen.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hi"));
    }
};

QTEST_MAIN(MediaStoreTest)
#include "tst_media_store.moc"
