/*
 * Checks how a writer merges bursts of save requests for one key into few storage writes. Tests
 * pass a revision number and a function that yields the text, then inspect the values and times
 * kept by a recording storage. Writes that are due later need a running event loop, which the
 * qWait and QTRY calls provide.
 */
#include "CoalescingWriter.h"
#include "RecordingStateStorage.h"

#include <QTest>

namespace {
const QString Key = QStringLiteral("skyboard:canvas_store");

// The returned function holds its own copy of the value, so it can be called after the argument is
// gone.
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
    void aSteadyStreamIsWrittenWithinTheMaximumWait();
};

void CoalescingWriterTest::burstEndsInOneWriteAfterTheLastChange() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key);
    qint64 lastRequestAt = 0;
    for (quint64 revision = 1; revision <= 10; ++revision) {
        writer.request(revision, text(QStringLiteral("rev %1").arg(revision)));
        lastRequestAt = storage.now();
        // Ten requests 25 ms apart span about 250 ms, less than the 400 ms of quiet expected
        // below, so the burst should end before anything is written.
        QTest::qWait(25);
    }
    QVERIFY(writer.isPending());
    QTRY_COMPARE(storage.writes.size(), 1);
    // Measured from the last request, not the first: a delay that was not restarted by later
    // requests would give a smaller difference.
    QVERIFY2(storage.writes.first().atMs - lastRequestAt >= 400,
             qPrintable(QString::number(storage.writes.first().atMs - lastRequestAt)));
    QCOMPARE(storage.writes.first().key, Key);
    QCOMPARE(storage.writes.first().value, QStringLiteral("rev 10"));
    QVERIFY(!writer.isPending());
    // Longer than the quiet period, so a second write left over from an earlier request would show
    // up.
    QTest::qWait(500);
    QCOMPARE(storage.writes.size(), 1);
}

void CoalescingWriterTest::unchangedRevisionWritesNothing() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key, 20);
    // Revision 7 now counts as stored, so a request for it leaves nothing pending.
    writer.markLoaded(7);
    writer.request(7, text(QStringLiteral("loaded")));
    QVERIFY(!writer.isPending());

    writer.request(8, text(QStringLiteral("edited")));
    QTRY_COMPARE(storage.writes.size(), 1);
    // Another field of the store changed, the list did not.
    writer.request(8, text(QStringLiteral("edited again")));
    // Three times the 20 ms quiet period. The text differs but the revision is still 8, and the
    // revision alone decides.
    QTest::qWait(60);
    QCOMPARE(storage.writes.size(), 1);
}

void CoalescingWriterTest::flushWritesThePendingRequestNow() {
    RecordingStateStorage storage;
    CoalescingWriter writer(&storage, Key);
    // With no request pending, a flush must not write an empty value.
    writer.flush();
    QVERIFY(storage.writes.isEmpty());

    writer.request(1, text(QStringLiteral("at quit")));
    writer.flush();
    // No event loop runs between the flush and this check, so the write must happen inside flush()
    // itself.
    QCOMPARE(storage.writes.size(), 1);
    QCOMPARE(storage.writes.first().value, QStringLiteral("at quit"));
    QVERIFY(!writer.isPending());
    QTest::qWait(450);
    QCOMPARE(storage.writes.size(), 1);
}

QTEST_GUILESS_MAIN(CoalescingWriterTest)
#include "tst_coalescing_writer.moc"

void CoalescingWriterTest::aSteadyStreamIsWrittenWithinTheMaximumWait() {
    RecordingStateStorage storage;
    // 400 ms of quiet, but at most 1000 ms of waiting. Requests 100 ms apart keep restarting the
    // first limit, so only the second can cause a write during the stream.
    CoalescingWriter writer(&storage, Key, 400, nullptr, 1000);
    // Gaps shorter than the quiet period for 2.6 s: without a maximum wait nothing is written
    // until the stream ends. (Bounds are loose: a loaded machine delays timers.)
    const qint64 startedAt = storage.now();
    quint64 revision = 0;
    while (storage.now() - startedAt < 2600) {
        ++revision;
        writer.request(revision, text(QStringLiteral("rev %1").arg(revision)));
        QTest::qWait(100);
    }
    QVERIFY2(!storage.writes.isEmpty(), "nothing was written while the edits kept coming");
    QVERIFY2(storage.writes.first().atMs - startedAt < 2000,
             qPrintable(QString::number(storage.writes.first().atMs - startedAt)));
    // The end of the stream is still written, after the quiet period.
    QTRY_VERIFY(!writer.isPending());
    QCOMPARE(storage.writes.last().value, QStringLiteral("rev %1").arg(revision));
}
