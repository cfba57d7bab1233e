/*
 * Checks what a close request does to a window that a hider watches: close() is refused, the
 * window hides, and its platform window stays so that it can be shown again. A window that was not
 * passed to watch closes normally. Once a tray check is installed, its answer decides between
 * plain hiding and hiding plus quitRequested.
 */
#include "WindowCloseHider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class WindowCloseHiderTest : public QObject {
    Q_OBJECT
private slots:
    void closeHidesTheWindowInsteadOfEndingIt();
    void unwatchedWindowsCloseAsUsual();
    void closeFollowsTheTrayAskedAtEachRequest();
};

void WindowCloseHiderTest::closeHidesTheWindowInsteadOfEndingIt() {
    // Left at Qt's default on purpose: the hider alone must keep the last window alive.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Held through a QPointer so that a window deleted by closing shows up as null in the loop
    // below.
    QPointer<QWindow> window = new QWindow;
    WindowCloseHider hider;
    hider.watch(window);

    // The second round proves that a hidden window can be shown and refused again.
    for (int round = 0; round < 2; ++round) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(!window->close());
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QVERIFY2(window->handle(), "the platform window was destroyed");
    }
    QTest::qWait(20);
    QCOMPARE(lastClosed.count(), 0);
    delete window;
}

void WindowCloseHiderTest::unwatchedWindowsCloseAsUsual() {
    // This setting is application-wide and is not put back, so the test that needs Qt's default
    // has to stay declared first.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWindow watched;
    QWindow other;
    WindowCloseHider hider;
    hider.watch(&watched);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QVERIFY(other.close());
    QVERIFY(!other.handle());
}

void WindowCloseHiderTest::closeFollowsTheTrayAskedAtEachRequest() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QWindow window;
    WindowCloseHider hider;
    hider.watch(&window);
    bool trayAvailable = true;
    int asked = 0;
    hider.setTrayAvailable([&] {
        ++asked;
        return trayAvailable;
    });
    QSignalSpy quit(&hider, &WindowCloseHider::quitRequested);

    // With a tray: hidden, still there for the tray's "显示主窗口".
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(quit.count(), 0);

    // The tray went away: the next close request ends the program instead.
    trayAvailable = false;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(quit.count(), 1);
    // Two close requests, two questions: the answer is not remembered from the first request.
    QCOMPARE(asked, 2);

    // And it came back.
    trayAvailable = true;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.close());
    QCOMPARE(quit.count(), 1);
}

QTEST_MAIN(WindowCloseHiderTest)
#include "tst_window_close_hider.moc"
