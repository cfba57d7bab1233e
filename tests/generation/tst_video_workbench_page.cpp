/*
 * Checks video generation through the real window, from a prompt to a file in a temporary folder,
 * along with the cooldown, references, credit dialog and deletion. initTestCase signs in to a
 * freshly started service and builds the workbench on a shared client, settings storage and
 * cooldown store before Main.qml loads. The slots depend on their order: the first creates the
 * only record and starts the cooldown, the second needs that cooldown, and the last deletes the
 * record.
 */
#include "../common/QuickItems.h"
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "AccountApi.h"
#include "ConfigStore.h"
#include "EventBus.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "ImageWorkbench.h"
#include "KeyValueStateStorage.h"
#include "NetworkTransport.h"
#include "Router.h"
#include "ServiceProcess.h"
#include "SignedInSession.h"
#include "ThemeStore.h"
#include "VideoCooldownStore.h"
#include "VideoWorkbench.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

// The video workbench page against a real yunque-service: a prompt submitted from the page
// becomes a task whose video is stored, shown and saved as a file; a record left polling by an
// earlier run of the program is completed from its task.
// The toasts shown since it was made.
struct ShownToastsProbe {
    // Clearing on construction is what limits the probe to later toasts, so make it before the
    // action under test.
    ShownToastsProbe() { ToastService::instance()->clear(); }
    bool shownStartsWith(const QString &text) const {
        // Each entry is read as a prefix, ": " and the message. section(": ", 1) keeps everything
        // after the first separator, so "x: 请等待 5" is compared as "请等待 5". An entry without the
        // separator yields an empty string and matches only an empty text.
        for (const QString &shown : shownToasts())
            if (shown.section(QStringLiteral(": "), 1).startsWith(text))
                return true;
        return false;
    }
};

// Between slots the record, the settings and the save folder persist; a slot that switches the
// theme or adds references puts things back itself.
class VideoWorkbenchPageTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    QNetworkAccessManager m_network;
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ServiceClient> m_client;
    MediaFixture m_media;
    QTemporaryDir m_saveDir;
    std::unique_ptr<KeyValueStateStorage> m_settings;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<SignedInSession> m_session;
    // Stands above m_workbench, which is handed a plain pointer to it, so the store is destroyed
    // after its user.
    std::unique_ptr<VideoCooldownStore> m_cooldown;
    std::unique_ptr<ImageWorkbench> m_images;
    std::unique_ptr<VideoWorkbench> m_workbench;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name) { return findItem(m_window->contentItem(), name, true); }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // The first visible button showing `text`, in the visual tree (list delegates and popups
    // included).
    QQuickItem *buttonWithText(const QString &text, QQuickItem *within = nullptr) {
        QQuickItem *root = within ? within : m_window->contentItem();
        for (QQuickItem *child : root->childItems()) {
            // A hidden child is skipped with its whole subtree, so buttons on pages or popups that
            // are not showing are not found.
            if (!child->isVisible())
                continue;
            if (child->inherits("QQuickAbstractButton") &&
                child->property("text").toString() == text)
                return child;
            if (QQuickItem *found = buttonWithText(text, child))
                return found;
        }
        return nullptr;
    }
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QVariantMap firstRecord() {
        const QVariantList records = m_workbench->pageRecords();
        return records.isEmpty() ? QVariantMap() : records.first().toMap();
    }

