// Where the main window reopens: the placement rule over stored frames and screen layouts, and
// the keeper that writes the window's frame to the profile's settings.
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "WindowGeometryKeeper.h"
#include "WindowPlacement.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWindow>

using WindowPlacement::Placement;
using WindowPlacement::Saved;

// QTest stores column values by meta type, so the optional has to be known to it before it can
// serve as a data column.
Q_DECLARE_METATYPE(std::optional<Saved>)

namespace {

const QSize kDefault(1400, 900);
const QSize kMinimum(640, 480);
// Available areas: a 1920 × 1040 primary screen (a 40-pixel panel below) and a 2560 × 1440
// screen to its right.
const QRect kPrimary(0, 0, 1920, 1040);
const QRect kRight(1920, 0, 2560, 1440);

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void place_data();
    void place();
    void storedText_data();
    void storedText();
    void keeperWritesWithinTheMaximumWait();
    void keeperKeepsTheNormalFrameWhileMaximised();
};

void WindowPlacementTest::place_data() {
    QTest::addColumn<std::optional<Saved>>("saved");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<Placement>("expected");

    const QList<QRect> one{kPrimary};
    // The primary screen comes first in both lists, and the cases that fall back to it expect a
    // frame centred there.
    const QList<QRect> two{kPrimary, kRight};

    // Centring leaves half of the spare space on each side: (1920 - 1400) / 2 = 260 and (1040 -
    // 900) / 2 = 70.
    QTest::newRow("first start: default size centred on the primary screen")
        << std::optional<Saved>() << two << Placement{QRect(260, 70, 1400, 900), false};
    // 1400 × 900 exceeds 1280 × 720 in both directions, so both sides are cut and the window fills
    // the screen.
    QTest::newRow("first start on a small screen: the default shrinks to fit")
        << std::optional<Saved>() << QList<QRect>{QRect(0, 0, 1280, 720)}
        << Placement{QRect(0, 0, 1280, 720), false};
    QTest::newRow("on screen: kept exactly")
        << std::optional<Saved>(Saved{QRect(100, 80, 1000, 700), false}) << one
        << Placement{QRect(100, 80, 1000, 700), false};
    QTest::newRow("on the second screen: stays there")
        << std::optional<Saved>(Saved{QRect(2200, 300, 1200, 800), false}) << two
        << Placement{QRect(2200, 300, 1200, 800), false};
    // The right edge would be at 1500 + 1000 = 2500, which is 580 past 1920, so x becomes 920. The
    // height fits, so y stays at 200.
    QTest::newRow("partly off the right edge: moved fully onto its screen")
        << std::optional<Saved>(Saved{QRect(1500, 200, 1000, 700), false}) << one
        << Placement{QRect(920, 200, 1000, 700), false};
    QTest::newRow("partly above the top: the title bar comes back into reach")
        << std::optional<Saved>(Saved{QRect(300, -20, 1000, 700), false}) << one
        << Placement{QRect(300, 0, 1000, 700), false};
    // Just 10 pixels of the window lie above the screen's end at 1040. That is too little to grab,
    // so the position is dropped and the size centred: (1920 - 1000) / 2 = 460 and (1040 - 700) /
    // 2 = 170.
    QTest::newRow("title bar under a screen's bottom edge: back on the primary screen")
        << std::optional<Saved>(Saved{QRect(200, 1030, 1000, 700), false}) << one
        << Placement{QRect(460, 170, 1000, 700), false};
    QTest::newRow("off every screen: centred on the primary screen")
        << std::optional<Saved>(Saved{QRect(-3000, -2000, 1000, 700), false}) << two
        << Placement{QRect(460, 170, 1000, 700), false};
    // The size survives the loss of the screen, the position does not: (1920 - 1200) / 2 = 360 and
    // (1040 - 800) / 2 = 120.
    QTest::newRow("its screen is gone: centred on the primary screen")
        << std::optional<Saved>(Saved{QRect(2200, 300, 1200, 800), false}) << one
        << Placement{QRect(360, 120, 1200, 800), false};
    // The frame starts on the right screen, so it is cut to that screen's 1920 × 1040. With no
    // room to spare it then has to sit exactly at the corner (1920, 0).
    QTest::newRow("larger than the screen it lands on: shrunk to it")
        << std::optional<Saved>(Saved{QRect(2000, 100, 2400, 1400), false})
        << QList<QRect>{kPrimary, QRect(1920, 0, 1920, 1040)}
        << Placement{QRect(1920, 0, 1920, 1040), false};
    // Both sides grow to the minimum, and the position stays because 640 × 480 still fits at (100,
    // 100).
    QTest::newRow("smaller than the minimum: grown to it")
        << std::optional<Saved>(Saved{QRect(100, 100, 200, 100), false}) << one
        << Placement{QRect(100, 100, 640, 480), false};
    QTest::newRow("maximised: reopens maximised over its normal frame")
        << std::optional<Saved>(Saved{QRect(100, 80, 1000, 700), true}) << two
        << Placement{QRect(100, 80, 1000, 700), true};
    // The normal frame goes through the same rule as an unmaximised one, and the flag is carried
    // along unchanged.
    QTest::newRow("maximised on a screen that is gone: maximised on the primary screen")
        << std::optional<Saved>(Saved{QRect(2200, 300, 1200, 800), true}) << one
        << Placement{QRect(360, 120, 1200, 800), true};
}

