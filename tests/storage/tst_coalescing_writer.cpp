#include "CoalescingWriter.h"
#include "RecordingStateStorage.h"

#include <QTest>

namespace {
const QString Key = QStringLiteral("skyboard:canvas_store");

std::function<QString()> text(const QString &value) {
    return [value] { return value; };
}
} // namespace

class CoalescingWriterTest : public QObject {
    Q_OBJECT

private slots:
    void burstEndsInOneWriteAfterTheLastChange();
    void unchangedRevisionWritesNothing();
    void flushWritesThePendingRequestNow();
};

void CoalescingWriterTest::burstEndsInOneWriteAfterTheLastChange() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key);
    qint64 lastRequestAt = 0;
    for (quint64 revision = 1; revision <= 10; ++revision) {
        writer.request(revision, text(QStringLiteral("rev %1").arg(revision)));
        lastRequestAt = storage.now();
        QTest::qWait(25);
    }
    QVERIFY(writer.isPending());
    QTRY_COMPARE(storage.writes.size(), 1);
    QVERIFY2(storage.writes.first().atMs - lastRequestAt >= 400,
             qPrintable(QString::number(storage.writes.first().atMs - lastRequestAt)));
    QCOMPARE(storage.writes.first().key, Key);
    QCOMPARE(storage.writes.first().value, QStringLiteral("rev 10"));
    QVERIFY(!writer.isPending());
    QTest::qWait(500);
    QCOMPARE(storage.writes.size(), 1);
}

void CoalescingWriterTest::unchangedRevisionWritesNothing() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key, 20);
    writer.markLoaded(7);
    writer.request(7, text(QStringLiteral("loaded")));
    QVERIFY(!writer.isPending());

    writer.request(8, text(QStringLiteral("edited")));
    QTRY_COMPARE(storage.writes.size(), 1);
    // Another field of the store changed, the list did not.
    writer.request(8, text(QStringLiteral("edited again")));
    QTest::qWait(60);
    QCOMPARE(storage.writes.size(), 1);
}

void CoalescingWriterTest::flushWritesThePendingRequestNow() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key);
    writer.flush();
    QVERIFY(storage.writes.isEmpty());

    writer.request(1, text(QStringLiteral("at quit")));
    writer.flush();
    QCOMPARE(storage.writes.size(), 1);
    QCOMPARE(storage.writes.first().value, QStringLiteral("at quit"));
    QVERIFY(!writer.isPending());
    QTest::qWait(450);
    QCOMPARE(storage.writes.size(), 1);
}

QTEST_GUILESS_MAIN(CoalescingWriterTest)
#include "tst_coalescing_writer.moc"
