/*
 * Loads the editor page alone in a 1400 x 900 window, on a board with a text, a picture and a
 * video node, and works its controls by mouse and keyboard. Results are read from the visible
 * items and from the objects behind them: the editor's document and selection, the stores and the
 * quick-tool settings. The slots run in order on the same board, so one that changes the pan, the
 * theme or the window size puts it back for the next. At zero pan and scale 1 world coordinates
 * equal window pixels, and many expected positions follow directly from the node rectangles.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AssetStore.h"
#include "AuthStore.h"
#include "BackgroundPattern.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "EventBus.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "QuickToolSettings.h"
#include "Router.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)

namespace {
// Encodes a plain orange picture of the given size in memory. The tests depend on its dimensions,
// which the information and viewer tests compare with the node's own size.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xf5, 0x9e, 0x0b));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The encoder writes through the buffer into bytes, which needs the device open for writing
    // first.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The editor's chrome as a user meets it: the bottom toolbar, the title bar with its menu and
// renaming, the appearance pop-over, the node toolbar with its customisation, the information
// dialog, the picture viewer, both shortcut lists, the user status bar and inserting an asset.
// Screenshots go to YUNQUE_SCREENSHOT_DIR when it is set.
class EditorChromePageTest : public QObject {
    Q_OBJECT

    MediaFixture m_media;
    // One storage backs the board, asset, theme, account and configuration stores. They keep its
    // address, so it is declared before them and destroyed after them.
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<AssetStore> m_assets;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<QuickToolSettings> m_quickTools;
    MemorySecretStore m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    // What the prompt dialog's model picker and configuration nodes read.
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    // Declared after the stores and the host, so it is destroyed before them and no QML outlives
    // the objects it reads.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Belongs to the engine, like the items found through it.
    QQuickWindow *m_window = nullptr;
    QString m_board;
    QString m_pictureKey;

    // Finds visible items only, so a null result means hidden or absent. That is why the tests
    // write !item(name) to check that something is gone.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    // Dialogs and pop-overs are popups, not items.
    bool opened(const QString &name) {
        // A popup reports opened only once its opening transition has finished, so waiting for
        // this also makes sure that its contents have stopped moving before they are clicked.
        const QObject *popup = m_window->findChild<QObject *>(name);
        return popup && popup->property("opened").toBool();
    }
    // Still on screen, closing animation included.
    bool shown(const QString &name) {
        const QObject *popup = m_window->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }
    // Read from the page on each call. The page has to be visible, as its lookup is not checked
    // for null.
    CanvasEditor *editor() {
        return item("canvasEditorPage")->property("editor").value<CanvasEditor *>();
    }
    // Takes the position as it is at this moment, unlike click(), which goes through
    // settledCentre. It suits items that are already at rest.
    QPoint centreOf(QQuickItem *target) {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // Goes through the current viewport, so the result moves with the pan: after a pan of 320,
    // world x 500 lands on window x 820.
    QPoint screen(QPointF world) { return editor()->viewport()->worldToScreen(world).toPoint(); }
    void hover(QPointF world) {
        // Two moves one pixel apart make sure that the pointer really moves, even if an earlier
        // test left it on this very point.
        QTest::mouseMove(m_window, screen(world) + QPoint(0, 1));
        QTest::mouseMove(m_window, screen(world));
        // The toolbar lays its buttons out before they are clicked.
        QTest::qWait(100);
    }
    void saveScreenshot(const QString &name) {
        // The wait comes before the check of the variable, so the tests keep the same timing
        // whether or not pictures are saved.
        QTest::qWait(150);
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void typeText(const QString &text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // Escape goes to whatever holds the focus, and the pause leaves time for the closing
    // transition. Callers still wait on shown() where the popup must be gone.
    void closePopups() {
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::qWait(200);
    }

private slots:
    void initTestCase() {
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_assets = std::make_unique<AssetStore>(&m_storage, m_media.media.get(), nullptr);
        m_theme = std::make_unique<ThemeStore>(&m_storage);
        m_quickTools = std::make_unique<QuickToolSettings>(m_media.keyValues.get());
        // A signed-in user for the status bar; no service answers, and its failures stay quiet.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        m_auth = std::make_unique<AuthStore>(&m_storage, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        m_auth->setAuth(
            "token-editor",
            QJsonObject{{"username", "lark"},
                        {"nickname", "云雀"},
                        {"membershipLevel", QJsonObject{{"name", "至尊会员"}, {"level", 3}}}});
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        const Result<AppContext> context = AppContext::build();
        // The value may be taken only from a successful result, so this check has to come before
        // the host is built.
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
        // Stored before the board is filled, because the picture node refers to the image by this
        // key.
        m_pictureKey = m_media.storeImage(png({1200, 800}));
        m_board = m_store->createProject("春季海报");
        CanvasProjectPatch patch;
        // The rectangles are x, y, width and height, and later tests rely on them. The note covers
        // 40-380 by 120-360, the picture 460-940 by 120-440 and the clip 40-460 by 480-716. The
        // note comes first, so nodes()[0] is the text node.
        patch.nodes = QList<CanvasNode>{make("text", "note", {40, 120, 340, 240},
                                             {{"content", "海边的风筝"}, {"status", "success"}}),
                                        make("image", "picture", {460, 120, 480, 320},
                                             {{"content", "file:///pending"},
                                              {"storageKey", m_pictureKey},
                                              {"naturalWidth", 1200},
                                              {"naturalHeight", 800},
                                              {"prompt", "一只橘色的风筝"},
                                              {"status", "success"}}),
                                        make("video", "clip", {40, 480, 420, 236})};
        // No pan and no scaling, the state that tests moving the viewport return to.
        patch.viewport = viewportAt(0, 0, 1);
        m_store->updateProject(m_board, patch);
        // The page is loaded without arguments and takes its board from the address, so the
        // address has to be set first.
        Router::instance()->navigate("/canvas/edit?id=" + m_board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The window holds nothing but the page. The Loader fills it and has the focus, without
        // which key presses would not reach the editor.
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY(item("canvasArea"));
        // The board arrives after the page is built. Before this point the editor has no nodes to
        // check.
        QTRY_VERIFY(editor()->loaded());
        QTest::qWait(300);
    }

    void cleanup() {
        // Takes the problems and leaves an empty list behind, so a warning fails the test that
        // caused it and not the ones after it.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Adds a text node and deletes it again, so the board ends with the nodes it began with.
    void theBottomToolbarAddsNodesAndDisablesWhatIsUnavailable() {
        QQuickItem *bar = item("bottomToolbar");
        QVERIFY(bar);
        // Centred over the band from right of the zoom control to 16 pixels before the right edge.
        QQuickItem *zoom = item("zoomControl");
        // If the zoom control ended at x 200, the band would run from 216 to 1384 in the 1400 wide
        // window, and the middle of the bar would be at 800.
        const double left = zoom->x() + zoom->width() + 16;
        const double band = m_window->width() - left - 16;
        QCOMPARE(bar->x(), left + (band - bar->width()) / 2);
        QCOMPARE(bar->y() + bar->height(), m_window->height() - 20.0);
        // The nodes were put in through the store, not by an edit in the editor, so there is
        // nothing to undo yet.
        QVERIFY(!item("toolUndo")->isEnabled());
        QCOMPARE(item("toolUndo")->opacity(), 0.35);
        // "删除选中" keeps its slot while nothing is selected, so nothing after it moves.
        QVERIFY(!item("toolDeleteSelection")->isEnabled());
        // Position and width are taken before anything is selected, to be compared once the delete
        // button becomes enabled.
        const QPointF clearAt = item("toolClearBoard")->mapToScene({0, 0});
        const double barWidth = bar->width();
        QTest::mouseMove(m_window, centreOf(item("toolAdd-text")));
        saveScreenshot("bottom-toolbar");
        const int before = int(editor()->document()->nodes().size());
        click(item("toolAdd-text"));
        QCOMPARE(int(editor()->document()->nodes().size()), before + 1);
        // A newly added node is selected at once, which is what enables deletion here.
        QVERIFY(item("toolDeleteSelection")->isEnabled());
        QCOMPARE(item("toolClearBoard")->mapToScene({0, 0}), clearAt);
        QCOMPARE(bar->width(), barWidth);
        // Waited for, as the history may record the change a little after the document has it.
        QTRY_VERIFY(item("toolUndo")->isEnabled());
        click(item("toolDeleteSelection"));
        QCOMPARE(int(editor()->document()->nodes().size()), before);
        QVERIFY(item("toolSelect")->property("active").toBool());
    }

    // A rename is tried with a blank title, with Escape and with a press on the board. The first
    // two must leave "春季海报", the last stores the new title.
    void theTitleBarMenuAndRenaming() {
        click(item("canvasMenuButton"));
        QTRY_VERIFY(item("menuHome"));
        // The name is passed as the failure message, so a missing entry can be told from the log.
        for (const char *name : {"menuBoards", "menuNewBoard", "menuDeleteBoard", "menuImport",
                                 "menuUndo", "menuRedo"})
            QVERIFY2(item(name), name);
        // No documentation address is configured in this build.
        QVERIFY(!item("menuDocs"));
        // The toolbar test made edits but undid none, so redo has nothing to offer.
        QVERIFY(!item("menuRedo")->isEnabled());
        saveScreenshot("title-bar-menu");
        closePopups();
        QVERIFY(!item("menuHome"));

        QQuickItem *title = item("editorTitle");
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, centreOf(title));
        QTRY_VERIFY(item("titleField"));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText("   ");
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!item("titleField"));
        QCOMPARE(m_store->openProject(m_board)->title, QStringLiteral("春季海报"));
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, centreOf(item("editorTitle")));
        QTRY_VERIFY(item("titleField"));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText("夏日");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("titleField"));
        QCOMPARE(m_store->openProject(m_board)->title, QStringLiteral("春季海报"));
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, centreOf(item("editorTitle")));
        QTRY_VERIFY(item("titleField"));
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        // The surrounding spaces are typed on purpose: the stored title must come out as "夏日海报".
        typeText("  夏日海报 ");
        // A press outside the field commits too.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, screen({1100, 600}));
        QTRY_COMPARE(m_store->openProject(m_board)->title, QStringLiteral("夏日海报"));
        QCOMPARE(item("editorTitle")->property("text").toString(), QStringLiteral("夏日海报"));
    }

    void theAppearancePopoverSetsThemePatternAndImageInformation() {
        click(item("toolAppearance"));
        QTRY_VERIFY(opened("appearancePopover"));
        QVERIFY(item("toolAppearance")->property("active").toBool());
        saveScreenshot("appearance-popover");
        click(item("imageInfoSwitch"));
        QVERIFY(editor()->showImageInfo());
        QQuickItem *choice = item("backgroundChoice");
        // The choice is one item divided into segments, so the press is aimed by position: 15
        // percent of the width falls into the segment for dots.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          choice->mapToScene(QPointF(choice->width() * 0.15, 16)).toPoint());
        QCOMPARE(editor()->backgroundMode(), QStringLiteral("dots"));
        click(item("themeLight"));
        QCOMPARE(ThemeStore::instance()->theme(), QStringLiteral("light"));
        // Back to dark, the theme the later tests start from.
        ThemeStore::instance()->setTheme("dark");
        // The button that opened the pop-over closes it as well.
        click(item("toolAppearance"));
        QTRY_VERIFY(!shown("appearancePopover"));
    }

    void theBackgroundLinesAreDrawnOnTheWorldGrid() {
        editor()->setBackgroundMode(QStringLiteral("lines"));
        // A fractional pan: each line still covers exactly one pixel column.
        editor()->viewport()->moveTo({10.25, 0, 1, {}});
        // Parks the pointer in the corner, away from the nodes, so that no hover toolbar covers
        // the pixels to be read.
        QTest::mouseMove(m_window, {5, 5});
        QTest::qWait(200);
        const QImage shot = m_window->grabWindow();
        const CanvasTheme *theme = editor()->theme();
        const QColor line = BackgroundPattern::lineColor(theme->line(), theme->background());
        // Allows a difference of 2 per channel, since blending and rendering round their values.
        const auto is = [&shot](int x, int y, const QColor &colour) {
            const QColor pixel = shot.pixelColor(x, y);
            return qAbs(pixel.red() - colour.red()) <= 2 &&
                   qAbs(pixel.green() - colour.green()) <= 2 &&
                   qAbs(pixel.blue() - colour.blue()) <= 2;
        };
        // World rows 441-479 hold no node, nor does anything right of 940; row 432 is a line.
        const QList<double> columns =
            BackgroundPattern::linePositions(10.25, 1, item("canvasBackground")->width());
        QVERIFY(columns.size() > 20);
        for (double at : columns) {
            // Rounds a line position to the nearest pixel column, with halves going down: 10.25
            // gives ceil(9.75) = 10, and 10.5 gives 10 as well.
            const int x = int(std::ceil(at - 0.5));
            QVERIFY2(is(x, 460, line), qPrintable(QStringLiteral("column %1").arg(x)));
            // 24 pixels further on lies between two lines, so plain background there proves that
            // the line has not spread.
            QVERIFY2(is(x + 24, 460, theme->background()),
                     qPrintable(QStringLiteral("column %1").arg(x + 24)));
            // The picture node covers row 432 up to x 940, so the horizontal line can be read only
            // to the right of it. It is sampled between two columns, where no vertical line could
            // be mistaken for it.
            if (x > 960)
                QVERIFY2(is(x + 24, 432, line), qPrintable(QStringLiteral("row 432 at %1").arg(x)));
        }
        // The tests that follow aim at the nodes assuming zero pan.
        editor()->viewport()->moveTo({0, 0, 1, {}});
    }

    void theNodeToolbarFollowsTheHoveredNode() {
        // This point lies inside the picture node.
        hover({600, 250});
        QTRY_VERIFY(item("nodeToolbar"));
        for (const char *name :
             {"nodeTool-info", "nodeTool-delete", "nodeTool-saveAsset", "nodeTool-download",
              "nodeTool-copyPrompt", "nodeTool-reversePrompt", "nodeTool-replace",
              "nodeTool-maskEdit", "nodeTool-crop", "nodeTool-split", "nodeTool-upscale",
              "nodeTool-view", "nodeTool-more"})
            QVERIFY2(item(name), name);
        // A tool the quick-tool setting hides by default is not shown.
        QVERIFY(!item("nodeTool-superResolve"));
        QQuickItem *bar = item("nodeToolbar");
        // The bar ends 14 pixels above the node's top edge at 120, so its bottom is at 106. The
        // middle of the node is 460 + 480 / 2 = 700.
        QCOMPARE(bar->y() + bar->height(), 120.0 - 14);
        // Centred on the node, on whole pixels.
        QVERIFY2(qAbs(bar->x() + bar->width() / 2 - 700.0) <= 0.5,
                 qPrintable(QString::number(bar->x() + bar->width() / 2)));
        QTest::mouseMove(m_window, centreOf(item("nodeTool-copyPrompt")));
        saveScreenshot("node-toolbar-picture");
        click(item("nodeTool-copyPrompt"));
        // The toast is there as soon as the click returns, so no wait is needed.
        QCOMPARE(shownToasts().last(), QStringLiteral("success: 提示词已复制"));
        // Moves on to the note. The bar now has to offer the text tools in place of the picture's.
        hover({200, 250});
        QTRY_VERIFY(item("nodeTool-increaseFont"));
        saveScreenshot("node-toolbar-text");
        click(item("nodeTool-increaseFont"));
        // The size starts from 14 and a click adds 2. The note keeps this 16 for the tests that
        // follow.
        QCOMPARE(editor()->document()->nodes()[0].metadata.value("fontSize").toInt(), 16);
    }

    // Checks a 900 pixel wide window in both themes, then restores the dark theme, the width of
    // 1400 and zero pan.
    void narrowWindowsKeepTheOverlaysApart() {
        const auto sceneRect = [](QQuickItem *target) {
            return QRectF(target->mapToScene({0, 0}), target->size());
        };
        for (const char *mode : {"dark", "light"}) {
            // The store keeps the chosen theme while Theme carries the mode the items are drawn
            // in, so both are set together.
            m_theme->setTheme(mode);
            Theme::instance()->setMode(mode);
            m_window->resize(900, 900);
            QTRY_COMPARE(item("canvasArea")->width(), 900.0);
            QTest::qWait(100);
            const QRectF zoom = sceneRect(item("zoomControl"));
            QQuickItem *bar = item("bottomToolbar");
            const QRectF toolbar = sceneRect(bar);
            QVERIFY2(!zoom.intersects(toolbar),
                     qPrintable(QString("%1 %2").arg(zoom.right()).arg(toolbar.left())));
            // The toolbar shows whole, inside the window; the zoom control sits above it.
            QCOMPARE(bar->width(), bar->implicitWidth());
            QVERIFY(toolbar.left() >= 0 && toolbar.right() <= 900);
            QVERIFY(zoom.bottom() <= toolbar.top());

            // A picture node at the right edge: its toolbar stays inside the window.
            editor()->viewport()->moveTo(viewportAt(320, 0, 1));
            hover({500, 250});
            QTRY_VERIFY(item("nodeToolbar"));
            QQuickItem *nodeBar = item("nodeToolbar");
            const QRectF tools = sceneRect(nodeBar);
            QVERIFY2(tools.left() >= 0 && tools.right() <= 900,
                     qPrintable(QString("%1..%2").arg(tools.left()).arg(tools.right())));
            // In the canvas theme's toolbar colours.
            QCOMPARE(nodeBar->property("color").value<QColor>(), editor()->theme()->toolbarPanel());
            saveScreenshot(QStringLiteral("narrow-window-%1").arg(mode));
            // With this pan the point is world (130, 450), in the gap between the note, which ends
            // at 360, and the clip, which starts at 480. Leaving the node takes the bar away
            // before the next round.
            QTest::mouseMove(m_window, {450, 450});
            QTRY_VERIFY(!item("nodeToolbar"));
        }
        m_theme->setTheme("dark");
        Theme::instance()->setMode("dark");
        m_window->resize(1400, 900);
        // Waits until the page has taken the new width, since the positions below depend on it.
        QTRY_COMPARE(item("canvasArea")->width(), 1400.0);
        editor()->viewport()->moveTo(viewportAt(0, 0, 1));
        // Wide again: the toolbar sits beside the zoom control on the bottom row.
        QTRY_COMPARE(sceneRect(item("zoomControl")).bottom(), 900.0 - 20);
    }

    // Follows the focus from the board into the bar and back, and checks at each stop which side
    // handles the key.
    void theSelectedNodesToolbarIsReachedByKeyboard() {
        // Away from every node, the board holding the focus.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, screen({1150, 300}));
        QTRY_VERIFY(!item("nodeToolbar"));
        QCOMPARE(m_window->activeFocusItem(), item("canvasInput"));
        // Selected by code while the pointer is elsewhere, so the bar has to appear for the
        // selection and not for a hover.
        editor()->selectOnly("note");
        QTRY_VERIFY(item("nodeTool-increaseFont"));
        // Tab enters the bar at its first button. Right moves on to the next, and Shift+Tab goes
        // back.
        QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), item("nodeTool-info"));
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(m_window->activeFocusItem(), item("nodeTool-delete"));
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(m_window->activeFocusItem(), item("nodeTool-info"));
        // Keys typed in the bar are not the editor's: Delete removes nothing.
        const int count = int(editor()->document()->nodes().size());
        QTest::keyClick(m_window, Qt::Key_Delete);
        QCOMPARE(int(editor()->document()->nodes().size()), count);
        // The limit of 20 ends the loop if the button is never reached, and the comparison after
        // it then reports the failure.
        for (int i = 0; i < 20 && m_window->activeFocusItem() != item("nodeTool-increaseFont"); ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(m_window->activeFocusItem(), item("nodeTool-increaseFont"));
        saveScreenshot("node-toolbar-keyboard");
        const auto fontSize = [this] {
            // Falls back to 14 for a node that has no font size stored.
            return editor()->document()->nodes()[0].metadata.value("fontSize").toInt(14);
        };
        const int before = fontSize();
        // Space and Return both press the focused button, 2 points each: from 16 the size goes to
        // 18 and then to 20.
        QTest::keyClick(m_window, Qt::Key_Space);
        QTRY_COMPARE(fontSize(), before + 2);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(fontSize(), before + 4);
        // Escape hands the focus back to the board; the node stays selected with its bar.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QCOMPARE(m_window->activeFocusItem(), item("canvasInput"));
        QCOMPARE(editor()->selection()->selectedNodeIds(), QStringList{"note"});
        QVERIFY(item("nodeToolbar"));
        // Back on the board, Escape is the editor's again.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("nodeToolbar"));
        QVERIFY(editor()->selection()->selectedNodeIds().isEmpty());
    }

    // Drops the download tool and the labels, saves, and checks the settings as well as the bar on
    // the next hover.
    void theQuickToolsAreCustomised() {
        hover({600, 250});
        QTRY_VERIFY(item("nodeTool-more"));
        click(item("nodeTool-more"));
        QTRY_VERIFY(opened("quickToolsDialog"));
        QCOMPARE(item("chosenCount")->property("text").toString(), QStringLiteral("13/16"));
        saveScreenshot("quick-tools-dialog");
        // The choice is chosen by default, so a click removes it.
        click(item("choice-download"));
        click(item("showLabelsSwitch"));
        // The settings are checked after saving, once the dialog has gone from the screen.
        click(item("customiseSave"));
        QTRY_VERIFY(!shown("quickToolsDialog"));
        QVERIFY(!m_quickTools->ids().contains("download"));
        // Tools not shown in this build keep their place in the setting.
        QVERIFY(m_quickTools->ids().contains("crop"));
        QVERIFY(!m_quickTools->showLabels());
        hover({600, 250});
        QTRY_VERIFY(item("nodeTool-info"));
        QVERIFY(!item("nodeTool-download"));
        saveScreenshot("node-toolbar-icons-only");
        // Puts the default tools and the labels back, as the next test works with this bar again.
        m_quickTools->save(QuickToolSettings::defaults().ids, true);
    }

    void theInformationDialogAndThePictureViewer() {
        hover({600, 250});
        QTRY_VERIFY(item("nodeTool-info"));
        click(item("nodeTool-info"));
        QTRY_VERIFY(opened("nodeInfoDialog"));
        QCOMPARE(item("infoValue-ID")->property("text").toString(), QStringLiteral("picture"));
        // This is the size of the node on the board, not the 1200 x 800 of the stored picture.
        QCOMPARE(item("infoValue-尺寸")->property("text").toString(), QStringLiteral("480 x 320"));
        saveScreenshot("node-info-dialog");
        QQuickItem *views = item("infoViewChoice");
        // The choice has two halves, and 75 percent of the width is the middle of the second one,
        // the JSON view.
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          views->mapToScene(QPointF(views->width() * 0.75, 16)).toPoint());
        QTRY_VERIFY(item("infoJson"));
        QVERIFY(!item("infoJson")->property("text").toString().contains("\"title\""));
        saveScreenshot("node-info-json");
        closePopups();
        QTRY_VERIFY(!shown("nodeInfoDialog"));

        // The point is the middle of the picture: 460 + 240 = 700 across and 120 + 160 = 280 down.
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, screen({700, 280}));
        QTRY_VERIFY(opened("pictureViewer"));
        QQuickItem *picture = item("viewerPicture");
        // Status 1 is Image.Ready. The node's content names no real file, so the picture can only
        // load if it is resolved through its storage key.
        QTRY_COMPARE(picture->property("status").toInt(), 1);
        // 1200 x 800 within 1312 wide and 720 high.
        QCOMPARE(QSizeF(picture->width(), picture->height()), QSizeF(1080, 720));
        saveScreenshot("picture-viewer");
        closePopups();
        QTRY_VERIFY(!shown("pictureViewer"));
    }

    // The two buttons open different dialogs, which are told apart by their object names.
    void bothShortcutListsShowTheirRows() {
        click(item("shortcutsButton"));
        QTRY_VERIFY(opened("shortcutsDialog"));
        saveScreenshot("shortcuts-short");
        closePopups();
        QTRY_VERIFY(!shown("shortcutsDialog"));
        // The full list belongs to the status bar's button.
        click(item("statusShortcutsButton"));
        QTRY_VERIFY(opened("fullShortcutsDialog"));
        saveScreenshot("shortcuts-full");
        closePopups();
        QTRY_VERIFY(!shown("fullShortcutsDialog"));
    }

    void theStatusBarOpensTheUserCentre() {
        QQuickItem *bar = item("editorStatusActions");
        QVERIFY(bar);
        QVERIFY(item("userButton"));
        QVERIFY(item("userButtonBadge"));
        // The nickname is shown in preference to the user name "lark", which the account also has.
        QCOMPARE(item("userButtonName")->property("text").toString(), QStringLiteral("云雀"));
        // The board's node text colour, not the window's.
        QCOMPARE(bar->property("foreground").value<QColor>(), editor()->theme()->text());
        saveScreenshot("editor-status-bar-dark");

        // Raised on the event bus and not by a click, so this checks that the page itself listens
        // and opens the drawer.
        EventBus::instance()->raise(EventBus::openUserCenter);
        QTRY_VERIFY(opened("userCenterDrawer"));
        saveScreenshot("editor-user-centre");
        closePopups();
        QTRY_VERIFY(!shown("userCenterDrawer"));

        // What the window does for a theme change (this test loads the page alone).
        const QColor darkText = editor()->theme()->text();
        m_theme->setTheme("light");
        Theme::instance()->setMode("light");
        QTRY_VERIFY(editor()->theme()->text() != darkText);
        QCOMPARE(bar->property("foreground").value<QColor>(), editor()->theme()->text());
        // The tip names the theme a click would lead to, so in light mode it offers the dark one.
        QCOMPARE(item("themeToggle")->property("toolTip").toString(),
                 QStringLiteral("切换到深色主题"));
        saveScreenshot("editor-status-bar-light");
        m_theme->setTheme("dark");
        Theme::instance()->setMode("dark");
    }

    // The inserted node stays on the board, so a test added after this one finds an extra node at
    // the end of the list.
    void anAssetIsInsertedFromTheLibrary() {
        AssetRecord text;
        text.kind = "text";
        text.title = "标语";
        text.data = {{"content", "春天来了"}};
        // The id returned here is part of the card's object name, which lets the test pick out
        // this very asset.
        const QString id = m_assets->addAsset(text);
        click(item("toolAssets"));
        QTRY_VERIFY(opened("assetPicker"));
        QTRY_VERIFY(item("pickerCard-" + id));
        // Gives the picker time to settle its layout before the card is clicked.
        QTest::qWait(300);
        saveScreenshot("asset-picker");
        const int before = int(editor()->document()->nodes().size());
        // One click is enough: it inserts the asset and closes the picker, with no separate
        // confirmation.
        click(item("pickerCard-" + id));
        QTRY_COMPARE(int(editor()->document()->nodes().size()), before + 1);
        // New nodes are appended, so the last one is the inserted text, and its content comes from
        // the asset's data and not from its title.
        QCOMPARE(editor()->document()->nodes().last().content(), QStringLiteral("春天来了"));
        QTRY_VERIFY(!shown("assetPicker"));
    }
};

QTEST_MAIN(EditorChromePageTest)
#include "tst_editor_chrome_page.moc"
