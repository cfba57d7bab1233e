/*
 * Opens the real canvas editor page on a board of 16 nodes and checks it by the pixels it draws
 * and the files its picture nodes load. The stores, board and window are built once and shared by
 * all data rows, so each row first sets its own view and then waits for the editor to follow. Far
 * out, the rows wait for silhouettes to appear and compare grabbed pixels with the colours put
 * into the pictures. Closer in, they wait for the silhouettes to go and read the sources from the
 * live items. After each row, collected QML problems fail the test.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "Router.h"
#include "ServiceClient.h"
#include "ThemeStore.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are static plugins that no C++ code here refers to; without these lines the
// linker could drop them and their imports would fail.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {
// Solid pictures with a dark frame, in colours no part of the board uses.
const QList<QColor> Colours{QColor(0xe5, 0x39, 0x35), QColor(0x1e, 0x88, 0xe5),
                            QColor(0x43, 0xa0, 0x47), QColor(0xfb, 0x8c, 0x00)};

// The frame is an eighth of each side at half the brightness: a 1200 x 800 picture has 150 and 100
// pixel borders around a 900 x 600 middle. The middle of a node therefore shows the pure colour
// even where the picture is letter-boxed.
QByteArray picture(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour.darker(200));
    QPainter painter(&image);
    painter.fillRect(
        QRect(QPoint(), size)
            .adjusted(size.width() / 8, size.height() / 8, -size.width() / 8, -size.height() / 8),
        colour);
    // The painter has to let go of the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds up the differences of the three channels and ignores alpha. The default of 40 leaves room
// for scaling and blending and still tells the four colours apart: the closest two, red and
// orange, differ by 22 + 83 + 53 = 158.
bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           tolerance;
}
} // namespace

// A board of pictures and text as the user sees it from far away and close up: the overview
// draws each picture and each text's lines, and picture nodes draw the copy of their picture
// that suits the zoom. Screenshots when YUNQUE_SCREENSHOT_DIR is set.
class PictureOverviewPageTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed from the last to the first, so the engine with its page goes before
    // the host and the stores, and the canvas store goes before the media and storage it was given
    // pointers to. Keep that order when adding a member.
    MediaFixture m_media;
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    RecordingStateStorage m_settings;
    MemorySecretStore m_secrets;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine as its root object; valid only while `m_engine` lives.
    QQuickWindow *m_window = nullptr;
    // The nodes as they were put on the board. The tests take expected positions and colours from
    // here: even indexes are pictures, odd ones texts.
    QList<CanvasNode> m_nodes;

    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    // Null until the loader has created the page, which is why `initTestCase` tests the pointer
    // before asking whether the board is loaded.
    CanvasEditor *editor() {
        QQuickItem *page = item("canvasEditorPage");
        return page ? page->property("editor").value<CanvasEditor *>() : nullptr;
    }
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Shows the board at scale `k` with world point `centre` in the middle of the canvas area.
    void viewAt(double k, QPointF centre) {
        QQuickItem *area = item("canvasArea");
        // A world point lands at world x k + offset, so the offset is half the area less centre x
        // k. With an area 1000 wide, k = 0.1 and centre 800, it is 500 - 80 = 420, and 800 x 0.1 +
        // 420 is 500 again. The view has to move before the mouse does, because `screen` reads the
        // new viewport.
        editor()->viewport()->moveTo(
            viewportAt(area->width() / 2 - centre.x() * k, area->height() / 2 - centre.y() * k, k));
        // The pointer in the gap between the first nodes, so no node is hovered and no toolbar
        // covers one.
        QTest::mouseMove(m_window, screen({390, 290}));
    }
    // Goes from board to canvas area to window, rounded to whole pixels. The result serves both as
    // a mouse position and as an index into a grabbed image, which match when the device pixel
    // ratio is 1.
    QPoint screen(QPointF world) {
        return item("canvasArea")->mapToScene(editor()->viewport()->worldToScreen(world)).toPoint();
    }
    // The picture node sources that show a copy of their picture.
    QStringList pictureSources() {
        // Looks through the live delegates, since the editor does not tell which file an image
        // uses. Status 1 is Image.Ready, so pictures still loading are left out and the list can
        // be empty for a while.
        QStringList sources;
        const QList<QQuickItem *> delegates = item("contentLayer")->childItems();
        for (QQuickItem *delegate : delegates) {
            const QList<QQuickItem *> items = delegate->findChildren<QQuickItem *>();
            for (QQuickItem *image : items) {
                if (delegate->isVisible() &&
                    image->objectName() == QLatin1String("nodePictureSource") &&
                    image->property("status").toInt() == 1)
                    sources.append(image->property("source").toUrl().toString());
            }
        }
        return sources;
    }

private slots:
    void initTestCase() {
        // Installed before anything else is built, so that messages from the first load of the
        // page are collected too.
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_settings);
        m_auth = std::make_unique<AuthStore>(&m_settings, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_settings, &m_secrets);
        // Points the service at the local machine before the context is built, so the test needs
        // no server. With the filter on the next line, warnings of that category do not reach the
        // message handler.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        const Result<AppContext> context = AppContext::build();
        // A failed check returns from the function, so `value()` below is read only from a good
        // result.
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();

        // Four rows of picture, text, picture, text..., 440 apart like the grid board.
        for (int i = 0; i < 16; ++i) {
            // Node 5, for example, is in column 1 of row 1, at (440, 340). The gaps are 100 wide
            // and 100 high, and `viewAt` parks the pointer in the middle of the first one.
            const QRectF box((i % 4) * 440.0, (i / 4) * 340.0, 340, 240);
            if (i % 2 == 0) {
                // Pictures take the colours in turn: node 4 gets colour 2, and node 8 starts again
                // at colour 0.
                const QString key =
                    m_media.storeImage(picture(Colours[(i / 2) % Colours.size()], {1200, 800}));
                // The address in `content` leads nowhere; the real one has to come from
                // `storageKey`, or no node would ever show its colour.
                m_nodes.append(make("image", QStringLiteral("picture%1").arg(i), box,
                                    {{"content", "file:///pending"},
                                     {"storageKey", key},
                                     {"naturalWidth", 1200},
                                     {"naturalHeight", 800},
                                     {"status", "success"}}));
            } else {
                // Sixty wide characters fill three lines of 19 at the default font size and run
                // into a fourth, enough ink for the pixel count below. The line break adds a short
                // line after them.
                m_nodes.append(make("text", QStringLiteral("text%1").arg(i), box,
                                    {{"content", QStringLiteral("第 %1 段：").arg(i) +
                                                     QString(60, u'字') + "\nsecond line"},
                                     {"status", "success"}}));
            }
        }
        const QString board = m_store->createProject("图片总览");
        CanvasProjectPatch patch;
        patch.nodes = m_nodes;
        patch.viewport = CanvasViewport{20, 20, 1, {}};
        // The board is filled and the route names it before the QML is loaded, so the page finds
        // both when it is created.
        m_store->updateProject(board, patch);
        Router::instance()->navigate("/canvas/edit?id=" + board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { objectName: \"host\"; anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        // Pixels can be grabbed and items laid out reliably only once the window is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Makes a run that is meant to test OpenGL fail if Qt picked another renderer.
        if (qEnvironmentVariableIsSet("YUNQUE_EXPECT_OPENGL"))
            QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
        QTRY_VERIFY(editor() && editor()->loaded());
    }

    // Runs after every data row, so a QML problem is reported with the row during which it was
    // collected.
    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    // All three scales lie under the switch to real nodes: 19 % still has silhouettes, while the
    // other test expects none at 20 %.
    void theOverviewDrawsPicturesAndTextLines_data() {
        QTest::addColumn<double>("k");
        QTest::newRow("5 %") << 0.05;
        QTest::newRow("12 %") << 0.12;
        QTest::newRow("19 %") << 0.19;
    }
    void theOverviewDrawsPicturesAndTextLines() {
        QFETCH(double, k);
        // Close to the middle of the board, which spans 1660 x 1260. At 19 % that is about 315 x
        // 239 pixels, so all 16 nodes are in view.
        viewAt(k, {800, 600});
        QTRY_VERIFY(!editor()->silhouettes().isEmpty());
        const QColor fill = editor()->theme()->fill();
        // Every picture shows its own colour in the middle of its node.
        for (int i = 0; i < m_nodes.size(); i += 2) {
            const QColor expected = Colours[(i / 2) % Colours.size()];
            const QPoint centre = screen(m_nodes[i].position + QPointF(170, 120));
            // Each try grabs the window anew, because pictures load in the background and appear
            // one after another.
            QTRY_VERIFY2(near(m_window->grabWindow().pixelColor(centre), expected),
                         qPrintable(QStringLiteral("%1 at %2: %3")
                                        .arg(m_nodes[i].id)
                                        .arg(k)
                                        .arg(m_window->grabWindow().pixelColor(centre).name())));
        }
        // Every text node shows lines: pixels darker than its fill along its first lines.
        const QImage shot = m_window->grabWindow();
        for (int i = 1; i < m_nodes.size(); i += 2) {
            // The text part of the node: from 16 in and 32 down, 268 wide and 108 high. At 5 %
            // that is only about 13 x 5 pixels.
            const QRect area(screen(m_nodes[i].position + QPointF(16, 32)),
                             screen(m_nodes[i].position + QPointF(284, 140)));
            int inked = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    // A tighter tolerance than for pictures, since thin lines blended into the
                    // fill at these scales differ little from it.
                    if (!near(shot.pixelColor(x, y), fill, 24))
                        ++inked;
                }
            }
            // At least a twentieth of the area must differ from the fill: for 100 pixels, 5 x 5
            // reaches 100 / 4 = 25. The threshold is low because lines are thin, have gaps between
            // them and may end early.
            QVERIFY2(inked * 5 >= area.width() * area.height() / 4,
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                    .arg(m_nodes[i].id)
                                    .arg(inked)
                                    .arg(area.width() * area.height())));
        }
        saveScreenshot(QStringLiteral("overview-%1").arg(qRound(k * 100)));
    }

    // The rows share one window and run in order, zooming in and then back out, so the last one
    // also shows that nodes return to a smaller copy. A node is 340 wide: at 20 % it takes 68
    // pixels and the 128 copy is enough, at 40 % it takes 136 and needs the 512 one.
    void pictureNodesSwitchToTheCopyTheirSizeOnScreenNeeds_data() {
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("ending");
        QTest::newRow("20 %, a small copy") << 0.2 << ".128";
        QTest::newRow("100 %, the medium copy") << 1.0 << ".512";
        QTest::newRow("150 %, the picture itself") << 1.5 << "";
        QTest::newRow("back at 40 %, the medium copy") << 0.4 << ".512";
    }
    void pictureNodesSwitchToTheCopyTheirSizeOnScreenNeeds() {
        QFETCH(double, k);
        QFETCH(QString, ending);
        // The picture of the fifth node in the middle of the view.
        const QPointF centre = m_nodes[4].position + QPointF(170, 120);
        viewAt(k, centre);
        // Real nodes have replaced the overview once no silhouettes are left; before that the
        // sources would say nothing about this scale.
        QTRY_VERIFY(editor()->silhouettes().isEmpty());
        const auto allShowTheCopy = [&] {
            const QStringList sources = pictureSources();
            // `all_of` is true for an empty list, so without this check the wait would end before
            // a single picture had loaded.
            return !sources.isEmpty() &&
                   std::all_of(sources.cbegin(), sources.cend(), [&](const QString &source) {
                       const QString file = QUrl(source).toLocalFile();
                       // The stored picture's own file name has 21 characters; a copy adds four,
                       // such as ".128", so the length tells them apart.
                       return ending.isEmpty() ? QFileInfo(file).fileName().size() == 21
                                               : file.endsWith(ending);
                   });
        };
        QTRY_VERIFY2(allShowTheCopy(), qPrintable(pictureSources().join(", ")));
        saveScreenshot(QStringLiteral("pictures-%1").arg(qRound(k * 100)));
        // A source can be ready before its frame is drawn, so the colour is waited for as well.
        // The fifth node has index 4 and so colour 4 / 2 = 2.
        QTRY_VERIFY2(near(m_window->grabWindow().pixelColor(screen(centre)), Colours[2]),
                     qPrintable(m_window->grabWindow().pixelColor(screen(centre)).name()));
    }
};

QTEST_MAIN(PictureOverviewPageTest)
#include "tst_picture_overview_page.moc"
