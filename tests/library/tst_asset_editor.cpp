/*
 * Drives AssetEditorController the way the asset dialog does: startNew or startEdit, then perhaps
 * a kind, chosen files, and save. Pictures go into the local picture store, while video and audio
 * are uploaded through the fixture's queued transport, so upload answers must be queued before
 * chooseFiles. Reading and uploading finish through the event loop, which is why the tests wait on
 * busy, hasFile or batchFinished. One chosen file fills the dialog and waits for save; several are
 * added to the store directly and close the dialog. Outcomes are read from the store, the toasts
 * and the recorded requests.
 */
#include "AssetEditorController.h"
#include "AssetFixture.h"
#include "AssetIntake.h"

#include <QSignalSpy>

namespace {
// The storage entry under which the store's JSON is looked up to prove that additions were
// written.
const QString Key = QStringLiteral("skyboard:asset_store");
}

// Adding and editing assets from the dialog: one file, several files, and every way a file or
// an upload can go wrong.
class AssetEditorTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the verdict for a file chosen alone and for the same file in a batch. They
    // differ for audio known just by its ending: alone it is accepted, in a batch the type has to
    // say audio.
    void fileRules_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("single");
        QTest::addColumn<bool>("batch");
        QTest::newRow("picture") << "image"
                                 << "a.png"
                                 << "image/png" << true << true;
        QTest::newRow("video as picture") << "image"
                                          << "a.mp4"
                                          << "video/mp4" << false << false;
        QTest::newRow("picture without type") << "image"
                                              << "a.png"
                                              << "" << false << false;
        QTest::newRow("video") << "video"
                               << "a.mov"
                               << "video/quicktime" << true << true;
        QTest::newRow("audio by type") << "audio"
                                       << "a"
                                       << "audio/wav" << true << true;
        // The ending is compared without regard to case, and an empty type does not rule the file
        // out when it is chosen alone.
        QTest::newRow("upper-case .MP3 with no type") << "audio"
                                                      << "SONG.MP3"
                                                      << "" << true << false;
        QTest::newRow(".flac with an odd type") << "audio"
                                                << "a.flac"
                                                << "application/x-flac" << true << false;
        QTest::newRow("ending is only the last dot") << "audio"
                                                     << "a.mp3.txt"
                                                     << "" << false << false;
        // A picture or video needs a matching type; a fitting name does not make up for a missing
        // one.
        QTest::newRow("endings only for audio") << "video"
                                                << "a.mp3"
                                                << "" << false << false;
        QTest::newRow("text is no file kind") << "text"
                                              << "a.txt"
                                              << "text/plain" << false << false;
    }
    void fileRules() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, single);
        QFETCH(bool, batch);
        QCOMPARE(AssetFileRules::accepts(kind, name, type, AssetFileRules::Choice::Single), single);
        QCOMPARE(AssetFileRules::accepts(kind, name, type, AssetFileRules::Choice::Batch), batch);
    }

    // The title is cut at the last dot, so "海报.final.png" keeps ".final". A name without a dot
    // stays whole, and ".png" leaves nothing.
    void titleFromFileName() {
        QCOMPARE(AssetFileRules::titleFromFileName("海报.final.png"), QStringLiteral("海报.final"));
        QCOMPARE(AssetFileRules::titleFromFileName("README"), QStringLiteral("README"));
        QCOMPARE(AssetFileRules::titleFromFileName(".png"), QString());
    }

    void onePictureIsStoredUncompressedAndSaved() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        // No setKind follows, so this also shows that a new asset starts as a picture.
        editor.startNew();
        QCOMPARE(editor.dialogTitle(), QStringLiteral("新增素材"));
        QCOMPARE(editor.source(), QStringLiteral("手动添加"));
        QCOMPARE(editor.statusText(), QStringLiteral("未选择文件"));
        const QByteArray png = MediaFixture::png({40, 30}, Qt::transparent);
        editor.chooseFiles({f.file("新品 海报.png", png)});
        // Busy has to be set before chooseFiles returns, otherwise the wait below would pass
        // before any work was done.
        QVERIFY(editor.busy());
        QTRY_VERIFY(!editor.busy());
        QVERIFY(editor.hasFile());
        // The title was still empty, so it is filled from the file name.
        QCOMPARE(editor.title(), QStringLiteral("新品 海报"));
        QCOMPARE(editor.statusText(), QString("40 x 30 · %1 B").arg(png.size()));
        const QString key = editor.fileData()["storageKey"].toString();
        // Pinned while only the dialog holds it.
        QVERIFY(f.media.media->pictures().isPinned(key));

        // Both the ASCII and the full-width comma separate tags. Five pieces come out: one is
        // empty and one repeats "红色", so three tags remain, trimmed and in the order typed.
        editor.addTags("红色, 夏季，促销,,红色");
        QCOMPARE(editor.tags(), (QStringList{"红色", "夏季", "促销"}));
        editor.setNote("  首页用  ");
        QSignalSpy closing(&editor, &AssetEditorController::closeRequested);
        editor.save();
        // Saving a picture is complete when save returns; there is no wait before this check.
        QCOMPARE(closing.size(), 1);
        QCOMPARE(AssetFixture::toasts().last(), QStringLiteral("素材已保存"));
        const AssetRecord asset = f.store->assets()->first();
        QCOMPARE(asset.kind, QStringLiteral("image"));
        QCOMPARE(asset.title, QStringLiteral("新品 海报"));
        QCOMPARE(asset.note, QString("首页用"));
        QCOMPARE(asset.metadata, (QJsonObject{{"source", "manual"}}));
        // The cover of a picture is the picture itself.
        QCOMPARE(asset.coverUrl, asset.data["dataUrl"].toString());
        QCOMPARE(asset.data["mimeType"].toString(), QStringLiteral("image/png"));
        QCOMPARE(asset.data["width"].toInt(), 40);
        // The pin protects the picture until an asset refers to it. After saving, the asset does,
        // so the pin must be gone or it would outlive the dialog.
        QVERIFY(!f.media.media->pictures().isPinned(key));
        // The bytes as chosen: no compression.
        auto stored = MediaFixture::await<Result<std::optional<BlobStore::Blob>>>(
            [&](auto done) { f.media.media->getImageBlob(key, nullptr, done); });
        QCOMPARE(stored.value()->bytes, png);
    }

    void badSingleFilesStoreNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("removeBeforeReading");
        QTest::addColumn<QString>("toast");
        QTest::newRow("text file as picture")
            << "image"
            << "a.txt" << QByteArray("hi") << false << "请选择图片文件";
        QTest::newRow("picture as video")
            << "video"
            << "a.png" << MediaFixture::png() << false << "请选择视频文件";
        QTest::newRow("picture as audio")
            << "audio"
            << "a.png" << MediaFixture::png() << false << "请选择音频文件";
        // The length is given explicitly: 8 bytes of PNG signature and 10 of text make 18. The
        // start looks like a PNG, so the failure comes from decoding.
        QTest::newRow("picture that does not decode")
            << "image"
            << "broken.png" << QByteArray("\x89PNG\r\n\x1a\nnot really", 18) << false
            << "图片格式不支持，请转成 JPG/PNG";
        QTest::newRow("picture gone before reading")
            << "image"
            << "gone.png" << MediaFixture::png() << true << "无法读取文件「gone.png」";
        QTest::newRow("video gone before reading")
            << "video"
            << "gone.mp4" << QByteArray("v") << true << "无法读取文件「gone.mp4」";
    }
    void badSingleFilesStoreNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, removeBeforeReading);
        QFETCH(QString, toast);
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind(kind);
        const QString path = f.file(name, bytes);
        // Chosen in the dialog, then gone before the controller reads it.
        if (removeBeforeReading)
            QVERIFY(QFile::remove(path));
        editor.chooseFiles({path});
        QTRY_VERIFY(!editor.busy());
        QVERIFY(!editor.hasFile());
        // The toasts are joined and searched, so the expected text may be part of a longer
        // message.
        QVERIFY2(AssetFixture::toasts().join('\n').contains(toast),
                 qPrintable(AssetFixture::toasts().join('\n')));
        // A refused file must leave no bytes in the picture store and must not reach the service,
        // whatever its kind.
        QVERIFY(f.media.keys(f.media.media->pictures()).isEmpty());
        QVERIFY(f.transport.requests.isEmpty());
    }

    void videoIsUploadedWithProgress() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("video");
        editor.setTitle("开场");
        // The answer differs from the file on purpose: 2048 bytes against 100, and webm against
        // mp4. That way fileData below shows which side wins.
        f.transport.answerUpload({{"url", "https://service.test/uploads/v1"},
                                  {"size", 2048},
                                  {"mimetype", "video/webm"}});
        QSignalSpy progress(&editor, &AssetEditorController::progressChanged);
        editor.chooseFiles({f.file("clip.mp4", QByteArray(100, 'v'))});
        QVERIFY(editor.busy());
        QTRY_VERIFY(!editor.busy());
        QVERIFY(progress.size() >= 1);
        QCOMPARE(f.transport.requests.size(), 1);
        QCOMPARE(f.transport.requests[0].upload->fileName, QStringLiteral("clip.mp4"));
        // The type sent to the service is that of the local file; the one in the answer counts
        // just for the stored asset.
        QCOMPARE(f.transport.requests[0].upload->contentType, QStringLiteral("video/mp4"));
        // Size and type come from the answer. Width and height are 0 because the answer names
        // none, and the status text then leaves the dimensions out: 2048 / 1024 gives "2.0 KB".
        QCOMPARE(editor.fileData(), (QJsonObject{{"url", "https://service.test/uploads/v1"},
                                                 {"width", 0},
                                                 {"height", 0},
                                                 {"bytes", 2048},
                                                 {"mimeType", "video/webm"}}));
        // A title typed before the upload is not replaced by the file name.
        QCOMPARE(editor.title(), QStringLiteral("开场"));
        QCOMPARE(editor.statusText(), QStringLiteral("2.0 KB"));
        editor.save();
        const AssetRecord asset = f.store->assets()->first();
        QCOMPARE(asset.kind, QStringLiteral("video"));
        // A video gets no cover, unlike a picture.
        QCOMPARE(asset.coverUrl, QString());
        QCOMPARE(asset.data["url"].toString(), QStringLiteral("https://service.test/uploads/v1"));
    }

    // With just a url in the answer, size and type fall back to the local file: 300 bytes and its
    // audio type. An audio record has no width or height entries at all.
    void uploadAnswerWithoutSizeOrTypeUsesTheFile() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("audio");
        f.transport.answerUpload({{"url", "https://service.test/uploads/a1"}});
        editor.chooseFiles({f.file("voice.wav", QByteArray(300, 'a'))});
        QTRY_VERIFY(editor.hasFile());
        QCOMPARE(editor.fileData(), (QJsonObject{{"url", "https://service.test/uploads/a1"},
                                                 {"bytes", 300},
                                                 {"mimeType", "audio/x-wav"}}));
    }

    void failedUploadShowsItsText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("toast");
        QTest::newRow("service message") << "文件过大"
                                         << "文件过大";
        // An empty message means that no answer is queued, so the transport falls back to its
        // network failure and that text reaches the user.
        QTest::newRow("network failure") << ""
                                         << "网络连接失败";
    }
    void failedUploadShowsItsText() {
        QFETCH(QString, message);
        QFETCH(QString, toast);
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("video");
        if (!message.isEmpty())
            f.transport.answerFailure(message);
        editor.chooseFiles({f.file("clip.mp4", "v")});
        QTRY_VERIFY(!editor.busy());
        QVERIFY(!editor.hasFile());
        QCOMPARE(AssetFixture::toasts().last(), toast);
        // A failed upload leaves the store as it was.
        QCOMPARE(f.store->count(), 0);
    }

    void cancellingAnUploadIsNoError() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("video");
        f.transport.answerUpload({{"url", "https://service.test/uploads/v1"}});
        editor.chooseFiles({f.file("clip.mp4", "v")});
        // Cancelled before the event loop runs, so the transport finds the cancel flag set when
        // its timer fires and reports Cancelled.
        editor.cancel();
        QVERIFY(!editor.busy());
        // Lets the pending reply arrive. Without this the checks below would run before a late
        // answer could fill in the file or raise a toast.
        QTest::qWait(50);
        QVERIFY(!editor.hasFile());
        QVERIFY(AssetFixture::toasts().isEmpty());
    }

    // The missing file is reported in the words for the current kind, and closeRequested is not
    // sent, so the user can still choose one.
    void savingWithoutAFileKeepsTheDialogOpen() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("audio");
        QSignalSpy closing(&editor, &AssetEditorController::closeRequested);
        editor.save();
        QCOMPARE(closing.size(), 0);
        QCOMPARE(AssetFixture::toasts(), QStringList{"请选择音频文件"});
        QCOMPARE(f.store->count(), 0);
    }

    void changingTheKindForgetsTheFile() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.chooseFiles({f.file("a.png", MediaFixture::png())});
        QTRY_VERIFY(editor.hasFile());
        // Read before the kind changes, since fileData no longer holds the key afterwards.
        const QString key = editor.fileData()["storageKey"].toString();
        editor.setKind("video");
        QVERIFY(!editor.hasFile());
        QCOMPARE(editor.chooseButtonText(), QStringLiteral("选择视频文件"));
        // A dropped picture must lose its pin too, or nothing would release it once the dialog has
        // forgotten it.
        QVERIFY(!f.media.media->pictures().isPinned(key));
    }

    void editingWithoutANewFileKeepsThePicture() {
        AssetFixture f;
        AssetRecord original;
        original.kind = "image";
        original.title = "旧标题";
        // No such picture is stored in this profile. Editing works from the record alone and does
        // not need the bytes.
        original.coverUrl = "file:///p";
        original.metadata = {{"source", "canvas"}, {"nodeId", "image-1-abcde"}};
        original.data = {{"dataUrl", "file:///p"},
                         {"storageKey", "image:" + QString(21, 'a')},
                         {"width", 8},
                         {"height", 8},
                         {"bytes", 64},
                         {"mimeType", "image/png"}};
        // The clock is moved one day between adding and editing, so that createdAt and updatedAt
        // can be told apart.
        f.store->setClock([] { return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC); });
        const QString id = f.store->addAsset(original);
        f.store->setClock([] { return QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC); });

        AssetEditorController editor(f.store.get(), f.client);
        QVERIFY(editor.startEdit(id));
        QCOMPARE(editor.dialogTitle(), QStringLiteral("编辑素材"));
        QVERIFY(editor.hasFile());
        QCOMPARE(editor.statusText(), QStringLiteral("8 x 8 · 64 B"));
        editor.setTitle("  新标题 ");
        editor.save();
        QCOMPARE(AssetFixture::toasts().last(), QStringLiteral("素材已更新"));
        const AssetRecord edited = *f.store->asset(id);
        QCOMPARE(edited.title, QStringLiteral("新标题"));
        // Without a new file, data, metadata and cover are carried over unchanged. In particular
        // the source stays "canvas" and does not become "manual", and the node id is kept.
        QCOMPARE(edited.data, original.data);
        QCOMPARE(edited.metadata, original.metadata);
        QCOMPARE(edited.coverUrl, QStringLiteral("file:///p"));
        QCOMPARE(edited.createdAt, QStringLiteral("2024-01-01T00:00:00.000Z"));
        QCOMPARE(edited.updatedAt, QStringLiteral("2024-01-02T00:00:00.000Z"));
        // Saving an edit replaces the record under its id instead of adding a second one.
        QCOMPARE(f.store->count(), 1);
    }

    void textAssetsAreNotEditedHere() {
        AssetFixture f;
        AssetRecord text;
        text.kind = "text";
        text.data = {{"content", "c"}};
        AssetEditorController editor(f.store.get(), f.client);
        // startEdit returns false for a text asset, which callers have to check before they show
        // the dialog.
        QVERIFY(!editor.startEdit(f.store->addAsset(text)));
    }

    // Several files at once: each is added as it is done; wrong and failing files are counted.
    void batchAddsWhatItCanAndCountsTheRest() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        // Tags and source set before choosing apply to the whole batch, while titles come from the
        // file names.
        editor.addTags("批量");
        editor.setSource(" 素材包 ");
        const QStringList paths{f.file("one.png", MediaFixture::png()), f.file("notes.txt", "text"),
                                f.file("broken.png", "not a picture"),
                                f.file("two.png", MediaFixture::png({2, 2}, Qt::blue))};
        QSignalSpy closing(&editor, &AssetEditorController::closeRequested);
        QSignalSpy finished(&editor, &AssetEditorController::batchFinished);
        // There is no save call in a batch: the controller stores the files and asks to close by
        // itself.
        editor.chooseFiles(paths);
        QVERIFY(editor.busy());
        QTRY_COMPARE(finished.size(), 1);
        // The arguments are the added count and the failed count. notes.txt and broken.png are
        // both in the second, although they fail for different reasons.
        QCOMPARE(finished[0], (QVariantList{2, 2}));
        QCOMPARE(closing.size(), 1);
        QCOMPARE(AssetFixture::toasts().last(),
                 QStringLiteral("批量保存完成：成功 2 个，2 个失败或类型不符"));
        QCOMPARE(f.store->count(), 2);
        // The store lists the newest asset first, so two.png, added last, is at index 0.
        const AssetRecord last = f.store->assets()->at(0);
        const AssetRecord first = f.store->assets()->at(1);
        QCOMPARE(first.title, QStringLiteral("one"));
        QCOMPARE(last.title, QStringLiteral("two"));
        QCOMPARE(first.tags, QStringList{"批量"});
        QCOMPARE(first.source, QStringLiteral("素材包"));
        QCOMPARE(first.metadata, (QJsonObject{{"source", "manual"}}));
        QCOMPARE(first.coverUrl, first.data["dataUrl"].toString());
    }

    void batchUploadFailingHalfwayLosesNothingAdded() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        editor.setKind("video");
        // Answers are paired with files in order: a.mp4 gets the first, b.mp4 the failure and
        // c.mp4 the third. The failure in the middle must not stop the batch.
        f.transport.answerUpload({{"url", "https://service.test/uploads/1"}});
        f.transport.answerFailure("服务繁忙");
        f.transport.answerUpload({{"url", "https://service.test/uploads/3"}});
        QSignalSpy finished(&editor, &AssetEditorController::batchFinished);
        editor.chooseFiles({f.file("a.mp4", "1"), f.file("b.mp4", "2"), f.file("c.mp4", "3")});
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0], (QVariantList{2, 1}));
        QCOMPARE(f.store->count(), 2);
        QCOMPARE(f.store->assets()->at(0).data["url"].toString(),
                 QStringLiteral("https://service.test/uploads/3"));
        QCOMPARE(f.store->assets()->at(1).title, QStringLiteral("a"));
        QCOMPARE(AssetFixture::toasts().last(),
                 QStringLiteral("批量保存完成：成功 2 个，1 个失败或类型不符"));
        // Every addition was written at once.
        QCOMPARE(QJsonDocument::fromJson(f.storage.items.value(Key).toUtf8())["state"]["assets"]
                     .toArray()
                     .size(),
                 2);
    }

    void batchWithoutFailuresSaysSoBriefly() {
        AssetFixture f;
        AssetEditorController editor(f.store.get(), f.client);
        editor.startNew();
        QSignalSpy finished(&editor, &AssetEditorController::batchFinished);
        editor.chooseFiles(
            {f.file("a.png", MediaFixture::png()), f.file("b.png", MediaFixture::png())});
        QTRY_COMPARE(finished.size(), 1);
        // With no failures the second half of the message is left out.
        QCOMPARE(AssetFixture::toasts().last(), QStringLiteral("批量保存完成：成功 2 个"));
    }
};

QTEST_MAIN(AssetEditorTest)
#include "tst_asset_editor.moc"
