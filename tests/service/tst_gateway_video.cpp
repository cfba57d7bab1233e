/*
 * Drives a running yunque-service over HTTP: submits video tasks, polls them to their end,
 * downloads the MP4 and decodes it with FFmpeg to check what it really holds. videoBody builds the
 * request, follow records the phases, and decodeVideo reduces the file to plain values that can be
 * compared. Apart from the dashboard test, the tests share one service and one account opened in
 * initTestCase, so spent points and used request ids carry over from test to test. A requestId
 * therefore has to be new unless a repeat is meant.
 */
#include "GatewayCalls.h"

#include <QDir>
#include <QTemporaryFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// What FFmpeg finds in an MP4 file: its video stream and first frame.
struct DecodedVideo {
    // Empty on success. On failure the other fields keep their defaults, since failedDecode starts
    // from a fresh object.
    QString failure;
    QString codec;
    // Taken from the stream parameters, not from the decoded picture, so it can be checked apart
    // from firstFrame.
    QSize size;
    double seconds = 0;
    QImage firstFrame;
};

DecodedVideo failedDecode(const char *why) {
    DecodedVideo video;
    video.failure = QLatin1String(why);
    return video;
}

// Each FFmpeg object gets a scope guard, so every early return releases what was opened so far.
// Guards run in reverse order: packet and frame first, then the codec, and last the format
// context, which owns the stream used throughout.
DecodedVideo decodeVideo(const QString &path) {
    DecodedVideo video;
    AVFormatContext *format = nullptr;
    // On failure avformat_open_input frees the context itself, which is why the guard comes only
    // after this check.
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return failedDecode("not a media file");
    const auto closeFormat = qScopeGuard([&format] { avformat_close_input(&format); });
    // Reads ahead in the file to fill in stream details that the header alone may not give.
    if (avformat_find_stream_info(format, nullptr) < 0)
        return failedDecode("no stream info");
    const AVCodec *decoder = nullptr;
    // The two -1 values leave the choice of stream to FFmpeg and tie it to no other stream. The
    // call also fills in the matching decoder.
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder)
        return failedDecode("no video stream");
    const AVStream *stream = format->streams[index];
    video.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    video.size = QSize(stream->codecpar->width, stream->codecpar->height);
    // The duration counts in units of AV_TIME_BASE, one millionth of a second: 4000000 becomes
    // 4.0. Converting to double first keeps the fraction that integer division would drop.
    video.seconds = double(format->duration) / AV_TIME_BASE;

    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    const auto closeCodec = qScopeGuard([&codec] { avcodec_free_context(&codec); });
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const auto freeFrames = qScopeGuard([&packet, &frame] {
        av_packet_free(&packet);
        av_frame_free(&frame);
    });
    // The parameters must be copied before the decoder opens: H.264 in MP4 usually keeps its
    // decoder setup there and not in the packets.
    if (avcodec_parameters_to_context(codec, stream->codecpar) < 0 ||
        avcodec_open2(codec, decoder, nullptr) < 0)
        return failedDecode("decoder does not open");
    bool decoded = false;
    // One packet need not yield a picture, as the decoder may ask for more input first. The loop
    // reads on until a frame comes out or the file ends.
    while (!decoded && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(codec, packet) >= 0)
            decoded = avcodec_receive_frame(codec, frame) == 0;
        // Runs for skipped packets of other streams too, because each successful read hands over a
        // reference that has to be dropped.
        av_packet_unref(packet);
    }
    // A decoder may hold frames back for reordering, so a short file can end before one appears.
    // The null packet marks the end of input and makes it release them.
    if (!decoded) {
        avcodec_send_packet(codec, nullptr);
        decoded = avcodec_receive_frame(codec, frame) == 0;
    }
    if (!decoded)
        return failedDecode("no frame decodes");
    // On a little-endian machine Format_RGB32 lies in memory as blue, green, red, alpha, which
    // matches AV_PIX_FMT_BGRA below.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    SwsContext *scaler =
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t *target[] = {image.bits()};
    const int stride[] = {int(image.bytesPerLine())};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, target, stride);
    sws_freeContext(scaler);
    video.firstFrame = image;
    return video;
}

// Passes ratio, resolution and duration on unchecked, so the same helper serves accepted and
// refused requests. The text part comes first and extraParts follow in their order.
QJsonObject videoBody(const QString &requestId, const QString &ratio, const QString &resolution,
                      int duration, const QJsonArray &extraParts = {}) {
    QJsonArray content{QJsonObject{{"type", "text"}, {"text", "海上日出，镜头缓慢推进"}}};
    for (const QJsonValue &part : extraParts)
        content.append(part);
    return {{"requestId", requestId},
            {"payload", QJsonObject{{"model", "rada-seedance-2-fast"},
                                    {"content", content},
                                    {"ratio", ratio},
                                    {"resolution", resolution},
                                    {"duration", duration},
                                    {"generate_audio", false}}}};
}

} // namespace

