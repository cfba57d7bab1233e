/*
 * Checks how LaunchOptions::parse() turns a command line and an environment into a data directory
 * and a start address, and which command lines it rejects. The rows hold only the user's
 * arguments; the test slots put the program name in front, as in a real argument list. Good rows
 * compare both values, while bad rows need a failure with a non-empty message.
 */
#include "LaunchOptions.h"

#include <QDir>
#include <QTest>

class LaunchOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void parses_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environmentDataDir");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<QString>("address");

        QTest::newRow("nothing") << QStringList{} << "" << LaunchOptions::defaultDataDir() << "/";
        QTest::newRow("address") << QStringList{"/canvas"} << "" << LaunchOptions::defaultDataDir()
                                 << "/canvas";
        QTest::newRow("launch address")
            << QStringList{"yunque://canvas/edit?id=x"} << "" << LaunchOptions::defaultDataDir()
            << "yunque://canvas/edit?id=x";
        // The environment names a directory too, so this row shows that the option wins over it.
        QTest::newRow("data dir option") << QStringList{"--data-dir", "/tmp/a"} << "/tmp/env"
                                         << "/tmp/a"
                                         << "/";
        // The trailing slash is dropped: /tmp/b/ comes out as /tmp/b.
        QTest::newRow("data dir with equals") << QStringList{"--data-dir=/tmp/b/", "/image"} << ""
                                              << "/tmp/b"
                                              << "/image";
        QTest::newRow("data dir from environment") << QStringList{} << "/tmp/env"
                                                   << "/tmp/env"
                                                   << "/";
        QTest::newRow("relative data dir") << QStringList{"--data-dir", "rel"} << ""
                                           << QDir::current().absoluteFilePath("rel") << "/";
    }

    void parses() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environmentDataDir);
        QFETCH(QString, dataDir);
        QFETCH(QString, address);

        // Starts empty instead of copying the system environment, so a YUNQUE_DATA_DIR set on the
        // machine is not passed to parse().
        QProcessEnvironment environment;
        // An empty column leaves the variable unset, which differs from setting it to an empty
        // string.
        if (!environmentDataDir.isEmpty())
            environment.insert("YUNQUE_DATA_DIR", environmentDataDir);
        const auto options = LaunchOptions::parse(QStringList{"yunque"} + arguments, environment);
        QVERIFY2(options.ok(), qPrintable(options.error()));
        QCOMPARE(options.value().dataDir, dataDir);
        QCOMPARE(options.value().startAddress, address);
    }

    void refusesBadArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
        QTest::newRow("data dir without value") << QStringList{"--data-dir"};
        // Either address is accepted alone; a second one is an error and does not replace the
        // first.
        QTest::newRow("two addresses") << QStringList{"/canvas", "/image"};
    }

    void refusesBadArguments() {
        QFETCH(QStringList, arguments);
        const auto options = LaunchOptions::parse(QStringList{"yunque"} + arguments, {});
        QVERIFY(!options.ok());
        QVERIFY(!options.error().isEmpty());
    }

    void defaultDataDirIsNamedAfterTheIdentifier() {
        // The leading slash makes the identifier a whole path component, not just the tail of a
        // longer name.
        QVERIFY(LaunchOptions::defaultDataDir().endsWith("/cn.yunque.canvas"));
    }
};

QTEST_GUILESS_MAIN(LaunchOptionsTest)
#include "tst_launch_options.moc"
