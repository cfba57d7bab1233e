/*
 * Checks how starting at login is switched on, switched off and read back. The first three tables
 * test pure text and byte rules and run on every platform; the remaining tests write real entry
 * files, each into its own temporary config folder, so the user's own autostart folder is not
 * touched. An entry counts as enabled only if its file exists and no switch inside it says
 * otherwise.
 */
#include "AutostartService.h"
#include "XdgAutostartEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class AutostartTest : public QObject {
    Q_OBJECT
private slots:
    void readsWhetherTheDesktopSwitchedTheEntryOff_data();
    void readsWhetherTheDesktopSwitchedTheEntryOff();
    void quotesTheExecutableForTheExecKey_data();
    void quotesTheExecutableForTheExecKey();
    void readsTheWindowsStartupApproval_data();
    void readsTheWindowsStartupApproval();
#ifndef Q_OS_WIN
    void enableWritesAnEntryWithoutArguments();
    void disableRemovesTheEntry();
    void entrySwitchedOffByTheDesktopReadsAsDisabled_data();
    void entrySwitchedOffByTheDesktopReadsAsDisabled();
    void unwritableConfigFolderFailsWithText();
#endif
};

void AutostartTest::readsWhetherTheDesktopSwitchedTheEntryOff_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");

    const QByteArray head =
        "[Desktop Entry]\nType=Application\nName=云雀工坊\nExec=\"/opt/yunque\"\n";
    // What the program writes must itself read as enabled.
    QTest::newRow("as written") << XdgAutostartEntry::compose("云雀工坊", "/opt/yunque") << true;
    QTest::newRow("no switches") << head << true;
    QTest::newRow("hidden") << head + "Hidden=true\n" << false;
    QTest::newRow("hidden false") << head + "Hidden=false\n" << true;
    QTest::newRow("gnome switch off") << head + "X-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("gnome switch on") << head + "X-GNOME-Autostart-enabled=true\n" << true;
    // The entry is written with the switch on, so an off line added later has to win over it.
    QTest::newRow("switch off after switch on")
        << head + "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-enabled=false\n"
        << false;
    QTest::newRow("spaces around equals") << head + "Hidden = true\n" << false;
    // The "\r" must not become part of the value, or "true\r" would not count as true.
    QTest::newRow("CRLF line ends")
        << QByteArray(head + "Hidden=true\n").replace("\n", "\r\n") << false;
    // Only keys in the [Desktop Entry] group count; the same key under an action says nothing
    // about the entry.
    QTest::newRow("switch in another group") << head + "[Desktop Action new]\nHidden=true\n"
                                             << true;
    QTest::newRow("localized key is another key") << head + "Hidden[zh_CN]=true\n" << true;
    // With no switch present the answer is enabled. A missing file is a different case, which the
    // service reads as disabled.
    QTest::newRow("empty file") << QByteArray() << true;
}

void AutostartTest::readsWhetherTheDesktopSwitchedTheEntryOff() {
    QFETCH(QByteArray, file);
    QFETCH(bool, enabled);
    QCOMPARE(XdgAutostartEntry::isEnabled(file), enabled);
}

// Two escapes apply in turn. Inside the quotes, a double quote, backtick, dollar or backslash gets
// a backslash; then the desktop file's own string rule doubles every backslash. So $ becomes \$
// and then \\$.
void AutostartTest::quotesTheExecutableForTheExecKey_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << "/opt/yunque/yunque"
                           << R"("/opt/yunque/yunque")";
    QTest::newRow("spaces and CJK") << "/home/王 五/云雀/yunque"
                                    << R"("/home/王 五/云雀/yunque")";
    QTest::newRow("dollar") << "/opt/$x/yunque"
                            << R"("/opt/\\$x/yunque")";
    QTest::newRow("quote and backtick") << "/opt/a\"b`c"
                                        << R"("/opt/a\\"b\\`c")";
    // The path holds one backslash: quoting makes it two, and the string rule makes it four.
    QTest::newRow("backslash") << "/opt/a\\b"
                               << R"("/opt/a\\\\b")";
    // A single % starts a field code in Exec, so a literal one is written twice.
    QTest::newRow("percent") << "/opt/100%/yunque"
                             << R"("/opt/100%%/yunque")";
}

void AutostartTest::quotesTheExecutableForTheExecKey() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(XdgAutostartEntry::execLine(path), exec);
}

