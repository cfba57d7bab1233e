/*
 * Runs the video task client against a scripted transport, a manual clock and a media store. The
 * parameter rules are checked as plain functions; the other tests go through submission, polls
 * five seconds apart, a download into a staging file and a separate storing step. The transport
 * asks the `respond` hook first and falls back to the answers registered by method and path when
 * the hook gives nothing. Time moves only when a test advances the clock, so limits of minutes or
 * hours can be checked to the exact poll. A successful submission also starts the cooldown, which
 * lives in the key-value storage and outlasts the store object.
 */
#include "KeyValueStateStorage.h"
#include "MediaFixture.h"
#include "ModelReference.h"
#include "ProtocolFixture.h"
#include "VideoCooldownStore.h"
#include "VideoParameters.h"
#include "VideoProtocol.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

namespace {

using namespace VideoParameters;

// The text model is cleared, so with an empty `videoModel` both names are blank, as the "no model"
// row needs.
AiConfig videoConfig(const QString &videoModel = "default::rada-seedance-2-fast") {
    AiConfig config = AiDefaults::config();
    config.model.clear();
    config.videoModel = videoModel;
    return config;
}

// `data` is pasted in as raw JSON, so callers must pass a complete JSON value. Code 20000 is the
// one the client takes as success.
QByteArray envelope(const QByteArray &data) {
    return R"({"code":20000,"message":"ok","data":)" + data + "}";
}

// Sets only the address, so the client has to work from the URL and finds no inline data.
ReferenceImage picture(const QString &address) {
    ReferenceImage image;
    image.url = address;
    return image;
}

} // namespace

// Needed for the TransportAnswer column of the failed-download table.
Q_DECLARE_METATYPE(TransportAnswer)

// The video task client: the parameter rules and labels, the submit body, the run with its
// limits on a hand-driven clock, the streamed download, storing, cancellation and the
// cooldown.
class VideoProtocolTest : public QObject {
    Q_OBJECT

    struct Harness {
        // The order of construction matters: the storage uses media.keyValues, the cooldown uses
        // the storage and the clock, and the protocol uses all of them. Destruction runs the other
        // way, so nothing outlives what it points to.
        ProtocolFixture fixture;
        MediaFixture media;
        KeyValueStateStorage storage{media.keyValues.get()};
        VideoCooldownStore cooldown{&storage, fixture.clock};
        VideoProtocol protocol{fixture.client, media.media.get(), &cooldown, fixture.clock};
        // Counts the answered task queries only. It gives onPoll() its index and lets a test check
        // how often the client asked.
        int polls = 0;

