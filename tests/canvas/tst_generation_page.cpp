/*
 * Loads the canvas editor page in a window over one prepared board, then drives its configuration
 * nodes, pop-overs and task list with synthetic clicks and keys. initTestCase builds the stores,
 * host, board and window once and the tests share them, so a test that edits the board takes its
 * edits back with undo. Items are found by object name, and results are read from the document,
 * the selection, the task store or the items' own properties. One test swaps the page's runner for
 * a recording fake. QML problems gathered along the way fail the test in whose cleanup they are
 * found.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGenerationTasks.h"
#include "CanvasStore.h"
#include "ConfigStore.h"
#include "DashboardQuery.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "Router.h"
#include "SelectionModel.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML module is usable only if its plugin is referenced from the program.
// Without these lines the linker may drop the plugins, and the page's imports would then fail at
// load.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

// Stands in for the board's runner: which nodes run, and what the node body asked of it.
class FakeGeneration : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList runningNodeIds MEMBER runningNodeIds NOTIFY runningChanged)

public:
    // Q_INVOKABLE lets QML call this by name on a plain QObject pointer, so the name and the
    // argument order must match what the node body calls.
    Q_INVOKABLE void runNodeGeneration(const QString &nodeId, const QString &mode,
                                       const QString &prompt) {
        // The parts are joined in argument order, and an empty prompt still leaves its separator:
        // mode "image" on "config" without a prompt gives "run|config|image|".
        calls << QStringList{"run", nodeId, mode, prompt}.join('|');
    }
    Q_INVOKABLE void requestStop(const QString &nodeId) { calls << "stop|" + nodeId; }
    // Tests change the running set through here because assigning a MEMBER property from C++ emits
    // nothing. Without the signal, QML bindings on runningNodeIds would keep the old list.
    void setRunning(const QStringList &ids) {
        runningNodeIds = ids;
        emit runningChanged();
    }

    QStringList runningNodeIds;
    // Oldest call first and never cleared, so a test can compare the whole list after the first
    // click and has to use last() for later ones.
    QStringList calls;

signals:
    void runningChanged();
};

// The configuration node's controls and its parameter pop-overs on the editor page, as a user
// meets them; screenshots go to YUNQUE_SCREENSHOT_DIR when it is set.
class GenerationPageTest : public QObject {
    Q_OBJECT

    MediaFixture m_media;
    // Members are destroyed in reverse order. The stores below are handed raw pointers to this
    // storage, the media fixture and the secrets, so those are declared first, and the engine
    // comes last among the owners so that the QML goes before the objects it uses.
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<ThemeStore> m_theme;
    MemorySecretStore m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<CanvasGenerationTaskStore> m_tasks;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine as its root object; null until initTestCase has loaded the window.
    QQuickWindow *m_window = nullptr;
    QString m_board;

    // Searches the whole window afresh on each call. A null result means no visible match, which
    // is how the tests check that a panel has closed.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    // Dereferences the page item without a check, so it may be called only once the page is
    // visible. initTestCase waits for "canvasArea" before its first use.
    CanvasEditor *editor() {
        return item("canvasEditorPage")->property("editor").value<CanvasEditor *>();
    }
    // The delegate drawing the node `id`.
    QQuickItem *nodeItem(const QString &id, QQuickItem *root = nullptr) {
        // Callers leave root out to start at the window; the recursion passes each child in turn,
        // depth first.
        root = root ? root : m_window->contentItem();
        // Both properties are required: an item that merely carries a nodeId is passed over,
        // because reading a property that doesn't exist gives an invalid QVariant.
        if (root->isVisible() && root->property("nodeId").toString() == id &&
            root->property("generationMode").isValid())
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = nodeItem(id, child))
                return found;
        }
        return nullptr;
    }
    // The three configuration nodes use the same object names for their controls, so a search has
    // to be limited to one node. Null can mean that the control is hidden or that the node isn't
    // drawn, so a negative check needs other proof that the node is there.
    QQuickItem *inNode(const QString &id, const QString &name) {
        QQuickItem *node = nodeItem(id);
        return node ? findVisibleItem(node, name) : nullptr;
    }
    // The id must exist on the board. Look the node up again after an edit instead of keeping the
    // reference; QTRY_COMPARE does so by itself, since it evaluates its expression on each
    // attempt.
    const CanvasNode &node(const QString &id) { return *editor()->document()->node(id); }
    // A failed QVERIFY returns from this helper only. A null target is recorded as a failure and
    // not clicked, but the calling test carries on with its next line.
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    void saveScreenshot(const QString &name) {
        // Gives running transitions and the repaint after a theme change time to finish before the
        // picture is taken.
        QTest::qWait(200);
        ::saveScreenshot(m_window, name);
    }

private slots:
    void initTestCase() {
        // Installed before anything is built, so that messages from loading the page are gathered
        // too.
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_storage);
        m_auth = std::make_unique<AuthStore>(&m_storage, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        m_tasks = std::make_unique<CanvasGenerationTaskStore>(m_media.database.get());
        // No service answers; the queue section's failed requests stay quiet.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        const Result<AppContext> context = AppContext::build();
        // A failed check in initTestCase makes Qt Test skip the test functions, so they don't run
        // with a null host or window.
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();

        // The natural size stored on the node below matches this 600x400 image, and the node's
        // 300x200 frame keeps the same 3:2 ratio.
        const QString key =
            m_media.storeImage(MediaFixture::png({600, 400}, QColor(0x3b, 0x82, 0xf6)));
        m_board = m_store->createProject("生成配置");
        CanvasProjectPatch patch;
        // Tests rely on these values: size "1:1" and count 3 appear in the parameter summary, and
        // undo has to bring them and the model back. Rectangles are x, y, width, height. They
        // don't overlap and reach at most x 1244 and y 730, which fits the 1400x900 window at zoom
        // 1.
        patch.nodes = QList<CanvasNode>{
            make("text", "note", {40, 90, 300, 180},
                 {{"content", "海边的白色风筝"}, {"status", "success"}}),
            make("image", "picture", {40, 310, 300, 200},
                 {{"content", "file:///pending"},
                  {"storageKey", key},
                  {"naturalWidth", 600},
                  {"naturalHeight", 400},
                  {"status", "success"}}),
            make("config", "config", {420, 90, 384, 300},
                 {{"generationMode", "image"},
                  {"size", "1:1"},
                  {"count", 3},
                  {"model", "gpt-image-1"}}),
            make("config", "videoConfig", {860, 90, 384, 300}, {{"generationMode", "video"}}),
            make("config", "textConfig", {860, 430, 384, 300}, {{"generationMode", "text"}}),
            make("image", "emptyPicture", {420, 460, 340, 240}),
        };
        // Only "config" gets inputs, one text and one picture. "textConfig" stays unconnected,
        // which lets a test see its generate button disabled.
        patch.connections =
            QList<CanvasConnection>{{"c1", "note", "config", {}}, {"c2", "picture", "config", {}}};
        patch.viewport = viewportAt(0, 0, 1);
        m_store->updateProject(m_board, patch);
        // The route carries the board's id, so the board is saved and the route set before the
        // page is created.
        Router::instance()->navigate("/canvas/edit?id=" + m_board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The Loader needs focus: true because it is a focus scope; without it, key presses
        // wouldn't reach the page inside.
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        // A failed load leaves no root object, and constFirst() on an empty list is undefined.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(item("canvasArea"));
        QTRY_VERIFY(editor()->loaded());
        QTest::qWait(300);
    }

    // Qt Test runs this after each test function. The exchange empties the list while reading it,
    // so one warning fails one test and the next starts with none.
    void cleanup() {
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void eachModeShowsItsControls() {
        QVERIFY(nodeItem("config"));
        QQuickItem *imageParameters = inNode("config", "parameterButton");
        QVERIFY(imageParameters);
        QVERIFY2(imageParameters->property("text").toString().endsWith(" · 3 张"),
                 qPrintable(imageParameters->property("text").toString()));
        QVERIFY(imageParameters->property("text").toString().contains("1:1"));
        QQuickItem *videoParameters = inNode("videoConfig", "parameterButton");
        QVERIFY(videoParameters);
        QVERIFY(!videoParameters->property("text").toString().isEmpty());
        // Text mode has no parameters to set. The loop below finds the mode switch in
        // "textConfig", which shows that the button is missing from a node that is really drawn.
        QVERIFY(!inNode("textConfig", "parameterButton"));
        for (const QString id : {"config", "videoConfig", "textConfig"}) {
            QVERIFY2(inNode(id, "modeSwitch"), qPrintable(id));
            QVERIFY2(inNode(id, "configModelPicker"), qPrintable(id));
        }
        // The picker shows the node's own model.
        QCOMPARE(inNode("config", "configModelPicker")->property("value").toString(),
                 QStringLiteral("gpt-image-1"));

        Theme::instance()->setMode("dark");
        saveScreenshot("config-node-modes-dark");
        Theme::instance()->setMode("light");
        saveScreenshot("config-node-modes-light");
    }

    // Right moves the switch from image to text, then to video. Each press has to be a single undo
    // step that covers both the mode and the dropped model, because two undos must restore "image"
    // together with "gpt-image-1".
    void theModeSwitchWritesTheModeAndDropsTheModel() {
        QQuickItem *modes = inNode("config", "modeSwitch");
        QVERIFY(modes);
        modes->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(node("config").generationMode(), QStringLiteral("text"));
        QVERIFY(!node("config").metadata.contains("model"));
        QTRY_VERIFY(!inNode("config", "parameterButton"));
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(node("config").generationMode(), QStringLiteral("video"));
        QTRY_VERIFY(inNode("config", "parameterButton"));
        editor()->undo();
        editor()->undo();
        QTRY_COMPARE(node("config").generationMode(), QStringLiteral("image"));
        QCOMPARE(node("config").metadata.value("model").toString(), QStringLiteral("gpt-image-1"));
        // The document is already back, but the delegate and the switch have to follow it as well,
        // rather than keep the value the keys gave them.
        QTRY_COMPARE(nodeItem("config")->property("generationMode").toString(),
                     QStringLiteral("image"));
        QCOMPARE(modes->property("currentValue").toString(), QStringLiteral("image"));
    }

    void theImagePopoverWritesCountAndSizeToTheNode() {
        Theme::instance()->setMode("dark");
        // Starts from an empty selection, so that a node selected after the click could only come
        // from that click.
        editor()->clearSelection();
        QQuickItem *button = inNode("config", "parameterButton");
        QVERIFY(button);
        click(button);
        QTRY_VERIFY(item("imageParameterPanel"));
        // The press went to the button, not to the board under it.
        QVERIFY(editor()->selection()->selectedNodeIds().isEmpty());
        QQuickItem *panel = item("imageParameterPanel");
        QCOMPARE(panel->width(), 356.0);
        // The panel's rectangle in window coordinates has to lie wholly inside the window; on
        // failure the message prints the position and size.
        const QRectF onScreen(panel->mapToScene(QPointF(0, 0)), panel->size());
        QVERIFY2(QRectF(0, 0, m_window->width(), m_window->height()).contains(onScreen),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(onScreen.x())
                                .arg(onScreen.y())
                                .arg(onScreen.width())
                                .arg(onScreen.height())));
        saveScreenshot("image-parameter-popover");

        QQuickItem *count = findVisibleItem(panel, "countSlider");
        QVERIFY(count);
        count->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Right);
        // One key press is one slider step, from 3 to 4.
        QTRY_COMPARE(node("config").metadata.value("count"), QJsonValue(4));
        click(findVisibleItem(panel, "ratio-16:9"));
        QTRY_COMPARE(node("config").metadata.value("size").toString(), QStringLiteral("16:9"));
        // A configuration node keeps its shape; the summary follows the node.
        QCOMPARE(node("config").width, 384.0);
        QTRY_VERIFY(button->property("text").toString().endsWith(" · 4 张"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("imageParameterPanel"));

        // Undo runs backwards: the ratio, changed last, returns first, then the count. Each
        // control has therefore made its own undo step.
        editor()->undo();
        QCOMPARE(node("config").metadata.value("size").toString(), QStringLiteral("1:1"));
        editor()->undo();
        QCOMPARE(node("config").metadata.value("count"), QJsonValue(3));
        QTRY_VERIFY(button->property("text").toString().endsWith(" · 3 张"));
    }

    void theVideoPopoverOpensAndClosesWithItsCross() {
        QQuickItem *button = inNode("videoConfig", "parameterButton");
        click(button);
        QTRY_VERIFY(item("videoParameterPanel"));
        saveScreenshot("video-parameter-popover");
        click(item("closeVideoParameters"));
        QTRY_VERIFY(!item("videoParameterPanel"));
    }

    void generateFollowsTheInputsAndTheRunningState() {
        QCOMPARE(inNode("config", "textCounter")->property("value").toString(),
                 QStringLiteral("1 个"));
        QCOMPARE(inNode("config", "imageCounter")->property("value").toString(),
                 QStringLiteral("1 张"));
        QCOMPARE(inNode("config", "videoCounter")->property("value").toString(),
                 QStringLiteral("0 个"));
        QCOMPARE(inNode("textConfig", "textCounter")->property("value").toString(),
                 QStringLiteral("0 个"));
        // The page passes its runner and its composer in: "组装提示词" opens and closes the
        // composer under the node.
        QVERIFY(inNode("config", "generateButton"));
        QQuickItem *composer = inNode("config", "composerButton");
        QVERIFY(composer);
        click(composer);
        QTRY_VERIFY(item("composerPanel"));
        QCOMPARE(editor()->panelNodeId(), QStringLiteral("config"));
        click(composer);
        QTRY_VERIFY(!item("composerPanel"));

        // The fake lives on the stack, so the loop at the end sets the property to null before it
        // goes out of scope. Writing a QML property from C++ also removes its binding: after this
        // test the two nodes hold no runner, not the page's own.
        FakeGeneration generation;
        for (const QString id : {"config", "textConfig"})
            nodeItem(id)->setProperty("generation", QVariant::fromValue<QObject *>(&generation));
        QQuickItem *generate = inNode("config", "generateButton");
        QVERIFY(generate);
        QCOMPARE(generate->property("text").toString(), QStringLiteral("生成"));
        // The node has no prompt of its own; its connected inputs are enough to enable the button.
        QVERIFY(generate->isEnabled());
        // Nothing connected and no prompt: nothing to send.
        QQuickItem *idle = inNode("textConfig", "generateButton");
        QVERIFY(!idle->isEnabled());
        // An edit made through the document goes onto the undo stack, so the undo below removes
        // the prompt and the button is disabled again.
        editor()->document()->updateNode("textConfig", [](CanvasNode &target) {
            target.setMetadataField("prompt", "写一句广告词");
        });
        QTRY_VERIFY(idle->isEnabled());
        click(idle);
        // Comparing the whole list also proves that one click made exactly one call.
        QCOMPARE(generation.calls, QStringList{"run|textConfig|text|写一句广告词"});
        editor()->undo();
        QTRY_VERIFY(!idle->isEnabled());

        editor()->clearSelection();
        click(generate);
        QCOMPARE(generation.calls.last(), QStringLiteral("run|config|image|"));
        QVERIFY(editor()->selection()->selectedNodeIds().isEmpty());
        // The label follows runningNodeIds, not the click: the button reads "停止" once the id is
        // listed, and after the stop click it changes back only when the list is emptied.
        generation.setRunning({"config"});
        QTRY_COMPARE(generate->property("text").toString(), QStringLiteral("停止"));
        QCOMPARE(generate->property("accessibleName").toString(), QStringLiteral("停止生成"));
        saveScreenshot("config-node-running");
        click(generate);
        QCOMPARE(generation.calls.last(), QStringLiteral("stop|config"));
        generation.setRunning({});
        QTRY_COMPARE(generate->property("text").toString(), QStringLiteral("生成"));
        for (const QString id : {"config", "textConfig"})
            nodeItem(id)->setProperty("generation", QVariant::fromValue<QObject *>(nullptr));
    }

    void theTaskListShowsRowsAndTheLiveQueue() {
        Theme::instance()->setMode("light");
        QQuickItem *panel = item("taskListPanel");
        QVERIFY(panel);
        QCOMPARE(panel->width(), 268.0);
        // The task store has to be empty here. The generate clicks in the test before went to the
        // fake, which adds no tasks.
        QVERIFY(item("noTasks"));
        QVERIFY(!item("queueSection"));

        // Adds a running task on this board; the calls below then change progress and outcome
        // through the store.
        const auto task = [this](const QString &id, const QString &nodeId, const QString &kind,
                                 const QString &title, int total) {
            CanvasGenerationTask added;
            added.id = id;
            added.projectId = m_board;
            added.nodeId = nodeId;
            added.kind = kind;
            added.title = title;
            added.status = "running";
            added.total = total;
            m_tasks->add(added);
        };
        // Added in reverse of the expected display order. "gone" is no node on this board, which
        // the click on that row needs later.
        task("t3", "gone", "text", "文案", 1);
        task("t2", "picture", "video", "风筝视频", 1);
        task("t1", "config", "image", "海边的风筝", 3);
        task("other", "config", "image", "别的板", 1);
        m_tasks->setCompleted("t1", 1);
        m_tasks->finish("t2", false, "余额不足，请充值后重试");
        m_tasks->finish("t3", true);
        // Copies the task, moves the copy to another board and adds it under the same id. The list
        // must then show three rows, not four.
        m_tasks->add([this] {
            CanvasGenerationTask elsewhere = *m_tasks->task("other");
            elsewhere.projectId = "another-board";
            return elsewhere;
        }());

        QList<QQuickItem *> rows;
        // A std::function, because a lambda held in an auto variable can't call itself by name.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            if (at->objectName() == "taskRow" && at->isVisible())
                rows << at;
            for (QQuickItem *child : at->childItems())
                collect(child);
        };
        // The comma expression clears and refills rows on each attempt; otherwise rows from
        // earlier tries would pile up and the size could pass 3. The outer parentheses keep the
        // commas inside one macro argument.
        QTRY_VERIFY((rows.clear(), collect(panel), rows.size() == 3));
        // The list's children come in the order they were made, not always the order shown.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList statuses;
        for (QQuickItem *row : rows)
            statuses << findItem(row, "taskStatus")->property("text").toString();
        // Newest first: t1 was added last among this board's tasks.
        QCOMPARE(statuses, (QStringList{"生成中 1/3", "余额不足，请充值后重试", "已完成"}));
        // The running task shows progress but can't be removed; the failed one is the other way
        // round.
        QVERIFY(findVisibleItem(rows[0], "taskProgress"));
        QVERIFY(!findVisibleItem(rows[1], "taskProgress"));
        QVERIFY(!findVisibleItem(rows[0], "removeTask"));
        QVERIFY(findVisibleItem(rows[1], "removeTask"));
        QVERIFY(findVisibleItem(panel, "clearFinishedTasks"));
        QVERIFY(!item("noTasks"));

        // The live queue, from the dashboard answer another reader just fetched.
        QJsonArray list;
        list.append(QJsonObject{{"status", "processing"},
                                {"nickname", "小云"},
                                {"freeUnlimited", true},
                                {"modelLabel", "即梦 3.0"}});
        list.append(QJsonObject{{"status", "queued"}, {"queuePosition", 1}});
        list.append(QJsonObject{{"status", "queued"}, {"queuePosition", 2}, {"nickname", "云雀"}});
        // Writing to the cache under the dashboard's key feeds the panel without a request, so the
        // section appears although no service answers.
        QueryCache::instance()->setData(DashboardQuery::kKey,
                                        QJsonObject{{"queue", QJsonObject{{"total", 3},
                                                                          {"processingCount", 1},
                                                                          {"queuedCount", 2},
                                                                          {"myStatus", "queued"},
                                                                          {"myQueuePosition", 2},
                                                                          {"list", list}}}});
        QTRY_VERIFY(findVisibleItem(panel, "queueSection"));
        // The chip is built from processingCount 1 and queuedCount 2. Position 2 in the queue
        // leaves 2 - 1 = 1 ahead, as the detail line says.
        QCOMPARE(findVisibleItem(panel, "queueChip")->property("text").toString(),
                 QStringLiteral("⚡1 · 2排队"));
        QCOMPARE(findVisibleItem(panel, "myQueueTitle")->property("text").toString(),
                 QStringLiteral("你排第 2 位"));
        QCOMPARE(findVisibleItem(panel, "myQueueDetail")->property("text").toString(),
                 QStringLiteral("前面 1 个"));
        saveScreenshot("task-list-and-queue-light");
        Theme::instance()->setMode("dark");
        saveScreenshot("task-list-and-queue-dark");

        // A row centres its node at the current zoom and selects it; a row whose node is gone
        // does nothing.
        editor()->clearSelection();
        const double zoom = editor()->viewport()->value().k;
        click(rows[1]);
        QTRY_COMPARE(editor()->selection()->selectedNodeIds(), QStringList{"picture"});
        QCOMPARE(editor()->viewport()->value().k, zoom);
        const QPointF centre =
            QRectF(node("picture").position, QSizeF(node("picture").width, node("picture").height))
                .center();
        // The picture's centre is (40 + 300/2, 310 + 200/2) = (190, 410). The view may take a
        // moment to get there, and a distance under 2 counts as centred.
        QTRY_VERIFY(QLineF(centre, editor()->viewport()->viewCentre()).length() < 2);
        click(rows[2]);
        // Nothing should change after this click, so there is no condition to poll for; a fixed
        // wait gives a wrong selection time to show up.
        QTest::qWait(100);
        QCOMPARE(editor()->selection()->selectedNodeIds(), QStringList{"picture"});

        // Finished rows go one by one or all at once; the running one and other boards' stay.
        click(findVisibleItem(rows[1], "removeTask"));
        QTRY_VERIFY(!m_tasks->task("t2"));
        QVERIFY(m_tasks->task("t3"));
        click(findVisibleItem(panel, "clearFinishedTasks"));
        QTRY_VERIFY(!m_tasks->task("t3"));
        QVERIFY(m_tasks->task("t1"));
        QVERIFY(m_tasks->task("other"));
        // The header loses "清除已完成"; its row is laid out again before the next click.
        QTRY_VERIFY(!findVisibleItem(panel, "clearFinishedTasks"));
        QTest::qWait(100);

        // Collapsed, it is one button with the running count.
        click(findVisibleItem(panel, "collapseTasks"));
        QQuickItem *expand = nullptr;
        // The assignment sits inside the polled expression, so expand holds the button as soon as
        // it is found.
        QTRY_VERIFY((expand = findVisibleItem(panel, "expandTasks")));
        // Only t1 counts: t2 and t3 have been removed, and "other", though still running, belongs
        // to another board.
        QCOMPARE(expand->property("text").toString(), QStringLiteral("任务 1"));
        QCOMPARE(expand->property("accessibleName").toString(), QStringLiteral("展开任务列表"));
        saveScreenshot("task-list-collapsed");
        click(expand);
        QTRY_VERIFY(findVisibleItem(panel, "collapseTasks"));
    }
};

// The Q_OBJECT classes are declared in a .cpp, so the moc output has to be included after them;
// without it their meta-objects would be undefined at link time.
QTEST_MAIN(GenerationPageTest)
#include "tst_generation_page.moc"