// The first byte decides: in these rows the even values 02 and 06 allow the start, and the odd 01,
// 03 and 07 block it. A missing value allows it, and a single byte is enough.
void AutostartTest::readsTheWindowsStartupApproval_data() {
    QTest::addColumn<QByteArray>("approval");
    QTest::addColumn<bool>("allows");

    QTest::newRow("missing") << QByteArray() << true;
    QTest::newRow("enabled 02") << QByteArray::fromHex("020000000000000000000000") << true;
    QTest::newRow("disabled 03") << QByteArray::fromHex("0300000066c2b2f1a4d2d901") << false;
    QTest::newRow("disabled 01") << QByteArray::fromHex("01") << false;
    QTest::newRow("enabled 06") << QByteArray::fromHex("06") << true;
    QTest::newRow("disabled 07") << QByteArray::fromHex("07") << false;
}

void AutostartTest::readsTheWindowsStartupApproval() {
    QFETCH(QByteArray, approval);
    QFETCH(bool, allows);
    QCOMPARE(AutostartService::startupApprovalAllows(approval), allows);
}

#ifndef Q_OS_WIN

void AutostartTest::enableWritesAnEntryWithoutArguments() {
    QTemporaryDir config;
    const AutostartService service("云雀工坊", "/opt/云雀 工坊/yunque", config.path());
    QCOMPARE(service.entryFilePath(), config.path() + "/autostart/云雀工坊.desktop");
    // Nothing has been written yet, so a missing entry reads as disabled and not as an error.
    QVERIFY(!service.isEnabled().value());

    QVERIFY(service.enable().ok());
    QFile file(service.entryFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.first(), QByteArray("[Desktop Entry]"));
    QVERIFY(lines.contains("Type=Application"));
    QVERIFY(lines.contains(QStringLiteral("Name=云雀工坊").toUtf8()));
    // Matching the whole line proves that nothing follows the quoted path. The quotes keep the
    // space in the folder name from splitting it.
    QVERIFY(lines.contains(QStringLiteral("Exec=\"/opt/云雀 工坊/yunque\"").toUtf8()));
    QVERIFY(lines.contains("X-GNOME-Autostart-enabled=true"));
    QVERIFY(service.isEnabled().value());

    // Enabling again keeps one valid entry.
    QVERIFY(service.enable().ok());
    QVERIFY(service.isEnabled().value());
}

void AutostartTest::disableRemovesTheEntry() {
    QTemporaryDir config;
    const AutostartService service("云雀工坊", "/opt/yunque", config.path());
    QVERIFY(service.enable().ok());
    QVERIFY(service.disable().ok());
    QVERIFY(!QFile::exists(service.entryFilePath()));
    QVERIFY(!service.isEnabled().value());
    // Nothing to remove is not an error.
    QVERIFY(service.disable().ok());
}

void AutostartTest::entrySwitchedOffByTheDesktopReadsAsDisabled_data() {
    QTest::addColumn<QByteArray>("switchLine");
    QTest::newRow("hidden") << QByteArray("Hidden=true\n");
    QTest::newRow("gnome switch") << QByteArray("X-GNOME-Autostart-enabled=false\n");
}

void AutostartTest::entrySwitchedOffByTheDesktopReadsAsDisabled() {
    // The line is appended to an entry the service wrote itself, so the "gnome switch" row ends up
    // with both an on and an off line in one file.
    QFETCH(QByteArray, switchLine);
    QTemporaryDir config;
    const AutostartService service("云雀工坊", "/opt/yunque", config.path());
    QVERIFY(service.enable().ok());
    QFile file(service.entryFilePath());
    QVERIFY(file.open(QIODevice::Append));
    file.write(switchLine);
    // Closing writes out the buffered line before the service reads the file.
    file.close();

    const Result<bool> enabled = service.isEnabled();
    QVERIFY(enabled.ok());
    QVERIFY(!enabled.value());
    // The file is still there, so the disabled state came from the switch and not from a missing
    // entry.
    QVERIFY(QFile::exists(service.entryFilePath()));

    // Enabling again rewrites the entry without the switch.
    QVERIFY(service.enable().ok());
    QVERIFY(service.isEnabled().value());
}

void AutostartTest::unwritableConfigFolderFailsWithText() {
    QTemporaryDir config;
    // A file where the autostart folder should be cannot be made into a folder.
    QFile blocker(config.path() + "/autostart");
    // Opening for writing creates the blocking file. Unlike a read-only folder, it also stops a
    // user with root rights.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const AutostartService service("云雀工坊", "/opt/yunque", config.path());
    const Result<void> enabled = service.enable();
    QVERIFY(!enabled.ok());
    // The message must name the path, so that the user can tell what is in the way.
    QVERIFY2(enabled.error().contains(config.path() + "/autostart"), qPrintable(enabled.error()));
}

#endif

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
