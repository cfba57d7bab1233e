#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "BackgroundPattern.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGeneration.h"
#include "CanvasNodeModel.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigStore.h"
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

#include <QBuffer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>

// QML modules linked statically are not referenced by any C++ code; these macros make the linker
// keep them, so that the imports in the pages can be resolved.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

// A storage whose reads wait for the test, as the database answers after the first frame.
class HeldStorage : public RecordingStateStorage {
public:
    // While held, a read is stored as a closure with its own copies of the key and the callback,
    // and nothing is answered. The context object is not passed on in either case.
    void getItem(const QString &key, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        if (!held) {
            RecordingStateStorage::getItem(key, nullptr, done);
            return;
        }
        pending.append([this, key, done] { RecordingStateStorage::getItem(key, nullptr, done); });
    }
    // The flag is cleared before the queue runs, so a read started by one of the callbacks goes
    // straight through instead of joining the queue. The stored reads run in the order they were
    // made, and the storage stays open from then on.
    void release() {
        held = false;
        while (!pending.isEmpty())
            pending.takeFirst()();
    }
    bool held = true;
    QList<std::function<void()>> pending;
};

// Makes PNG bytes of a coloured field with a darker ellipse, so that pictures can be told apart in
// screenshots. The ellipse is inset by a fifth on every side: a 1200 x 800 picture gets one of 720
// x 480.
QByteArray picture(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(160));
    painter.drawEllipse(
        QRect(QPoint(), size)
            .adjusted(size.width() / 5, size.height() / 5, -size.width() / 5, -size.height() / 5));
    // Painting has to be finished before the image is saved below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The editor page as a user meets it: skeleton, every node face, the zoom control, the minimap,
// the connection menu, groups and inline editing; screenshots in both themes when
// YUNQUE_SCREENSHOT_DIR is set.
class CanvasEditorPageTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order of declaration. The engine is declared after the
    // stores and the host, so the page goes first and cannot read from something already gone.
    MediaFixture m_media;
    HeldStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    // What the title bar's user status bar reads; nobody is signed in.
    RecordingStateStorage m_settings;
    MemorySecretStore m_secrets;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<AuthStore> m_auth;
    // What the prompt dialog's model picker and configuration nodes read.
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Belongs to the engine's root object; it is set by the first test and used by all that
    // follow.
    QQuickWindow *m_window = nullptr;
    // Id of the board with all node types, set when it is created and needed later to read the
    // stored copy.
    QString m_board;

    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    CanvasEditor *editor() {
        QQuickItem *page = item("canvasEditorPage");
        return page ? page->property("editor").value<CanvasEditor *>() : nullptr;
    }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // A canvas-area point of a world point.
    QPoint screen(QPointF world) { return editor()->viewport()->worldToScreen(world).toPoint(); }
    void settle() {
        QTest::qWait(50);
        QTRY_VERIFY(editor()->silhouettes().isEmpty());
        QTest::qWait(400);
    }
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    QString storePicture(QColor colour, QSize size) {
        return m_media.storeImage(picture(colour, size));
    }

