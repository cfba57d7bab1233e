/*
 * Runs reference files through a video workbench and checks how a generation config is cleaned
 * before sending. Each upload test builds its own VideoRulesFixture, writes filler files, hands
 * their URLs to addReferenceFiles and then reads the clip lists and the toasts. Clip length comes
 * from the fixture's probe, not from the bytes, so rows can name a duration freely. Toasts live in
 * a shared service, so these tests clear it before they add files. The configuration test calls a
 * static function and needs no fixture.
 */
#include "../common/MemorySecretStore.h"
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "ConfigStore.h"
#include "FakeServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "ServiceClient.h"
#include "VideoCooldownStore.h"
#include "VideoWorkbench.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drops the text up to the first ": " of a shown toast and compares the whole rest. A message that
// itself holds ": " stays intact, and a partial match does not count.
bool toastShown(const QString &text) {
    for (const QString &shown : shownToasts())
        if (shown.section(QStringLiteral(": "), 1) == text)
            return true;
    return false;
}

// A video workbench whose media probe reads every clip as `durationMs` long.
struct VideoRulesFixture {
    // With nullopt the probe gives no duration, which stands for a clip of unknown length.
    explicit VideoRulesFixture(std::optional<qint64> durationMs)
        : media(MediaProbe::Metadata{std::nullopt, durationMs}) {}
    // Declaration order matters: the members below take pointers or references to those above, so
    // media must be built first and destroyed after them.
    MediaFixture media;
    KeyValueStateStorage settings{media.keyValues.get()};
    MemorySecretStore secrets;
    ConfigStore config{&settings, &secrets};
    VideoCooldownStore cooldown{&settings, Clock::system()};
    FakeServiceTransport transport;
    ServiceClient client{transport, [] { return QUrl("http://service.test"); }};
    VideoWorkbench workbench{media.database.get(), media.media.get(), client, &config, &cooldown};
    QTemporaryDir files;

    // The file is closed when `out` leaves scope, so the bytes are on disk before the caller uses
    // the URL.
    QUrl file(const QString &name, qint64 size = 2000) {
        QFile out(files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(size, 'a'));
        return QUrl::fromLocalFile(out.fileName());
    }
};

} // namespace

// The reference uploads of the video workbench: kinds, sizes, per-clip and total durations.
class TestVideoWorkbenchRules : public QObject {
    Q_OBJECT

private slots:
    void uploads_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("videos");
        QTest::addColumn<int>("audios");
        QTest::addColumn<QString>("message");
        QTest::newRow("audio too long") << QStringList{"a.mp3"} << qint64(20000) << 0 << 0
                                        << "参考视频/音频单条时长需在 2–15 秒之间，已忽略：a.mp3";
        // 10 s fits the 2–15 s range for one clip, but 10 + 10 = 20 s passes the 15 s total, so
        // one audio stays.
        QTest::newRow("two ten-second clips") << QStringList{"a.mp3", "b.wav"} << qint64(10000) << 0
                                              << 1 << "参考音频总时长不超过 15 秒，超出部分已忽略";
        QTest::newRow("unknown length passes")
            << QStringList{"a.mp3", "b.mp3"} << qint64(0) << 0 << 2 << "";
        QTest::newRow("one video place")
            << QStringList{"a.mp4", "b.mp4"} << qint64(5000) << 1 << 0 << "参考视频最多 1 个";
        QTest::newRow("unsupported")
            << QStringList{"notes.txt", "a.mp4"} << qint64(5000) << 1 << 0
            << "已忽略不支持的参考素材，请使用图片、mp4 视频或 mp3/wav 音频";
    }
    void uploads() {
        QFETCH(QStringList, names);
        QFETCH(qint64, durationMs);
        QFETCH(int, videos);
        QFETCH(int, audios);
        QFETCH(QString, message);
        // The rows write an unknown length as 0; here it becomes nullopt rather than a clip of
        // zero length.
        VideoRulesFixture f(durationMs > 0 ? std::optional(durationMs) : std::nullopt);
        ToastService::instance()->clear();
        QList<QUrl> urls;
        for (const QString &name : names)
            urls.append(f.file(name));
        f.workbench.addReferenceFiles(urls);
        // The lists start empty, so a row expecting 0 would pass at once. The wait gives late
        // additions time to show up.
        QTest::qWait(300);
        QTRY_COMPARE(f.workbench.videos().size(), videos);
        QTRY_COMPARE(f.workbench.audios().size(), audios);
        if (!message.isEmpty())
            QTRY_VERIFY2(toastShown(message), qPrintable(shownToasts().join('\n')));
        for (const QVariant &clip : f.workbench.audios() + f.workbench.videos())
            QVERIFY(clip.toMap().value("storageKey").toString().contains("-reference:"));
    }

    void aVideoOverFiftyMegabytesIsRefused() {
        VideoRulesFixture f(5000);
        ToastService::instance()->clear();
        // One byte over the limit: 50 × 1024 × 1024 = 52428800. The checks below do not wait, so
        // the refusal must happen inside this call.
        f.workbench.addReferenceFiles({f.file("big.mp4", 52428801)});
        QVERIFY(toastShown("视频超过 50MB，请压缩后再上传"));
        QCOMPARE(f.workbench.videos().size(), 0);
    }

    void requestConfiguration_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("vquality");
        QTest::addColumn<QString>("sentSeconds");
        QTest::addColumn<QString>("sentQuality");
        QTest::newRow("model decides") << "-1"
                                       << "720p"
                                       << "-1"
                                       << "720";
        // 45 is brought down to 20, while -1 in the row above passes unchanged; text that is no
        // number becomes 6.
        QTest::newRow("clamped") << "45"
                                 << "1080p"
                                 << "20"
                                 << "1080";
        QTest::newRow("not a number") << "abc"
                                      << "low"
                                      << "6"
                                      << "480";
    }
    void requestConfiguration() {
        QFETCH(QString, seconds);
        QFETCH(QString, vquality);
        QFETCH(QString, sentSeconds);
        QFETCH(QString, sentQuality);
        AiConfig config = AiDefaults::config();
        config.videoSeconds = seconds;
        config.vquality = vquality;
        // A value that is neither "true" nor "false" must come out as "true".
        config.videoGenerateAudio = "maybe";
        const AiConfig sent = VideoWorkbench::requestConfig(config, "m1");
        QCOMPARE(sent.model, "m1");
        QCOMPARE(sent.videoModel, "m1");
        QCOMPARE(sent.videoSeconds, sentSeconds);
        QCOMPARE(sent.vquality, sentQuality);
        QCOMPARE(sent.videoGenerateAudio, "true");
        QCOMPARE(sent.videoWatermark, "false");
    }
};

QTEST_MAIN(TestVideoWorkbenchRules)
#include "tst_video_workbench_rules.moc"
