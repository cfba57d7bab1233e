/*
 * Tests the workbench rules that need no answer from a service: limiting references, reusing a
 * record, saving pictures and handling mentions. Tests of the workbench build a WorkbenchFixture
 * with its own database and folders, then a ShownToasts that empties the shared toast list, act on
 * the workbench and compare its state and the messages shown. Records are written through logs()
 * and become visible after open(). Loading and saving finish later, so results are awaited with
 * QTRY macros before dependent values are read.
 */
#include "../common/MemorySecretStore.h"
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "ConfigStore.h"
#include "FakeServiceTransport.h"
#include "ImageWorkbench.h"
#include "KeyValueStateStorage.h"
#include "MentionPrompt.h"
#include "ModelReference.h"
#include "ModelSelection.h"
#include "ServiceClient.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives bytes that really decode, as references are checked by content and not by file name.
QByteArray png() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A workbench over a real database and picture store, with a configuration store and no
// service.
struct WorkbenchFixture {
    // Members are built from top to bottom, and the later ones keep pointers or references to the
    // earlier: settings into media, config to settings and secrets, client to transport. The
    // workbench uses several of them and comes after them all.
    MediaFixture media;
    KeyValueStateStorage settings{media.keyValues.get()};
    MemorySecretStore secrets;
    ConfigStore config{&settings, &secrets};
    FakeServiceTransport transport;
    ServiceClient client{transport, [] { return QUrl("http://service.test"); }};
    ImageWorkbench workbench{media.database.get(), media.media.get(), client, &config};
    QTemporaryDir files;

    // Names start at p0.png on each call, so a second call writes over the files of the first.
    QList<QUrl> pictureFiles(int count) {
        QList<QUrl> urls;
        for (int i = 0; i < count; ++i) {
            // The file is closed when the loop body ends, which puts its bytes on disk before the
            // address is handed to the workbench.
            QFile file(files.filePath(QString("p%1.png").arg(i)));
            file.open(QIODevice::WriteOnly);
            file.write(png());
            urls.append(QUrl::fromLocalFile(file.fileName()));
        }
        return urls;
    }
    // Replaces the whole set of schemas with one entry, keyed by the name of the image model
    // chosen now. Call it before adding references.
    void setReferenceLimit(int limit) {
        AiConfig next = config.config();
        next.imageParamSchemas =
            QJsonObject{{ModelReference::modelName(next.imageModel),
                         QJsonObject{{"referenceLimits", QJsonObject{{"image", limit}}}}}};
        config.setConfig(next);
    }
};

// The toasts shown since it was made, as their texts.
struct ShownToasts {
    // The toast service is a single shared object. Without clearing it, a message from an earlier
    // test could satisfy a check in this one.
    ShownToasts() { ToastService::instance()->clear(); }
    bool contains(const QString &text) const {
        // A shown toast has a prefix before ": ". Taking everything from the first such separator
        // on keeps later ones in the text, so "x: a: b" gives "a: b".
        for (const QString &shown : shownToasts())
            if (shown.section(QStringLiteral(": "), 1) == text)
                return true;
        return false;
    }
    // For messages whose end, such as the reason of a failure, can't be known beforehand.
    bool anyStartsWith(const QString &text) const {
        for (const QString &shown : shownToasts())
            if (shown.section(QStringLiteral(": "), 1).startsWith(text))
                return true;
        return false;
    }
};

} // namespace

