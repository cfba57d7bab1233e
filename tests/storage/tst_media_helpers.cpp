/*
 * Checks small helpers against fixed inputs and expected results; bytes and pictures are built in
 * memory, so no database or folder is needed. Where a slot has a partner ending in _data, Qt Test
 * runs that one first and then calls the slot once for each row. QFETCH finds a column by its name
 * and type, so both must match the addColumn call.
 */
#include "ByteFormat.h"
#include "DataUrl.h"
#include "Ids.h"
#include "ImageCompression.h"
#include "StorageKey.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

// The small helpers around stored media: ids, storage keys, data addresses, byte sizes and
// picture compression.
class MediaHelpersTest : public QObject {
    Q_OBJECT

private slots:
    void randomIdsAreUrlSafeAndDistinct() {
        QSet<QString> seen;
        // The set drops duplicates, so even one repeat would leave it below 2000 entries.
        for (int i = 0; i < 2000; ++i) {
            const QString id = Ids::randomId();
            QVERIFY2(Ids::isRandomId(id), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 2000);
        QVERIFY(QRegularExpression("^image-1700000000000-[0-9a-z]{5}$")
                    .match(Ids::placedNodeId("image", 1700000000000))
                    .hasMatch());
        QCOMPARE(Ids::drawnConnectionId(42), QStringLiteral("conn-42"));
    }

    void storageKeysAreCheckedStrictly_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("valid");
        // The id has 21 characters. The rows with a slash, dots, a backslash or a NUL keep that
        // length, as 20 + 1 or 3 + 18, so only the forbidden characters can cause the refusal.
        const QString id = QStringLiteral("AbCdEfGhIjKlMnOpQr_-9");
        QTest::newRow("picture") << "image:" + id << true;
        QTest::newRow("video reference") << "video-reference:" + id << true;
        QTest::newRow("file") << "file:" + id << true;
        QTest::newRow("unknown prefix") << "movie:" + id << false;
        QTest::newRow("short id") << QStringLiteral("image:AbC") << false;
        QTest::newRow("slash") << "image:" + id.left(20) + "/" << false;
        QTest::newRow("dot dot") << "image:../" + id.left(18) << false;
        QTest::newRow("backslash") << "image:" + id.left(20) + "\\" << false;
        QTest::newRow("nul") << "image:" + id.left(20) + QChar(u'\0') << false;
        QTest::newRow("two colons") << "image:image:" + id << false;
        QTest::newRow("empty") << QString() << false;
    }
    void storageKeysAreCheckedStrictly() {
        QFETCH(QString, key);
        QFETCH(bool, valid);
        QCOMPARE(StorageKey::parse(key).has_value(), valid);
    }

    // Four base64 characters carry three bytes and each pad takes one away, so AA== gives 3 - 2 =
    // 1. For two pads alone the same sum would fall below zero, and 0 is expected.
    void dataUrlByteSize_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint64>("size");
        QTest::newRow("no padding") << "data:image/png;base64,AAAA" << qint64(3);
        QTest::newRow("one pad") << "data:image/png;base64,AAA=" << qint64(2);
        QTest::newRow("two pads") << "data:image/png;base64,AA==" << qint64(1);
        QTest::newRow("no comma") << "data:image/png;base64" << qint64(0);
        QTest::newRow("only pads") << "data:,==" << qint64(0);
    }
    void dataUrlByteSize() {
        QFETCH(QString, address);
        QFETCH(qint64, size);
        QCOMPARE(DataUrl::byteSize(address), size);
    }

    // The type in the address wins over the one passed in, which in turn wins over the default
    // image/png. Text that is no data address gives empty bytes, not a failure.
    void dataUrlToFile() {
        const DataUrl::File typed =
            DataUrl::toFile("data:image/webp;base64,aGk=", "image/gif", "a.gif");
        QCOMPARE(typed.bytes, QByteArray("hi"));
        QCOMPARE(typed.mimeType, QStringLiteral("image/webp"));
        QCOMPARE(typed.name, QStringLiteral("a.gif"));
        const DataUrl::File untyped = DataUrl::toFile("data:;base64,aGk=", "image/gif");
        QCOMPARE(untyped.mimeType, QStringLiteral("image/gif"));
        QCOMPARE(untyped.name, QStringLiteral("reference.png"));
        const DataUrl::File bare = DataUrl::toFile("nothing");
        QVERIFY(bare.bytes.isEmpty());
        QCOMPARE(bare.mimeType, QStringLiteral("image/png"));
        QCOMPARE(DataUrl::fromBytes("hi", "text/plain"),
                 QStringLiteral("data:text/plain;base64,aGk="));
    }

    // 1536 / 1024 = 1.5 keeps one decimal, while exactly 10 KB drops it. GB is the largest unit,
    // so 5 * 1024 GB stays 5120 GB.
    void formatBytes_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "";
        QTest::newRow("negative") << -5.0 << "";
        QTest::newRow("not a number") << std::nan("") << "";
        QTest::newRow("bytes") << 500.0 << "500 B";
        QTest::newRow("one and a half KB") << 1536.0 << "1.5 KB";
        QTest::newRow("ten KB") << 10240.0 << "10 KB";
        QTest::newRow("one MB") << 1048576.0 << "1.0 MB";
        QTest::newRow("beyond GB") << 5.0 * 1024 * 1024 * 1024 * 1024 << "5120 GB";
    }
    void formatBytes() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        // Without the leading :: the name would mean this slot, which hides the free function.
        QCOMPARE(::formatBytes(bytes), text);
    }

    // The longer side goes from 4000 to 2048, a factor of 0.512, so 1000 becomes 512. JPEG has no
    // alpha channel, so the transparent pixels must end up on white; the check allows a little
    // loss from 255.
    void compressionShrinksOntoWhite() {
        QImage wide(4000, 1000, QImage::Format_ARGB32);
        wide.fill(Qt::transparent);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");

        const auto compressed = ImageCompression::compress(png);
        QVERIFY(compressed.ok());
        QCOMPARE(compressed.value().size, QSize(2048, 512));
        QBuffer input;
        input.setData(compressed.value().bytes);
        QImageReader reader(&input);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage decoded = reader.read();
        QCOMPARE(decoded.size(), QSize(2048, 512));
        QVERIFY(qGray(decoded.pixel(1000, 200)) > 245);
    }

    void compressionKeepsSmallPicturesAtTheirSize() {
        QCOMPARE(ImageCompression::targetSize({800, 600}), QSize(800, 600));
        // Scaling by 0.2048 would leave a width of 0.2, so a side is held at 1 pixel at least.
        QCOMPARE(ImageCompression::targetSize({1, 10000}), QSize(1, 2048));
        QCOMPARE(ImageCompression::targetSize({3000, 3000}), QSize(2048, 2048));
    }

    void compressionRefusesWhatIsNotAPicture() {
        const auto compressed = ImageCompression::compress("not a picture");
        QVERIFY(!compressed.ok());
        QCOMPARE(compressed.error(), QStringLiteral("图片格式不支持，请转成 JPG/PNG"));
    }
};

QTEST_GUILESS_MAIN(MediaHelpersTest)
#include "tst_media_helpers.moc"
