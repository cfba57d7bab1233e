/*
 * Drives the program's main window through Qt Test to follow image generation from prompt to saved
 * file. initTestCase starts the service, registers an account, builds settings, session and
 * workbench around one signed-in client, then loads Main.qml. The slots act through the window or
 * directly on the workbench and read results back from either. Qt Test runs them in declaration
 * order, and they share one window, database and set of records, so a prompt, theme or size left
 * by one slot is what the next one meets.
 */
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "AccountApi.h"
#include "ConfigStore.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "ImageWorkbench.h"
#include "KeyValueStateStorage.h"
#include "NetworkTransport.h"
#include "Router.h"
#include "ServiceProcess.h"
#include "SignedInSession.h"
#include "ThemeStore.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are static plugins, which have to be named here to be linked in and registered;
// otherwise Main.qml could not import them.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

// The image workbench page against a real yunque-service: a prompt submitted from the page
// becomes a record whose pictures are stored, shown and saved as files; a record left running
// by an earlier run of the program is completed from the service.
class ImageWorkbenchPageTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    // Members are destroyed in reverse order: the engine with its QML goes first, then the
    // workbench, and later the client, transport and network manager beneath it. Keep each member
    // below whatever it is built from.
    QNetworkAccessManager m_network;
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ServiceClient> m_client;
    MediaFixture m_media;
    QTemporaryDir m_saveDir;
    std::unique_ptr<KeyValueStateStorage> m_settings;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<SignedInSession> m_session;
    std::unique_ptr<ImageWorkbench> m_workbench;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name) { return findItem(m_window->contentItem(), name, true); }
    void click(QQuickItem *target) {
        // A failed QVERIFY returns from this helper alone; the slot that called it goes on to its
        // next statement.
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // The first visible button showing `text`, in the visual tree (list delegates and popups
    // included).
    QQuickItem *buttonWithText(const QString &text, QQuickItem *within = nullptr) {
        // The search goes depth first and passes over a hidden child with everything below it. The
        // text must match in full, so "下载" does not stop at "下载全部(2)".
        QQuickItem *root = within ? within : m_window->contentItem();
        for (QQuickItem *child : root->childItems()) {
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
        // With no records the empty map yields an empty status string, so a waiting comparison
        // keeps polling instead of reading a missing element.
        const QVariantList records = m_workbench->records();
        return records.isEmpty() ? QVariantMap() : records.first().toMap();
    }

private slots:
    void initTestCase() {
        // Installed before anything loads, so that problems met while loading Main.qml are
        // collected and can be printed if no root object appears.
        qInstallMessageHandler(collectQmlProblems);
        QVERIFY2(m_service.start({"--initial-points", "100000"}), qPrintable(m_service.failure()));
        m_client =
            std::make_unique<ServiceClient>(m_transport, [this] { return m_service.baseUrl(); });
        AccountApi accounts(*m_client);
        // Registration answers through a callback. The optional stays empty until then, and
        // qWaitFor keeps the event loop running so the reply can arrive.
        std::optional<Result<SignInAnswer>> answer;
        accounts.registerAccount("painter", "secret1", "secret1", this,
                                 [&](Result<SignInAnswer> a) { answer = a; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        QVERIFY2(answer->ok(), qPrintable(answer->error()));
        m_client->setToken(answer->value().token);

        m_settings = std::make_unique<KeyValueStateStorage>(m_media.keyValues.get());
        m_theme = std::make_unique<ThemeStore>(m_settings.get());
        m_session = std::make_unique<SignedInSession>(m_settings.get());
        m_session->config->updateConfig("desktopSavePath", m_saveDir.path() + "/");
        // Two pictures for each submission: the success count, the two file names and the "(2)" on
        // the details button all follow from this.
        m_session->config->updateConfig("count", "2");
        m_workbench = std::make_unique<ImageWorkbench>(m_media.database.get(), m_media.media.get(),
                                                       *m_client, m_session->config.get());
        Router::instance()->navigate("/image", true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        QVERIFY2(!m_engine->rootObjects().isEmpty(), qPrintable(qmlProblems().join('\n')));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        m_window->resize(1500, 960);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(item("imageWorkbenchPage"));
    }

    // Runs after every slot. It reads the list without emptying it, so when several slots fail
    // here, start with the first.
    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    // Has to run before a prompt is set, because the empty prompt is what keeps the button
    // disabled.
    void anEmptyPageWaitsForAPrompt() {
        QTRY_VERIFY(item("generateButton"));
        QVERIFY(!item("generateButton")->isEnabled());
        QTRY_VERIFY(buttonWithText("刷新"));
        saveScreenshot("image-empty");
    }

    void aSubmittedPromptEndsAsFilesOnDisk() {
        m_workbench->setPrompt("一只橘猫在窗台上晒太阳");
        QTRY_VERIFY(item("generateButton")->isEnabled());
        click(item("generateButton"));
        QTRY_COMPARE(m_workbench->recordCount(), 1);
        // The two checks here do not wait: they have to see the running state before the pictures
        // arrive.
        QCOMPARE(firstRecord().value("status").toString(), "生成中");
        QCOMPARE(item("generateButton")->property("text").toString(), "生成中… 可继续提交");
        saveScreenshot("image-running");
        QTRY_COMPARE_WITH_TIMEOUT(firstRecord().value("status").toString(), "成功", 60000);
        const QVariantMap record = firstRecord();
        QCOMPARE(record.value("successCount").toInt(), 2);
        const QVariantList images = record.value("images").toList();
        QVERIFY(images.first().toMap().value("storageKey").toString().startsWith("image:"));
        QVERIFY(!images.first().toMap().value("ossUrl").toString().isEmpty());
        QTRY_COMPARE(item("generateButton")->property("text").toString(), "生成图片");
        QTest::qWait(300);
        saveScreenshot("image-finished");

        click(buttonWithText("下载"));
        const QString id = record.value("id").toString();
        // One click saves both pictures, numbered from 1: the record id followed by -1.png and
        // -2.png.
        for (int position : {1, 2}) {
            const QString path =
                QDir(m_saveDir.path()).filePath(QString("%1-%2.png").arg(id).arg(position));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000);
            // Existence alone would accept an empty file; loading it shows that it holds a
            // picture.
            QVERIFY(!QImage(path).isNull());
        }

        click(buttonWithText("详情"));
        QTRY_COMPARE(findItem(m_window->contentItem(), "detailsDownloadButton", true)
                         ->property("text")
                         .toString(),
                     "下载全部(2)");
        QTest::qWait(300);
        saveScreenshot("image-details");
        // The dialog's own button, on the overlay above the card's.
        click(findItem(m_window->contentItem(), "detailsReuseButton", true));
        QTRY_COMPARE(m_workbench->activeRecordId(), id);
    }

    void typingAtOpensTheReferenceMenu() {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QList<QUrl> files;
        for (const char *name : {"窗台.png", "猫.png"}) {
            const QString path = QDir(m_saveDir.path()).filePath(QString::fromUtf8(name));
            QVERIFY(picture.save(path));
            files.append(QUrl::fromLocalFile(path));
        }
        m_workbench->addReferenceFiles(files);
        QTRY_COMPARE(m_workbench->references().size(), 2);
        // Earlier slots leave a prompt behind, and the exact comparison below has to start from
        // nothing.
        m_workbench->setPrompt(QString());
        auto *input =
            qobject_cast<QQuickItem *>(item("promptInput")->property("input").value<QObject *>());
        QVERIFY(input);
        input->forceActiveFocus();
        // The character has no key code of its own, so it travels as the event's text. It also
        // puts something before the "@".
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QStringLiteral("画"),
                            Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_At, QStringLiteral("@"),
                            Qt::NoModifier);
        QObject *menu = item("promptInput")->property("menu").value<QObject *>();
        QTRY_VERIFY(menu->property("visible").toBool());
        QTest::qWait(300);
        saveScreenshot("image-mention-menu");
        // Choosing a name completes the "@" already typed instead of adding another: "画@" becomes
        // "画@image_2".
        QMetaObject::invokeMethod(item("promptInput"), "choose", Q_ARG(QVariant, "image_2"));
        QTRY_COMPARE(m_workbench->prompt(), "画@image_2");
        QVERIFY(!menu->property("visible").toBool());
        // The field still follows the prompt after the insertion (a reuse fills it).
        m_workbench->setPrompt("新的提示词");
        QTRY_COMPARE(input->property("text").toString(), "新的提示词");
    }

    // At a width of 1000 the references take the compact form, at 1500 their own column, and the
    // first check makes sure the two do not appear together. The width and the dark theme are
    // restored for the next slot.
    void narrowAndLightLayouts() {
        m_theme->setTheme("light");
        m_window->resize(1000, 900);
        QTRY_VERIFY(item("compactReferences"));
        QVERIFY(!item("referenceColumn"));
        QTest::qWait(300);
        saveScreenshot("image-narrow-light");
        m_window->resize(1500, 960);
        QTRY_VERIFY(item("referenceColumn"));
        QTest::qWait(300);
        saveScreenshot("image-wide-light");
        m_theme->setTheme("dark");
    }

    void aRecordLeftRunningIsCompletedFromTheService() {
        // What an earlier run of the program left behind: the service made the pictures of the
        // client id, but the record was still "生成中" when the program closed.
        ImageProtocol protocol(*m_client, nullptr);
        // The link between both halves of the test: the service is asked under this id and the
        // unfinished record is stored under it.
        const QString clientId = Ids::randomId();
        // A copy, so the changed model and count do not reach the session's settings, where count
        // is still "2".
        AiConfig config = m_session->config->config();
        config.model = config.imageModel;
        config.count = "1";
        std::optional<Result<QList<GeneratedImage>>> made;
        protocol.requestGeneration(config, "山", {CancelToken(), clientId}, this,
                                   [&](Result<QList<GeneratedImage>> r) { made = r; });
        QTRY_VERIFY_WITH_TIMEOUT(made.has_value(), 30000);
        QVERIFY(made->ok());
        // Written straight to the logs, past the normal submission. The record expects two
        // pictures but the service made one, so completing it gives 1 success and 2 - 1 = 1
        // failure, with the status still "成功".
        m_workbench->logs().write({{"id", clientId},
                                   {"createdAt", double(QDateTime::currentMSecsSinceEpoch())},
                                   {"prompt", "山"},
                                   {"status", "生成中"},
                                   {"phaseText", "生成中"},
                                   {"imageCount", 2},
                                   {"expectedCount", 2}});
        QTRY_VERIFY_WITH_TIMEOUT(m_workbench->record(clientId).value("status") == "成功", 30000);
        QCOMPARE(m_workbench->record(clientId).value("successCount").toInt(), 1);
        QCOMPARE(m_workbench->record(clientId).value("failCount").toInt(), 1);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// for the slots to be found.
QTEST_MAIN(ImageWorkbenchPageTest)
#include "tst_image_workbench_page.moc"
