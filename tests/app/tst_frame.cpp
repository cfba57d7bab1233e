/*
 * Loads the program's main QML page once and drives it through its header, drawer, toasts and
 * theme switch. initTestCase() builds the stores and workbenches first and the engine last, and
 * all tests then share that one window. init() returns to the home page before each test, and
 * cleanup() fails the test if QML problems were collected. Since the window, its size and the
 * theme carry over from one test to the next, a test that changes them has to put them back.
 */
#include "../common/QuickItems.h"
#include "CanvasStore.h"
#include "Database.h"
#include "EventBus.h"
#include "ImageWorkbench.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "Router.h"
#include "ServiceClient.h"
#include "SignedInSession.h"
#include "Theme.h"
#include "ThemeStore.h"
#include "ToastService.h"
#include "VideoWorkbench.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <utility>

// The QML modules are linked in statically; without these references their plugins would not be
// registered and the imports would fail.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

// The window frame as a user meets it: header, navigation, the not-found page, the narrow
// drawer and the theme switch.
class FrameTest : public QObject {
    Q_OBJECT

private:
    // Declared first so that it is destroyed last, after the stores whose files lie in it.
    QTemporaryDir m_dir;
    std::unique_ptr<KeyValueStore> m_store;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<SignedInSession> m_session;
    std::unique_ptr<CanvasStore> m_canvas;
    // The workbench pages are among those the navigation opens.
    std::unique_ptr<Database> m_database;
    std::unique_ptr<ImageWorkbench> m_images;
    std::unique_ptr<VideoWorkbench> m_videos;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is valid only from initTestCase() until the engine is reset in
    // cleanupTestCase().
    QQuickWindow *m_window = nullptr;

    // Gives hidden items too, which the tests need in order to check that an entry is not visible.
    QQuickItem *item(const QString &name) {
        QQuickItem *found = findItem(m_window->contentItem(), name);
        if (!found)
            qWarning("no item named %s", qPrintable(name));
        return found;
    }

    // A failed QVERIFY leaves only this helper: the test is marked as failed, but the calling test
    // runs on to its next statement.
    void click(QQuickItem *target) {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(m_window, Qt::LeftButton, {}, settledCentre(target));
    }

    // Empty while the loader is missing or holds no page, so it can be polled while a page is
    // still loading.
    QString loadedPageName() {
        auto *loader = item("pageLoader");
        auto *page = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        return page ? page->objectName() : QString();
    }

    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase() {
        // Installed before the engine exists, so problems met while loading the page are collected
        // as well.
        qInstallMessageHandler(collectQmlProblems);
        auto opened = KeyValueStore::open(m_dir.filePath("settings.sqlite"));
        QVERIFY(opened.ok());
        m_store = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_store.get());
        m_theme = std::make_unique<ThemeStore>(m_storage.get());
        m_session = std::make_unique<SignedInSession>(m_storage.get());
        m_canvas = std::make_unique<CanvasStore>(m_storage.get(), nullptr, nullptr);
        m_database = std::make_unique<Database>(m_dir.filePath("skyboard.sqlite"));
        m_images = std::make_unique<ImageWorkbench>(
            m_database.get(), nullptr, ServiceClient::instance(), m_session->config.get());
        m_videos = std::make_unique<VideoWorkbench>(
            m_database.get(), nullptr, ServiceClient::instance(), m_session->config.get(), nullptr);
        // The engine comes after the stores because the QML is to use these very objects, as
        // qmlSharesTheProgramsSingletons() checks.
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        QVERIFY2(!m_engine->rootObjects().isEmpty(), qPrintable(qmlProblems().join('\n')));
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void init() { Router::instance()->navigate("/", true); }

