/*
 * Drives the canvas list in a real window loaded from Main.qml, using mouse clicks and key
 * presses, and compares what the QML items show with what CanvasStore and Router hold. The page
 * slots share one store, one engine and one window and run in declaration order, so the board
 * count carries over: 0 after the first, 1 after the second, 3 after the columns test, then 2 and
 * 0 through the delete tests. The storage holds its reads back from construction until the first
 * slot releases them. modelSendsGranularChanges stands apart with a store and controller of its
 * own.
 */
#include "../common/QuickItems.h"
#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "CanvasListController.h"
#include "CanvasStore.h"
#include "KeyValueStateStorage.h"
#include "Router.h"
#include "SignedInSession.h"
#include "ThemeStore.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be imported by name, or the engine cannot find their types
// when Main.qml loads.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

// A storage whose reads wait for the test, as the database answers later than the first frame.
class DelayedStorage : public RecordingStateStorage {
public:
    // While held is true the read is only queued, so its callback runs from release() and not from
    // the caller's stack. Both paths hand the base class a null context object.
    void getItem(const QString &key, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        if (!held) {
            RecordingStateStorage::getItem(key, nullptr, done);
            return;
        }
        // Key and callback are captured by value, because the parameters are gone by the time the
        // queue is run.
        pending.append([this, key, done] { RecordingStateStorage::getItem(key, nullptr, done); });
    }
    void release() {
        // Cleared before the queue is drained, so that a read started from inside a callback is
        // answered at once and does not join the queue.
        held = false;
        // Reads are answered in the order they were asked. Taking the entry out before calling it
        // keeps the list consistent while the callback runs.
        while (!pending.isEmpty())
            pending.takeFirst()();
    }
    bool held = true;
    QList<std::function<void()>> pending;
};

} // namespace

// The board list as a user meets it: loading, empty, cards, selection, rename, delete.
class CanvasListPageTest : public QObject {
    Q_OBJECT

private:
    // The stores below hold raw pointers into this fixture. Members are destroyed in reverse
    // order, so it has to stay declared ahead of them.
    MediaFixture m_media;
    std::unique_ptr<KeyValueStateStorage> m_settings;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<SignedInSession> m_session;
    // Passed by address to CanvasStore, so it must be declared before m_store and outlive it.
    DelayedStorage m_storage;
    std::unique_ptr<CanvasStore> m_store;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, and valid only until cleanupTestCase resets it.
    QQuickWindow *m_window = nullptr;

