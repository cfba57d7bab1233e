// The real program on an X server of the test's own, first without a tray host, then with
// one: what closing the window does, and what a second start on the same data folder does.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>
#include <xcb/xcb.h>

namespace {

// One running program with everything it printed so far.
struct Program {
    // Destroying a running QProcess kills it and waits, so a check that returns early leaves no
    // program behind.
    std::unique_ptr<QProcess> process;
    QByteArray output;

    // Polls in slices of at most 100 ms until the text appears, the process ends or the time is
    // up. The search covers everything printed since the start, so a text that came earlier
    // matches at once, and asking twice for the same text does not wait for a second occurrence.
    bool waitFor(const QByteArray &text, int timeoutMs = 30000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!output.contains(text) && !deadline.hasExpired() &&
               process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(100);
            output += process->readAll();
        }
        // Picks up what was printed between the last read and the exit, so a program that prints
        // the text and ends right away still counts.
        output += process->readAll();
        return output.contains(text);
    }
    void collect() { output += process->readAll(); }
};

// An X server process and one client connection to it. The other methods use the connection
// unchecked, so start() must have returned true before they are called.
class Display {
public:
    bool start() {
        m_server.setProgram(QStringLiteral("Xvfb"));
        // -displayfd 1: the server picks a free display and prints its number once it is ready.
        m_server.setArguments(
            {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        QByteArray number;
        QDeadlineTimer deadline(15000);
        // The number can arrive in pieces, and only the newline shows that it is complete: a lone
        // "1" may be the beginning of "12\n".
        while (!number.contains('\n') && !deadline.hasExpired()) {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n'))
            return false;
        // Output "12\n" gives the display name ":12".
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        // xcb_connect reports failure through the error state of the object it returns, and that
        // object still has to be disconnected, which the destructor does.
        return m_connection && !xcb_connection_has_error(m_connection);
    }
    ~Display() {
        // The connection is closed while the server is still there to receive it. It is null when
        // start() failed before connecting.
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.kill();
        m_server.waitForFinished();
    }

    QString name() const { return m_name; }

    // The program's biggest top-level window: the main window.
    xcb_window_t mainWindowOf(qint64 pid) {
        xcb_window_t best = XCB_WINDOW_NONE;
        quint64 bestArea = 0;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Only direct children of the root are examined. No window manager is started on this
        // display, so nothing wraps the program's top-level windows in frames of its own. Replies
        // from xcb are allocated with malloc and are freed here by the caller.
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return best;
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                m_connection,
                xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                nullptr);
            // Four bytes mean that one whole 32-bit value was read; a window without the property
            // yields length 0 and is passed over.
            const bool ours = property && xcb_get_property_value_length(property) == 4 &&
                              *static_cast<quint32 *>(xcb_get_property_value(property)) == pid;
            free(property);
            if (!ours)
                continue;
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
                m_connection, xcb_get_geometry(m_connection, children[i]), nullptr);
            // The cast comes before the multiplication because two 16-bit sides can overflow an
            // int: 65535 x 65535 is above 2147483647. A window that vanished since the tree was
            // read has no geometry and counts as 0.
            const quint64 area = geometry ? quint64(geometry->width) * geometry->height : 0;
            free(geometry);
            // With areas 100 and then 1024000 the second window wins. The strict comparison keeps
            // the earlier of two equal windows and never picks one of area 0.
            if (area > bestArea) {
                bestArea = area;
                best = children[i];
            }
        }
        free(tree);
        return best;
    }

    // Viewable means that the window and all its ancestors are mapped; being covered by another
    // window does not matter. A window that no longer exists gives no reply and so counts as not
    // viewable.
    bool isViewable(xcb_window_t window) {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        return viewable;
    }

    // Whether a tray host owns the system tray selection of the first screen.
    bool hasTray() {
        xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, atom("_NET_SYSTEM_TRAY_S0")),
            nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        free(reply);
        return owned;
    }

    // What a window manager sends when the user clicks the window's close button.
    void requestClose(xcb_window_t window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever events that client selected.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        // Requests are buffered and this one has no reply to wait for, so without the flush the
        // event could stay in this process.
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char *name) {
        // The 0 creates the atom when nobody has used the name yet, so a lookup also works before
        // the program or a tray host has interned it.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }

    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
};

} // namespace

class DesktopSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withoutATrayClosingTheWindowEndsTheProgram();
    void aLaterTrayKeepsTheProgramAndASecondStartBringsItBack();

private:
    QProcessEnvironment environment() const;
    Program start(const QString &dataDir, const QStringList &more = {});
    QProcess *runToEnd(const QString &dataDir, const QStringList &more);
    void screenshot(const QString &name);

    std::unique_ptr<Display> m_display;
    // Owns the processes that runToEnd() returns as plain pointers, which stay valid until the
    // test object goes.
    std::vector<std::unique_ptr<QProcess>> m_finished;
};

void DesktopSessionTest::initTestCase() {
    // A skip in initTestCase() skips the tests of the whole class, as does a failure to start the
    // display.
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
        QStandardPaths::findExecutable("trayer").isEmpty())
        QSKIP("needs Xvfb and trayer (scripts/install-deps.sh installs them)");
    m_display = std::make_unique<Display>();
    QVERIFY(m_display->start());
}

QProcessEnvironment DesktopSessionTest::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", m_display->name());
    // An inherited platform choice or Wayland session could draw the program away from the X
    // display set above.
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("YUNQUE_REPORT_FIRST_FRAME", "1");
    return environment;
}

