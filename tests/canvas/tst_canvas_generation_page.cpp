/*
 * Loads the editor page into a real window and plays one generation through it with a mouse click.
 * initTestCase starts the service, signs in, builds the stores, saves a prepared board, sets the
 * route to it and only then loads the page, since the page finds its board through the route. The
 * test reaches the page's own editor and generation through QML properties, so it sees the objects
 * the user would be working with. QML messages are collected throughout and fail the test in
 * cleanup.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../common/ServiceProcess.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AccountApi.h"
#include "AiConfig.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "CanvasStore.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "Router.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be imported by name, or the engine cannot find them when
// the page is loaded.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

// The user's story on the editor page against a real yunque-service: two pictures and a text
// wired into a configuration node, "生成" pressed, three pictures arrive in a group and the task
// list says so. Screenshots go to YUNQUE_SCREENSHOT_DIR when it is set.
class CanvasGenerationPageTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    MediaFixture m_media;
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<ThemeStore> m_theme;
    MemorySecretStore m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<CanvasGenerationTaskStore> m_tasks;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Belongs to the engine as its root object, so it is valid only while m_engine lives.
    QQuickWindow *m_window = nullptr;

    // Searches again on each call and needs m_window to be set. A tree that was rebuilt in the
    // meantime is no problem.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    // Taken from the page, so the test works on the editor the page shows. The page item must
    // already exist, which initTestCase waits for.
    CanvasEditor *editor() {
        return item("canvasEditorPage")->property("editor").value<CanvasEditor *>();
    }
    CanvasGeneration *generation() {
        return item("canvasEditorPage")->property("generation").value<CanvasGeneration *>();
    }
    // Depth first, parent before children. The id alone is not enough for a match: the item must
    // also have a generationMode property, and an invalid variant means that it has none.
    QQuickItem *nodeItem(const QString &id, QQuickItem *root) {
        if (root->isVisible() && root->property("nodeId").toString() == id &&
            root->property("generationMode").isValid())
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = nodeItem(id, child))
                return found;
        }
        return nullptr;
    }
    QStringList madeFrom(const QString &id) {
        QStringList ids;
        for (const CanvasConnection &c : editor()->document()->connections())
            if (c.fromNodeId == id)
                ids.append(c.toNodeId);
        return ids;
    }

private slots:
    void initTestCase() {
        // Installed before anything else so that messages from loading the page are caught as
        // well; cleanup reports them after the first test.
        qInstallMessageHandler(collectQmlProblems);
        QVERIFY2(m_service.start({"--initial-points", "100000", "--gateway-rate", "1000"}),
                 qPrintable(m_service.failure()));
        // The shared client is given no address here, so the variable must be set before its first
        // use for registration to reach the test service.
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
        // Points at the loopback interface, which keeps any update check on this machine.
        qputenv("YUNQUE_UPDATE_MANIFEST_URL",
                "http://127.0.0.1:9/projects/yunque/releases/latest.json");
        ServiceClient &client = ServiceClient::instance();
        AccountApi accounts(client);
        std::optional<Result<SignInAnswer>> answer;
        accounts.registerAccount("story_teller", "secret1", "secret1", this,
                                 [&](Result<SignInAnswer> a) { answer.emplace(std::move(a)); });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY2(answer->ok(), qPrintable(answer->error()));
        client.setToken(answer->value().token);

        // The stores come before AppContext::build, which takes no arguments and whose result must
        // be ok before the host is made from it.
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_storage);
        m_auth = std::make_unique<AuthStore>(&m_storage, &m_secrets, client);
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        AiConfig config = AiDefaults::config();
        config.model.clear();
        config.size = "1024x1024";
        m_config->setConfig(config);
        m_tasks = std::make_unique<CanvasGenerationTaskStore>(m_media.database.get());
        const Result<AppContext> context = AppContext::build();
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();

        const QString red =
            m_media.storeImage(MediaFixture::png({600, 400}, QColor(0xef, 0x44, 0x44)));
        const QString green =
            m_media.storeImage(MediaFixture::png({600, 400}, QColor(0x10, 0xb9, 0x81)));
        const QString board = m_store->createProject("海边");
        CanvasProjectPatch patch;
        // The content is only a placeholder address; the storage key names the stored picture. The
        // 300 x 200 node boxes keep the 3:2 shape of the 600 x 400 pictures.
        const auto picture = [](const QString &key) {
            return QJsonObject{{"content", "file:///pending"},
                               {"storageKey", key},
                               {"naturalWidth", 600},
                               {"naturalHeight", 400},
                               {"status", "success"}};
        };
        patch.nodes = QList<CanvasNode>{
            make("image", "red", {40, 120, 300, 200}, picture(red)),
            make("image", "green", {40, 360, 300, 200}, picture(green)),
            make("text", "note", {40, 600, 300, 160},
                 {{"content", "黄昏时分的海边小镇"}, {"status", "success"}}),
            make("config", "config", {420, 300, 384, 300},
                 {{"generationMode", "image"}, {"size", "1024x1024"}, {"count", 3}}),
        };
        patch.connections = QList<CanvasConnection>{{"c1", "red", "config", {}},
                                                    {"c2", "green", "config", {}},
                                                    {"c3", "note", "config", {}}};
        patch.viewport = viewportAt(0, 0, 0.8);
        // The board has to be saved with its nodes before the route names it and the page opens
        // it.
        m_store->updateProject(board, patch);
        Router::instance()->navigate("/canvas/edit?id=" + board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        // Broken QML leaves no root object, and taking the first of an empty list is not allowed.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The Loader and the board may finish after the window is shown. editor() looks up the
        // page item, so the page is awaited first.
        QTRY_VERIFY(item("canvasArea"));
        QTRY_VERIFY(editor()->loaded());
    }

    void cleanupTestCase() {
        // The engine and its items go first, while the stores and services made in initTestCase
        // still exist.
        m_engine.reset();
        qunsetenv("YUNQUE_CENTRAL_URL");
    }

    void cleanup() {
        // Taking the list and leaving an empty one charges each message to the test in which it
        // appeared.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void generatePressedMakesAGroupOfThreePictures() {
        // The prompt is written to the document and not typed; the button is then awaited until it
        // is enabled.
        editor()->document()->updateNode("config", [](CanvasNode &node) {
            node.setMetadataField("prompt", "把两张图融合成一张海报");
        });
        QTRY_VERIFY(nodeItem("config", m_window->contentItem()));
        QQuickItem *button =
            findVisibleItem(nodeItem("config", m_window->contentItem()), "generateButton");
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled());
        // The board is shown at scale 0.8, so the middle of the button in its own coordinates must
        // be mapped to the window before clicking there.
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        // The start is awaited before the end: right after the click the run may not have begun,
        // and "not running" would be true too early.
        QTRY_VERIFY_WITH_TIMEOUT(generation()->isRunning("config"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!generation()->isRunning("config"), 60000);

        // Configuration node to one root, root to three members: the same chain the run builds in
        // the document.
        const QStringList roots = madeFrom("config");
        QCOMPARE(roots.size(), 1);
        const QStringList members = madeFrom(roots.first());
        QCOMPARE(members.size(), 3);
        for (const QString &id : members) {
            const CanvasNode *member = editor()->document()->node(id);
            QCOMPARE(member->status(), QStringLiteral("success"));
            QCOMPARE(QImage(QUrl(member->content()).toLocalFile()).size(), QSize(1024, 1024));
        }
        // The test never hands this store to the page, so finding the task here shows that the
        // page's run reports to the shared list.
        const std::optional<CanvasGenerationTask> task = m_tasks->task("config");
        QVERIFY(task);
        QCOMPARE(task->status, QStringLiteral("success"));
        QCOMPARE(task->completed, 3);

        // The run selected the configuration node and opened its composer; the group is shown
        // on its own.
        editor()->closePanel();
        editor()->zoomTo(0.5);
        editor()->focusNode(members.at(1));
        Theme::instance()->setMode("light");
        // Leaves time for the theme and the view to settle before the picture is taken.
        QTest::qWait(500);
        ::saveScreenshot(m_window, "generation-finished-group-light");
        Theme::instance()->setMode("dark");
        QTest::qWait(300);
        ::saveScreenshot(m_window, "generation-finished-group-dark");
        // The theme is a singleton, so it is put back to light at the end.
        Theme::instance()->setMode("light");
    }
};

QTEST_MAIN(CanvasGenerationPageTest)
#include "tst_canvas_generation_page.moc"