    // Searches the whole window unless a subtree is given. Items inside a card share their names
    // with those of the other cards, so they are looked up within card(id). Hidden items are found
    // too, which is why the tests check isVisible() separately.
    QQuickItem *item(const QString &name, QQuickItem *within = nullptr) {
        return findItem(within ? within : m_window->contentItem(), name);
    }
    QQuickItem *card(const QString &id) { return item("card-" + id); }
    // A failed check returns from this helper only: the test is marked as failed, but the calling
    // slot carries on.
    void click(QQuickItem *target) {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }
    // Types text as key presses that carry it, including characters no key produces.
    void typeText(const QString &text) {
        // Sends one press and release per UTF-16 unit, so "春日" becomes two key clicks.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
    }
    // The controller belongs to the page, so this gives null while another page, such as the
    // editor, is showing.
    CanvasListController *controller() {
        QQuickItem *page = item("canvasListPage");
        return page ? page->property("controller").value<CanvasListController *>() : nullptr;
    }
    QObject *confirmDialog() { return m_window->findChild<QObject *>("deleteConfirmDialog"); }
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Returns the label that was clicked, or an empty string if no button carries it, so comparing
    // the result with the label proves that the button was there.
    QString clickDialogButton(const QString &text) {
        auto *dialog = qobject_cast<QObject *>(confirmDialog());
        const auto buttons = dialog->findChildren<QQuickItem *>();
        for (QQuickItem *button : buttons) {
            // The label inside a button can carry the same text, so the class is checked as well
            // and the click goes to the button itself.
            if (button->property("text").toString() == text &&
                button->inherits("QQuickAbstractButton")) {
                click(button);
                return text;
            }
        }
        return {};
    }

private slots:
    void initTestCase() {
        // Installed before the engine loads anything, so that warnings raised during loading are
        // collected as well.
        qInstallMessageHandler(collectQmlProblems);
        m_settings = std::make_unique<KeyValueStateStorage>(m_media.keyValues.get());
        m_theme = std::make_unique<ThemeStore>(m_settings.get());
        m_session = std::make_unique<SignedInSession>(m_settings.get());
        // The storage is still held here, so the reads of this store stay queued and the page
        // starts in its loading state.
        m_store =
            std::make_unique<CanvasStore>(&m_storage, m_media.media.get(), m_media.cleanup.get());
        // The address is set before Main.qml loads, so the list is the page the window starts on.
        Router::instance()->navigate("/canvas", true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        QVERIFY2(!m_engine->rootObjects().isEmpty(), qPrintable(qmlProblems().join('\n')));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // QtTest calls this after each test slot, which turns a QML warning into a failure even when
    // the assertions passed.
    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    // Has to be the first test, as it is the one that needs the storage held. Until the release
    // neither creating nor importing is possible; afterwards an empty store shows the empty state,
    // without the button for deleting all boards.
    void waitsForTheStoreThenShowsTheEmptyState() {
        // The page may not exist yet on the first attempts, so the lookup is checked for null
        // before its visibility is read.
        QTRY_VERIFY(item("loadingText") && item("loadingText")->isVisible());
        QCOMPARE(item("loadingText")->property("text").toString(),
                 QStringLiteral("正在加载画布..."));
        QVERIFY(!item("createButton")->isEnabled());
        QVERIFY(!item("importButton")->isEnabled());
        m_storage.release();
        QTRY_VERIFY(item("emptyState")->isVisible());
        QVERIFY(!item("loadingText")->isVisible());
        QVERIFY(item("createButton")->isEnabled());
        QVERIFY(!item("deleteAllButton")->isVisible());
        QCOMPARE(item("emptyState")->property("title").toString(), QStringLiteral("还没有画布"));
        saveScreenshot("canvas-empty");
    }

    // Creates the board that the later tests count on, then goes back through the editor's menu so
    // that they start on the list.
    void newBoardIsNumberedAndOpened() {
        click(item("createButton"));
        QCOMPARE(m_store->count(), 1);
        const QString id = m_store->projects()->first().id;
        QCOMPARE(m_store->projects()->first().title, QStringLiteral("云雀工坊 1"));
        QCOMPARE(Router::instance()->address(), "/canvas/edit?id=" + id);
        QTRY_VERIFY(item("editorTitle") && item("editorTitle")->isVisible());
        QCOMPARE(item("editorTitle")->property("text").toString(), QStringLiteral("云雀工坊 1"));
        QCOMPARE(item("zoomLabel")->property("text").toString(), QStringLiteral("100%"));
        click(item("canvasMenuButton"));
        QTRY_VERIFY(item("menuBoards"));
        click(item("menuBoards"));
        QTRY_VERIFY(item("cardGrid") && item("cardGrid")->isVisible());
    }

    // The editor address is accepted first and replaced once the id turns out to be unknown, so
    // the test waits for the address to settle.
    void unknownBoardLeadsBackToTheList() {
        Router::instance()->navigate("/canvas/edit?id=nothing");
        QTRY_COMPARE(Router::instance()->address(), QStringLiteral("/canvas"));
        QTRY_VERIFY(item("canvasListPage"));
    }

    // Adds two boards to the one already there. The tests after it address the three by position,
    // from 0 to 2.
    void cardsShowTheirBoardsInColumns() {
        m_store->createProject(m_store->nextBoardTitle());
        const QString third = m_store->createProject(m_store->nextBoardTitle());
        CanvasProjectPatch patch;
        // The two nodes and the connection joining "a" to "b" are what the card's text counts: 2
        // nodes, 1 connection.
        patch.nodes = QList<CanvasNode>{*CanvasNode::create("text", {}, "a"),
                                        *CanvasNode::create("image", {}, "b")};
        patch.connections = QList<CanvasConnection>{{"conn-1", "a", "b", {}}};
        m_store->updateProject(third, patch);
        QTRY_VERIFY(card(third));
        QCOMPARE(item("countsText", card(third))->property("text").toString(),
                 QStringLiteral("2 个节点 · 1 条连线"));
        // The time depends on the clock, so only the shape of the text is checked, as in "更新于
        // 03/05 14:07".
        QVERIFY(QRegularExpression("^更新于 \\d\\d/\\d\\d \\d\\d:\\d\\d$")
                    .match(item("updatedText", card(third))->property("text").toString())
                    .hasMatch());
        QVERIFY(item("deleteAllButton")->isVisible());
        QCOMPARE(item("canvasListPage")->property("columns").toInt(), 3);
        saveScreenshot("canvas-three");
        // The column count follows the window width: 1000 gives 2, 600 gives 1, and 1400 gives 3
        // again. The last resize also restores the wide layout for the tests that follow.
        m_window->resize(1000, 800);
        QTRY_COMPARE(item("canvasListPage")->property("columns").toInt(), 2);
        m_window->resize(600, 800);
        QTRY_COMPARE(item("canvasListPage")->property("columns").toInt(), 1);
        saveScreenshot("canvas-narrow");
        m_window->resize(1400, 900);
        QTRY_COMPARE(item("canvasListPage")->property("columns").toInt(), 3);
    }

    void selectingDoesNotOpenTheBoard() {
        const QString id = m_store->projects()->at(1).id;
        QQuickItem *box = item("selectBox", card(id));
        QCOMPARE(box->property("accessibleName").toString(),
                 "选择 " + m_store->projects()->at(1).title);
        // The box lies inside the card, so its click must not also count as a click on the card,
        // which would leave /canvas for the editor.
        click(box);
        QCOMPARE(Router::instance()->path(), QStringLiteral("/canvas"));
        QTRY_COMPARE(controller()->selectedCount(), 1);
        QVERIFY(item("exportSelectedButton")->isVisible());
        QVERIFY(item("deleteSelectedButton")->isVisible());
        click(box);
        QTRY_COMPARE(controller()->selectedCount(), 0);
        QVERIFY(!item("exportSelectedButton")->isVisible());
    }

    // Goes through three ways to end a rename: Enter stores the text, Escape drops it, and saving
    // a blank name closes the field but keeps the old title.
    void renameInPlaceWithEnterAndEscape() {
        const QString id = m_store->projects()->at(0).id;
        click(item("renameButton", card(id)));
        QQuickItem *field = item("renameField", card(id));
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        // Selects the old title, so the typed text replaces it and is not added to it.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText("春日");
        saveScreenshot("canvas-rename");
        // Clicking the card while renaming does not open it.
        click(item("countsText", card(id)));
        QCOMPARE(Router::instance()->path(), QStringLiteral("/canvas"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(m_store->openProject(id)->title, QStringLiteral("春日"));
        QTRY_VERIFY(!item("renameField", card(id))->isVisible());

        click(item("renameButton", card(id)));
        QTRY_VERIFY(item("renameField", card(id))->hasActiveFocus());
        typeText("不要");
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!item("renameField", card(id))->isVisible());
        QCOMPARE(m_store->openProject(id)->title, QStringLiteral("春日"));

        click(item("renameButton", card(id)));
        QTRY_VERIFY(item("renameField", card(id))->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        // Three spaces count as no name, so "春日" from the first round has to survive.
        typeText("   ");
        click(item("saveNameButton", card(id)));
        QTRY_VERIFY(!item("renameField", card(id))->isVisible());
        QCOMPARE(m_store->openProject(id)->title, QStringLiteral("春日"));
    }

    // Needs the three boards of the columns test. Cancelling keeps all 3, confirming leaves 2.
    void deleteAsksFirst() {
        const QString id = m_store->projects()->at(2).id;
        click(item("deleteButton", card(id)));
        QTRY_VERIFY(confirmDialog()->property("opened").toBool());
        QCOMPARE(confirmDialog()->property("title").toString(), QStringLiteral("删除画布？"));
        QCOMPARE(confirmDialog()->property("text").toString(),
                 QStringLiteral("将删除 1 个画布，里面的节点和连线也会一起移除。"));
        saveScreenshot("canvas-confirm");
        QCOMPARE(clickDialogButton("取消"), QStringLiteral("取消"));
        // Waits for visible and not opened, since a popup stays visible through its closing
        // transition and could still take the next click.
        QTRY_VERIFY(!confirmDialog()->property("visible").toBool());
        QCOMPARE(m_store->count(), 3);

        click(item("deleteButton", card(id)));
        QTRY_VERIFY(confirmDialog()->property("opened").toBool());
        QCOMPARE(clickDialogButton("删除"), QStringLiteral("删除"));
        QTRY_COMPARE(m_store->count(), 2);
        QVERIFY(!m_store->openProject(id));
        QTRY_VERIFY(!confirmDialog()->property("visible").toBool());
    }

    // The text counts the 2 boards left by deleteAsksFirst. The list is empty afterwards.
    void deleteAllEmptiesTheList() {
        click(item("deleteAllButton"));
        QTRY_VERIFY(confirmDialog()->property("opened").toBool());
        QCOMPARE(confirmDialog()->property("text").toString(),
                 QStringLiteral("将删除 2 个画布，里面的节点和连线也会一起移除。"));
        clickDialogButton("删除");
        QTRY_COMPARE(m_store->count(), 0);
        QTRY_VERIFY(item("emptyState")->isVisible());
    }

    // New boards go to the top: "a" is inserted at row 0, then "b" also at row 0, which pushes "a"
    // to row 1. Renaming "a" must therefore report row 1, and once "a" is deleted "b" is found at
    // row 0.
    void modelSendsGranularChanges() {
        RecordingStateStorage storage;
        CanvasStore store(&storage, nullptr, nullptr);
        CanvasListController list(&store);
        // Checks the model's own consistency on its signals while the test runs, and reports a
        // violation as a test failure.
        QAbstractItemModelTester tester(list.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list.model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(list.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
        const QString a = store.createProject("a");
        const QString b = store.createProject("b");
        QCOMPARE(inserted.size(), 2);
        // The arguments of rowsInserted are parent, first and last, so index 1 is the first new
        // row.
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        store.renameProject(a, "a2");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 1);
        list.setSelected(a, true);
        QCOMPARE(list.selectedIds(), QStringList{a});
        QCOMPARE(list.model()->index(1).data(CanvasListModel::SelectedRole).toBool(), true);
        store.deleteProjects({a});
        QCOMPARE(removed.size(), 1);
        // A deleted board must leave the selection too, or the count would include an id that no
        // longer exists.
        QCOMPARE(list.selectedCount(), 0);
        QCOMPARE(list.model()->index(0).data(CanvasListModel::ProjectIdRole).toString(), b);
        // A reset would make the view rebuild its cards and lose state such as an open rename
        // field.
        QCOMPARE(reset.size(), 0);
    }

    void cardsShowAMiniatureOfTheirBoard() {
        const QString id = m_store->createProject("缩略图");
        CanvasProjectPatch patch;
        patch.nodes = QList<CanvasNode>{*CanvasNode::create("text", {-400, 0}, "t"),
                                        *CanvasNode::create("config", {400, 0}, "c")};
        m_store->updateProject(id, patch);
        QTRY_VERIFY(card(id));
        QQuickItem *preview = item("boardPreview", card(id));
        QVERIFY(preview);
        QTRY_VERIFY(preview->property("ready").toBool());
        // Gives the colour on the preview's middle line, dx pixels from its centre. The wait lets
        // a pending redraw happen before the window is grabbed. Scene coordinates serve directly
        // as image pixels, which assumes a device pixel ratio of 1.
        const auto colourAt = [&](double dx) {
            QTest::qWait(50);
            const QPointF at =
                preview->mapToScene({preview->width() / 2 + dx, preview->height() / 2});
            return m_window->grabWindow().pixelColor(at.toPoint());
        };
        // The text node on the left, the blue configuration node on the right, nothing between.
        const QColor between = colourAt(0);
        const QColor text = colourAt(-100);
        const QColor config = colourAt(100);
        QVERIFY(text != between);
        // The margin of 60 asks for a clearly blue pixel without tying the test to an exact shade.
        QVERIFY2(config.blue() > config.red() + 60, qPrintable(config.name()));
        saveScreenshot("canvas-card-preview");

        // A change of the board draws the miniature again: an orange video node in the middle.
        CanvasProjectPatch more;
        more.nodes = QList<CanvasNode>{patch.nodes->at(0), patch.nodes->at(1),
                                       *CanvasNode::create("video", {0, 0}, "v")};
        m_store->updateProject(id, more);
        // Each attempt grabs the window anew, so this goes on until the redrawn miniature shows in
        // the middle.
        QTRY_VERIFY2(colourAt(0).red() > colourAt(0).blue() + 60, qPrintable(colourAt(0).name()));
        m_store->deleteProjects({id});
    }

    void cleanupTestCase() {
        // The QML goes first, while the stores it uses still exist and its last warnings still
        // reach the collecting handler.
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
};

// The class is declared in a source file, so the moc output included below supplies its
// meta-object code.
QTEST_MAIN(CanvasListPageTest)
#include "tst_canvas_list_page.moc"