// The workbench rules a user meets without a running service: the reference limit, reuse of a
// record whose model was withdrawn, saving into the save folder, and the mention field.
class TestImageWorkbenchRules : public QObject {
    Q_OBJECT

private slots:
    // With a limit of 3, five files are cut to the first three, and once the list is full a
    // further file is refused with another message.
    void theReferenceLimitCutsAnUpload() {
        WorkbenchFixture f;
        ShownToasts toasts;
        f.setReferenceLimit(3);
        QCOMPARE(f.workbench.referenceLimit(), 3);
        f.workbench.addReferenceFiles(f.pictureFiles(5));
        QTRY_COMPARE(f.workbench.references().size(), 3);
        QVERIFY(toasts.contains("参考图最多 3 张，仅添加前 3 张"));
        f.workbench.addReferenceFiles(f.pictureFiles(1));
        QVERIFY(toasts.contains("参考图最多 3 张，请先删除部分再上传"));
        const QVariantMap first = f.workbench.references().first().toMap();
        QVERIFY(first.value("storageKey").toString().startsWith("image:"));
        QCOMPARE(first.value("name").toString(), "p0.png");

        // The order p0, p1, p2 becomes p1, p0, p2, so removing position 1 then takes out p0 and
        // leaves two.
        f.workbench.moveReference(0, 1);
        QCOMPARE(f.workbench.references().at(1).toMap().value("name").toString(), "p0.png");
        f.workbench.removeReference(1);
        QCOMPARE(f.workbench.references().size(), 2);
    }

    void anUndecodableFileIsSkipped() {
        WorkbenchFixture f;
        ShownToasts toasts;
        QFile file(f.files.filePath("notes.png"));
        file.open(QIODevice::WriteOnly);
        file.write("<html>not a picture</html>");
        // Closing writes out the buffered text, so the workbench reads the whole file. Its name
        // ends in .png, but the content decides.
        file.close();
        f.workbench.addReferenceFiles({QUrl::fromLocalFile(file.fileName())});
        QTRY_VERIFY(toasts.contains("图片格式不支持，请转成 JPG/PNG"));
        // Checked after the message has appeared, because before that an empty list would prove
        // nothing.
        QCOMPARE(f.workbench.references().size(), 0);
    }

    // Prompt, size and count are filled in for both rows. The model is taken over only while it is
    // still offered; otherwise a message asks for a new choice.
    void reuseFillsThePageAndWarnsOfAWithdrawnModel_data() {
        QTest::addColumn<bool>("offered");
        QTest::newRow("still offered") << true;
        QTest::newRow("withdrawn") << false;
    }
    void reuseFillsThePageAndWarnsOfAWithdrawnModel() {
        QFETCH(bool, offered);
        WorkbenchFixture f;
        ShownToasts toasts;
        const QStringList models =
            ModelSelection::selectableModelsByCapability(f.config.config(), "image");
        // last() below must not be called on an empty list.
        QVERIFY(!models.isEmpty());
        const QString model = offered ? models.last() : QString("gone::old-model");
        f.workbench.logs().write(
            {{"id", "rec"},
             {"createdAt", 1.0},
             {"prompt", "旧的提示词"},
             {"model", model},
             {"config", QJsonObject{{"imageModel", model}, {"size", "16:9"}, {"count", "3"}}}});
        f.workbench.open();
        QTRY_COMPARE(f.workbench.recordCount(), 1);
        f.workbench.reuse("rec");
        QCOMPARE(f.workbench.prompt(), "旧的提示词");
        QCOMPARE(f.workbench.activeRecordId(), "rec");
        QCOMPARE(f.config.config().size, "16:9");
        QCOMPARE(f.config.config().count, "3");
        // One comparison serves both rows: the models have to be equal when offered is true and
        // different when it is false.
        QCOMPARE(f.config.config().imageModel == model, offered);
        QCOMPARE(toasts.contains("原模型已下架，已回填提示词和参数，请重新选择模型后生成"),
                 !offered);
    }

