/*
 * Runs the built program as a separate process on throwaway data folders and judges it from
 * outside: by exit code, error output, pixels on the screen and the files in the folder. Cases
 * that expect a window start it with startProgram, check that a first frame came, and end it with
 * stop. Cases about refused arguments wait for the program to end by itself. Files a case prepares
 * are closed before the start, because the program works on the same folder.
 */
#include "KeyValueStore.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The process is owned here. A QProcess that is destroyed while running kills its child, so a
// check that leaves a test early does not leave the program behind.
struct Started {
    std::unique_ptr<QProcess> process;
    bool firstFrame = false;
};

// Starts the program and waits until it has drawn its first frame.
Started startProgram(const QStringList &arguments) {
    Started started;
    started.process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("YUNQUE_REPORT_FIRST_FRAME", "1");
    // Without this variable the child picks its platform plug-in itself instead of inheriting one
    // forced on the test run.
    environment.remove("QT_QPA_PLATFORM");
    started.process->setProcessEnvironment(environment);
    started.process->start(YUNQUE_BINARY, arguments);
    QByteArray output;
    QDeadlineTimer deadline(30000);
    // Ends when the marker is seen, when the program has ended or after 30 seconds; in the last
    // two cases firstFrame stays false. The output is collected over all rounds because the marker
    // may be split between two reads.
    while (!deadline.hasExpired() && started.process->state() != QProcess::NotRunning) {
        started.process->waitForReadyRead(100);
        output += started.process->readAllStandardOutput();
        if (output.contains("first-frame")) {
            started.firstFrame = true;
            break;
        }
    }
    return started;
}

void stop(QProcess &process) {
    process.kill();
    // Callers read files from the data folder next, so the process has to be gone first.
    process.waitForFinished();
}

// The main window is the only one on the bare X server, placed at its origin.
// A point of the page's background near the bottom-left corner of the window, which opens at
// 1400 x 900 centred on the primary screen when no size was saved.
QColor pageColour() {
    // The report comes from another process and the frame may reach the screen a little after it.
    QTest::qWait(300);
    QScreen *primary = QGuiApplication::primaryScreen();
    const QImage screen = primary->grabWindow(0).toImage();
    // On a free area of 1920 x 1080 at 0,0 the centre is 959,539, so the window's corner is 259,89
    // and the sampled point 319,909, which is 80 pixels above the window's lower edge.
    const QPoint origin = primary->availableGeometry().center() - QPoint(700, 450);
    return screen.pixelColor(origin + QPoint(60, 820));
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

private slots:
    void refusesADataFolderItCannotCreate() {
        QTemporaryDir dir;
        // A plain file stands where a parent folder would be needed, so creating "file/profile"
        // fails whatever rights the test runs with.
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess process;
        process.start(YUNQUE_BINARY, {"--data-dir", dir.filePath("file/profile")});
        QVERIFY(process.waitForFinished(30000));
        // A crash would also give a code other than zero, so the way of ending is checked first.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY(process.exitCode() != 0);
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        QVERIFY2(error.contains(dir.filePath("file/profile")), qPrintable(error));
    }

    void refusesUnknownOptions() {
        QProcess process;
        process.start(YUNQUE_BINARY, {"--no-such-option"});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(!process.readAllStandardError().isEmpty());
    }

    void firstFrameAlreadyHasTheStoredTheme_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("light") << R"({"state":{"theme":"light"},"version":0})" << QColor("#ffffff");
        QTest::newRow("dark") << R"({"state":{"theme":"dark"},"version":0})" << QColor("#0a0a0a");
        // Text that is not JSON must give the same background as the dark theme.
        QTest::newRow("corrupt") << "{oops" << QColor("#0a0a0a");
    }

    void firstFrameAlreadyHasTheStoredTheme() {
        QFETCH(QString, stored);
        QFETCH(QColor, expected);

        QTemporaryDir dir;
        {
            // The block closes the store again before the program opens the same file.
            auto store = KeyValueStore::open(dir.filePath("settings.sqlite"));
            QVERIFY(store.ok());
            QVERIFY(store.value()->setValue("skyboard:theme_store", stored).ok());
        }
        Started started = startProgram({"--data-dir", dir.path(), "/foo"});
        QVERIFY2(started.firstFrame, started.process->readAllStandardError().constData());
        QCOMPARE(pageColour(), expected);
        stop(*started.process);
    }

    void startsWithBrokenStorageFilesAndLeavesThemAlone_data() {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("settings") << "settings.sqlite";
        QTest::newRow("database") << "skyboard.sqlite";
    }

    void startsWithBrokenStorageFilesAndLeavesThemAlone() {
        QFETCH(QString, fileName);
        QTemporaryDir dir;
        // 28 bytes repeated 200 times make 5600, well past SQLite's 100-byte header. An empty file
        // would not do, since SQLite takes that for a new database.
        const QByteArray garbage = QByteArray("this is not a database file ").repeated(200);
        QFile broken(dir.filePath(fileName));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(garbage);
        broken.close();

        Started started = startProgram({"--data-dir", dir.path()});
        QVERIFY2(started.firstFrame, started.process->readAllStandardError().constData());
        // Half a second more catches a program that draws one frame and then ends.
        QTest::qWait(500);
        QCOMPARE(started.process->state(), QProcess::Running);
        stop(*started.process);
        QVERIFY(broken.open(QIODevice::ReadOnly));
        QCOMPARE(broken.readAll(), garbage);
    }

    void startsOnAnyAddressAndKeepsRunning_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("home") << "/";
        QTest::newRow("editor") << "yunque://canvas/edit?id=missing";
        QTest::newRow("unknown") << "/no/such/page";
    }

    void startsOnAnyAddressAndKeepsRunning() {
        QFETCH(QString, address);
        QTemporaryDir dir;
        Started started = startProgram({"--data-dir", dir.path(), address});
        QVERIFY2(started.firstFrame, started.process->readAllStandardError().constData());
        QTest::qWait(500);
        QCOMPARE(started.process->state(), QProcess::Running);
        stop(*started.process);
        QVERIFY(QFile::exists(dir.filePath("settings.sqlite")));
    }
};

QTEST_MAIN(ProgramTest)
#include "tst_program.moc"
