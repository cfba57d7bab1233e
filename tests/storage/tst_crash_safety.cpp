/*
 * Kills a separate writer process at random moments and checks that the settings store and the
 * database still open and hold its latest counter. The numbers the writer printed are compared
 * with the settings file, and that file with the database. All six rounds share one directory, so
 * each writer starts from what the previous kill left behind.
 */
#include "Database.h"
#include "KeyValueStore.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class CrashSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesCommittedState();
};

void CrashSafetyTest::killedWriterLeavesCommittedState() {
    QTemporaryDir dir;
    qint64 lastReported = 0;
    for (int round = 0; round < 6; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(CRASH_WRITER_PATH), {dir.path()});
        QVERIFY(writer.waitForStarted());
        // Wait until this round has committed something, then kill it at a random moment.
        QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 10000);
        // The upper bound is exclusive, so the delay is 20 to 199 ms.
        QTest::qWait(QRandomGenerator::global()->bounded(20, 200));
        writer.kill();
        QVERIFY(writer.waitForFinished());
        const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.trimmed().isEmpty()) {
                const qint64 reported = line.trimmed().toLongLong();
                // Numbers must rise across rounds as well: if 41 was kept after one kill, the next
                // writer has to print 42 or more.
                QVERIFY(reported > lastReported);
                lastReported = reported;
            }
        }

        auto settings = KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite")));
        QVERIFY2(settings.ok(), qPrintable(settings.error()));
        bool isNumber = false;
        // A missing counter becomes an empty string, which does not parse as a number. Lost data
        // thus fails the next check instead of passing as 0.
        const qint64 kept = settings.value()
                                ->value(QStringLiteral("counter"))
                                .value_or(QString())
                                .toLongLong(&isNumber);
        QVERIFY(isNumber);
        // The writer may have committed one more number than it managed to print.
        QVERIFY2(kept == lastReported || kept == lastReported + 1,
                 qPrintable(QStringLiteral("%1 after %2").arg(kept).arg(lastReported)));
        // The next round is measured against the stored number, which may be one above the last
        // printed one.
        lastReported = kept;

        Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
        std::optional<Result<std::optional<Database::StoredValue>>> stored;
        database.get(QStringLiteral("app_state"), QStringLiteral("counter"), this,
                     [&stored](auto result) { stored.emplace(std::move(result)); });
        database.waitForIdle();
        QVERIFY(stored && stored->ok() && stored->value());
        const qint64 inDatabase = stored->value()->data.toLongLong(&isNumber);
        QVERIFY(isNumber);
        // The database may be one step behind the settings but never ahead. With 57 in the
        // settings, 57 or 56 is accepted here, the latter when the kill fell between the two
        // commits.
        QVERIFY2(inDatabase == kept || inDatabase == kept - 1,
                 qPrintable(QStringLiteral("%1 beside %2").arg(inDatabase).arg(kept)));
    }
}

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "tst_crash_safety.moc"