// Video tasks of yunque-service, over HTTP: submission, the phases over time and the MP4
// they end with.
class GatewayVideoTest : public QObject {
    Q_OBJECT

private:
    // Must stay above m_calls, whose initialiser uses it: members are built in declaration order.
    ServiceProcess m_service;
    GatewayCalls m_calls{m_service};
    QByteArray m_token;
    // Gives each data row its own id: req-1, req-2, req-3. With a repeated id a row would get the
    // task of the row before.
    int m_requests = 0;

    QJsonObject query(const QString &id, const QByteArray &token) {
        return m_calls.get("/api/video/query/" + id, token).json["data"].toObject();
    }

    // Polls until the task ends; gives every phase seen, in order, and the last answer.
    QJsonObject follow(const QString &id, QStringList *phases) {
        QJsonObject answer;
        // A timeout after two minutes gives an empty object, so the caller's checks fail instead
        // of reading a half-finished answer.
        const bool ended = QTest::qWaitFor(
            [&] {
                answer = query(id, m_token);
                const QString phase = answer["phase"].toString();
                // Records changes only: queued, queued, generating becomes queued, generating. A
                // phase that passes between two polls is not seen.
                if (phases->isEmpty() || phases->last() != phase)
                    phases->append(phase);
                return phase == QLatin1String("completed") || phase == QLatin1String("failed");
            },
            120000);
        return ended ? answer : QJsonObject();
    }

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start({"--video-phase-ms", "600", "--initial-points", "100000",
                                  "--gateway-rate", "1000"}),
                 qPrintable(m_service.failure()));
        m_token = m_calls.signUp("director_1");
        QVERIFY(!m_token.isEmpty());
    }

    void videoGoesThroughItsPhasesToAnMp4_data() {
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QSize>("reference");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("seconds");
        // 864 / 496 is about 1.74, not exactly 16:9, so the expected size is written out and not
        // computed from the ratio.
        QTest::newRow("landscape") << "16:9"
                                   << "480p" << 4 << QSize() << QSize(864, 496) << 4.0;
        QTest::newRow("portrait 720p") << "9:16"
                                       << "720p" << 5 << QSize() << QSize(720, 1280) << 5.0;
        // With -1 the request names no length, and 5 seconds are expected. The reference, 300 by
        // 310, is only nearly square, yet the video must be exactly square.
        QTest::newRow("adaptive to a square reference")
            << "adaptive"
            << "480p" << -1 << QSize(300, 310) << QSize(640, 640) << 5.0;
    }

    void videoGoesThroughItsPhasesToAnMp4() {
        QFETCH(QString, ratio);
        QFETCH(QString, resolution);
        QFETCH(int, duration);
        QFETCH(QSize, reference);
        QFETCH(QSize, size);
        QFETCH(double, seconds);
        QJsonArray parts;
        // A default QSize is -1 by -1 and thus invalid, so the first two rows send no picture.
        if (reference.isValid()) {
            QImage picture(reference, QImage::Format_RGB32);
            picture.fill(Qt::blue);
            parts.append(QJsonObject{
                {"type", "image_url"},
                {"role", "reference_image"},
                {"image_url",
                 QJsonObject{
                     {"url", "data:image/png;base64," +
                                 QString::fromLatin1(GatewayCalls::png(picture).toBase64())}}}});
        }
        const GatewayCalls::Answer submitted =
            m_calls.post("/api/video/submit", m_token,
                         videoBody(QStringLiteral("req-%1").arg(++m_requests), ratio, resolution,
                                   duration, parts));
        QCOMPARE(submitted.status, 200);
        const QString id = submitted.json["data"].toObject()["taskId"].toString();
        QVERIFY(!id.isEmpty());

        QStringList phases;
        const QJsonObject last = follow(id, &phases);
        QCOMPARE(phases, (QStringList{"queued", "generating", "completed"}));
        QCOMPARE(last["status"].toString(), QStringLiteral("completed"));
        QVERIFY(!last["startedAt"].toString().isEmpty());

        // The empty token shows that the result can be fetched without signing in.
        const GatewayCalls::Answer download =
            m_calls.get(GatewayCalls::pathOf(last["resultUrl"].toString()), {});
        QCOMPARE(download.status, 200);
        QCOMPARE(download.contentType, QByteArray("video/mp4"));
        QTemporaryFile file(QDir::tempPath() + "/gateway-XXXXXX.mp4");
        QVERIFY(file.open());
        file.write(download.body);
        // decodeVideo opens the file by name through a handle of its own, so bytes still buffered
        // here would be missing for it.
        file.flush();
        const DecodedVideo video = decodeVideo(file.fileName());
        QVERIFY2(video.failure.isEmpty(), qPrintable(video.failure));
        QCOMPARE(video.codec, QStringLiteral("h264"));
        QCOMPARE(video.size, size);
        // For 4.0 seconds this accepts anything between 3.7 and 4.3, as a whole number of frames
        // need not hit the length exactly.
        QVERIFY2(std::abs(video.seconds - seconds) < 0.3,
                 qPrintable(QString::number(video.seconds)));
        QCOMPARE(video.firstFrame.size(), size);
        // Without the variable no picture is written. With it, each row saves its first frame
        // under its own tag.
        const QString folder = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            video.firstFrame.save(
                QDir(folder).filePath(QStringLiteral("video-%1.png").arg(QTest::currentDataTag())));
    }

    void resentRequestIsTheSameTaskPaidOnce() {
        // Earlier tests spend from the same account, so only the difference counts. A second
        // charge would show as 60 instead of 30.
        const qint64 before = m_calls.points(m_token);
        const QJsonObject body = videoBody("resent-1", "1:1", "480p", 4);
        const QString first = m_calls.post("/api/video/submit", m_token, body)
                                  .json["data"]
                                  .toObject()["taskId"]
                                  .toString();
        const QString again = m_calls.post("/api/video/submit", m_token, body)
                                  .json["data"]
                                  .toObject()["taskId"]
                                  .toString();
        QVERIFY(!first.isEmpty());
        QCOMPARE(again, first);
        QCOMPARE(m_calls.points(m_token), before - 30);
    }

    // Lengths of 4 and 5 seconds pass in other tests, so 2 and 30 lie on either side of the
    // accepted range.
    void brokenSubmissionsAreRefused_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("ratio") << videoBody("b1", "5:4", "480p", 5);
        QTest::newRow("resolution") << videoBody("b2", "16:9", "4k", 5);
        QTest::newRow("too long") << videoBody("b3", "16:9", "480p", 30);
        QTest::newRow("too short") << videoBody("b4", "16:9", "480p", 2);
        QTest::newRow("no content")
            << QJsonObject{{"payload", QJsonObject{{"model", "m"}, {"content", QJsonArray()}}}};
        QTest::newRow("no model") << QJsonObject{
            {"payload",
             QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "x"}}}}}}};
        QTest::newRow("unknown part") << QJsonObject{
            {"payload", QJsonObject{{"model", "m"},
                                    {"content", QJsonArray{QJsonObject{{"type", "script"}}}}}}};
    }

    void brokenSubmissionsAreRefused() {
        QFETCH(QJsonObject, body);
        const GatewayCalls::Answer answer = m_calls.post("/api/video/submit", m_token, body);
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.json["code"].toInt(), 40000);
        QVERIFY(!answer.json["message"].toString().isEmpty());
    }

    void tasksBelongToTheirAccount() {
        const QString id =
            m_calls.post("/api/video/submit", m_token, videoBody("own-1", "16:9", "480p", 4))
                .json["data"]
                .toObject()["taskId"]
                .toString();
        const QByteArray stranger = m_calls.signUp("director_2");
        // A task of another account answers just like an unknown id, so the reply does not reveal
        // that it exists. A missing token is told apart with 401.
        QCOMPARE(m_calls.get("/api/video/query/" + id, stranger).status, 404);
        QCOMPARE(m_calls.get("/api/video/query/unknown", m_token).status, 404);
        QCOMPARE(m_calls.get("/api/video/query/" + id, {}).status, 401);
    }

    void dashboardShowsTheVideoQueuedThenDone() {
        // A service of its own, so no other task stands in the queue and the waiting phase
        // is long enough to be seen.
        ServiceProcess service;
        QVERIFY2(service.start({"--video-phase-ms", "3000"}), qPrintable(service.failure()));
        GatewayCalls calls(service);
        const QByteArray token = calls.signUp("queue_watcher");
        // Fetches anew on each call, which lets the retrying comparison below see the state
        // change.
        const auto dashboard = [&] {
            return calls.get("/api/dashboard", token).json["data"].toObject();
        };
        QCOMPARE(
            calls.post("/api/video/submit", token, videoBody("queue-1", "16:9", "480p", 4)).status,
            200);
        // One fetch serves the checks that follow, so they all describe the same moment.
        QJsonObject queue = dashboard()["queue"].toObject();
        QCOMPARE(queue["myStatus"].toString(), QStringLiteral("queued"));
        QCOMPARE(queue["myQueuePosition"].toInt(), 1);
        QCOMPARE(queue["queuedCount"].toInt(), 1);
        QCOMPARE(queue["processingCount"].toInt(), 0);
        QCOMPARE(queue["list"].toArray().first().toObject()["statusText"].toString(),
                 QStringLiteral("排队中"));

        // The status returns to none once the task no longer waits or runs, so the totals are read
        // only after that.
        QTRY_COMPARE_WITH_TIMEOUT(dashboard()["queue"].toObject()["myStatus"].toString(),
                                  QStringLiteral("none"), 60000);
        const QJsonObject board = dashboard();
        QCOMPARE(board["myOverview"].toObject()["todayCount"].toInt(), 1);
        const QJsonObject video = board["todayOverview"].toObject()["video"].toObject();
        QCOMPARE(video["success"].toInt(), 1);
        QCOMPARE(video["successRate"].toDouble(), 1.0);
        QCOMPARE(board["todayTop"].toArray().first().toObject()["videoCount"].toInt(), 1);
    }
};

// The test class is defined in this source file, so the moc output is included below it. QTest
// finds the private slots through that meta-object.
QTEST_MAIN(GatewayVideoTest)
#include "tst_gateway_video.moc"
