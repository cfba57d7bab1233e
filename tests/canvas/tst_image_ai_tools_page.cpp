/*
 * Drives the editor page with synthetic mouse and key events and reads the results back through
 * QML properties of objects found by name. initTestCase loads a board with a single image node,
 * "picture", into a real window. Both tests open their dialog on that node and share the window,
 * the stores and the theme. Each one closes its dialog with Escape and leaves the light theme set,
 * and cleanup then fails the test if QML problems were gathered on the way.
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
#include "CanvasTheme.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "EditorViewport.h"
#include "EventBus.h"
#include "FeaturePages.h"
#include "Host.h"
#include "MaskCanvas.h"
#include "NetworkAccess.h"
#include "Router.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically. Each import makes the linker keep a plugin and
// registers it, without which the page's own imports would not resolve at run time.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)

namespace {
// Encodes a one-colour picture in memory. A new QImage has undefined pixels, so it is filled
// first, and "PNG" is named because a buffer has no file name to take the format from.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xf5, 0x9e, 0x0b));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The local-edit and multi-angle dialogs as a user meets them on the editor page: the checks
// before "AI 修改", painting over the picture with the pointer, keyboard use of the angle
// controls, resetting, and Escape. Screenshots (both themes) go to YUNQUE_SCREENSHOT_DIR.
class ImageAiToolsPageTest : public QObject {
    Q_OBJECT

    MediaFixture m_media;
    // Members are destroyed from last to first, so the engine and its window go before the host
    // and the stores, and the storage and media that the stores point to outlive them.
    RecordingStateStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<ThemeStore> m_theme;
    MemorySecretStore m_secrets;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_board;

    // Null here can mean hidden as well as absent. object() goes by QObject parentage instead,
    // which also reaches popups, as these are not items, and things that are not shown.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    QObject *object(const QString &name) { return m_window->findChild<QObject *>(name); }
    // False while the popup does not exist, so QTRY_VERIFY can poll this from before the dialog is
    // created until it is open.
    bool opened(const QString &name) {
        const QObject *popup = object(name);
        return popup && popup->property("opened").toBool();
    }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // The wait gives a theme change or a new dialog time to be drawn. It comes before the
    // directory is looked up, so a run without screenshots pauses here too.
    void saveScreenshot(const QString &name) {
        QTest::qWait(250);
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Sends each character as the text of an unknown key, since Chinese characters have no key
    // code. The events go to the window and on to the item with focus, so the field has to be
    // clicked first.
    void typeText(const QString &text) {
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // Calls the QML function open(tool, node id) for the node made in initTestCase. Untyped QML
    // functions take and return QVariant, hence the wrapping. If the call fails, the result stays
    // invalid and reads as false.
    bool openTool(const QString &tool) {
        QObject *dialogs = object("imageToolDialogs");
        QVariant opened;
        QMetaObject::invokeMethod(dialogs, "open", Q_RETURN_ARG(QVariant, opened),
                                  Q_ARG(QVariant, tool),
                                  Q_ARG(QVariant, QStringLiteral("picture")));
        return opened.toBool();
    }

private slots:
    void initTestCase() {
        // Installed first so that problems from loading the page are caught as well. They stay in
        // the list until the first cleanup looks at it.
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_storage);
        // Set before the service client is asked for below, so that requests stay on this machine.
        // The filter rule keeps that category's warnings from reaching the message handler, where
        // they could count as problems.
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        m_auth = std::make_unique<AuthStore>(&m_storage, &m_secrets, ServiceClient::instance());
        m_auth->setAuth("token-editor", QJsonObject{{"username", "lark"}, {"nickname", "云雀"}});
        m_config = std::make_unique<ConfigStore>(&m_storage, &m_secrets);
        const Result<AppContext> context = AppContext::build();
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
        // The node refers to this picture by its key. It repeats 1200 x 800 as the natural size,
        // and its 480 x 320 box has the same 3:2 shape.
        const QString key = m_media.storeImage(png({1200, 800}));
        m_board = m_store->createProject("局部修改");
        CanvasProjectPatch patch;
        patch.nodes = QList<CanvasNode>{make("image", "picture", {60, 120, 480, 320},
                                             {{"content", "file:///pending"},
                                              {"storageKey", key},
                                              {"naturalWidth", 1200},
                                              {"naturalHeight", 800},
                                              {"status", "success"}})};
        patch.viewport = viewportAt(0, 0, 1);
        m_store->updateProject(m_board, patch);
        // The route is set before the QML is loaded, so the board's id is already in it when the
        // page is created.
        Router::instance()->navigate("/canvas/edit?id=" + m_board, true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The Loader takes the focus so that key events sent to the window can reach the page
        // inside it.
        m_engine->loadData("import QtQuick\n"
                           "Window { width: 1400; height: 900; visible: true\n"
                           "  Loader { anchors.fill: parent; focus: true;\n"
                           "    source: \"qrc:/Yunque/Canvas/CanvasEditorPage.qml\" } }");
        // QML that fails to load leaves no root object, and constFirst() needs a list that is not
        // empty.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_VERIFY2(item("canvasArea"), qPrintable(qmlProblems().join(QLatin1Char('\n'))));
        QTest::qWait(300);
    }

    void cleanup() {
        // The list is emptied before it is checked, so one test's problems do not fail the next
        // test too.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void localEditChecksThenPaints() {
        m_theme->setTheme("light");
        QVERIFY(openTool("maskEdit"));
        QTRY_VERIFY(opened("maskEditDialog"));
        QTRY_COMPARE(item("maskPictureSize")->property("text").toString(),
                     QStringLiteral("1200 x 800px"));
        QCOMPARE(item("maskBrushSlider")->property("value").toInt(), 100);
        // Nothing typed: the text area is marked; typing removes the mark.
        click(item("maskSubmitButton"));
        // Nothing is painted yet either, so getting this message shows that the text is checked
        // before the mask.
        QTRY_COMPARE(object("maskEditDialog")->property("message").toString(),
                     QStringLiteral("请输入修改要求"));
        QCOMPARE(item("maskRequest")->property("errorText").toString(),
                 QStringLiteral("请输入修改要求"));
        saveScreenshot("mask-edit-needs-text-light");
        click(item("maskRequest"));
        typeText("把天空改成晚霞");
        QTRY_COMPARE(item("maskRequest")->property("errorText").toString(), QString());
        click(item("maskSubmitButton"));
        QTRY_COMPARE(item("maskMessage")->property("text").toString(),
                     QStringLiteral("请先涂抹局部区域"));
        // A stroke across the picture clears the message and shows the overlay.
        QQuickItem *overlay = item("maskOverlay");
        QVERIFY(overlay);
        const QPointF origin = overlay->mapToScene(QPointF(0, 0));
        // Turns fractions of the overlay into window positions, which is what the mouse functions
        // take, so the stroke does not depend on the size of the dialog.
        const auto at = [&](double fx, double fy) {
            return (origin + QPointF(fx * overlay->width(), fy * overlay->height())).toPoint();
        };
        QTest::mousePress(m_window, Qt::LeftButton, {}, at(0.2, 0.4));
        // A zigzag from left to right: the first move goes to (0.25, 0.43), the second to (0.30,
        // 0.40), and the twelfth to (0.80, 0.40), where the button is released.
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(m_window, at(0.2 + i * 0.05, 0.4 + (i % 2) * 0.03));
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, at(0.8, 0.4));
        QTRY_VERIFY(!item("maskMessage"));
        auto *canvas = overlay->property("canvas").value<MaskCanvas *>();
        QTRY_VERIFY(canvas->painted());
        QTRY_VERIFY(!canvas->outline().isEmpty());
        saveScreenshot("mask-edit-painted-light");
        m_theme->setTheme("dark");
        saveScreenshot("mask-edit-painted-dark");
        // 擦除 takes over the brush; 重置 empties the mask.
        click(item("maskEraseButton"));
        QVERIFY(canvas->erasing());
        click(item("maskResetButton"));
        QTRY_VERIFY(!canvas->painted());
        QTest::keyClick(m_window, Qt::Key_Escape);
        // object() finds hidden objects too, so this waits until the dialog has left the window's
        // object tree, not just the screen.
        QTRY_VERIFY(!object("maskEditDialog"));
        m_theme->setTheme("light");
    }

    void multiAngleByKeyboard() {
        QVERIFY(openTool("angle"));
        QTRY_VERIFY(opened("angleDialog"));
        QCOMPARE(item("angleDescription")->property("text").toString(),
                 QStringLiteral("AI 多角度：正面视角，俯视 9 度，镜头距离 4.8，标准镜头"));
        saveScreenshot("angle-defaults-light");
        item("angleHorizontalSlider")->forceActiveFocus();
        // One degree per key press: 25 presses from 0 give "向右旋转 25 度".
        for (int i = 0; i < 25; ++i)
            QTest::keyClick(m_window, Qt::Key_Right);
        item("anglePitchSlider")->forceActiveFocus();
        // 20 presses down from 9 give -11, which the description words as looking up by 11
        // degrees, not as a negative angle.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(m_window, Qt::Key_Left);
        item("angleLensChoice")->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Right);
        QTRY_COMPARE(
            item("angleDescription")->property("text").toString(),
            QStringLiteral("AI 多角度：向右旋转 25 度，仰视 11 度，镜头距离 4.8，广角镜头"));
        saveScreenshot("angle-turned-light");
        m_theme->setTheme("dark");
        saveScreenshot("angle-turned-dark");
        m_theme->setTheme("light");
        click(item("angleResetButton"));
        // All three changed values, turn, pitch and lens, must be back. The distance was not
        // touched and reads 4.8 throughout.
        QTRY_COMPARE(item("angleDescription")->property("text").toString(),
                     QStringLiteral("AI 多角度：正面视角，俯视 9 度，镜头距离 4.8，标准镜头"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!object("angleDialog"));
    }
};

// Creates the application object and runs the private slots in the order they are declared. The
// class has Q_OBJECT in a .cpp file, so its moc output is included after it.
QTEST_MAIN(ImageAiToolsPageTest)
#include "tst_image_ai_tools_page.moc"