void WindowPlacementTest::place() {
    QFETCH(std::optional<Saved>, saved);
    QFETCH(QList<QRect>, screens);
    QFETCH(Placement, expected);
    const Placement placed = WindowPlacement::place(saved, screens, kDefault, kMinimum);
    // Compared field by field, so a failure shows whether the frame or the flag is wrong.
    QCOMPARE(placed.geometry, expected.geometry);
    QCOMPARE(placed.maximized, expected.maximized);
}

void WindowPlacementTest::storedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Saved>>("expected");

    // A round trip through toJson and fromJson. The negative x is valid, since a screen may lie to
    // the left of the primary one.
    QTest::newRow("written form") << WindowPlacement::toJson(
                                         Saved{QRect(-1200, 40, 1000, 700), true})
                                  << std::optional<Saved>(Saved{QRect(-1200, 40, 1000, 700), true});
    QTest::newRow("empty") << QString() << std::optional<Saved>();
    QTest::newRow("not JSON") << QStringLiteral("{x:") << std::optional<Saved>();
    QTest::newRow("a field missing")
        << QStringLiteral(R"({"x":1,"y":2,"width":300})") << std::optional<Saved>();
    // A number written as text is refused rather than converted.
    QTest::newRow("text instead of a number")
        << QStringLiteral(R"({"x":"1","y":2,"width":300,"height":200})") << std::optional<Saved>();
    // A single zero side is enough to reject the frame, even though the height is valid.
    QTest::newRow("no size") << QStringLiteral(R"({"x":1,"y":2,"width":0,"height":200})")
                             << std::optional<Saved>();
    // 1e12 is a valid JSON number but far beyond the 32-bit int coordinates of a QRect, so it has
    // to be rejected before conversion.
    QTest::newRow("absurd position")
        << QStringLiteral(R"({"x":1e12,"y":2,"width":300,"height":200})") << std::optional<Saved>();
}

void WindowPlacementTest::storedText() {
    QFETCH(QString, text);
    QFETCH(std::optional<Saved>, expected);
    QCOMPARE(WindowPlacement::fromJson(text), expected);
}

// A window dragged without pause for longer than the quiet period still reaches the settings
// within about a second, and the next start reads it back.
void WindowPlacementTest::keeperWritesWithinTheMaximumWait() {
    // SQLite keeps a database of this name in memory, so each test starts with empty settings and
    // leaves no file.
    auto settings = KeyValueStore::open(QStringLiteral(":memory:"));
    QVERIFY(settings.ok());
    KeyValueStateStorage storage(settings.value().get());
    QWindow window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowGeometryKeeper keeper(&storage);
    keeper.watch(&window);

    QElapsedTimer dragging;
    dragging.start();
    int step = 0;
    // Moves the window every 50 ms until the key appears. A keeper that merely restarted its delay
    // on each move would not write during the drag, and the 3 s limit would end the test.
    while (!settings.value()->value(WindowGeometryKeeper::storageKey)) {
        QVERIFY2(dragging.elapsed() < 3000, "no write while the window kept moving");
        window.setGeometry(100 + ++step, 100, 800, 600);
        QTest::qWait(50);
    }
    const auto stored =
        WindowPlacement::fromJson(*settings.value()->value(WindowGeometryKeeper::storageKey));
    QVERIFY(stored);
    QCOMPARE(stored->geometry.size(), QSize(800, 600));
    // An x above 100 shows that the stored frame comes from the drag and not from the starting
    // position.
    QVERIFY(stored->geometry.x() > 100);
    QVERIFY(!stored->maximized);

    // Flushed at quit: the last frame is written at once, without waiting for the delay.
    window.setGeometry(300, 200, 900, 650);
    // The dereference relies on the key being present, which the loop above has made sure of.
    const auto flushed = [&] {
        keeper.flush();
        return WindowPlacement::fromJson(
            *settings.value()->value(WindowGeometryKeeper::storageKey));
    };
    // The platform may report the new geometry late, so each retry flushes again and reads what
    // the keeper knows by then.
    QTRY_COMPARE(flushed()->geometry, QRect(300, 200, 900, 650));
    // The frame ends at 1200 × 850, inside the 1920 × 1080 screen, so placing it changes nothing.
    const Placement next =
        WindowPlacement::place(flushed(), {QRect(0, 0, 1920, 1080)}, kDefault, kMinimum);
    QCOMPARE(next.geometry, QRect(300, 200, 900, 650));
}

void WindowPlacementTest::keeperKeepsTheNormalFrameWhileMaximised() {
    auto settings = KeyValueStore::open(QStringLiteral(":memory:"));
    QVERIFY(settings.ok());
    KeyValueStateStorage storage(settings.value().get());
    QWindow window;
    window.setGeometry(120, 90, 800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowGeometryKeeper keeper(&storage);
    keeper.watch(&window);
    // Read back after the window is exposed, because the window system may not have honoured the
    // requested frame exactly.
    const QRect normal = window.geometry();

    window.showMaximized();
    // The window state may change only after showMaximized returns, so flushing has to wait for
    // it.
    QTRY_VERIFY(window.windowStates().testFlag(Qt::WindowMaximized));
    keeper.flush();
    const auto stored =
        WindowPlacement::fromJson(*settings.value()->value(WindowGeometryKeeper::storageKey));
    QVERIFY(stored);
    QVERIFY(stored->maximized);
    // The frame from before maximising must be kept, or the window would have no normal size to
    // return to after a restart.
    QCOMPARE(stored->geometry, normal);
}

QTEST_MAIN(WindowPlacementTest)
#include "tst_window_placement.moc"