    void cleanup() { QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n'))); }

    // Asks the engine for each singleton by module and name, as an import would, and compares
    // addresses. A second instance would load without complaint but keep its own state, so C++ and
    // QML would drift apart.
    void qmlSharesTheProgramsSingletons() {
        const auto singleton = [this](const char *module, const char *name) {
            return m_engine->singletonInstance<QObject *>(qmlTypeId(module, 1, 0, name));
        };
        QCOMPARE(singleton("Yunque.App", "Router"), Router::instance());
        QCOMPARE(singleton("Yunque.App", "EventBus"), EventBus::instance());
        QCOMPARE(singleton("Yunque.App", "ThemeStore"), m_theme.get());
        QCOMPARE(singleton("Yunque.Ui", "Theme"), Theme::instance());
        QCOMPARE(singleton("Yunque.Ui", "Toast"), ToastService::instance());
    }

    void homeShowsHeaderWithNoActiveEntry() {
        QCOMPARE(m_window->title(), QStringLiteral("云雀工坊"));
        // The wide size, to which narrowWindowUsesTheDrawer() returns the window when it is done.
        QCOMPARE(m_window->size(), QSize(1400, 900));
        QTRY_VERIFY(item("nav-canvas")->isVisible());
        QCOMPARE(item("nav-canvas")->property("active").toBool(), false);
        QCOMPARE(item("navigationMenuButton")->isVisible(), false);
        saveScreenshot(QStringLiteral("home-%1").arg(m_theme->theme()));
    }

    void navigationEntryOpensItsPage() {
        click(item("nav-support"));
        // The address changes within the click and is compared at once; the page itself is polled
        // for, as it may load later.
        QCOMPARE(Router::instance()->path(), QStringLiteral("/support"));
        QVERIFY(item("nav-support")->property("active").toBool());
        QTRY_COMPARE(loadedPageName(), QStringLiteral("supportPage"));
    }

    void editorHidesTheHeader() {
        // A project is created first so that the address carries the id of one that exists.
        Router::instance()->navigate("/canvas/edit?id=" + m_canvas->createProject());
        QTRY_VERIFY(!item("nav-canvas")->isVisible());
        Router::instance()->navigate("/canvas");
        QTRY_VERIFY(item("nav-canvas")->isVisible());
        QVERIFY(item("nav-canvas")->property("active").toBool());
    }

    // Toasts sit below the header, never over its navigation; without a header (the editor)
    // they keep to the top of the window.
    void toastsLeaveTheHeaderFree() {
        ToastService::instance()->info(QStringLiteral("作品已保存"));
        // Starts at the parent of the content item, if it has one, so that a layer placed beside
        // the content is found too.
        QQuickItem *overlay = m_window->contentItem()->parentItem();
        QQuickItem *layer = findItem(overlay ? overlay : m_window->contentItem(), "toastLayer");
        QVERIFY(layer);
        QTRY_VERIFY(layer->isVisible() && layer->height() > 0);
        QQuickItem *nav = item("nav-canvas");
        QVERIFY(nav);
        // Both rectangles are in scene coordinates, since the entry and the layer have different
        // parents. The entry is measured once; the layer is measured anew at each check, as it may
        // still be moving.
        const QRectF navRect = nav->mapRectToScene(nav->boundingRect());
        QTRY_VERIFY(layer->mapRectToScene(layer->boundingRect()).top() >= 64);
        QVERIFY(!layer->mapRectToScene(layer->boundingRect()).intersects(navRect));
        saveScreenshot(QStringLiteral("toast-below-header-%1").arg(m_theme->theme()));

        Router::instance()->navigate("/canvas/edit?id=" + m_canvas->createProject());
        QTRY_VERIFY(!nav->isVisible());
        // With the header gone the layer moves from 64 or lower up to a margin of 16.
        QTRY_COMPARE(layer->mapRectToScene(layer->boundingRect()).top(), 16.0);
        // Removes the toasts so that they do not lie over the window in the tests that follow.
        ToastService::instance()->clear();
    }

    void unknownAddressShowsNotFoundAndGoesHome() {
        Router::instance()->navigate("/foo");
        QTRY_COMPARE(loadedPageName(), QStringLiteral("notFoundPage"));
        saveScreenshot(QStringLiteral("not-found-%1").arg(m_theme->theme()));
        click(item("backHomeButton"));
        QCOMPARE(Router::instance()->path(), QStringLiteral("/"));
    }

    void narrowWindowUsesTheDrawer() {
        // At a width of 800 the entries give way to the menu button; at 1400 they are shown in the
        // header.
        m_window->resize(800, 700);
        QTRY_VERIFY(item("navigationMenuButton")->isVisible());
        QVERIFY(!item("nav-canvas")->isVisible());
        auto *drawer = m_window->findChild<QObject *>("navigationDrawer");
        QVERIFY(drawer);
        click(item("navigationMenuButton"));
        // A popup counts as opened only when its opening transition has ended, so the width is
        // read at rest. In the same way it stays visible until its closing transition ends, hence
        // the wait after the click on the entry.
        QTRY_VERIFY(drawer->property("opened").toBool());
        QCOMPARE(drawer->property("width").toReal(), 280.0);
        saveScreenshot(QStringLiteral("narrow-drawer-%1").arg(m_theme->theme()));
        QQuickItem *entry = nullptr;
        // The assignment is part of the polled condition: the lookup repeats until the entry
        // exists, and the last result is kept for the click.
        QTRY_VERIFY((entry = findItem(m_window->contentItem()->parentItem()
                                          ? m_window->contentItem()->parentItem()
                                          : m_window->contentItem(),
                                      "drawer-nav-video")));
        click(entry);
        QCOMPARE(Router::instance()->path(), QStringLiteral("/video"));
        QTRY_VERIFY(!drawer->property("visible").toBool());
        // Tests run in the order of their declaration, and the theme test after this one clicks in
        // the wide header.
        m_window->resize(1400, 900);
        QTRY_VERIFY(item("nav-canvas")->isVisible());
    }

    void themeToggleSwitchesAndPersists() {
        // Nothing has been stored yet, so this is the theme that an empty settings file gives.
        QCOMPARE(m_theme->theme(), QStringLiteral("dark"));
        click(item("themeToggle"));
        QTRY_COMPARE(m_theme->theme(), QStringLiteral("light"));
        // Read from the key-value store and not from the ThemeStore object, which shows that the
        // choice was written and not just held in memory.
        QCOMPARE(ThemeStore::readStoredTheme(*m_store), QStringLiteral("light"));
        QTRY_COMPARE(m_window->color(), QColor("#ffffff"));
        QTest::qWait(500);
        saveScreenshot(QStringLiteral("home-light"));
        Router::instance()->navigate("/foo");
        QTRY_COMPARE(loadedPageName(), QStringLiteral("notFoundPage"));
        saveScreenshot(QStringLiteral("not-found-light"));
        Router::instance()->navigate("/");
        // Switches back so that the window is left in the theme it began with.
        click(item("themeToggle"));
        QTRY_COMPARE(m_theme->theme(), QStringLiteral("dark"));
        QTest::qWait(500);
    }

    void cleanupTestCase() {
        // The engine goes while the stores its QML uses are alive and the collecting handler is
        // still installed.
        m_engine.reset();
        qInstallMessageHandler(nullptr);
    }
};

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
