/*
 * Opens each image tool from the toolbar that appears over the picture node, works its dialog with
 * mouse and keys, and then reads the editor's document to see what was made. The tests share one
 * board and window set up in initTestCase. New nodes are recognised by their connection from
 * "picture", and each test that makes some deletes them at the end. The next test's count depends
 * on that, as does the last one, which expects the picture to be alone on the board.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "QuickToolSettings.h"
#include "Router.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)

namespace {
// A picture with something to look at: sky, sea, a sun.
QByteArray scenery(QSize size) {
    // The two rectangles must cover the whole image, as its pixels start undefined. For 1200 x 800
    // the sky takes rows 0 to 479 and the sea starts at 480. The sea's height is the full 800, and
    // the painter clips what passes the bottom edge.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), size.height() * 3 / 5, QColor(0x7d, 0xc4, 0xf5));
    painter.fillRect(0, size.height() * 3 / 5, size.width(), size.height(),
                     QColor(0x1e, 0x5a, 0x9c));
    painter.setBrush(QColor(0xf5, 0x9e, 0x0b));
    painter.setPen(Qt::NoPen);
    // For 1200 x 800 the sun is centred on (800, 266) with a radius of 100, so it lies wholly in
    // the sky.
    painter.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 3), size.height() / 8,
                        size.height() / 8);
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The image tools as a user meets them: each dialog opened from the picture node's toolbar,
// crop and split confirmed into connected nodes, upscale and super-resolution looked at and
// closed, in both themes. Screenshots go to YUNQUE_SCREENSHOT_DIR when it is set.
class ImageToolsPageTest : public QObject {
    Q_OBJECT

    MediaFixture m_media;
    // The stores keep pointers to the storage and media members, so these are declared first and
    // destroyed last. The engine comes after the stores and the host so that the page goes before
    // what it uses.
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<QuickToolSettings> m_quickTools;
    MemorySecretStore m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_board;

    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    bool opened(const QString &name) {
        const QObject *popup = m_window->findChild<QObject *>(name);
        return popup && popup->property("opened").toBool();
    }
    // Tells whether the object is still in the tree, shown or not. A dialog that is merely closed
    // but kept would still count.
    bool exists(const QString &name) { return m_window->findChild<QObject *>(name) != nullptr; }
    // Asked from the page on each call. The page must be loaded and visible, which initTestCase
    // waits for.
    CanvasEditor *editor() {
        return item("canvasEditorPage")->property("editor").value<CanvasEditor *>();
    }
    // Reads the position as it is at this moment, so the item must have stopped moving.
    QPoint centreOf(QQuickItem *target) {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // Goes through the live viewport, so positions given in board units stay right whatever the
    // pan and zoom. The board starts at a scale of 0.8.
    QPoint screen(QPointF world) { return editor()->viewport()->worldToScreen(world).toPoint(); }
    // A move to where the pointer already is may bring no hover change, so it first goes one pixel
    // below the target. The pause gives the toolbar time to react.
    void hover(QPointF world) {
        QTest::mouseMove(m_window, screen(world) + QPoint(0, 1));
        QTest::mouseMove(m_window, screen(world));
        QTest::qWait(100);
    }
    void saveScreenshot(const QString &name) {
        QTest::qWait(250);
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void closePopups() {
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::qWait(250);
    }
    // Opens `tool` from the picture node's toolbar.
    void openTool(const QString &tool, const QString &dialog) {
        editor()->clearSelection();
        hover({700, 280});
        QTRY_VERIFY(item("nodeTool-" + tool));
        click(item("nodeTool-" + tool));
        QTRY_VERIFY2(opened(dialog), qPrintable(qmlProblems().join('\n')));
    }
    // Returns copies, so the list stays usable after the nodes are deleted. The target is
    // dereferenced unchecked: a connection from the picture must end at a node that exists, so
    // deleting a node has to take its connections with it.
    QList<CanvasNode> madeFromPicture() {
        QList<CanvasNode> made;
        for (const CanvasConnection &link : editor()->document()->connections()) {
            if (link.fromNodeId == QLatin1String("picture"))
                made.append(*editor()->document()->node(link.toNodeId));
        }
        return made;
    }
    // Sets both the stored choice and the Theme object the page draws with, then waits for the
    // repaint.
    void setTheme(const QString &mode) {
        m_theme->setTheme(mode);
        Theme::instance()->setMode(mode);
        QTest::qWait(100);
    }

private slots:
    void initTestCase() {
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_storage);
        m_quickTools = std::make_unique<QuickToolSettings>(m_media.keyValues.get());
        // Must come before the service client is first used here, so that its requests go to this
        // machine. Silencing the category keeps its warnings away from the problem collector.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        m_auth = std::make_unique<AuthStore>(&m_storage, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        m_auth->setAuth("token-tools", QJsonObject{{"username", "lark"}, {"nickname", "云雀"}});
        const Result<AppContext> context = AppContext::build();
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
        const QString key = m_media.storeImage(scenery({1200, 800}));
        m_board = m_store->createProject("海边");
        CanvasProjectPatch patch;
        // The title and the natural size matter later: the split tiles are named after "日出", and
        // the sizes expected from crop and upscale are worked out from 1200 x 800.
        CanvasNode picture = make("image", "picture", {460, 120, 480, 320},
                                  {{"content", "file:///pending"},
                                   {"storageKey", key},
                                   {"naturalWidth", 1200},
                                   {"naturalHeight", 800},
                                   {"prompt", "海边的日出"},
                                   {"status", "success"}});
        picture.title = "日出";
        patch.nodes = QList<CanvasNode>{picture};
        patch.viewport = viewportAt(-200, 0, 0.8);
        m_store->updateProject(m_board, patch);
        // The page finds its board through the route, so this comes before the engine loads it.
        Router::instance()->navigate("/canvas/edit?id=" + m_board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY2(item("canvasArea"), qPrintable(qmlProblems().join('\n')));
        // The canvas can be visible before the board's content is in, and the tests read the
        // document directly.
        QTRY_VERIFY(editor()->loaded());
        QTest::qWait(300);
    }

    void cleanup() {
        // Taking the list and clearing it in one step keeps a problem from being reported again by
        // later tests.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void cropIsConfirmedIntoAConnectedNode() {
        // The starting rectangle is 76 % of the picture each way: 0.76 x 1200 = 912 and 0.76 x 800
        // = 608.
        openTool("crop", "cropDialog");
        QTRY_COMPARE(item("cropInfo")->property("text").toString(),
                     QStringLiteral("裁剪尺寸 912 x 608"));
        // Two arrow presses on the bottom-right handle shrink the rectangle by two steps.
        item("cropHandle-se")->forceActiveFocus();
        // Together the presses take off 12 of width and 8 of height, one hundredth of the picture
        // each way, which leaves 900 x 600.
        QTest::keyClick(m_window, Qt::Key_Left);
        QTest::keyClick(m_window, Qt::Key_Up);
        QTRY_COMPARE(item("cropInfo")->property("text").toString(),
                     QStringLiteral("裁剪尺寸 900 x 600"));
        // Dragging inside the rectangle moves it, no further than the picture's left edge.
        QQuickItem *rect = item("cropRect");
        const QPoint from = centreOf(rect);
        QTest::mousePress(m_window, Qt::LeftButton, {}, from);
        // Goes left by 60 pixels at a time to 360, further than the rectangle has room for, so
        // that it runs into the edge. The size is compared again below because a move must not
        // turn into a resize.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(m_window, from - QPoint(60 * step, 0));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, from - QPoint(360, 0));
        QTRY_COMPARE(rect->x(), 0.0);
        QCOMPARE(item("cropInfo")->property("text").toString(),
                 QStringLiteral("裁剪尺寸 900 x 600"));
        saveScreenshot("crop-dialog-dark");
        setTheme("light");
        saveScreenshot("crop-dialog-light");
        setTheme("dark");
        click(item("cropConfirm"));
        // Cropping may take longer than the default five seconds, so the dialog gets ten to
        // disappear.
        QTRY_VERIFY_WITH_TIMEOUT(!exists("cropDialog"), 10000);
        const QList<CanvasNode> made = madeFromPicture();
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first().title, QStringLiteral("Cropped Image"));
        // One pixel of leeway, since the rectangle is turned into whole pixels.
        QVERIFY(qAbs(made.first().naturalWidth() - 900) <= 1);
        closePopups();
        saveScreenshot("crop-result");
        editor()->deleteNodes({made.first().id});
    }

    void splitIsConfirmedIntoTiles() {
        openTool("split", "splitDialog");
        QTRY_COMPARE(item("splitSource")->property("value").toString(),
                     QStringLiteral("1200 x 800 px"));
        saveScreenshot("split-dialog-dark");
        setTheme("light");
        saveScreenshot("split-dialog-light");
        setTheme("dark");
        click(item("splitConfirm"));
        QTRY_VERIFY(!exists("splitDialog"));
        // The dialog goes away first and the tiles may follow later, so their number is waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(madeFromPicture().size(), 4, 10000);
        // The first tile's title is the picture's title followed by "1-1".
        QCOMPARE(madeFromPicture().first().title, QStringLiteral("日出 1-1"));
        QCOMPARE(toastsWith("已切分为 4 个子节点"), 1);
        saveScreenshot("split-result");
        // The ids are gathered first and deleted in one call, so the connections are not changed
        // while they are walked.
        QStringList ids;
        for (const CanvasNode &tile : madeFromPicture())
            ids.append(tile.id);
        editor()->deleteNodes(ids);
    }

    void upscaleShowsItsChoicesAndClosesOnEscape() {
        // The longer side becomes 2048 and the other follows: 800 x 2048 / 1200 = 1365.3, shown as
        // 1365.
        openTool("upscale", "upscaleDialog");
        QTRY_COMPARE(item("upscaleOutput")->property("text").toString(),
                     QStringLiteral("2048 x 1365 px"));
        click(item("algorithm-nearest"));
        saveScreenshot("upscale-dialog-dark");
        setTheme("light");
        saveScreenshot("upscale-dialog-light");
        setTheme("dark");
        // Confirms with the nearest algorithm chosen, so one new node 2048 wide is expected from
        // the picture.
        click(item("upscaleConfirm"));
        QTRY_VERIFY(!exists("upscaleDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(madeFromPicture().size(), 1, 10000);
        QCOMPARE(madeFromPicture().first().naturalWidth(), 2048.0);
        closePopups();
        saveScreenshot("upscale-result");
        editor()->deleteNodes({madeFromPicture().first().id});
    }

    void superResolutionIsAPlaceholder() {
        // The tool's id is saved with the current ones so that its button turns up on the toolbar,
        // where openTool waits for it.
        QStringList ids = m_quickTools->ids();
        ids.append("superResolve");
        m_quickTools->save(ids, true);
        openTool("superResolve", "superResolveDialog");
        QCOMPARE(item("superResolveBody")->property("text").toString(), QStringLiteral("暂未实现"));
        saveScreenshot("super-resolve-dialog");
        closePopups();
        QTRY_VERIFY(!exists("superResolveDialog"));
        // Just the picture is left: the dialog made nothing, and the earlier tests removed what
        // they had made.
        QCOMPARE(editor()->document()->nodes().size(), 1);
        // Puts the toolbar back to its default tools.
        m_quickTools->save(QuickToolSettings::defaults().ids, true);
    }
};

QTEST_MAIN(ImageToolsPageTest)
#include "tst_image_tools_page.moc"
