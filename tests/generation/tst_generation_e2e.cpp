/*
 * Drives the protocols through a real network transport against a service process that is started
 * once and shared by all cases. One account is registered at the start, and its token lets the
 * shared client make requests. Each asynchronous call goes through await, which turns its callback
 * into a return value. An empty return means the call did not end in time and a failed Result
 * means it ended with an error, so the cases check the first before they look into the second.
 */
#include "AccountApi.h"
#include "AiConfig.h"
#include "Database.h"
#include "ImageProtocol.h"
#include "MediaStore.h"
#include "NetworkTransport.h"
#include "ServiceProcess.h"
#include "TextProtocol.h"
#include "VideoProtocol.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Runs the event loop until the callback has stored a value, for at most 60 seconds. The callers
// name T themselves, since it cannot be deduced from a lambda.
template <typename T> std::optional<T> await(std::function<void(std::function<void(T)>)> call) {
    std::optional<T> result;
    call([&result](T value) { result.emplace(std::move(value)); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
        qWarning("the call did not end in time");
    return result;
}

// Draws a picture in memory and returns it as a PNG data address. With transparentHalf the upper
// rows are made transparent, 0 to 255 for a height of 512; the format has an alpha channel to keep
// that.
QString pngDataUrl(QSize size, QColor color, bool transparentHalf = false) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    if (transparentHalf)
        for (int y = 0; y < size.height() / 2; ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixelColor(x, y, Qt::transparent);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

QImage pictureOf(const QString &dataUrl) {
    // Without a comma the index is -1 and the whole text is decoded, so bare base64 works too.
    // Data that is no picture gives a null image.
    const qsizetype comma = dataUrl.indexOf(',');
    return QImage::fromData(QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1()));
}

} // namespace

// The generation protocols against a real yunque-service over HTTP: pictures generated and
// edited, a picture task polled and looked up by client id, a chat answer streamed, a video
// made, downloaded, stored and played.
class GenerationEndToEndTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    // The transport holds the network manager and the client the transport, so they are declared
    // in this order and destroyed in the reverse one.
    QNetworkAccessManager m_network;
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ServiceClient> m_client;

    // The general model is cleared so that the image model is the one in use. 1024 x 1024 is
    // 1,048,576 pixels, below the 2,097,152 at which the service turns a request into a task, so
    // these pictures are answered directly.
    static AiConfig imageConfig() {
        AiConfig config = AiDefaults::config();
        config.model.clear();
        config.size = "1024x1024";
        return config;
    }

private slots:
    // Runs once before the cases. If a check fails here, Qt Test skips them all, which is right
    // because they need the running service and the token. The media backend is chosen before any
    // player exists and only when the caller has not set one.
    void initTestCase() {
        // Requests above two mega-pixels become tasks; the task finishes after a second, and a
        // video's phases take half a second each.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(m_service.start({"--initial-points", "100000", "--image-task-pixels", "2097152",
                                  "--image-task-ms", "1000", "--video-phase-ms", "500"}),
                 qPrintable(m_service.failure()));
        // The address is asked for through a function, so the client takes it from the service
        // process rather than from a fixed text.
        m_client =
            std::make_unique<ServiceClient>(m_transport, [this] { return m_service.baseUrl(); });
        AccountApi accounts(*m_client);
        const auto answer = await<Result<SignInAnswer>>([&](auto done) {
            accounts.registerAccount("painter", "secret1", "secret1", this, done);
        });
        QVERIFY(answer && answer->ok());
        m_client->setToken(answer->value().token);
    }

    void generatesPictures() {
        ImageProtocol protocol(*m_client, nullptr);
        AiConfig config = imageConfig();
        config.count = "2";
        const auto result = await<Result<QList<GeneratedImage>>>(
            [&](auto done) { protocol.requestGeneration(config, "一只橘猫", {}, this, done); });
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        QCOMPARE(result->value().size(), 2);
        QCOMPARE(pictureOf(result->value().at(0).dataUrl).size(), QSize(1024, 1024));
    }

    void editsWithReferencesAndMask() {
        ImageProtocol protocol(*m_client, nullptr);
        ReferenceImage reference;
        reference.name = "底图.png";
        reference.dataUrl = pngDataUrl({512, 512}, Qt::blue);
        ReferenceImage mask;
        mask.dataUrl = pngDataUrl({512, 512}, Qt::black, true);
        const auto result = await<Result<QList<GeneratedImage>>>([&](auto done) {
            // The same reference is passed twice, so the request has to carry a list of pictures
            // besides the mask.
            protocol.requestEdit(imageConfig(), "把上半部分换成天空", {reference, reference}, mask,
                                 {}, this, done);
        });
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        QVERIFY(!pictureOf(result->value().at(0).dataUrl).isNull());
    }

    void pollsATaskAndFindsItByClientId() {
        ImageProtocol protocol(*m_client, nullptr);
        AiConfig config = imageConfig();
        // This size and quality come out as 3840 x 2160, which is 8,294,400 pixels and so over the
        // limit for a direct answer.
        config.size = "16:9";
        config.quality = "high";
        GenerationOptions options;
        options.clientId = "node-42";
        const auto result = await<Result<QList<GeneratedImage>>>([&](auto done) {
            protocol.requestGeneration(config, "夜晚的城市", options, this, done);
        });
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        const QString url = result->value().at(0).dataUrl;
        // For a task the field holds a web address and not the picture itself, so the bytes are
        // downloaded before the size can be checked.
        QVERIFY(url.startsWith("http"));
        const auto bytes =
            await<Result<QByteArray>>([&](auto done) { m_client->download(url, this, done); });
        QVERIFY(bytes && bytes->ok());
        QCOMPARE(QImage::fromData(bytes->value()).size(), QSize(3840, 2160));

        // The id given with the request is enough to find the result again, and it must lead to
        // the same address as the polling did.
        const auto lookup = await<ImageResultLookup>(
            [&](auto done) { protocol.queryImageResultsByClientId("node-42", this, done); });
        QVERIFY(lookup);
        QCOMPARE(lookup->status, "completed");
        QCOMPARE(lookup->urls, QStringList{url});
    }

    void uploadsAWork() {
        ImageProtocol protocol(*m_client, nullptr);
        // Two optionals are nested here: the outer one is empty when the call did not end in time,
        // the inner one when the upload gave no address.
        const auto url = await<std::optional<QString>>([&](auto done) {
            protocol.uploadWorkToCloud(pngDataUrl({64, 64}, Qt::green), this, done);
        });
        QVERIFY(url && url->has_value());
        QVERIFY(url->value().startsWith("http"));
    }

    void streamsAChatAnswer() {
        TextProtocol protocol(*m_client, nullptr);
        AiConfig config = AiDefaults::config();
        config.systemPrompt = "你是一位诗人";
        QStringList seen;
        const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "写一句关于春天的诗"}}};
        const auto result = await<Result<QString>>([&](auto done) {
            protocol.requestImageQuestion(
                config, messages, [&seen](const QString &text) { seen.append(text); }, {}, this,
                done);
        });
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        QVERIFY(!result->value().isEmpty());
        QVERIFY2(seen.size() > 1, "the answer arrived in one piece, not streamed");
        // The last text handed over equals the whole answer, so the callback receives the text so
        // far and not just the newest piece.
        QCOMPARE(seen.last(), result->value());
    }

    void stopsAChatAnswerMidway() {
        TextProtocol protocol(*m_client, nullptr);
        GenerationOptions options;
        const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "讲一个长故事"}}};
        const auto result = await<Result<QString>>([&](auto done) {
            protocol.requestImageQuestion(
                AiDefaults::config(), messages,
                [&options](const QString &) { options.cancel.cancel(); }, options, this, done);
        });
        QVERIFY(result);
        // A cancelled request still has to call done, with the fixed cancel text as its error;
        // otherwise await would sit out its full time.
        QCOMPARE(result->error(), kRequestCancelledText);
    }

    void makesStoresAndPlaysAVideo() {
        QTemporaryDir dir;
        // The media store and the protocol keep pointers to what is declared above them, so the
        // database has to come first and go last.
        Database database(dir.filePath("skyboard.sqlite"));
        MediaStore media(&database, dir.filePath("blobs"));
        VideoProtocol protocol(*m_client, &media, nullptr);
        AiConfig config = AiDefaults::config();
        config.model.clear();
        config.size = "16:9";
        config.videoSeconds = "4";
        QString taskId;
        const auto result = await<Result<VideoResult>>([&](auto done) {
            // The task id comes through its own callback, separate from the final result.
            protocol.requestVideoGeneration(
                config, "海边的日落", {}, {}, {}, {}, [&taskId](const QString &id) { taskId = id; },
                this, done);
        });
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->error()));
        QVERIFY(!taskId.isEmpty());
        QVERIFY2(!result->value().stagedFile.isEmpty(), "the video was not downloaded");

        // The finished video is at first only a staged file. Storing it gives the record whose key
        // leads to the file in the media store.
        const auto stored = await<Result<QJsonObject>>(
            [&](auto done) { protocol.storeGeneratedVideo(result->value(), this, done); });
        QVERIFY(stored);
        QVERIFY2(stored->ok(), qPrintable(stored->error()));
        const QString key = stored->value().value("storageKey").toString();
        QVERIFY(key.startsWith("video:"));
        QVERIFY(stored->value().value("bytes").toInteger() > 0);

        // Declared in this order so that they go in the reverse one: the player's threads
        // render into the sink until the player is gone, and frames queued for the sink
        // (posted to it, so dropped with it) write into `first`.
        QVideoFrame first;
        QVideoSink sink;
        QMediaPlayer player;
        player.setVideoSink(&sink);
        // Keeps the first valid frame and ignores later ones. A sink can also announce an invalid
        // frame, which must not count as a picture.
        connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&first](const QVideoFrame &frame) {
            if (!first.isValid() && frame.isValid())
                first = frame;
        });
        player.setSource(QUrl::fromLocalFile(media.media().filePath(key)));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(first.isValid(), 20000);
        // Only the shape is checked: a 16:9 request has to give a picture wider than it is high.
        QVERIFY(first.size().width() > first.size().height());
    }

    void refusesWithoutSignIn() {
        // A second client on the same transport, without a token, so the shared client stays
        // signed in for the other cases.
        ServiceClient anonymous(m_transport, [this] { return m_service.baseUrl(); });
        ImageProtocol protocol(anonymous, nullptr);
        const auto result = await<Result<QList<GeneratedImage>>>(
            [&](auto done) { protocol.requestGeneration(imageConfig(), "猫", {}, this, done); });
        QVERIFY(result);
        QVERIFY(!result->ok());
        QVERIFY(!result->error().isEmpty());
    }
};

// Uses an application object without a GUI, so no display is needed; QImage and the video sink
// work without a window.
QTEST_GUILESS_MAIN(GenerationEndToEndTest)
#include "tst_generation_e2e.moc"
