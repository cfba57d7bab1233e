/*
 * Checks that secret operations made before release() are held back and then reach the store
 * behind in the order they were made. A recording store stands behind: it logs calls as strings
 * and lets an in-memory store answer, so one list shows what got through and another, filled by
 * the callbacks, shows what came back. The deferring store forwards to that very object, so the
 * recorder is declared first and destroyed last.
 */
#include "DeferredSecretStore.h"
#include "MemorySecretStore.h"

#include <QObject>
#include <QStringList>
#include <QTest>
#include <memory>

// Records what reaches the store behind, in order, and answers through a store in memory.
class RecordingSecretStore : public SecretStore {
public:
    MemorySecretStore memory;
    QStringList calls;

    void read(const QString &name, QObject *context,
              std::function<void(Result<SecretValue>)> done) override {
        // Logged before forwarding, so the entry exists as soon as the call arrives, however late
        // the answer comes. That is why the tests compare calls at once but wait for answers.
        calls << QStringLiteral("read ") + name;
        memory.read(name, context, std::move(done));
    }
    void write(const QString &name, const QString &secret, QObject *context,
               std::function<void(Result<void>)> done) override {
        // The secret is part of the entry, so a wrong value shows up as well as a wrong order:
        // "auth-token" and "new" give "write auth-token=new".
        calls << QStringLiteral("write %1=%2").arg(name, secret);
        memory.write(name, secret, context, std::move(done));
    }
    void remove(const QString &name, QObject *context,
                std::function<void(Result<void>)> done) override {
        calls << QStringLiteral("remove ") + name;
        memory.remove(name, context, std::move(done));
    }
};

class DeferredSecretStoreTest : public QObject {
    Q_OBJECT
private slots:
    void holdsEveryOperationUntilReleasedThenKeepsTheirOrder();
    void operationsAfterReleaseGoStraightThrough();
    void aDestroyedContextGetsNoAnswerButItsWriteIsStillMade();
};

void DeferredSecretStoreTest::holdsEveryOperationUntilReleasedThenKeepsTheirOrder() {
    RecordingSecretStore inner;
    // With an old value in place, a read before the write and a read after it must answer
    // differently.
    inner.memory.entries.insert("auth-token", "old");
    DeferredSecretStore store(inner);
    QObject context;
    QStringList answers;

    store.read("auth-token", &context, [&](const Result<SecretValue> &read) {
        answers << QStringLiteral("read ") + read.value().value_or("<none>");
    });
    store.write("auth-token", "new", &context, [&](const Result<void> &written) {
        answers << QStringLiteral("write ") + (written.ok() ? "ok" : written.error());
    });
    store.read("auth-token", &context, [&](const Result<SecretValue> &read) {
        answers << QStringLiteral("read ") + read.value().value_or("<none>");
    });
    store.remove("api-key", &context, [&](const Result<void> &removed) {
        answers << QStringLiteral("remove ") + (removed.ok() ? "ok" : removed.error());
    });
    // Runs the event loop for 20 ms, so an operation forwarded too early, or an answer posted
    // through the loop, would be seen by the checks below.
    QTest::qWait(20);
    QVERIFY(!store.released());
    QCOMPARE(inner.calls, QStringList());
    QCOMPARE(answers, QStringList());
    QCOMPARE(inner.memory.entries.value("auth-token"), QStringLiteral("old"));

    store.release();
    QVERIFY(store.released());
    // Compared without waiting: the whole queue must be forwarded before release() returns.
    QCOMPARE(inner.calls, QStringList({"read auth-token", "write auth-token=new", "read auth-token",
                                       "remove api-key"}));
    // Answers may need the event loop, hence the retry. The two reads stand on either side of the
    // write, so "read old" and "read new" prove that nothing was reordered or merged. Removing
    // "api-key", which was never stored, still counts as ok.
    QTRY_COMPARE(answers, QStringList({"read old", "write ok", "read new", "remove ok"}));

    // A second release starts nothing again.
    store.release();
    QTest::qWait(20);
    QCOMPARE(inner.calls.size(), 4);
    QCOMPARE(answers.size(), 4);
}

void DeferredSecretStoreTest::operationsAfterReleaseGoStraightThrough() {
    RecordingSecretStore inner;
    // A locked store makes the read fail, which gives the test an error text to follow back to the
    // caller.
    inner.memory.locked = true;
    DeferredSecretStore store(inner);
    store.release();
    QObject context;
    QString failure;

    store.read("auth-token", &context,
               [&](const Result<SecretValue> &read) { failure = read.ok() ? "ok" : read.error(); });
    // No event loop has run since read(), so the call must have been passed on inside read()
    // itself.
    QCOMPARE(inner.calls, QStringList({"read auth-token"}));
    // The behind store's own failure text reaches the caller unchanged.
    QTRY_COMPARE(failure, MemorySecretStore::kLockedText);
}

void DeferredSecretStoreTest::aDestroyedContextGetsNoAnswerButItsWriteIsStillMade() {
    RecordingSecretStore inner;
    DeferredSecretStore store(inner);
    auto gone = std::make_unique<QObject>();
    QObject kept;
    QStringList answers;

    store.write("channel-key:a", "secret-a", gone.get(),
                [&](const Result<void> &) { answers << QStringLiteral("write a"); });
    store.read("channel-key:b", gone.get(),
               [&](const Result<SecretValue> &) { answers << QStringLiteral("read b"); });
    store.write("channel-key:c", "secret-c", &kept,
                [&](const Result<void> &) { answers << QStringLiteral("write c"); });
    // Destroyed while its two calls are still queued. The third call belongs to another context
    // and has to be answered as usual.
    gone.reset();
    store.release();

    // The read is forwarded too, although nobody is left to hear its answer.
    QCOMPARE(inner.calls, QStringList({"write channel-key:a=secret-a", "read channel-key:b",
                                       "write channel-key:c=secret-c"}));
    QTRY_COMPARE(answers, QStringList({"write c"}));
    // The list may match before a late answer for the destroyed context arrives, so it is compared
    // again after a pause.
    QTest::qWait(20);
    QCOMPARE(answers, QStringList({"write c"}));
    QCOMPARE(inner.memory.entries.value("channel-key:a"), QStringLiteral("secret-a"));
    QCOMPARE(inner.memory.entries.value("channel-key:c"), QStringLiteral("secret-c"));
}

QTEST_GUILESS_MAIN(DeferredSecretStoreTest)
#include "tst_deferred_secret_store.moc"