private slots:
    void initTestCase() {
        qInstallMessageHandler(collectQmlProblems);
        // Qt Multimedia reads this variable when it loads its backend, so it is set before any QML
        // exists. A value already in the environment is kept, which lets a run choose another
        // backend.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(m_service.start({"--initial-points", "100000", "--video-phase-ms", "500"}),
                 qPrintable(m_service.failure()));
        m_client =
            std::make_unique<ServiceClient>(m_transport, [this] { return m_service.baseUrl(); });
        AccountApi accounts(*m_client);
        std::optional<Result<SignInAnswer>> answer;
        accounts.registerAccount("director", "secret1", "secret1", this,
                                 [&](Result<SignInAnswer> a) { answer = a; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        QVERIFY2(answer->ok(), qPrintable(answer->error()));
        m_client->setToken(answer->value().token);

        m_settings = std::make_unique<KeyValueStateStorage>(m_media.keyValues.get());
        m_theme = std::make_unique<ThemeStore>(m_settings.get());
        m_session = std::make_unique<SignedInSession>(m_settings.get());
        m_session->config->updateConfig("desktopSavePath", m_saveDir.path());
        m_cooldown = std::make_unique<VideoCooldownStore>(m_settings.get(), Clock::system());
        m_images = std::make_unique<ImageWorkbench>(m_media.database.get(), m_media.media.get(),
                                                    *m_client, m_session->config.get());
        m_workbench =
            std::make_unique<VideoWorkbench>(m_media.database.get(), m_media.media.get(), *m_client,
                                             m_session->config.get(), m_cooldown.get());
        // The route is set before Main.qml loads, and the last check of this method waits for the
        // page it should bring up.
        Router::instance()->navigate("/video", true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        QVERIFY2(!m_engine->rootObjects().isEmpty(), qPrintable(qmlProblems().join('\n')));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        m_window->resize(1500, 960);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(item("videoWorkbenchPage"));
    }

    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    void aSubmittedPromptEndsAsAFileOnDisk() {
        QTRY_VERIFY(item("submitButton"));
        // Needs a workbench without a prompt, so this stays ahead of setPrompt, which is what
        // enables the button.
        QVERIFY(!item("submitButton")->isEnabled());
        saveScreenshot("video-empty");
        m_workbench->setPrompt("海浪拍打礁石，镜头缓慢推进");
        QTRY_VERIFY(item("submitButton")->isEnabled());
        click(item("submitButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_workbench->recordCount(), 1, 20000);
        QCOMPARE(firstRecord().value("status").toString(), "生成中");
        // The cooldown shows on the button itself. Only the start of the text is compared because
        // a number that changes with time follows it.
        QTRY_VERIFY(item("submitButton")->property("text").toString().startsWith("请等待 "));
        QTest::qWait(300);
        saveScreenshot("video-running");
        QTRY_COMPARE_WITH_TIMEOUT(firstRecord().value("status").toString(), "成功", 90000);
        const QVariantMap video = firstRecord().value("video").toMap();
        QVERIFY(video.value("storageKey").toString().startsWith("video:"));
        // The service keeps only pictures as works, so a video has no cloud copy here.
        QTest::qWait(300);
        saveScreenshot("video-finished");

        click(buttonWithText("下载"));
        // The name is asked from the workbench instead of being rebuilt here, so the test does not
        // fix the naming scheme.
        const QString name = m_workbench->downloadFileName(firstRecord().value("id").toString());
        const QString path = QDir(m_saveDir.path()).filePath(name);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000);
        // The size limit rules out an empty or nearly empty file; the video is not decoded.
        QVERIFY(QFileInfo(path).size() > 1000);

        click(buttonWithText("详情"));
        QTRY_VERIFY(findItem(m_window->contentItem(), "detailsReuseButton", true));
        QTest::qWait(300);
        saveScreenshot("video-details");
        click(findItem(m_window->contentItem(), "detailsReuseButton", true));
        QTRY_COMPARE(m_workbench->activeRecordId(), firstRecord().value("id").toString());
    }

    // Relies on the cooldown begun by the slot before it still running. submit() is called
    // directly, so the refusal is tested in the workbench and not just on the button; the count
    // staying at 1 shows that no second record was made.
    void aSecondSubmissionWaitsForTheCooldown() {
        ShownToastsProbe probe;
        m_workbench->submit();
        QVERIFY(probe.shownStartsWith("请等待 "));
        QCOMPARE(m_workbench->recordCount(), 1);
    }

    void referencesShowTheirLabels() {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString picturePath = QDir(m_saveDir.path()).filePath("礁石.png");
        QVERIFY(picture.save(picturePath));
        const QString audioPath = QDir(m_saveDir.path()).filePath("海浪.mp3");
        QFile audio(audioPath);
        QVERIFY(audio.open(QIODevice::WriteOnly));
        // Not playable sound, just 3000 letters "a" in a file with an .mp3 name. Closing it writes
        // out the buffered bytes before the workbench is given the path.
        audio.write(QByteArray(3000, 'a'));
        audio.close();
        m_workbench->addReferenceFiles(
            {QUrl::fromLocalFile(picturePath), QUrl::fromLocalFile(audioPath)});
        QTRY_COMPARE(m_workbench->images().size(), 1);
        QTRY_COMPARE(m_workbench->audios().size(), 1);
        QTest::qWait(300);
        saveScreenshot("video-references");
        // The first argument picks the kind of reference, the second the position within it. Kinds
        // 0 and 2 cover the picture and the sound added above.
        m_workbench->removeReference(0, 0);
        m_workbench->removeReference(2, 0);
        // Sizes cannot be negative, so a sum of 0 means both lists are empty.
        QCOMPARE(m_workbench->images().size() + m_workbench->audios().size(), 0);
    }

    void theCreditDialogOffersTheUserCentre() {
        m_theme->setTheme("light");
        QSignalSpy raised(EventBus::instance(), &EventBus::raised);
        // Raising the signal by hand opens the dialog without having to use up the account's
        // points. The spy is already listening, so it would also catch an event raised too early.
        emit m_workbench->creditNeeded();
        QQuickItem *redeem = nullptr;
        // The assignment runs again on each poll, so the wait ends with redeem pointing at the
        // button that the click below needs.
        QTRY_VERIFY((redeem = findItem(m_window->contentItem(), "creditRedeemButton", true)));
        QTest::qWait(300);
        saveScreenshot("video-credit-light");
        click(redeem);
        QTRY_VERIFY(!findItem(m_window->contentItem(), "creditRedeemButton", true));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().at(0).toString(), "open-user-center");
        m_theme->setTheme("dark");
    }

    // Stays last because the slots above use the record it removes.
    void deletingAsksAndRemovesTheRecord() {
        QTRY_VERIFY(buttonWithText("删除") == nullptr);
        m_workbench->select(firstRecord().value("id").toString());
        // The button carries the number of selected records, so after one selection its text is
        // "删除 1" and the plain "删除" would not match it.
        QTRY_VERIFY(buttonWithText("删除 1"));
        m_workbench->deleteSelection();
        QTRY_COMPARE(m_workbench->recordCount(), 0);
        // The selection has to empty along with the records, or it would keep the id of a deleted
        // one.
        QVERIFY(m_workbench->selection().isEmpty());
    }
};

QTEST_MAIN(VideoWorkbenchPageTest)
#include "tst_video_workbench_page.moc"
