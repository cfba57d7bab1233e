/*
 * Drives the canvas editor page in a real QML window with simulated keys and clicks, then compares
 * the texts stored in nodes, the signals sent and the badge labels with expected values. One
 * window, store and engine are built once and shared by the tests, while openBoard makes a new
 * board and reloads the page for each test or data row. Generation requests go to a local TCP
 * server that stays silent, so a started run lasts until the test stops it. QML problems gathered
 * during a test make it fail in cleanup. The theme is a process-wide singleton, so its mode
 * carries over from one test to the next.
 */
#include "../common/MemorySecretStore.h"
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CanvasComposition.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasGeneration.h"
#include "CanvasStore.h"
#include "CanvasTheme.h"
#include "ConfigStore.h"
#include "EditorBoard.h"
#include "FeaturePages.h"
#include "Host.h"
#include "NetworkAccess.h"
#include "Router.h"
#include "ServiceClient.h"
#include "Theme.h"
#include "ThemeStore.h"

#include <QBuffer>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have no plugin file to load at run time, so each one has to be
// pulled into the executable here for its import to resolve.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

// Returns PNG bytes of a filled rectangle with a darker ellipse, so each picture shows a
// recognisable shape in the screenshots. The painter is ended before the image is encoded, so the
// drawing is complete when it is saved.
QByteArray picture(QColor colour) {
    QImage image(QSize(480, 320), QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(colour.darker(170));
    painter.drawEllipse(QRect(120, 60, 240, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The id is built from both ends, so edge("a", "c") becomes "a-c". It stays unique as long as a
// board joins the same two nodes only once in the same direction.
CanvasConnection edge(const QString &from, const QString &to) {
    return {from + "-" + to, from, to, {}};
}

// The stored form of a reference inside composerContent: token("a") gives "@[node:a]". The
// composer shows it as one chip, so stored text and displayed text differ in length.
QString token(const QString &id) {
    return "@[node:" + id + "]";
}

} // namespace

// The composition views on the editor page as a user meets them: the composer with chips and
// suggestions, the prompt dialog of each node type and the reference badges.
class CanvasCompositionPageTest : public QObject {
    Q_OBJECT

private:
    // The service: it takes every request and never answers, so a run stays running.
    QTcpServer m_service;
    // Accepted sockets stay open, which keeps the requests pending. Qt makes them children of the
    // server, so this list does not own them.
    QList<QTcpSocket *> m_held;
    MediaFixture m_media;
    RecordingStateStorage m_storage;
    // The store keeps company with raw pointers into m_storage and m_media, which are declared
    // before it and therefore destroyed after it. Keep that order when adding members; the engine
    // comes last so that the QML objects go before the stores.
    std::unique_ptr<CanvasStore> m_store;
    RecordingStateStorage m_settings;
    MemorySecretStore m_secrets;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine as its root object, so it must not be deleted here.
    QQuickWindow *m_window = nullptr;

    // Searches the window afresh on every call. The tests read a null result as "not shown", so
    // `!item(name)` is how they wait for something to disappear.
    QQuickItem *item(const QString &name) { return findVisibleItem(m_window->contentItem(), name); }
    QQuickItem *page() { return item("canvasEditorPage"); }
    CanvasEditor *editor() { return page()->property("editor").value<CanvasEditor *>(); }
    CanvasGeneration *generation() {
        return page()->property("generation").value<CanvasGeneration *>();
    }
    CanvasComposition *composition() {
        return page()->property("composition").value<CanvasComposition *>();
    }
    // Reads the text back from the node's data instead of from the field, so the comparisons cover
    // what was written to the node, with references in token form.
    QString stored(const QString &nodeId, const QString &field) {
        return composition()->nodeText(nodeId, field);
    }
    void save(const QString &name) { saveScreenshot(m_window, name); }

    // A board of two pictures, a text and an empty picture connected into configuration node
    // "c", plus a lone picture, opened on the page.
    void openBoard(const QJsonObject &configMetadata = {}) {
        const QString red = m_media.storeImage(picture(QColor(0xef, 0x44, 0x44)));
        const QString green = m_media.storeImage(picture(QColor(0x10, 0xb9, 0x81)));
        const QString blue = m_media.storeImage(picture(QColor(0x3b, 0x82, 0xf6)));
        const auto pic = [](const QString &key) {
            // Metadata for a picture node that already has its image: the storage key points to
            // the stored bytes. The node "empty" gets no such metadata, which is why it is never
            // expected among the suggestions.
            return QJsonObject{
                {"content", "file:///pending"}, {"storageKey", key}, {"status", "success"}};
        };
        CanvasNode a = make("image", "a", {40, 40, 300, 200}, pic(red));
        a.title = "红色气球";
        CanvasNode b = make("image", "b", {40, 280, 300, 200}, pic(green));
        b.title = "绿色草地";
        const QList<CanvasNode> nodes{
            a,
            b,
            make("text", "t", {40, 520, 300, 180},
                 {{"content", "黄昏时分的海边小镇"}, {"status", "success"}}),
            make("image", "empty", {40, 740, 300, 200}),
            make("config", "c", {420, 200, 384, 300}, configMetadata),
            make("image", "lone", {900, 40, 300, 200}, pic(blue)),
            make("video", "clip", {900, 300, 420, 236}),
        };
        const QString board = m_store->createProject("组合");
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        // Connection order differs from node order on purpose of coverage: "c" is fed by a, t, b
        // and empty, while "lone" feeds the video "clip". That gives two separate groups of inputs
        // for the badge test.
        patch.connections = QList<CanvasConnection>{edge("a", "c"), edge("t", "c"), edge("b", "c"),
                                                    edge("empty", "c"), edge("lone", "clip")};
        patch.viewport = CanvasViewport{20, 20, 0.8, {}};
        m_store->updateProject(board, patch);
        Router::instance()->navigate("/canvas/edit?id=" + board);
        QObject *host = m_window->findChild<QObject *>("host");
        // A Loader ignores a source equal to its current one. Clearing it first unloads the page
        // of the previous test, so the next line builds a new page for the new board. The route is
        // already set by then.
        host->setProperty("source", QUrl());
        host->setProperty("source", QUrl("qrc:/Yunque/Canvas/CanvasEditorPage.qml"));
        // The page is looked up first because editor() dereferences it; until the page exists, the
        // second half is not evaluated.
        QTRY_VERIFY(page() && editor()->loaded());
        QTest::qWait(300);
    }

    // Types `text` into the focused item as key presses carrying the characters.
    void typeText(const QString &text) {
        // Chinese characters have no Qt key code, so the key is unknown and the event's text
        // carries the input. The loop sends one UTF-16 unit at a time, so a character outside the
        // basic plane would arrive as two events.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }

    // Waits for active focus before typing, since key events go to whichever item has the focus.
    // The cursor is not moved: a caller that needs a certain position sets it beforehand.
    void typeInto(QQuickItem *field, const QString &text) {
        QVERIFY(field);
        field->forceActiveFocus();
        QTRY_VERIFY(field->hasActiveFocus());
        typeText(text);
    }

private slots:
    void initTestCase() {
        // No port is given, so the system picks a free one. The service address below can
        // therefore be formed only after listen has succeeded.
        QVERIFY(m_service.listen(QHostAddress::LocalHost));
        connect(&m_service, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_service.nextPendingConnection())
                m_held.append(socket);
        });
        qputenv("YUNQUE_CENTRAL_URL",
                QByteArray("http://127.0.0.1:") + QByteArray::number(m_service.serverPort()));
        // Installed before the engine exists, so warnings from loading the window are collected as
        // well. QtTest does not run cleanup after initTestCase, so such warnings surface in the
        // first test's cleanup.
        qInstallMessageHandler(collectQmlProblems);
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        m_theme = std::make_unique<ThemeStore>(&m_settings);
        m_auth = std::make_unique<AuthStore>(&m_settings, &m_secrets, ServiceClient::instance());
        m_config = std::make_unique<ConfigStore>(&m_settings, &m_secrets);
        const Result<AppContext> context = AppContext::build();
        QVERIFY(context.ok());
        m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The Loader's objectName "host" is what openBoard searches for, and its focus flag lets
        // keys reach the loaded page. Keep both when changing this snippet.
        m_engine->loadData(
            "import QtQuick\n"
            "Window { width: 1400; height: 900; visible: true\n"
            "  Loader { objectName: \"host\"; anchors.fill: parent; focus: true } }");
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // QtTest calls this after each test function and each data row. The list is copied and cleared
    // before the check because QVERIFY2 returns on failure; otherwise one row's problems would
    // also fail the rows after it.
    void cleanup() {
        const QStringList problems = qmlProblems();
        qmlProblems().clear();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void composerShowsChipsAndInsertsSuggestions() {
        openBoard({{"composerContent", "看" + token("a") + "和" + token("t") + token("gone")}});
        // An untyped QML function takes its parameters as QVariant, so the argument has to be
        // passed as one for the call to match.
        QVERIFY(QMetaObject::invokeMethod(page(), "toggleComposer", Q_ARG(QVariant, "c")));
        QTRY_VERIFY(item("composerPanel"));
        QCOMPARE(editor()->panelNodeId(), QStringLiteral("c"));
        QQuickItem *field = item("composerField");
        QVERIFY(field);
        QCOMPARE(item("composerPanel")->width(), 500.0);
        QCOMPARE(item("composerHint")->property("text").toString(),
                 QStringLiteral("@ 引用已连接素材，发送前按当前连接重新编号"));
        // Text, two chips; the token of a node that is no longer an input is not shown.
        QCOMPARE(field->property("length").toInt(), 4);

        field->forceActiveFocus();
        field->setProperty("cursorPosition", 4);
        // Any edit writes the whole content back. The unknown token "gone" was merely hidden until
        // now; after this space it is absent from the stored text too.
        typeInto(field, " ");
        QCOMPARE(stored("c", "composerContent"), "看" + token("a") + "和" + token("t") + " ");
        field->setProperty("cursorPosition", field->property("length"));
        typeText("@");
        QQuickItem *suggestions = item("composerSuggestions");
        QTRY_VERIFY(suggestions);
        // The three candidates are a, b and t. The node "empty" is also connected to "c" but has
        // no picture to refer to.
        QCOMPARE(suggestions->property("count").toInt(), 3);
        QCOMPARE(suggestions->width(), 256.0);
        QVERIFY(suggestions->height() <= 224);
        Theme::instance()->setMode("light");
        QTest::qWait(200);
        save("composer-suggestions-light");

        // Typing filters by kind label; the arrows wrap; Enter puts the chip for the "@" query.
        field->setProperty("cursorPosition", field->property("length"));
        // Removes the lone "@" so that the next query starts from a clean position. "图片" then
        // leaves the two pictures a and b.
        QTest::keyClick(m_window, Qt::Key_Backspace);
        typeText("@图片");
        QTRY_COMPARE(suggestions->property("count").toInt(), 2);
        // With two rows and the first one current, Up wraps from 0 to 1. The two Downs go 1 to 0
        // and back to 1, so Return picks the second row, picture b.
        QTest::keyClick(m_window, Qt::Key_Up);
        QCOMPARE(suggestions->property("currentIndex").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(suggestions->property("currentIndex").toInt(), 1);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!suggestions->isVisible());
        const QString withChip = "看" + token("a") + "和" + token("t") + " " + token("b") + " ";
        QCOMPARE(stored("c", "composerContent"), withChip);
        typeText("对比");
        QCOMPARE(stored("c", "composerContent"), withChip + "对比");
        save("composer-chips-light");
        // Later tests save screenshots named "dark" without setting the mode first, so each test
        // that switches to light has to switch back.
        Theme::instance()->setMode("dark");
        QTest::qWait(200);
        save("composer-chips-dark");

        // Backspace beside a chip removes the whole chip.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_window, Qt::Key_Backspace);
        // The four presses removed "比", "对", the space that followed the chip, and the chip of b.
        // The space typed before the query remains.
        QCOMPARE(stored("c", "composerContent"), "看" + token("a") + "和" + token("t") + " ");
        // Delete before a chip removes it whole too.
        field->setProperty("cursorPosition", 1);
        // Position 1 lies between "看" and the chip of a, so Delete takes that chip and leaves "看和"
        // followed by the chip of t.
        QTest::keyClick(m_window, Qt::Key_Delete);
        QCOMPARE(stored("c", "composerContent"), "看和" + token("t") + " ");

        // Escape closes the suggestions first, then the composer.
        typeText("@");
        QTRY_VERIFY(suggestions->isVisible());
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!suggestions->isVisible());
        QVERIFY(item("composerPanel"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("composerPanel"));
    }

    // The "field" column names where the typed prompt is kept. Nodes that already have content (a,
    // t) use draftPrompt, whereas "empty" and "clip" use prompt. The "parameters" column is the
    // object name of the pop-over expected behind the parameter button.
    void promptDialogFollowsTheNodeType_data() {
        QTest::addColumn<QString>("nodeId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("picture: edit it") << "a"
                                          << "图片提示词"
                                          << "请输入你想要把这张图修改成什么"
                                          << "draftPrompt"
                                          << "image" << true << "imageParameterPanel";
        QTest::newRow("empty picture: make one") << "empty"
                                                 << "图片提示词"
                                                 << "描述要生成的图片内容"
                                                 << "prompt"
                                                 << "image" << true << "imageParameterPanel";
        QTest::newRow("text with text: rewrite it") << "t"
                                                    << "文本提示词"
                                                    << "请输入你想要将本段文本修改成什么"
                                                    << "draftPrompt"
                                                    << "text" << true << "";
        QTest::newRow("video") << "clip"
                               << "视频提示词"
                               << "描述要生成的视频内容"
                               << "prompt"
                               << "video" << true << "videoParameterPanel";
    }
    void promptDialogFollowsTheNodeType() {
        QFETCH(QString, nodeId);
        QFETCH(QString, title);
        QFETCH(QString, placeholder);
        QFETCH(QString, field);
        QFETCH(QString, mode);
        QFETCH(bool, thumbnails);
        QFETCH(QString, parameters);
        openBoard();
        editor()->openPanel(nodeId);
        QTRY_VERIFY(page()->findChild<QObject *>("promptDialog"));
        QObject *dialog = page()->findChild<QObject *>("promptDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), title);
        QCOMPARE(item("mentionPlaceholder")->property("text").toString(), placeholder);
        QCOMPARE(bool(item("promptThumbnails")), thumbnails);
        // Pictures and videos have their parameter pop-over; texts have none.
        QQuickItem *parameterButton = item("promptParameterButton");
        // The button must exist exactly when the row names a parameter panel, so both a missing
        // and a surplus button fail here. The block below is skipped for text nodes.
        QCOMPARE(bool(parameterButton), !parameters.isEmpty());
        if (parameterButton) {
            QTest::mouseClick(
                m_window, Qt::LeftButton, {},
                parameterButton->mapToScene({parameterButton->width() / 2, 10}).toPoint());
            QTRY_VERIFY(item(parameters));
            if (nodeId == "clip") {
                QTest::qWait(250);
                save("prompt-dialog-video-parameters-dark");
            }
            QVERIFY(page()->findChild<QObject *>(mode == "video" ? "promptVideoParameters"
                                                                 : "promptImageParameters"));
            // Escape in the text closes the pop-over first and leaves the dialog open.
            item("mentionInput")->forceActiveFocus();
            QTest::keyClick(m_window, Qt::Key_Escape);
            QTRY_VERIFY(!item(parameters));
            const QObject *stillOpen = page()->findChild<QObject *>("promptDialog");
            QVERIFY(stillOpen && stillOpen->property("visible").toBool());
            QCOMPARE(editor()->panelNodeId(), nodeId);
        }
        QQuickItem *send = item("promptSend");
        QCOMPARE(send->property("text").toString(), QStringLiteral("生成"));
        // Every row starts on a new board with no prompt stored, so there is nothing to send yet.
        QVERIFY(!send->isEnabled());
        if (nodeId == "a") {
            Theme::instance()->setMode("light");
            QTest::qWait(250);
            save("prompt-dialog-light");
            Theme::instance()->setMode("dark");
        }

        // The signal is declared in QML and has no C++ member pointer, so the spy needs the string
        // form with the exact parameter types.
        QSignalSpy sent(dialog, SIGNAL(sendRequested(QString, QString, QString)));
        typeInto(item("mentionInput"), "  画一只猫 ");
        // The node keeps the text as typed, spaces included, while the signal checked below
        // carries the trimmed prompt "画一只猫".
        QCOMPARE(stored(nodeId, field), QStringLiteral("  画一只猫 "));
        QTRY_VERIFY(send->isEnabled());
        const auto press = [this](QQuickItem *button) {
            QTest::mouseClick(
                m_window, Qt::LeftButton, {},
                button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        };
        press(send);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0], (QVariantList{nodeId, mode, QStringLiteral("画一只猫")}));
        QCOMPARE(item("mentionInput")->property("text").toString(), QString());
        // The run is under way: the button stops it, after asking.
        QTRY_VERIFY(generation()->isRunning(nodeId));
        QTRY_COMPARE(send->property("text").toString(), QStringLiteral("停止"));
        QCOMPARE(send->property("accessibleName").toString(), QStringLiteral("停止生成"));
        QVERIFY(send->isEnabled());
        press(send);
        // Pressing the button during a run opens a confirmation instead of stopping at once. The
        // test then stops the run directly through generation() and closes the dialog itself, so
        // the dialog's own confirm action is not exercised here.
        QObject *confirm = page()->findChild<QObject *>("stopGenerationDialog");
        QTRY_VERIFY(confirm->property("opened").toBool());
        generation()->stopNodeGeneration(nodeId);
        QVERIFY(QMetaObject::invokeMethod(confirm, "close"));
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QTRY_COMPARE(send->property("text").toString(), QStringLiteral("生成"));

        // Escape closes the dialog and the node's panel.
        item("mentionInput")->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(editor()->panelNodeId(), QString());
    }

    void mentionFieldInsertsLabelsAndSendsOnEnter() {
        openBoard();
        editor()->openPanel("a");
        QTRY_VERIFY(page()->findChild<QObject *>("promptDialog"));
        QObject *dialog = page()->findChild<QObject *>("promptDialog");
        QSignalSpy sent(dialog, SIGNAL(sendRequested(QString, QString, QString)));
        // a feeds c: its references are the other inputs of c, picture b and text t.
        typeInto(item("mentionInput"), "把 @文");
        QQuickItem *menu = item("mentionSuggestions");
        QTRY_VERIFY(menu);
        QCOMPARE(menu->property("count").toInt(), 1);
        QTest::qWait(250);
        save("mention-field-dark");
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(item("mentionInput")->property("text").toString(), QStringLiteral("把 @文本1 "));
        QVERIFY(sent.isEmpty());
        typeText("放进 @");
        QTRY_COMPARE(menu->property("count").toInt(), 2);
        // Escape closes the menu but leaves the typed "@" in the text. With the menu closed,
        // Return goes back to meaning send.
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!menu->isVisible());
        // Shift+Enter is a line break; Enter sends.
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(sent.isEmpty());
        QTest::keyClick(m_window, Qt::Key_Return);
        QCOMPARE(sent.size(), 1);
        // The line break added by Shift+Enter stood at the end of the text, so trimming removes it
        // and the sent prompt ends with "@".
        QCOMPARE(sent[0][2].toString(), QStringLiteral("把 @文本1 放进 @"));
        QTRY_VERIFY(generation()->isRunning("a"));
        generation()->stopNodeGeneration("a");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(editor()->panelNodeId(), QString());
    }

    void badgesAreGreyUntilTheirFocusNodeTurnsThemBlue() {
        openBoard();
        const auto badges = [this] {
            QStringList shown;
            // Reads the labels from the node views, in this fixed order. A "*" marks an active
            // reference, and a missing view yields "?", so the comparison fails with a readable
            // list instead of a null access.
            for (const QString id : {"a", "b", "t", "empty", "lone"}) {
                const NodeView *view = editor()->nodes()->viewOf(id);
                shown.append(view ? view->referenceLabel + (view->referenceActive ? "*" : "")
                                  : QStringLiteral("?"));
            }
            return shown;
        };
        QCOMPARE(badges(), (QStringList{"image_1", "image_2", "文本1", "", "image_3"}));
        // Grey labels until the focus node's candidates turn blue.
        const auto blueBadges = [this] {
            // Counts badges actually drawn in the accent colour by walking the visual tree, which
            // checks the painted result and not just the flag in the node view. The accent is read
            // on each call because it may change with the theme.
            int blue = 0;
            const QColor accent = editor()->theme()->accent();
            std::function<void(QQuickItem *)> visit = [&](QQuickItem *at) {
                if (at->objectName() == "referenceBadge" && at->isVisible() &&
                    at->property("color").value<QColor>() == accent)
                    ++blue;
                for (QQuickItem *child : at->childItems())
                    visit(child);
            };
            visit(m_window->contentItem());
            return blue;
        };
        // Makes sure at least one badge is visible, so that the zero in the next check means grey
        // badges and not absent ones.
        QVERIFY(item("referenceBadge"));
        QCOMPARE(blueBadges(), 0);
        editor()->selectOnly("c");
        QTRY_COMPARE(badges(), (QStringList{"image_1*", "image_2*", "文本1*", "", "image_3"}));
        // The three are a, t and b, the inputs of "c". The badge of "lone" stays grey because it
        // feeds another node.
        QTRY_COMPARE(blueBadges(), 3);
        Theme::instance()->setMode("light");
        QTest::qWait(250);
        save("badges-light");
        Theme::instance()->setMode("dark");
        QTest::qWait(250);
        save("badges-dark");
        editor()->selectOnly("clip");
        // Numbers follow the focus node's own inputs: "lone" is the third picture on the board
        // (image_3) but the first input of "clip", so it turns into image_1 while the picture a
        // shows the same label in grey.
        QTRY_COMPARE(badges(), (QStringList{"image_1", "image_2", "文本1", "", "image_1*"}));
    }
};

// Generates main, which creates the application and runs the private slots in the order they are
// declared. The .moc include below is needed because a class with Q_OBJECT is defined in this
// source file.
QTEST_MAIN(CanvasCompositionPageTest)
#include "tst_canvas_composition_page.moc"