        Harness() {
            // The task id contains a space on purpose: the query path must then be escaped as
            // "v%201", and an unescaped id would match no answer.
            fixture.transport.answer("POST /api/video/submit", envelope(R"({"taskId":"v 1"})"));
        }
        /// Answers the task query with what `next` gives for the n-th poll (from 0).
        void onPoll(std::function<TransportAnswer(int)> next) {
            // The hook holds `this` and a copy of `next`, so the harness must stay in place, and
            // whatever `next` captures by reference must live as long as the polling.
            fixture.transport.respond =
                [this, next](const TransportRequest &request) -> std::optional<TransportAnswer> {
                // Giving nothing for other requests lets the submission reach its registered
                // answer. A download then finds none and fails.
                if (ProtocolFixture::requestPath(request) != "/api/video/query/v%201")
                    return std::nullopt;
                return next(polls++);
            };
        }
        static TransportAnswer phase(const QByteArray &phase) {
            return ProtocolFixture::json(envelope(R"({"phase":")" + phase + R"("})"));
        }
    };

private slots:
    void ratios_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("ratio");
        QTest::newRow("1280x720") << "1280x720"
                                  << "16:9";
        QTest::newRow("1000x1000") << "1000x1000"
                                   << "1:1";
        // 2000/900 is about 2.22, nearer to 21:9 (2.33) than to 16:9 (1.78). Pixel sizes therefore
        // need not match a ratio exactly.
        QTest::newRow("2000x900") << "2000x900"
                                  << "21:9";
        QTest::newRow("720x1280") << "720x1280"
                                  << "9:16";
        QTest::newRow("auto") << "auto"
                              << "adaptive";
        QTest::newRow("empty") << ""
                               << "adaptive";
        // A size written as a ratio has to be in the list; unlike a pixel size, it is not moved to
        // the nearest entry.
        QTest::newRow("16:10 not listed") << "16:10"
                                          << "adaptive";
        QTest::newRow("listed ratio") << "3:4"
                                      << "3:4";
        // A zero edge gives no usable ratio, so it ends in the same fallback as unreadable text.
        QTest::newRow("zero edge") << "0x720"
                                   << "adaptive";
        QTest::newRow("word") << "wide"
                              << "adaptive";
    }
    void ratios() {
        QFETCH(QString, size);
        QFETCH(QString, ratio);
        QCOMPARE(normalizeSeedanceRatio(size), ratio);
    }

    void durations_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<int>("duration");
        // -1 is a value of its own and passes unchanged, even with blanks around it. It is not
        // raised to the minimum of 4, as -3 is.
        QTest::newRow("-1") << " -1 " << -1;
        QTest::newRow("3") << "3" << 4;
        QTest::newRow("30") << "30" << 15;
        // Text that is no number and zero both give the default of 5, while other numbers are cut
        // to whole seconds and kept within 4 to 15: 6.9 gives 6, 3 gives 4 and 30 gives 15.
        QTest::newRow("text") << "long" << 5;
        QTest::newRow("zero") << "0" << 5;
        QTest::newRow("fraction") << "6.9" << 6;
        QTest::newRow("negative") << "-3" << 4;
    }
    void durations() {
        QFETCH(QString, seconds);
        QFETCH(int, duration);
        QCOMPARE(normalizeSeedanceDuration(seconds), duration);
    }

    void resolutions_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("vquality");
        QTest::addColumn<QJsonObject>("schema");
        QTest::addColumn<QString>("resolution");
        const QString fast = "default::rada-seedance-2-fast";
        // The cap belongs to the fast model: the same 1080 stays 1080p for the two other models in
        // this table.
        QTest::newRow("fast caps 1080") << fast << "1080" << QJsonObject() << "720p";
        QTest::newRow("pro keeps 1080") << "seedance-pro"
                                        << "1080p" << QJsonObject() << "1080p";
        // A schema that lists resolutions takes precedence: 1080 is not offered here and 720p is
        // not either, so the result is the listed 480p.
        QTest::newRow("schema lists only 480p")
            << fast << "1080" << QJsonObject{{"resolutions", QJsonArray{"480p"}}} << "480p";
        QTest::newRow("low") << fast << "low" << QJsonObject() << "480p";
        QTest::newRow("high") << fast << "high" << QJsonObject() << "720p";
        // 2160 is not a known tier and gives 720p, just as an empty setting does; it is not
        // lowered to the nearest tier, which would be 1080p.
        QTest::newRow("unknown tier") << "kling-v2"
                                      << "2160" << QJsonObject() << "720p";
        QTest::newRow("empty") << "kling-v2"
                               << "" << QJsonObject() << "720p";
        QTest::newRow("1080 on another model") << "kling-v2"
                                               << "1080" << QJsonObject() << "1080p";
    }
    void resolutions() {
        QFETCH(QString, model);
        QFETCH(QString, vquality);
        QFETCH(QJsonObject, schema);
        QFETCH(QString, resolution);
        AiConfig config = videoConfig(model);
        config.vquality = vquality;
        // Schemas are looked up by the bare model name, so the channel prefix has to be removed
        // from the key here.
        config.videoParamSchemas = {{ModelReference::modelName(model), schema}};
        QCOMPARE(resolveModelResolution(config), resolution);
    }

    void referenceLimitsAndDetection() {
        AiConfig config = videoConfig();
        // These are the limits when no schema is given: nine pictures, one video and three audio
        // clips.
        QCOMPARE(getReferenceLimits(config).images, 9);
        QCOMPARE(getReferenceLimits(config).videos, 1);
        QCOMPARE(getReferenceLimits(config).audios, 3);
        // The schema names only `image`, so that limit changes while the audio limit keeps its
        // default; the schema is merged and does not replace the whole set.
        config.videoParamSchemas = {
            {"rada-seedance-2-fast", QJsonObject{{"referenceLimits", QJsonObject{{"image", 2}}}}}};
        QCOMPARE(getReferenceLimits(config).images, 2);
        QCOMPARE(getReferenceLimits(config).audios, 3);

        QVERIFY(isSeedanceVideoConfig(config));
        // The name alone no longer identifies Seedance. Once the channel lists the model and has
        // the plan address below, the same name is accepted, whatever the case of the letters in
        // the path.
        config.videoModel = "default::kling-v2";
        QVERIFY(!isSeedanceVideoConfig(config));
        config.channels.first().models.append("kling-v2");
        config.channels.first().baseUrl = "https://plan.example/API/Plan/v3";
        QVERIFY(isSeedanceVideoConfig(config));
        // A readable value wins over the fallback; the first two checks pass the opposite fallback
        // to show this.
        QVERIFY(boolConfig("true", false));
        QVERIFY(!boolConfig("false", true));
        QVERIFY(boolConfig("yes", true));
    }

    void labels() {
        // The index counts from 0 but the label from 1, so index 1 gives "@audio_2".
        QCOMPARE(seedanceReferenceLabel(ReferenceKind::Audio, 1), "@audio_2");
        // With no references the prompt is only trimmed; the explaining sentence appears as soon
        // as there is something to refer to.
        QCOMPARE(buildSeedancePromptText(" 跳舞 ", 0, 0, 0), "跳舞");
        QCOMPARE(buildSeedancePromptText("跳舞", 2, 1, 1),
                 "参考素材标记：@image_1、@image_2、@video_1、@audio_1，"
                 "请按这些标记理解提示词中的引用。\n\n跳舞");
        // The pixel label depends on both tier and ratio: 1470/630 is 21:9. An adaptive ratio has
        // no fixed size, so it gets a word instead.
        QCOMPARE(seedancePixelLabel("720p", "21:9"), "1470x630");
        QCOMPARE(seedancePixelLabel("480p", "adaptive"), "自动匹配");
        QCOMPARE(videoSizeLabel("adaptive"), "自适应");
        QCOMPARE(videoSizeLabel("16:9"), "横屏");
        // 1792x1024 has its own word, different from that of 16:9, while an unlisted size such as
        // 640x480 is shown as it is.
        QCOMPARE(videoSizeLabel("1792x1024"), "宽屏");
        QCOMPARE(videoSizeLabel("640x480"), "640x480");
        QCOMPARE(videoSizeLabel("2:3"), "竖屏");
        QCOMPARE(videoSecondsLabel("-1"), "智能");
        // An empty setting is shown as 6s, whereas normalizeSeedanceDuration() turns unreadable
        // text into 5; the label and the submitted value are computed separately.
        QCOMPARE(videoSecondsLabel(""), "6s");
        QCOMPARE(videoResolutionLabel("low"), "480p");
        QCOMPARE(videoResolutionLabel("1080"), "1080p");
        QCOMPARE(normalizeVideoSizeValue("9:16"), "720x1280");
        // 4:3 gets the same landscape size as the standard 16:9 video, so this function keeps the
        // orientation and not the exact ratio.
        QCOMPARE(normalizeVideoSizeValue("4:3"), "1280x720");
    }

    void submitSendsLimitedReferences() {
        Harness harness;
        AiConfig config = videoConfig();
        // These settings pass through the rules tested above on their way into the payload: the
        // size becomes 16:9, 1080 drops to 720p for the fast model, and 30 seconds become 15.
        config.size = "1280x720";
        config.vquality = "1080";
        config.videoSeconds = "30";
        config.videoParamSchemas = {
            {"rada-seedance-2-fast", QJsonObject{{"referenceLimits", QJsonObject{{"image", 2}}}}}};
        MediaReference video;
        video.url = "asset://clip-7";
        // Four pictures against a limit of two: the first two in order are sent. The second is an
        // asset address, which must go out unchanged and without being read.
        const QList<ReferenceImage> pictures{picture("https://p/1.png"), picture("asset://a"),
                                             picture("https://p/3.png"),
                                             picture("https://p/4.png")};
        std::optional<Result<VideoTask>> task;
        harness.protocol.createVideoGenerationTask(config, "跳舞", pictures, {video}, {}, {},
                                                   &harness.fixture.context,
                                                   [&](Result<VideoTask> t) { task = t; });
        QTRY_VERIFY(task.has_value());
        QVERIFY2(task->ok(), qPrintable(task->error()));
        QCOMPARE(task->value().id, "v 1");
        QCOMPARE(task->value().provider, "seedance");
        // The task keeps the full reference with its channel, while the payload below carries the
        // bare model name.
        QCOMPARE(task->value().model, "default::rada-seedance-2-fast");
        // The full minute is left because the manual clock has not moved since the submission was
        // accepted.
        QCOMPARE(harness.cooldown.videoCooldownRemainingMs(), 60000);

        const QJsonObject body = ProtocolFixture::bodyOf(harness.fixture.transport.requests.at(0));
        QCOMPARE(body.value("requestId").toString().size(), 21);
        const QJsonObject payload = body.value("payload").toObject();
        QCOMPARE(payload.value("model").toString(), "rada-seedance-2-fast");
        QCOMPARE(payload.value("ratio").toString(), "16:9");
        QCOMPARE(payload.value("resolution").toString(), "720p");
        QCOMPARE(payload.value("duration").toInt(), 15);
        QCOMPARE(payload.value("generate_audio").toBool(), true);
        const QJsonArray content = payload.value("content").toArray();
        // One text part, two pictures after the limit and one video make four. Every medium has
        // its own `role`, and the video comes after the pictures.
        QCOMPARE(content.size(), 4);
        QVERIFY(content.at(0).toObject().value("text").toString().startsWith(
            "参考素材标记：@image_1、@image_2、@image_3、@image_4、@video_1，"));
        QCOMPARE(content.at(1).toObject(),
                 QJsonObject({{"type", "image_url"},
                              {"image_url", QJsonObject{{"url", "https://p/1.png"}}},
                              {"role", "reference_image"}}));
        QCOMPARE(content.at(2).toObject().value("image_url").toObject().value("url"), "asset://a");
        QCOMPARE(content.at(3).toObject(),
                 QJsonObject({{"type", "video_url"},
                              {"video_url", QJsonObject{{"url", "asset://clip-7"}}},
                              {"role", "reference_video"}}));
    }

    void submitSendsStoredMediaInline() {
        Harness harness;
        MediaReference audio;
        audio.storageKey = harness.media.storeMedia("audio", "RIFFwave");
        // Longer than one piece of the streamed body, and not a multiple of three.
        QByteArray clip;
        // The length is 786439 bytes, one more than a multiple of three, so the base64 text ends
        // in "==". Padding anywhere else would break the comparison. The pattern repeats every 251
        // bytes, which does not divide 256 KiB: byte 262144 is 100 while byte 0 is 0, so a swapped
        // or repeated piece would show.
        for (int i = 0; i < 3 * 256 * 1024 + 7; ++i)
            clip.append(char(i % 251));
        MediaReference video;
        video.storageKey = harness.media.storeMedia("video", clip);
        std::optional<Result<VideoTask>> task;
        // The prompt is empty, but the stored references are enough to submit.
        harness.protocol.createVideoGenerationTask(videoConfig(), "", {}, {video}, {audio}, {},
                                                   &harness.fixture.context,
                                                   [&](Result<VideoTask> t) { task = t; });
        QTRY_VERIFY(task.has_value());
        QVERIFY2(task->ok(), qPrintable(task->error()));
        const TransportRequest &request = harness.fixture.transport.requests.at(0);
        // Stored media make the client put the body into a file. That file must be gone once the
        // request has ended, and bodyOf() can still give the body afterwards.
        QVERIFY(!request.bodyFile.isEmpty());
        QVERIFY(!QFile::exists(request.bodyFile));
        const QJsonArray content =
            ProtocolFixture::bodyOf(request).value("payload").toObject().value("content").toArray();
        QCOMPARE(content.size(), 3);
        // Compares the complete data URL, so an error at the border between two encoded pieces
        // cannot pass unnoticed.
        QCOMPARE(content.at(1).toObject().value("video_url").toObject().value("url").toString(),
                 "data:video/mp4;base64," + clip.toBase64());
        QCOMPARE(content.at(2).toObject().value("audio_url").toObject().value("url").toString(),
                 "data:video/mp4;base64," + QByteArray("RIFFwave").toBase64());
        QCOMPARE(content.at(2).toObject().value("role").toString(), "reference_audio");
    }

    void submitFailures_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("references"); // 0 none, 1 audio only, 2 unsaved video, 3 picture
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        // Rows that must fail before anything is sent also get this good answer. Their error can
        // then come only from the client's own checks.
        const QByteArray ok = envelope(R"({"taskId":"t"})");
        QTest::newRow("no model") << ""
                                  << "p" << 0 << ok << "请先配置视频模型";
        // The audio reference used here is empty, yet the error is about using audio alone, so
        // that rule is applied before the file is looked at.
        QTest::newRow("audio alone")
            << "m"
            << "p" << 1 << ok << "参考音频不能单独使用，请同时添加参考图或参考视频";
        // A prompt of blanks counts as empty; without any reference there is nothing to submit.
        QTest::newRow("nothing") << "m"
                                 << "  " << 0 << ok << "请输入视频提示词，或连接参考图片/视频/音频";
        QTest::newRow("unsaved video")
            << "m"
            << "p" << 2 << ok << "参考视频必须是公网 URL、素材 ID，或本地已保存的视频";
        QTest::newRow("unreadable picture")
            << "m"
            << "p" << 3 << ok << "参考图读取失败，请换一张图片或重新上传";
        // A successful envelope without a task id is still a failure, because nothing could be
        // polled afterwards.
        QTest::newRow("no task id") << "m"
                                    << "p" << 0 << envelope("{}") << "视频接口没有返回任务 ID";
        // An error code with a message passes the message on; the next row has none and gets a
        // general text.
        QTest::newRow("envelope message")
            << "m"
            << "p" << 0 << QByteArray(R"({"code":40200,"message":"积分不足"})") << "积分不足";
        QTest::newRow("envelope without message")
            << "m"
            << "p" << 0 << QByteArray(R"({"code":500})") << "请求失败";
    }
    void submitFailures() {
        QFETCH(QString, model);
        QFETCH(QString, prompt);
        QFETCH(int, references);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        Harness harness;
        // Replaces the answer that the harness registered for the same path in its constructor.
        harness.fixture.transport.answer("POST /api/video/submit", answer);
        AiConfig config = videoConfig(model);
        QList<ReferenceImage> pictures;
        QList<MediaReference> videos;
        QList<MediaReference> audios;
        if (references == 1)
            audios.append(MediaReference{});
        // The video has a local blob address and no storage key, so it can neither be sent as a
        // link nor be read from the store.
        if (references == 2)
            videos.append(
                MediaReference{"v", "clip.mp4", "video/mp4", "blob:local", {}, 0, 0, 0, 0});
        if (references == 3)
            pictures.append(picture("file:///no/such/picture.png"));
        std::optional<Result<VideoTask>> task;
        harness.protocol.createVideoGenerationTask(config, prompt, pictures, videos, audios, {},
                                                   &harness.fixture.context,
                                                   [&](Result<VideoTask> t) { task = t; });
        QTRY_VERIFY(task.has_value());
        QCOMPARE(task->error(), error);
        // A failed submission must not start the cooldown, or the user would have to wait before
        // correcting the input; 0 means that none has been recorded.
        QCOMPARE(harness.cooldown.lastVideoSubmitAt(), 0);
    }

    void finishedTasks_data() {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("error");
        // A task may report failure through `status` or `phase`, and the reason is taken from
        // whichever text field is filled. Without one, a general message is used.
        QTest::newRow("errorText")
            << QByteArray(R"({"status":"failed","errorText":"违规内容"})") << "违规内容";
        QTest::newRow("phaseText")
            << QByteArray(R"({"phase":"failed","phaseText":"排队失败"})") << "排队失败";
        QTest::newRow("statusText")
            << QByteArray(R"({"status":"failed","statusText":"Upstream error"})")
            << "Upstream error";
        QTest::newRow("no text") << QByteArray(R"({"status":"failed"})") << "视频生成失败";
        // Completion alone is not success: without an address there is nothing to play or
        // download.
        QTest::newRow("no address")
            << QByteArray(R"({"status":"completed"})") << "视频任务成功但没有返回视频地址";
    }
    void finishedTasks() {
        QFETCH(QByteArray, state);
        QFETCH(QString, error);
        Harness harness;
        harness.onPoll([&](int) { return ProtocolFixture::json(envelope(state)); });
        std::optional<Result<VideoResult>> result;
        QString createdId;
        harness.protocol.requestVideoGeneration(
            videoConfig(), "跳舞", {}, {}, {}, {}, [&](const QString &id) { createdId = id; },
            &harness.fixture.context, [&](Result<VideoResult> r) { result = r; });
        // The first poll follows the submission without a five-second wait, so one second is
        // enough to reach the final state.
        harness.fixture.advance(1000);
        QVERIFY(result.has_value());
        // The id is reported as soon as the task exists, even though the task fails later, so a
        // caller can already keep it.
        QCOMPARE(createdId, "v 1");
        QCOMPARE(result->error(), error);
    }

    void generatingTooLong() {
        Harness harness;
        // The time spent in the queue must not count towards the generating limit, hence the three
        // queued polls in front.
        harness.onPoll([](int n) { return Harness::phase(n < 3 ? "queued" : "generating"); });
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        // Three queued polls (0, 5, 10 s), then generating from 15 s on.
        harness.fixture.advance(15000 + 2880000, 5000);
        // At this poll the task has been generating for exactly 2880000 ms, which is 48 minutes,
        // and that is still allowed. Only the next poll, five seconds later, is over the limit.
        QVERIFY(!result);
        harness.fixture.advance(5000, 5000);
        QVERIFY(result.has_value());
        QCOMPARE(result->error(), "Seedance 视频生成超时，请稍后重试");
        // Less than three hours have passed since the submission, so the overall limit cannot be
        // what ended the run.
        QVERIFY(harness.fixture.clock.now - harness.cooldown.lastVideoSubmitAt() < 10800000);
    }

    void otherPhaseResetsTheGeneratingTime() {
        Harness harness;
        // Generating for 40 minutes, queued once, generating for 40 more: no time-out.
        harness.onPoll([](int n) {
            // Poll n falls at 5n seconds, so completion comes at 3000 s, beyond the 2880 s limit
            // counted from the first poll. It succeeds only because the queued poll at 2400 s
            // restarts the count, which then runs from 2405 s.
            if (n == 600)
                return ProtocolFixture::json(envelope(
                    "{\"status\":\"completed\",\"resultUrl\":\"https://cdn.test/v.mp4\"}"));
            return Harness::phase(n == 480 ? "queued" : "generating");
        });
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        harness.fixture.advance(601 * 5000, 5000);
        QVERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->error()));
        // The download had no answer: the remote address is kept.
        QCOMPARE(result->value().url, "https://cdn.test/v.mp4");
        QVERIFY(result->value().stagedFile.isEmpty());
    }

    void threeHoursOverall() {
        Harness harness;
        // A task that stays queued never starts the generating count, so only the overall limit
        // can end it.
        harness.onPoll([](int) { return Harness::phase("queued"); });
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        // Exactly three hours is still within the limit; the poll after it ends the run, as with
        // the generating limit.
        harness.fixture.advance(10800000, 5000);
        QVERIFY(!result);
        harness.fixture.advance(5000, 5000);
        QVERIFY(result.has_value());
        QCOMPARE(result->error(), "视频生成超时，请稍后在记录里查看");
    }

    void consecutivePollFailures_data() {
        QTest::addColumn<int>("failuresBeforeSuccess");
        QTest::addColumn<bool>("abandoned");
        // The limit is 20 failures in a row. The second row stops one short, gets a good answer
        // and fails 19 times more: 38 failures in all, but never 20 together.
        QTest::newRow("20 in a row") << 20 << true;
        QTest::newRow("19 then success resets") << 19 << false;
    }
    void consecutivePollFailures() {
        QFETCH(int, failuresBeforeSuccess);
        QFETCH(bool, abandoned);
        Harness harness;
        // failures, one good answer, 19 failures, then completion.
        harness.onPoll([&](int n) {
            if (n < failuresBeforeSuccess)
                return ProtocolFixture::networkFailure();
            if (n == failuresBeforeSuccess)
                return Harness::phase("queued");
            // An unreadable 502 answer counts as a failure just like a lost connection, so both
            // kinds share one counter.
            if (n <= failuresBeforeSuccess + 19)
                return ProtocolFixture::json("{broken", 502);
            return ProtocolFixture::json(envelope(R"({"status":"completed","resultUrl":"u"})"));
        });
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        // 45 steps leave room beyond the longer case, whose last poll is number 39 at 195 s.
        harness.fixture.advance(45 * 5000, 5000);
        QVERIFY(result.has_value());
        if (abandoned) {
            // Polling stops with the twentieth failure, although there was time for more polls.
            QCOMPARE(harness.polls, 20);
            QCOMPARE(result->error(), "网络连续异常，任务可能仍在后台生成，请稍后在记录里查看");
        } else {
            QVERIFY2(result->ok(), qPrintable(result->error()));
            // 19 failures, one queued answer, 19 failures and the completed answer: 40 polls.
            QCOMPARE(harness.polls, 40);
        }
    }

    void downloadStreamsIntoTheMediaStore() {
        Harness harness;
        const QByteArray video = QByteArray(300000, 'v');
        harness.fixture.transport.answer(
            "GET /api/video/query/v%201",
            envelope(R"({"status":"completed","resultUrl":"/files/v.mp4"})"));
        // The hook answers only the file itself; the submission and the query fall through to
        // their registered answers.
        harness.fixture.transport.respond = [&](const TransportRequest &request) {
            if (request.url.path() != "/files/v.mp4")
                return std::optional<TransportAnswer>();
            return std::optional<TransportAnswer>(
                {TransportAnswer::Outcome::Answered, 200, video, {}, "video/mp4"});
        };
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        harness.fixture.advance(1000);
        QVERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->error()));
        // After the run the video exists only as a staged file. It enters the media store when
        // storeGeneratedVideo() is called.
        QVERIFY(QFile::exists(result->value().stagedFile));
        // The service gave an address without a host, so it had to be resolved against the
        // service's base address.
        QCOMPARE(harness.fixture.transport.requests.last().url.toString(),
                 "http://service.test/files/v.mp4");

        const auto stored = MediaFixture::await<Result<QJsonObject>>([&](auto done) {
            harness.protocol.storeGeneratedVideo(result->value(), nullptr, done);
        });
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        const QString key = stored.value().value("storageKey").toString();
        QVERIFY(key.startsWith("video:"));
        QCOMPARE(stored.value().value("bytes").toInteger(), 300000);
        QCOMPARE(stored.value().value("mimeType").toString(), "video/mp4");
        // Storing uses up the staged file, so the same result cannot be stored from it a second
        // time.
        QVERIFY(!QFile::exists(result->value().stagedFile));
        QFile file(harness.media.media->media().filePath(key));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes are read back through the storage key, which proves that the key leads to the
        // complete video.
        QCOMPARE(file.readAll(), video);
    }

    void failedDownloadKeepsTheAddress_data() {
        QTest::addColumn<TransportAnswer>("answer");
        QTest::newRow("404") << ProtocolFixture::json("not here", 404);
        // This answer has status 200, but its body is a JSON error. It must be recognised as a
        // failed download and not be kept as a video.
        QTest::newRow("json error") << ProtocolFixture::json(R"({"code":404,"msg":"过期"})");
        QTest::newRow("json error.message")
            << ProtocolFixture::json(R"({"error":{"message":"expired"}})");
        QTest::newRow("network") << ProtocolFixture::networkFailure();
    }
    void failedDownloadKeepsTheAddress() {
        QFETCH(TransportAnswer, answer);
        Harness harness;
        harness.fixture.transport.answer(
            "GET /api/video/query/v%201",
            envelope("{\"status\":\"completed\",\"resultUrl\":\"https://cdn.test/v.mp4\"}"));
        harness.fixture.transport.respond = [&](const TransportRequest &request) {
            // Only the download host is answered here, so the task itself completes and the
            // failure is limited to the download.
            return request.url.host() == "cdn.test" ? std::optional(answer) : std::nullopt;
        };
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, {}, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        harness.fixture.advance(1000);
        QVERIFY(result.has_value());
        // The run still succeeds: the remote address can be played, so a failed download does not
        // throw away a finished video.
        QCOMPARE(result->value().url, "https://cdn.test/v.mp4");
        QCOMPARE(result->value().mimeType, "video/mp4");
        QVERIFY(result->value().stagedFile.isEmpty());
        // Whatever the download had already written must be removed, or failed attempts would pile
        // up in the staging directory.
        QVERIFY(
            QDir(harness.media.media->media().stagingDirectory()).entryList(QDir::Files).isEmpty());

        const auto stored = MediaFixture::await<Result<QJsonObject>>([&](auto done) {
            harness.protocol.storeGeneratedVideo(result->value(), nullptr, done);
        });
        // With no staged file there is nothing to store. The answer is still a success with an
        // empty storage key and the remote address.
        QCOMPARE(stored.value().value("storageKey").toString(), "");
        QCOMPARE(stored.value().value("url").toString(), "https://cdn.test/v.mp4");
        // A result with neither a file nor an address has nothing to play and is the one case here
        // that fails.
        const auto nothing = MediaFixture::await<Result<QJsonObject>>(
            [&](auto done) { harness.protocol.storeGeneratedVideo({}, nullptr, done); });
        QCOMPARE(nothing.error(), "视频接口没有返回可播放的视频");
    }

    void cancellation_data() {
        QTest::addColumn<QString>("stage");
        QTest::newRow("before submitting") << "before";
        QTest::newRow("during submission") << "submit";
        QTest::newRow("during the wait") << "wait";
        QTest::newRow("during a poll") << "poll";
        QTest::newRow("during the download") << "download";
    }
    void cancellation() {
        QFETCH(QString, stage);
        Harness harness;
        GenerationOptions options;
        // Only the download stage needs a finished task; the other stages stay queued, so the run
        // cannot end by itself before the cancellation.
        const QByteArray state =
            stage == "download"
                ? "{\"status\":\"completed\",\"resultUrl\":\"https://cdn.test/v.mp4\"}"
                : R"({"phase":"queued"})";
        harness.fixture.transport.respond =
            [&](const TransportRequest &request) -> std::optional<TransportAnswer> {
            const QString path = ProtocolFixture::requestPath(request);
            // Cancels at the moment the chosen request reaches the transport. The request is still
            // answered afterwards, so the client has to ignore an answer that arrives after the
            // cancellation.
            if ((stage == "submit" && path == "/api/video/submit") ||
                (stage == "poll" && path.startsWith("/api/video/query/")) ||
                (stage == "download" && request.url.host() == "cdn.test"))
                options.cancel.cancel();
            if (path.startsWith("/api/video/query/"))
                return ProtocolFixture::json(envelope(state));
            if (request.url.host() == "cdn.test")
                return TransportAnswer{
                    TransportAnswer::Outcome::Answered, 200, "mp4", {}, "video/mp4"};
            return std::nullopt;
        };
        // Cancelled before the call is made: the callback must still come, with the same error as
        // in the later stages.
        if (stage == "before")
            options.cancel.cancel();
        std::optional<Result<VideoResult>> result;
        harness.protocol.requestVideoGeneration(videoConfig(), "跳舞", {}, {}, {}, options, {},
                                                &harness.fixture.context,
                                                [&](Result<VideoResult> r) { result = r; });
        harness.fixture.advance(1000);
        // After one second the first poll has been answered and the next is due at five. The clock
        // is not moved again, so the result can come only from the cancellation and not from the
        // timer.
        if (stage == "wait") {
            QVERIFY(!result);
            options.cancel.cancel();
            ProtocolFixture::settle();
        }
        QVERIFY(result.has_value());
        QCOMPARE(result->error(), kRequestCancelledText);
        // No stage may leave a staged file behind, not even the one whose download was fully
        // answered.
        QVERIFY(
            QDir(harness.media.media->media().stagingDirectory()).entryList(QDir::Files).isEmpty());
    }

    void cooldownSurvivesRestart() {
        MediaFixture media;
        KeyValueStateStorage storage(media.keyValues.get());
        ManualClock clock;
        {
            // The inner block destroys this store before the next one is built, so the second can
            // know the submission only from the storage.
            VideoCooldownStore cooldown(&storage, clock);
            QCOMPARE(cooldown.videoCooldownRemainingMs(), 0);
            cooldown.markVideoSubmitted();
            clock.advance(1500);
            // 60000 ms less the 1500 ms that have passed leaves 58500 ms.
            QCOMPARE(cooldown.videoCooldownRemainingMs(), 58500);
        }
        VideoCooldownStore restarted(&storage, clock);
        QCOMPARE(restarted.videoCooldownRemainingMs(), 58500);
        clock.advance(58500);
        // The wait is over at exactly 60000 ms, not one step later.
        QCOMPARE(restarted.videoCooldownRemainingMs(), 0);
        // A clock set back does not stretch the wait beyond one cooldown.
        restarted.markVideoSubmitted();
        // With the clock an hour back, the plain difference would give a wait of 3660000 ms; the
        // remaining time is limited to one full cooldown.
        clock.now -= 3600000;
        QCOMPARE(restarted.videoCooldownRemainingMs(), 60000);
    }
};

// No window system is needed; the event loop of QCoreApplication is enough for the callbacks.
QTEST_GUILESS_MAIN(VideoProtocolTest)
#include "tst_video_protocol.moc"