private slots:
    void initTestCase() {
        // Installed before anything else is created, so that messages from the setup are collected
        // too.
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_settings);
        m_auth = std::make_unique<AuthStore>(&m_settings, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_settings, &m_secrets);
        // No service answers; the task list's queue section asks quietly.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        // The requests are bound to fail here, so the warnings of this category are expected and
        // switched off.
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        const Result<AppContext> context = AppContext::build();
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
    }

    // Runs after every test, so a QML warning fails the test even when all its own checks passed.
    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    // The storage is still held, so the page cannot know yet whether the board exists and has to
    // show its skeleton. Releasing the storage then answers the read. This test must run first,
    // since it also creates the engine and the window.
    void showsTheSkeletonUntilTheBoardIsLoaded() {
        Router::instance()->navigate("/canvas/edit?id=none-yet", true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The window holds just a Loader, so that later tests can replace the page without
        // creating a new window.
        m_engine->loadData(
            "import QtQuick\n"
            "Window { width: 1400; height: 900; visible: true\n"
            "  Loader { objectName: \"host\"; anchors.fill: parent; focus: true } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The run meant for the scene-graph paths must not fall back to the software renderer.
        if (qEnvironmentVariableIsSet("YUNQUE_EXPECT_OPENGL"))
            QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        m_window->findChild<QObject *>("host")->setProperty(
            "source", QUrl("qrc:/Yunque/Canvas/CanvasEditorPage.qml"));
        // While loading, the skeleton takes the place of the canvas area; the two are not shown
        // together.
        QTRY_VERIFY(item("editorSkeleton"));
        QVERIFY(!item("canvasArea"));
        saveScreenshot("canvas-editor-skeleton");
        m_storage.release();
        // The id does not exist: the page asks to go back to the list.
        QTRY_COMPARE(Router::instance()->path(), QStringLiteral("/canvas"));
    }

    void drawsEveryNodeTypeAndState() {
        const QString wide = storePicture(QColor(0x3b, 0x82, 0xf6), {1200, 800});
        const QString tall = storePicture(QColor(0xf5, 0x9e, 0x0b), {600, 900});
        const QString square = storePicture(QColor(0x10, 0xb9, 0x81), {512, 512});
        auto url = [this](const QString &key) {
            return m_media.media->pictures().cachedAddress(key);
        };
        // Later tests address some nodes by position: 1 is the empty text, 4 the loading picture
        // and 11 the group root. New nodes are appended, so these positions hold as long as the
        // order here does.
        QList<CanvasNode> nodes{
            make("text", "text", {40, 90, 340, 240},
                 {{"content", "春天的海边，一只白色的风筝。\n第二行：镜头缓慢推进。"},
                  {"status", "success"}}),
            make("text", "emptyText", {40, 370, 340, 240}),
            make("image", "picture", {430, 90, 360, 240},
                 {{"content", "file:///pending"},
                  {"storageKey", wide},
                  {"naturalWidth", 1200},
                  {"naturalHeight", 800},
                  {"bytes", 245760},
                  {"status", "success"}}),
            make("image", "emptyPicture", {430, 370, 340, 240}),
            make("image", "loading", {820, 90, 340, 240}, {{"status", "loading"}}),
            make("image", "failed", {820, 370, 340, 240},
                 {{"status", "error"}, {"errorDetails", "提示词包含不支持的内容"}}),
            make("video", "emptyVideo", {1200, 90, 420, 236}),
            make("audio", "audio", {1200, 370, 340, 120},
                 {{"content", "file:///tmp/none.mp3"}, {"status", "success"}}),
            make("audio", "emptyAudio", {1200, 520, 340, 120}),
            make("config", "config", {40, 660, 384, 300},
                 {{"model", "default::rada-gpt-i2i"}, {"size", "1:1"}, {"count", 3}}),
            make("widget", "unknown", {470, 660, 340, 240}),
            make("image", "root", {860, 680, 300, 200},
                 {{"content", "file:///pending"},
                  {"storageKey", tall},
                  {"isBatchRoot", true},
                  {"batchChildIds", QJsonArray{"m1", "m2", "m3"}},
                  {"primaryImageId", "m1"},
                  {"naturalWidth", 600},
                  {"naturalHeight", 900}}),
            make("image", "m1", {1240, 700, 200, 300},
                 {{"content", "file:///pending"}, {"storageKey", tall}, {"batchRootId", "root"}}),
            make("image", "m2", {1470, 700, 200, 200},
                 {{"content", "file:///pending"}, {"storageKey", square}, {"batchRootId", "root"}}),
            make("image", "m3", {1700, 700, 300, 200},
                 {{"content", "file:///pending"}, {"storageKey", wide}, {"batchRootId", "root"}}),
        };
        Q_UNUSED(url);
        m_board = m_store->createProject("全部节点");
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        // The connections serve different tests: "c3" is the level line whose pixels are checked
        // later, and "c4" starts at a member of the closed group.
        patch.connections = QList<CanvasConnection>{{"c1", "text", "config", {}},
                                                    {"c2", "picture", "config", {}},
                                                    {"c3", "emptyPicture", "failed", {}},
                                                    {"c4", "m1", "config", {}}};
        patch.showImageInfo = true;
        // The offset (20, 0) and the scale 0.62 are the view most later tests return to. A world
        // point maps to x * 0.62 + 20 and y * 0.62, so (210, 210) appears at about (150, 130).
        patch.viewport = CanvasViewport{20, 0, 0.62, {}};
        m_store->updateProject(m_board, patch);
        Router::instance()->navigate("/canvas/edit?id=" + m_board);
        // Setting the same address again would not reload a Loader. It is emptied first, so the
        // page is created afresh and reads the new id from the route.
        m_window->findChild<QObject *>("host")->setProperty("source", QUrl());
        m_window->findChild<QObject *>("host")->setProperty(
            "source", QUrl("qrc:/Yunque/Canvas/CanvasEditorPage.qml"));
        QTRY_VERIFY(editor() && editor()->loaded());
        QTRY_VERIFY(item("canvasArea"));
        // A stored run is interrupted on opening; a run started now shows its spinner.
        QList<CanvasNode> running = editor()->document()->nodes();
        running[4].setMetadataField("status", "loading");
        editor()->document()->setNodes(running);
        settle();
        // Every kind of face has to turn up in at least one row. The model is searched by kind
        // rather than by node, because the order of its rows is not the order of the document.
        CanvasNodeModel *model = editor()->nodes();
        const QStringList kinds{"text",  "image",  "loading", "error", "video",
                                "audio", "config", "unknown", "group"};
        for (const QString &kind : kinds) {
            bool shown = false;
            for (int row = 0; row < model->rowCount(); ++row)
                shown |=
                    model->data(model->index(row), CanvasNodeModel::KindRole).toString() == kind;
            QVERIFY2(shown, qPrintable(kind));
        }
        // The group is closed, so its members have no delegate.
        QCOMPARE(model->rowOf("m1"), -1);
        QCOMPARE(item("errorText")->property("text").toString(),
                 QStringLiteral("提示词包含不支持的内容"));
        // 245760 bytes divided by 1024 are exactly 240 KB.
        QCOMPARE(model->viewOf("picture")->infoText, QStringLiteral("1200 x 800 · 240 KB"));
        saveScreenshot("canvas-editor-dark-lines");
        Theme::instance()->setMode("light");
        editor()->document()->setBackgroundMode("dots");
        // Gives the new theme and background time to be painted before the window is captured.
        QTest::qWait(200);
        saveScreenshot("canvas-editor-light-dots");
        editor()->document()->setBackgroundMode("blank");
        QTest::qWait(200);
        saveScreenshot("canvas-editor-light-blank");
        Theme::instance()->setMode("dark");
        // The dark theme and the dotted background stay in place for the tests that follow.
        editor()->document()->setBackgroundMode("dots");
        QTest::qWait(200);
        saveScreenshot("canvas-editor-dark-dots");
    }

    // Once the view stands still the page drops the window's scene-graph caches and its renderer:
    // the picture, the text and the connections must look as before, and the fresh renderer must
    // follow the board as it moves and changes. A renderer that merges what the old one drew
    // unmerged may round an edge pixel a level apart.
    void theBoardLooksTheSameAfterTheViewSettles() {
        settle();
        // The text node, the picture and the connections leaving them; the loading node's spinner
        // moves and stays out of the area compared.
        const QRect area = QRect(screen({40, 90}), screen({790, 330})).normalized();
        const auto shot = [&] {
            QTest::qWait(100);
            return m_window->grabWindow().copy(area).convertToFormat(QImage::Format_RGB32);
        };
        const auto largestDifference = [](const QImage &a, const QImage &b) {
            if (a.size() != b.size())
                return 255;
            int largest = 0;
            for (int y = 0; y < a.height(); ++y) {
                const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
                const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
                for (int x = 0; x < a.width(); ++x) {
                    largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])),
                                        std::abs(qGreen(p[x]) - qGreen(q[x])),
                                        std::abs(qBlue(p[x]) - qBlue(q[x]))});
                }
            }
            return largest;
        };
        const CanvasViewport view = editor()->viewport()->value();
        const auto nudge = [&] {
            editor()->viewport()->moveTo(CanvasViewport{view.x + 40, view.y, view.k, {}});
            QTest::qWait(50);
            editor()->viewport()->moveTo(view);
        };
        nudge();
        const QImage moving = shot();
        emit editor()->viewSettled();
        QVERIFY(largestDifference(shot(), moving) <= 3);
        nudge();
        QVERIFY(largestDifference(shot(), moving) <= 3);
        // The selection outline is drawn by nodes the fresh renderer has not seen before.
        editor()->selection()->select({"picture"});
        QTRY_VERIFY(largestDifference(shot(), moving) > 32);
        editor()->selection()->clear();
        QTRY_VERIFY(largestDifference(shot(), moving) <= 3);
    }

    // c3 runs level between two nodes of one row: its bounding box has no height.
    void connectionsStayDrawnAfterPanningFarAwayAndBack() {
        // The middle of "c3": it leaves "emptyPicture" at x = 430 + 340 = 770 and enters "failed"
        // at 820, both at half height, y = 370 + 120 = 490.
        const QPointF onLine(795, 490);
        // The scene-graph and software renderers place a curve up to a pixel apart, so any pixel
        // close to the point may carry it.
        const auto lineDrawn = [&] {
            const QImage shot = m_window->grabWindow();
            const QPoint at = screen(onLine);
            // The colour to compare with is taken 16 world units lower, about 10 pixels at this
            // scale. That is outside the 5 x 5 pixels searched, so the line itself cannot be taken
            // for the ground.
            const QColor empty = shot.pixelColor(screen(onLine + QPointF(0, 16)));
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (shot.pixelColor(at + QPoint(dx, dy)) != empty)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(lineDrawn());
        const QPoint centre(m_window->width() / 2, m_window->height() / 2);
        // One drag is limited by the window, so the distance is made of four: 4 x 600 = 2400
        // pixels, or about 3870 world units. The middle button pans even when the press lands on a
        // node.
        const auto pan = [&](int dx) {
            for (int i = 0; i < 4; ++i) {
                QTest::mousePress(m_window, Qt::MiddleButton, {}, centre);
                // The pause after each step lets a frame pass; the editor applies just the newest
                // pointer position per frame, so without it the steps would merge into one jump.
                for (int step = 1; step <= 4; ++step) {
                    QTest::mouseMove(m_window, centre + QPoint(dx * step / 4, 0));
                    QTest::qWait(20);
                }
                QTest::mouseRelease(m_window, Qt::MiddleButton, {}, centre + QPoint(dx, 0));
            }
        };
        pan(-600);
        settle();
        // Makes sure the line really left the window, or finding it again would prove nothing.
        QVERIFY(!QRectF(QPointF(0, 0), QSizeF(m_window->size())).contains(screen(onLine)));
        pan(600);
        settle();
        QVERIFY(lineDrawn());
    }

    // Text too small on screen to be read is drawn as one bar along each of its lines, in a
    // colour between the text's and the fill's; from six pixels on the glyphs come back.
    void smallTextIsDrawnAsBarsAlongItsLines() {
        const CanvasViewport view = editor()->viewport()->value();
        const CanvasTheme *theme = editor()->theme();
        const QColor bar =
            QColor::fromRgbF(theme->fill().redF() * 0.68f + theme->text().redF() * 0.32f,
                             theme->fill().greenF() * 0.68f + theme->text().greenF() * 0.32f,
                             theme->fill().blueF() * 0.68f + theme->text().blueF() * 0.32f);
        const auto near = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 &&
                   qAbs(a.blue() - b.blue()) <= 3;
        };
        // The text node at {40, 90}: its first line's middle lies 32 + 23 / 2 units below the
        // top, its second line (after the line break) 23 units lower; the gap between them is
        // the fill.
        const QPointF firstLine(40 + 16 + 60, 90 + 32 + 11.5);
        const QPointF gap = firstLine + QPointF(0, 11.5);
        const QPointF secondLine = firstLine + QPointF(0, 23);
        editor()->viewport()->moveTo(CanvasViewport{200, 150, 0.3, {}});
        settle();
        const QImage small = m_window->grabWindow();
        QVERIFY2(near(small.pixelColor(screen(firstLine)), bar),
                 qPrintable(small.pixelColor(screen(firstLine)).name()));
        QVERIFY2(near(small.pixelColor(screen(secondLine)), bar),
                 qPrintable(small.pixelColor(screen(secondLine)).name()));
        QVERIFY2(near(small.pixelColor(screen(gap)), theme->fill()),
                 qPrintable(small.pixelColor(screen(gap)).name()));
        saveScreenshot("canvas-editor-sketched-text");
        editor()->viewport()->moveTo(CanvasViewport{100, 50, 0.45, {}});
        settle();
        QVERIFY(!item("textBars"));
        editor()->viewport()->moveTo(view);
        settle();
    }

    // In cells under eight pixels the lines come from a repeating tile: still one line a cell.
    void theBackgroundLinesStayOneACellWhenTheCellsAreSmall() {
        const CanvasViewport view = editor()->viewport()->value();
        editor()->setBackgroundMode(QStringLiteral("lines"));
        // Far from every node, at a cell of 4.8 pixels.
        editor()->viewport()->moveTo(CanvasViewport{-50000.3, -50000.6, 0.1, {}});
        QTest::qWait(400);
        const QImage shot = m_window->grabWindow();
        const CanvasTheme *theme = editor()->theme();
        const QColor line = BackgroundPattern::lineColor(theme->line(), theme->background());
        const QColor background = theme->background();
        // A pixel counts as line from a quarter of the way from the background to the line colour
        // on: the tile is drawn a little scaled, so a line may spread over two pixels.
        const auto isLine = [&](int x, int y) {
            const QColor pixel = shot.pixelColor(x, y);
            const double share = double(pixel.red() + pixel.green() + pixel.blue() -
                                        background.red() - background.green() - background.blue()) /
                                 (line.red() + line.green() + line.blue() - background.red() -
                                  background.green() - background.blue());
            return share >= 0.25;
        };
        // A row between the horizontal lines, then one run of line pixels per vertical line.
        const auto lineShare = [&](int row) {
            int count = 0;
            for (int x = 400; x < 1200; ++x)
                count += isLine(x, row) ? 1 : 0;
            return count / 800.0;
        };
        int y = 480;
        while (y < 520 && lineShare(y) > 0.5)
            ++y;
        int lines = 0;
        int gap = 0;
        int widestGap = 0;
        for (int x = 400; x < 1200; ++x) {
            if (!isLine(x, y)) {
                ++gap;
                continue;
            }
            if (gap > 0 || x == 400)
                ++lines;
            widestGap = std::max(widestGap, gap);
            gap = 0;
        }
        const int expected = int(800 / 4.8);
        QVERIFY2(qAbs(lines - expected) <= expected / 10,
                 qPrintable(QStringLiteral("%1 lines, %2 expected").arg(lines).arg(expected)));
        QVERIFY2(widestGap <= 5, qPrintable(QStringLiteral("%1 at row %2").arg(widestGap).arg(y)));
        editor()->setBackgroundMode(QStringLiteral("dots"));
        editor()->viewport()->moveTo(view);
        settle();
    }

    void theZoomControlDrivesTheView() {
        QQuickItem *slider = item("zoomSlider");
        QVERIFY(slider);
        // As a drag of the slider to its left end does.
        slider->setProperty("value", 5);
        // Setting the value from code does not raise the signal a user's drag would, so it is
        // raised by hand.
        QMetaObject::invokeMethod(slider, "moved");
        QTRY_COMPARE(item("zoomLabel")->property("text").toString(), QStringLiteral("5%"));
        QCOMPARE(editor()->viewport()->k(), 0.05);
        // A plain wait instead of settle(), because at 5 % the nodes stay silhouettes.
        QTest::qWait(200);
        saveScreenshot("canvas-editor-overview");
        click(item("resetViewButton"));
        QCOMPARE(editor()->viewport()->k(), 1.0);
        // A reset puts the world's origin in the middle of the canvas area.
        QCOMPARE(editor()->viewport()->x(), item("canvasArea")->width() / 2);
        // The wheel over empty canvas zooms at the pointer; over a text body it scrolls the text
        // when the text is longer than the node, and zooms the board otherwise.
        const QPoint empty(item("canvasArea")->width() - 40, 120);
        QTest::mouseMove(m_window, empty);
        QWheelEvent out(empty, m_window->mapToGlobal(empty), {}, {0, -120}, Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
        // sendEvent() delivers the event before it returns, so the scale can be checked right
        // away. One notch of -120 zooms out by a factor of 1.1.
        QCoreApplication::sendEvent(m_window, &out);
        QVERIFY(qAbs(editor()->viewport()->k() - 1 / 1.1) < 1e-9);
        editor()->viewport()->moveTo(CanvasViewport{20, 0, 0.62, {}});
        settle();
        // The point is inside the first text node. Its two lines fit, so there is nothing to
        // scroll and the wheel goes on to the board: 0.62 / 1.1 is about 0.564.
        const QPoint overText = screen({210, 220});
        QWheelEvent overShort(overText, m_window->mapToGlobal(overText), {}, {0, -120},
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &overShort);
        QVERIFY(qAbs(editor()->viewport()->k() - 0.62 / 1.1) < 1e-9);
        // Kept to be put back at the end, since a later test measures where these two lines are
        // drawn.
        const QString shortText = editor()->document()->node("text")->content();
        editor()->document()->updateNode(
            "text", [](CanvasNode &node) { node.setContent(QString("一行文字\n").repeated(40)); });
        // The same view as before, so that overText lies over the same node again.
        editor()->viewport()->moveTo(CanvasViewport{20, 0, 0.62, {}});
        settle();
        QWheelEvent overLong(overText, m_window->mapToGlobal(overText), {}, {0, -120}, Qt::NoButton,
                             {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &overLong);
        // The forty lines overflow the node, so the text takes the wheel and the scale does not
        // change.
        QCOMPARE(editor()->viewport()->k(), 0.62);
        editor()->document()->updateNode("text",
                                         [&](CanvasNode &node) { node.setContent(shortText); });
        settle();
    }

    // A click in the minimap moves the view so that the world point under the click becomes its
    // centre. The point is converted with the minimap's own layout and compared with the centre
    // found afterwards.
    void theMinimapTogglesAndMovesTheView() {
        QQuickItem *toggle = item("minimapToggle");
        QCOMPARE(toggle->property("toolTip").toString(), QStringLiteral("打开小地图"));
        click(toggle);
        QVERIFY(editor()->minimapVisible());
        QCOMPARE(toggle->property("toolTip").toString(), QStringLiteral("关闭小地图"));
        QQuickItem *minimap = item("minimap");
        QVERIFY(minimap);
        QTest::qWait(100);
        saveScreenshot("canvas-editor-minimap");
        const QPointF before = editor()->viewport()->viewCentre();
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          minimap->mapToScene(QPointF(200, 120)).toPoint());
        const QPointF expected = editor()->minimapLayout().toWorld({200, 120});
        const QPointF after = editor()->viewport()->viewCentre();
        QVERIFY(after != before);
        // The centre is calculated back from the view's offset and scale, so a small rounding
        // difference is allowed.
        QVERIFY(qAbs(after.x() - expected.x()) < 1e-6 && qAbs(after.y() - expected.y()) < 1e-6);
        click(toggle);
        QVERIFY(!editor()->minimapVisible());
        // Back to the usual view, which the following tests click into.
        editor()->viewport()->moveTo(CanvasViewport{20, 0, 0.62, {}});
        settle();
    }

    // A button on a node must take the press for itself. If it also reached the canvas below, the
    // node would be selected or dragged along with the action.
    void buttonsOnNodesRaiseTheirActions() {
        QSignalSpy retry(editor(), &CanvasEditor::retryRequested);
        QSignalSpy textToImage(editor(), &CanvasEditor::textToImageRequested);
        click(item("retryButton"));
        QCOMPARE(retry.size(), 1);
        QCOMPARE(retry.first().first().toString(), QStringLiteral("failed"));
        click(item("textToImageButton"));
        QCOMPARE(textToImage.size(), 1);
        // The buttons took the presses: nothing was selected or moved.
        QVERIFY(editor()->selection()->selectedNodeIds().isEmpty());
        // Text-to-image opened the new configuration node's composer; it would cover the
        // gestures below.
        editor()->closePanel();
        // Waiting for the panel to go matters because it would receive the clicks of the next
        // tests in place of the board.
        QTRY_VERIFY(!item("composerPanel"));
    }

    void theGroupBadgeOpensAndClosesTheGroup() {
        QQuickItem *badge = item("groupBadge");
        QVERIFY(badge);
        click(badge);
        QTRY_VERIFY(editor()->nodes()->rowOf("m1") >= 0);
        QTest::qWait(600);
        saveScreenshot("canvas-editor-group-expanded");
        QVERIFY(
            m_store->openProject(m_board)->nodes[11].metadata.value("imageBatchExpanded").toBool());
        // "设为主图" on a member shows while hovered, and stays while the pointer is on it.
        QTest::mouseMove(m_window, screen({1570, 800}));
        QTRY_VERIFY(item("setPrimaryButton"));
        QTest::mouseMove(m_window, settledCentre(item("setPrimaryButton")));
        QTest::qWait(200);
        QVERIFY(item("setPrimaryButton"));
        click(item("setPrimaryButton"));
        QCOMPARE(editor()->document()->nodes()[11].metadata.value("primaryImageId").toString(),
                 QStringLiteral("m2"));
        // The pointer leaving the window from over the button ends the hover.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m_window, &leave);
        QTRY_VERIFY(!item("setPrimaryButton"));
        click(item("groupBadge"));
        QTRY_COMPARE(editor()->nodes()->rowOf("m1"), -1);
        QTest::qWait(300);
        saveScreenshot("canvas-editor-group-collapsed");
    }

    void aConnectionDroppedOnEmptyCanvasOffersTheMenu() {
        // The task list folds into its corner button, clear of the gestures below.
        item("taskListPanel")->setProperty("open", false);
        QTRY_VERIFY(item("expandTasks"));
        // The output port of the first text node: its right edge is at 40 + 340 = 380 and half its
        // height at 90 + 120 = 210.
        const QPoint port = screen({380, 210});
        // The pointer enters the node first, because ports appear on hover.
        QTest::mouseMove(m_window, screen({300, 210}));
        QTest::mouseMove(m_window, port);
        // The press starts a connection once the hovered node shows its ports.
        QTRY_VERIFY(editor()->nodes()->viewOf("text")->portsVisible);
        QTest::mousePress(m_window, Qt::LeftButton, {}, port);
        // Two moves carry the pointer well past the click limit and across other nodes. The end at
        // (1800, 300) is right of the empty video node, which ends at x = 1620, so the drop meets
        // empty canvas.
        QTest::mouseMove(m_window, screen({1200, 300}));
        QTest::mouseMove(m_window, screen({1800, 300}));
        QTest::qWait(50);
        QTRY_VERIFY(editor()->draft()->connecting());
        saveScreenshot("canvas-editor-connecting");
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, screen({1800, 300}));
        QTRY_VERIFY(item("connectionMenu"));
        QTest::qWait(100);
        saveScreenshot("canvas-editor-connection-menu");
        // Counted relatively, as earlier tests have already added nodes to the board.
        const int before = int(editor()->document()->nodes().size());
        click(item("menuEntry-video"));
        QCOMPARE(int(editor()->document()->nodes().size()), before + 1);
        const CanvasNode made = editor()->document()->nodes().last();
        QCOMPARE(made.type.text(), QStringLiteral("video"));
        QCOMPARE(editor()->document()->connections().last().fromNodeId, QStringLiteral("text"));
        QVERIFY(!item("connectionMenu"));
        // The new video node's panel is its prompt dialog; Escape closes it.
        QCOMPARE(editor()->panelNodeId(), made.id);
        QObject *dialog = nullptr;
        // The dialog is not a visible item to be found by item(), so it is searched among the
        // page's children. The assignment sits inside the check so that the search is repeated
        // until it succeeds.
        QTRY_VERIFY((dialog = item("canvasEditorPage")->findChild<QObject *>("promptDialog")));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("视频提示词"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Closing the dialog has to clear the panel's node in the editor as well, or the two would
        // disagree about what is open.
        QTRY_COMPARE(editor()->panelNodeId(), QString());
    }

    // The text is drawn by one item and edited in another, so the letters could jump when editing
    // starts. The test compares the pixel rows that hold ink before and during editing.
    void editingLeavesTheTextWhereItWas() {
        // The two-line text node at 100 %, clear of the overlays; its body starts 16 units in
        // from the left and 32 from the top.
        editor()->viewport()->moveTo(CanvasViewport{300, 200, 1, {}});
        settle();
        QTest::qWait(100);
        // The body starts at (40 + 16, 90 + 32) = (56, 122) in world units, which is (356, 322) on
        // screen with this view.
        const QPoint origin = screen({56, 122});
        // Rows of the first characters that hold ink, from the top of the body; the caret sits
        // at the end of the last line, out of these columns.
        const auto inkRows = [&] {
            const QImage shot = m_window->grabWindow();
            // A point far to the right in the body, which has to be free of text, gives the colour
            // of the ground.
            const QColor ground = shot.pixelColor(origin + QPoint(250, 20));
            QList<int> rows;
            for (int y = 0; y < 60; ++y) {
                for (int x = 0; x < 60; ++x) {
                    const QColor c = shot.pixelColor(origin + QPoint(x, y));
                    // A clear difference in lightness is asked for, so faint edge pixels do not
                    // count as ink. The first such pixel settles the row, and each row is listed
                    // once.
                    if (std::abs(c.lightness() - ground.lightness()) > 60) {
                        rows.append(y);
                        break;
                    }
                }
            }
            return rows;
        };
        const QList<int> shown = inkRows();
        // Shows that text was really found, so that first() and last() have rows to return.
        QVERIFY(shown.size() > 10);
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, screen({300, 250}));
        QTRY_VERIFY(item("inlineTextEditor"));
        // Focus has to be on the editor before a key is sent, or Escape would go elsewhere.
        QTRY_VERIFY(item("inlineTextEditor")->hasActiveFocus());
        QTest::qWait(100);
        const QList<int> edited = inkRows();
        // The first line starts on the same row; the glyph rasterisers of the two items may
        // round the last row's ink a pixel further apart.
        QVERIFY2(std::abs(edited.first() - shown.first()) <= 1 &&
                     std::abs(edited.last() - shown.last()) <= 2,
                 qPrintable(QString("%1..%2 became %3..%4")
                                .arg(shown.first())
                                .arg(shown.last())
                                .arg(edited.first())
                                .arg(edited.last())));
        // The first Escape ends the editing; the node stays selected until the second one.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("inlineTextEditor"));
        // Leave nothing selected and no toolbar over the board for the tests after.
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Moves the pointer off the node, so that nothing stays hovered either.
        QTest::mouseMove(m_window, QPoint(1380, 150));
        QTRY_VERIFY(editor()->selection()->selectedNodeIds().isEmpty());
    }

    void textIsEditedInPlace() {
        // A point in the empty text node, seen with the view left by the test before.
        const QPoint body = screen({210, 480});
        QTest::mouseDClick(m_window, Qt::LeftButton, {}, body);
        QTRY_VERIFY(item("inlineTextEditor"));
        QTRY_VERIFY(item("inlineTextEditor")->hasActiveFocus());
        // Each letter is sent as text with an unknown key code, so the result does not depend on a
        // keyboard layout.
        for (QChar c : QStringLiteral("hello"))
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        QTest::qWait(50);
        saveScreenshot("canvas-editor-text-editing");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("inlineTextEditor"));
        // Escape keeps what was typed instead of discarding it, and ending the session writes it
        // at once.
        QCOMPARE(editor()->document()->nodes()[1].content(), QStringLiteral("hello"));
    }

    void aCtrlDragDrawsTheSelectionBox() {
        // Below the title, left of the first node.
        editor()->viewport()->moveTo(CanvasViewport{20, 100, 0.62, {}});
        // The start has to be empty canvas: (20, 60) is left of and above the first node at (40,
        // 90).
        const QPoint start = screen({20, 60});
        QTest::mousePress(m_window, Qt::LeftButton, Qt::ControlModifier, start);
        QTest::mouseMove(m_window, screen({260, 250}));
        QTest::mouseMove(m_window, screen({500, 400}));
        QTRY_VERIFY(item("selectionBox"));
        QTest::qWait(50);
        saveScreenshot("canvas-editor-box-selection");
        // Touching a node is enough. The box covers (20, 60) to (500, 400) in world units, which
        // encloses "text" but just cuts into "emptyText", "picture" and "emptyPicture". The
        // selection follows while the button is still down.
        QCOMPARE(editor()->selection()->selectedNodeIds(),
                 (QStringList{"text", "emptyText", "picture", "emptyPicture"}));
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::ControlModifier, screen({500, 400}));
        QTRY_VERIFY(!item("selectionBox"));
        // Releasing ends the box but keeps what it selected.
        QCOMPARE(editor()->selection()->selectedNodeIds().size(), 4);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(editor()->selection()->selectedNodeIds().isEmpty());
    }

    void theRightClickMenuDuplicatesAndShortcutsUndo() {
        // Changes of the tests before (a text write, a new node) must be recorded as their own
        // step first, or the duplicate joins their burst and one undo takes back both.
        QTest::qWait(600);
        const int before = int(editor()->document()->nodes().size());
        // The point lies in the first text node, so the menu offers the actions for a node.
        QTest::mouseClick(m_window, Qt::RightButton, {}, screen({210, 200}));
        QTRY_VERIFY(editor()->contextMenuOpen());
        QTRY_VERIFY(item("contextMenuList"));
        QTRY_VERIFY(item("contextMenu-duplicate"));
        QVERIFY(item("contextMenu-delete"));
        // The menu speaks Chinese.
        const auto labelOf = [](QQuickItem *entry) {
            // The label is the first text item found inside the entry. The class is matched by
            // name, as QQuickText is not part of Qt's public C++ interface.
            for (const QQuickItem *child : entry->findChildren<QQuickItem *>())
                if (child->inherits("QQuickText"))
                    return child->property("text").toString();
            return QString();
        };
        QCOMPARE(labelOf(item("contextMenu-duplicate")), QStringLiteral("创建副本"));
        QCOMPARE(labelOf(item("contextMenu-delete")), QStringLiteral("删除"));
        QTest::qWait(100);
        saveScreenshot("canvas-editor-context-menu");
        click(item("contextMenu-duplicate"));
        QCOMPARE(int(editor()->document()->nodes().size()), before + 1);
        QVERIFY(editor()->document()->nodes().last().title.endsWith(" Copy"));
        QTRY_VERIFY(!item("contextMenu-duplicate"));
        // A change is recorded as an undo step after a short pause, so the step has to be waited
        // for before the shortcut is sent.
        QTRY_VERIFY(editor()->canUndo());
        QTest::keyClick(m_window, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(int(editor()->document()->nodes().size()), before);
        QTRY_VERIFY(editor()->canRedo());
        QTest::keyClick(m_window, Qt::Key_Y, Qt::ControlModifier);
        // The copy is back after the redo and stays on the board for the tests that follow.
        QCOMPARE(int(editor()->document()->nodes().size()), before + 1);
    }

    // Checks that the page's generation object works on the same editor the user sees, in both
    // directions: a request from the editor reaches it, and its question about stopping reaches
    // the dialog.
    void theBoardsRunsAreWiredToThePage() {
        auto *generation =
            item("canvasEditorPage")->property("generation").value<CanvasGeneration *>();
        QVERIFY(generation);
        QCOMPARE(generation->editor(), editor());
        // "生图" on a text node reaches the page's generation object.
        const qsizetype before = editor()->document()->nodes().size();
        editor()->requestTextToImage("text");
        // The new configuration node is made by the generation object in answer to the signal, not
        // by the editor call itself.
        QTRY_COMPARE(editor()->document()->nodes().size(), before + 1);
        QCOMPARE(editor()->document()->nodes().last().type, NodeType(NodeKind::Config));
        // Stopping asks first, in the program's dialog; "继续生成" leaves the run alone.
        QObject *dialog = m_window->findChild<QObject *>("stopGenerationDialog");
        QVERIFY(dialog);
        // The signal is raised directly, so the dialog can be tested without a run in progress.
        emit generation->stopConfirmationRequested("text");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("停止生成？"));
        QCOMPARE(dialog->property("confirmText").toString(), QStringLiteral("停止"));
        QCOMPARE(dialog->property("cancelText").toString(), QStringLiteral("继续生成"));
        QTest::qWait(300);
        saveScreenshot("canvas-editor-stop-generation");
        // Escape closes the dialog without confirming.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Takes the configuration node away again, so the board is left with the nodes it had.
        editor()->undo();
        QTRY_COMPARE(editor()->document()->nodes().size(), before);
    }

    // Clearing removes everything, so the call itself just opens the question. The nodes have to
    // be there while the dialog is open and still be there after Escape has turned it down.
    void clearingTheBoardAsksFirst() {
        QObject *dialog = m_window->findChild<QObject *>("clearBoardDialog");
        QVERIFY(dialog);
        editor()->clearBoard();
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::qWait(300);
        saveScreenshot("canvas-editor-clear-board");
        QVERIFY(!editor()->document()->nodes().isEmpty());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(!editor()->document()->nodes().isEmpty());
    }
};

// Creates a GUI application, which the window and the QML engine need, and runs the tests in the
// order they are declared.
QTEST_MAIN(CanvasEditorPageTest)
#include "tst_canvas_editor_page.moc"