// Returns without waiting. A binary that cannot be started shows up as waitFor() returning false,
// since the process is then not running.
Program DesktopSessionTest::start(const QString &dataDir, const QStringList &more) {
    Program program;
    program.process = std::make_unique<QProcess>();
    program.process->setProcessEnvironment(environment());
    program.process->setProcessChannelMode(QProcess::MergedChannels);
    program.process->start(YUNQUE_BINARY, QStringList{"--data-dir", dataDir} + more);
    return program;
}

QProcess *DesktopSessionTest::runToEnd(const QString &dataDir, const QStringList &more) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(YUNQUE_BINARY, QStringList{"--data-dir", dataDir} + more);
    process->waitForFinished(30000);
    m_finished.push_back(std::move(process));
    // Growth of the vector moves only the owning pointers, not the QProcess objects, so pointers
    // returned earlier remain good.
    return m_finished.back().get();
}

void DesktopSessionTest::screenshot(const QString &name) {
    const QString folder = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    // The result is ignored, so a missing "import" tool costs the picture but does not fail the
    // test.
    QProcess::execute("import", {"-display", m_display->name(), "-window", "root",
                                 QDir(folder).filePath(name + ".png")});
}

void DesktopSessionTest::withoutATrayClosingTheWindowEndsTheProgram() {
    // Declared before the programs that use it, so it is destroyed after them and the folder is
    // not removed under a running process.
    QTemporaryDir dir;
    Program program = start(dir.path());
    QVERIFY2(program.waitFor("first-frame"), program.output.constData());
    const xcb_window_t window = m_display->mainWindowOf(program.process->processId());
    QVERIFY(window != XCB_WINDOW_NONE);
    QVERIFY(m_display->isViewable(window));
    // The precondition of this test: closing is expected to end the program because there is no
    // tray.
    QVERIFY(!m_display->hasTray());

    m_display->requestClose(window);
    QVERIFY2(program.process->waitForFinished(20000), "the program kept running");
    program.collect();
    QCOMPARE(program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process->exitCode(), 0);
    // The lock is given back: the next start is a first start again.
    Program again = start(dir.path());
    QVERIFY2(again.waitFor("first-frame"), again.output.constData());
    again.process->terminate();
    again.process->waitForFinished(20000);
}

void DesktopSessionTest::aLaterTrayKeepsTheProgramAndASecondStartBringsItBack() {
    QTemporaryDir dir;
    Program program = start(dir.path());
    QVERIFY2(program.waitFor("first-frame"), program.output.constData());
    const qint64 pid = program.process->processId();
    // The same id is used for the rest of the test, so the later checks are about this very window
    // being hidden and shown again, not about a replacement.
    const xcb_window_t window = m_display->mainWindowOf(pid);
    QVERIFY(window != XCB_WINDOW_NONE);

    // The tray host comes after the program.
    QProcess tray;
    tray.setProcessEnvironment(environment());
    tray.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                          "120", "--heighttype", "pixel", "--height", "28"});
    QVERIFY(tray.waitForStarted());
    // A started tray process has not necessarily claimed the selection yet, so ownership is polled
    // before the close request is sent.
    QTRY_VERIFY_WITH_TIMEOUT(m_display->hasTray(), 20000);

    m_display->requestClose(window);
    QTRY_VERIFY_WITH_TIMEOUT(!m_display->isViewable(window), 10000);
    // waitForFinished() returns false when its time runs out, so success here takes the full two
    // seconds.
    QVERIFY2(!program.process->waitForFinished(2000), "closing ended the program");

    // A second start on the same folder hands its address over and ends at once.
    QProcess *second = runToEnd(dir.path(), {"yunque://canvas"});
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->exitCode() == 0, second->readAll().constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_display->isViewable(window), 10000);
    QVERIFY2(program.waitFor("later start opened /canvas", 10000), program.output.constData());
    QTest::qWait(1500);
    screenshot("window-restored-by-second-start");

    // Refused addresses end the second start with the reason and leave the first one alone.
    const QStringList refused{"yunque://canvas/../../etc/passwd", "yunque://canvas/<x>",
                              "yunque://canvas?id=" + QString(100000, 'x')};
    // The last address has 19 + 100000 = 100019 characters, which still fits the 131072 bytes
    // Linux allows for a single argument; a much longer one would fail at the start of the process
    // instead of being refused by the program.
    for (const QString &address : refused) {
        QProcess *bad = runToEnd(dir.path(), {address});
        QCOMPARE(bad->exitCode(), 1);
        QVERIFY2(QString::fromUtf8(bad->readAll()).contains("已忽略"), qPrintable(address));
    }
    QCOMPARE(program.process->state(), QProcess::Running);

    // Another data folder runs side by side.
    QTemporaryDir otherDir;
    Program other = start(otherDir.path());
    QVERIFY2(other.waitFor("first-frame"), other.output.constData());
    QCOMPARE(program.process->state(), QProcess::Running);
    other.process->terminate();
    QVERIFY(other.process->waitForFinished(20000));

    // A crash leaves the lock and the socket behind; the next start is not stopped by them.
    ::kill(pid_t(pid), SIGKILL);
    // SIGKILL cannot be handled, so no cleanup code of the program runs. Waiting here makes sure
    // the old process is gone before the next one opens the folder.
    QVERIFY(program.process->waitForFinished(10000));
    Program next = start(dir.path(), {"/canvas"});
    QVERIFY2(next.waitFor("first-frame"), next.output.constData());
    // SIGTERM, as at the end of a desktop session, ends it like "退出".
    next.process->terminate();
    QVERIFY(next.process->waitForFinished(20000));
    QCOMPARE(next.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.process->exitCode(), 0);
    tray.terminate();
    tray.waitForFinished();
}

// The test itself runs on a QCoreApplication and needs no display; only the processes it starts
// are given one.
QTEST_GUILESS_MAIN(DesktopSessionTest)
#include "tst_desktop_session.moc"
