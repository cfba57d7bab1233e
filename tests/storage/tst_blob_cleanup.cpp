/*
 * Fills a media store through a fixture, runs the cleanup pass and checks which pictures and media
 * blobs are left. Tests make blobs count as used through root sources, log rows, extra roots or
 * pins, then compare the remaining keys. The failure tests break one input, a table or a root
 * source, and expect an error with nothing removed. Warnings reach a shared list through a
 * process-wide message handler, which is installed and emptied before each test.
 */
#include "MediaFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The key sits one level down, under metadata, so the pass finds it only if it searches inside
// nested objects.
QJsonObject node(const QString &key) {
    return {{"id", "image-1-abcde"},
            {"type", "image"},
            {"metadata", QJsonObject{{"content", "file:///x"}, {"storageKey", key}}}};
}

// Collects the warnings the pass writes.
QStringList warnings;
// A message handler replaces Qt's own output, and this one passes nothing on: messages below or
// above warning level are dropped.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg)
        warnings << message;
}
} // namespace

// The cleanup pass removes only what nothing refers to, and nothing at all when it cannot be
// sure. Every test here guards against losing a user's picture or video.
class BlobCleanupTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function, so a warning left by one test cannot satisfy
    // the check in another.
    void init() {
        warnings.clear();
        qInstallMessageHandler(collectWarnings);
    }
    // A null handler puts Qt's default message output back.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // Seven blobs are stored and five are referenced, each by a different route: a node, an asset,
    // an image log, a video log and an extra root. One unused blob of each kind remains to be
    // removed.
    void keepsEveryReferencedBlobAndRemovesTheRest() {
        MediaFixture f;
        const QString onNode = f.storeImage();
        const QString inAsset = f.storeImage();
        const QString inLog = f.storeImage();
        const QString inVideoLog = f.storeMedia("video");
        const QString inExtra = f.storeMedia("audio");
        const QString unusedPicture = f.storeImage();
        const QString unusedMedia = f.storeMedia("file");

        QJsonArray projects{QJsonObject{{"nodes", QJsonArray{node(onNode)}}}};
        // The source captures the array by reference, so assigning to it later changes what the
        // next pass sees without adding another source.
        f.cleanup->addRootSource(
            [&projects](QObject *, auto done) { done(Result<QJsonArray>::success(projects)); });
        QJsonArray assets{QJsonObject{{"data", QJsonObject{{"storageKey", inAsset}}}}};
        f.cleanup->addRootSource(
            [&assets](QObject *, auto done) { done(Result<QJsonArray>::success(assets)); });
        // The two logs nest their keys differently, here inside an array and below inside an
        // object, and both must be found.
        f.database->put(
            "image_generation_logs", "log-1",
            {QJsonDocument(QJsonObject{{"results", QJsonArray{QJsonObject{{"storageKey", inLog}}}}})
                 .toJson(),
             "application/json"});
        f.database->put(
            "video_generation_logs", "log-2",
            {QJsonDocument(QJsonObject{{"video", QJsonObject{{"storageKey", inVideoLog}}}})
                 .toJson(),
             "application/json"});

        // The audio key appears nowhere except in this argument, so its survival depends on the
        // extra roots being searched too.
        const auto report = f.runCleanup({QJsonObject{{"undo", QJsonArray{node(inExtra)}}}});
        QVERIFY2(report.ok(), qPrintable(report.error()));
        QCOMPARE(report.value().removedPictures, QStringList{unusedPicture});
        QCOMPARE(report.value().removedMedia, QStringList{unusedMedia});
        QCOMPARE(f.keySet(f.media->pictures()), (QSet<QString>{onNode, inAsset, inLog}));
        QCOMPARE(f.keySet(f.media->media()), (QSet<QString>{inVideoLog, inExtra}));

        // The asset goes; the node still holds the same picture.
        assets = {};
        projects = {QJsonObject{{"nodes", QJsonArray{node(onNode), node(inAsset)}}}};
        // No extra roots are passed this time, so the audio blob has lost its only reference. The
        // checks below therefore look at pictures alone.
        QVERIFY(f.runCleanup().ok());
        QVERIFY(f.keys(f.media->pictures()).contains(inAsset));
        QVERIFY(f.keys(f.media->pictures()).contains(onNode));
    }

    void unreadableLogStoreRemovesNothing() {
        MediaFixture f;
        const QString unused = f.storeImage();
        // Without this table the pass cannot know whether a video log names the picture, so even
        // an unused one has to stay.
        f.execute("DROP TABLE video_generation_logs;");
        const auto report = f.runCleanup();
        QVERIFY(!report.ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{unused});
        QVERIFY2(warnings.join('\n').contains("[cleanupImages] 跳过清理以保护用户数据"),
                 qPrintable(warnings.join('\n')));
    }

    void failingRootSourceRemovesNothing() {
        MediaFixture f;
        const QString unused = f.storeMedia();
        // An empty success would mean that nothing is referenced and would let the blob go. A
        // failure means the references are unknown, which must stop the pass.
        f.cleanup->addRootSource(
            [](QObject *, auto done) { done(Result<QJsonArray>::failure("画布列表尚未加载")); });
        QVERIFY(!f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->media()), QStringList{unused});
    }

    void unreadableBlobListRemovesNothing() {
        MediaFixture f;
        const QString unused = f.storeImage();
        f.execute("DROP TABLE media_files;");
        QVERIFY(!f.runCleanup().ok());
        // The table comes back empty, yet the picture is still listed, so pictures are not kept in
        // it. A failure to list media must therefore also stop the removal of pictures.
        f.execute("CREATE TABLE media_files (key TEXT PRIMARY KEY NOT NULL, mime TEXT NOT NULL, "
                  "data BLOB NOT NULL);");
        QCOMPARE(f.keys(f.media->pictures()), QStringList{unused});
    }

    void keysInTextThatIsNotJsonStayRoots() {
        MediaFixture f;
        const QString key = f.storeImage();
        // The row claims to be JSON but breaks off after the key. Parsing yields no object to
        // search, so the key can be found only in the raw text.
        f.database->put("image_generation_logs", "broken",
                        {"{\"storageKey\": \"" + key.toUtf8() + "\", broken", "application/json"});
        QVERIFY(f.runCleanup().ok());
        QCOMPARE(f.keys(f.media->pictures()), QStringList{key});
    }

    // An upload still on its way to the caller is pinned; a blob that appears while the pass
    // runs was not listed. Neither may go.
    void blobsInFlightAreKept() {
        MediaFixture f;
        const QString pinned = f.storeImage();
        f.media->pictures().pin({pinned});
        QString storedDuringPass;
        f.cleanup->addRootSource([&](QObject *, auto done) {
            // The source runs as part of the pass, which places this upload in the middle of it.
            // The check keeps it to one blob even if the source is asked again.
            if (storedDuringPass.isEmpty())
                storedDuringPass = f.storeImage();
            // No references are reported, so neither blob can owe its survival to a root.
            done(Result<QJsonArray>::success({}));
        });
        QVERIFY(f.runCleanup().ok());
        QCOMPARE(f.keySet(f.media->pictures()), (QSet<QString>{pinned, storedDuringPass}));
        f.media->pictures().unpin({pinned});
    }

    void uploadRacingThePassKeepsItsBlob() {
        MediaFixture f;
        std::optional<Result<MediaStore::PictureResult>> uploaded;
        // The upload is started but not waited for, so its answer may still be outstanding when
        // the pass begins.
        f.media->uploadImage(MediaFixture::png(), "image/png", true, nullptr,
                             [&](auto result) { uploaded.emplace(result); });
        const auto report = f.runCleanup();
        QVERIFY(report.ok());
        QTRY_VERIFY(uploaded.has_value());
        QVERIFY(uploaded->ok());
        QVERIFY(f.keys(f.media->pictures()).contains(uploaded->value().storageKey));
    }
};

QTEST_MAIN(BlobCleanupTest)
#include "tst_blob_cleanup.moc"