    void savingGoesToTheSaveFolderWithoutADialog() {
        WorkbenchFixture f;
        ShownToasts toasts;
        QTemporaryDir folder;
        // The doubled slash at the end has to be trimmed when the path is put together.
        f.config.updateConfig("desktopSavePath", folder.path() + "//");
        const QString key = f.media.storeImage(png());
        f.workbench.logs().write({{"id", "../evil/id"},
                                  {"createdAt", 1.0},
                                  {"images", QJsonArray{QJsonObject{{"storageKey", key}}}}});
        f.workbench.open();
        QTRY_COMPARE(f.workbench.recordCount(), 1);
        // Connected before savePicture, so a signal sent at once is counted too.
        QSignalSpy saved(&f.workbench, &ImageWorkbench::saved);
        f.workbench.savePicture("../evil/id", 0);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(2).toBool(), true);
        // In "../evil/id" the two dots and both slashes become underscores, giving "___evil_id",
        // and picture 0 is numbered 1. The file therefore stays inside the save folder.
        QVERIFY(QFile::exists(QDir(folder.path()).filePath("___evil_id-1.png")));
        QVERIFY(toasts.contains("图片已保存"));
    }

    void aMissingSaveFolderFailsWithoutLeavingAFile() {
        WorkbenchFixture f;
        ShownToasts toasts;
        QTemporaryDir folder;
        // Names a folder that is not created, inside one that exists, so whatever a failed save
        // leaves behind can be seen in the parent.
        f.config.updateConfig("desktopSavePath", folder.filePath("gone"));
        // The picture is given as a data URL without a storage key, so its bytes come from the
        // record and not from the picture store.
        f.workbench.logs().write(
            {{"id", "r"},
             {"createdAt", 1.0},
             {"images",
              QJsonArray{QJsonObject{{"dataUrl", QString("data:image/png;base64,") +
                                                     QString::fromLatin1(png().toBase64())}}}}});
        f.workbench.open();
        QTRY_COMPARE(f.workbench.recordCount(), 1);
        QSignalSpy saved(&f.workbench, &ImageWorkbench::saved);
        f.workbench.savePicture("r", 0);
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(2).toBool(), false);
        QVERIFY(toasts.anyStartsWith("下载失败："));
        // The missing folder must not be created either, as it would be listed here.
        QVERIFY(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // Separators at the end are trimmed and one is put back in the folder's own style: two
    // backslashes become one, and "/tmp" gains a slash.
    void savePaths_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("slash") << "/home/a/"
                               << "/home/a/x.png";
        QTest::newRow("backslash") << "D:\\works\\\\"
                                   << "D:\\works\\x.png";
        QTest::newRow("bare") << "/tmp"
                              << "/tmp/x.png";
    }
    void savePaths() {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(ImageWorkbench::savePathIn(folder, "x.png"), path);
    }

    void mentions() {
        MentionPrompt prompt;
        prompt.setProperty("images", QVariantList{QVariantMap{{"name", "猫.png"}},
                                                  QVariantMap{{"name", "狗.png"}}});
        prompt.setProperty("audios", QVariantList{QVariantMap{{"name", "a.mp3"}}});
        const QVariantList entries = prompt.entries();
        QCOMPARE(entries.size(), 3);
        // Images and audios are numbered separately from 1 and images come first, so the three
        // labels are image_1, image_2 and audio_1.
        QCOMPARE(entries.at(1).toMap().value("label").toString(), "image_2");
        QCOMPARE(entries.at(2).toMap().value("label").toString(), "audio_1");

        // The "@" is at 3 and the caret at 6, so "@im" is replaced. The new caret is 3 + 1 + 7 =
        // 11, just behind the label.
        const QVariantMap inserted = MentionPrompt::insert("画一只@im", 3, 6, "image_2");
        QCOMPARE(inserted.value("text").toString(), "画一只@image_2");
        QCOMPARE(inserted.value("caret").toInt(), 11);

        QVERIFY(MentionPrompt::menuStaysOpen("a @ima", 2, 6));
        // A space or a line break between the "@" and the caret closes the menu, and so does a
        // start position that holds no "@", as in the last case.
        QVERIFY(!MentionPrompt::menuStaysOpen("a @im a", 2, 7));
        QVERIFY(!MentionPrompt::menuStaysOpen("a @im\n", 2, 6));
        QVERIFY(!MentionPrompt::menuStaysOpen("a b", 1, 2));

        // A label mentioned twice gives one chip. "@image_12" must not be read as image_1 followed
        // by a 2, which would add "猫.png".
        const QVariantList chips = prompt.mentioned("@image_2 和 @image_2 与 @image_12");
        QCOMPARE(chips.size(), 1);
        QCOMPARE(chips.first().toMap().value("name").toString(), "狗.png");
    }
};

QTEST_MAIN(TestImageWorkbenchRules)
#include "tst_image_workbench_rules.moc"
