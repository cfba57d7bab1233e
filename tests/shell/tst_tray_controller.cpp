/*
 * Drives a TrayController from outside and checks what it does to its icon, its menu and the
 * window it is given. Each test builds its own controller and calls setUp(), which has to succeed
 * before the icon can be used. Clicks are simulated by emitting the icon's activated signal, menu
 * choices by triggering an action or calling runMenuItem() with an id, and a tray host that comes
 * and goes by a probe the test controls.
 */
#include "AppIcon.h"
#include "TrayController.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

class TrayControllerTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheProgramIconWithTheProductNameAndTwoItems();
    void leftClickShowsAndFocusesTheHiddenWindow();
    void showLeavesAMinimizedWindowMinimized();
    void otherClicksAndIdsDoNothing_data();
    void otherClicksAndIdsDoNothing();
    void showWithoutAWindowDoesNothing();
    void missingIconFailsSetUp();
    void watchesTheTrayComingAndGoing();
    // Ends the application's event loop, so it runs last.
    void quitEndsTheEventLoopWithCodeZero();
};

void TrayControllerTest::showsTheProgramIconWithTheProductNameAndTwoItems() {
    // No window is passed, and the set-up must still succeed: icon and menu do not depend on one.
    TrayController tray(nullptr, appIcon());
    const Result<void> setUp = tray.setUp();
    QVERIFY2(setUp.ok(), qPrintable(setUp.error()));
    QVERIFY(tray.trayIcon());
    QVERIFY(tray.trayIcon()->isVisible());
    QCOMPARE(tray.trayIcon()->toolTip(), QStringLiteral("云雀工坊"));
    QVERIFY(!tray.trayIcon()->icon().isNull());
    QCOMPARE(tray.trayIcon()->contextMenu(), tray.menu());

    const QList<QAction *> actions = tray.menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->objectName(), QStringLiteral("show"));
    QCOMPARE(actions.at(0)->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(actions.at(1)->objectName(), QStringLiteral("quit"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("退出"));
    for (QAction *action : actions) {
        QVERIFY(!action->isSeparator());
        QVERIFY(action->isEnabled());
        QVERIFY(action->shortcut().isEmpty());
        // Qt reads & in an action's text as the mark of a mnemonic letter, so one in a label would
        // vanish from the menu or underline a character.
        QVERIFY(!action->text().contains(QLatin1Char('&')));
    }
    // Setting up twice keeps the one icon.
    QSystemTrayIcon *icon = tray.trayIcon();
    QVERIFY(tray.setUp().ok());
    QCOMPARE(tray.trayIcon(), icon);
}

void TrayControllerTest::leftClickShowsAndFocusesTheHiddenWindow() {
    QWindow window;
    window.resize(320, 200);
    TrayController tray(&window, appIcon());
    QVERIFY(tray.setUp().ok());
    QVERIFY(!window.isVisible());

    // Emitting the signal by hand stands for a left click, as Trigger is the reason Qt reports for
    // one.
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(window.isVisible());
    // The window system grants focus asynchronously, so this polls, while visibility can be
    // checked at once.
    QTRY_VERIFY(window.isActive());

    window.hide();
    QVERIFY(!window.isVisible());
    // Index 0 is the "show" action, an order the first test pins down. The menu must lead to the
    // same result as the click.
    tray.menu()->actions().at(0)->trigger();
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isActive());
}

void TrayControllerTest::showLeavesAMinimizedWindowMinimized() {
    QWindow window;
    window.resize(320, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Minimized only after the window was exposed, so the state is applied to a window that is
    // really on screen.
    window.setWindowState(Qt::WindowMinimized);
    TrayController tray(&window, appIcon());
    QVERIFY(tray.setUp().ok());
    tray.runMenuItem("show");
    QVERIFY(window.isVisible());
    // A show that went through showNormal() would restore the window and fail here.
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
}

void TrayControllerTest::otherClicksAndIdsDoNothing_data() {
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("menuId");
    QTest::newRow("right click") << int(QSystemTrayIcon::Context) << QString();
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick) << QString();
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick) << QString();
    // The activation reasons start at 0, so -1 can mark the row that goes through runMenuItem()
    // instead of the signal.
    QTest::newRow("unknown menu id") << -1 << "settings";
}

void TrayControllerTest::otherClicksAndIdsDoNothing() {
    QFETCH(int, reason);
    QFETCH(QString, menuId);
    QWindow window;
    TrayController tray(&window, appIcon());
    QVERIFY(tray.setUp().ok());
    if (reason >= 0)
        emit tray.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));
    else
        tray.runMenuItem(menuId);
    // Lets the event loop run for a moment, so that a show that was merely queued would also be
    // caught.
    QTest::qWait(20);
    QVERIFY(!window.isVisible());
}

void TrayControllerTest::showWithoutAWindowDoesNothing() {
    auto *window = new QWindow;
    TrayController tray(window, appIcon());
    QVERIFY(tray.setUp().ok());
    // The window dies before the controller that was given it. The two calls below pass if they
    // return without touching the dead object.
    delete window;
    emit tray.trayIcon()->activated(QSystemTrayIcon::Trigger);
    tray.runMenuItem("show");

    TrayController windowless(nullptr, appIcon());
    QVERIFY(windowless.setUp().ok());
    windowless.runMenuItem("show");
}

void TrayControllerTest::missingIconFailsSetUp() {
    // A null QIcon must turn into an error with a text, and no half-made icon may stay behind.
    TrayController tray(nullptr, QIcon());
    const Result<void> setUp = tray.setUp();
    QVERIFY(!setUp.ok());
    QVERIFY(!setUp.error().isEmpty());
    QVERIFY(!tray.trayIcon());
}

void TrayControllerTest::watchesTheTrayComingAndGoing() {
    TrayController tray(nullptr, appIcon());
    QVERIFY(tray.setUp().ok());
    bool hostRunning = false;
    // The lambda captures hostRunning by reference, so flipping the variable below changes what
    // the controller sees next.
    tray.setAvailabilityProbe([&] { return hostRunning; });
    QVERIFY(!tray.isAvailable());
    // The spy is attached before the watch starts, so no early change can slip past the count.
    QSignalSpy changes(&tray, &TrayController::availabilityChanged);
    tray.watchAvailability(20);

    hostRunning = true;
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QVERIFY(tray.isAvailable());
    // The icon is shown again for the new tray to dock it.
    QVERIFY(tray.trayIcon()->isVisible());

    hostRunning = false;
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
    // The state stays false during this wait. A watcher that signalled at each look instead of at
    // each change would push the count past 2.
    QTest::qWait(100);
    QCOMPARE(changes.count(), 2);
}

void TrayControllerTest::quitEndsTheEventLoopWithCodeZero() {
    TrayController tray(nullptr, appIcon());
    QVERIFY(tray.setUp().ok());
    QTimer fallback;
    fallback.setSingleShot(true);
    // Ends the loop with 99 if quitting does not work, so the test fails on the exit code instead
    // of hanging.
    connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(5000);
    // Queued with a delay of 0 so that it fires once exec() runs; quitting before the loop has
    // started would have no effect.
    QTimer::singleShot(0, tray.menu(), [&] { tray.menu()->actions().at(1)->trigger(); });
    QCOMPARE(QApplication::exec(), 0);
    // A single-shot timer turns inactive when it fires, so an active one proves that the menu item
    // ended the loop.
    QVERIFY(fallback.isActive());
}

// With Qt Widgets this creates a QApplication, which QMenu and QSystemTrayIcon require.
QTEST_MAIN(TrayControllerTest)
#include "tst_tray_controller.moc"
