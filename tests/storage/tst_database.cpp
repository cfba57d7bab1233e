/*
 * Exercises the asynchronous database: calls are queued, run on a worker thread and answered
 * through callbacks tied to a context object. Most tests queue several operations, call
 * waitForIdle() and then inspect the collected answers, so they rely on operations running in the
 * order they were queued. The rest check which thread answers arrive on, what happens when the
 * context is destroyed, and how unknown stores and an unreadable file are reported.
 */
#include "Database.h"
#include "SqliteFixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {
using StoredValue = Database::StoredValue;

// Collects one asynchronous answer and the thread it arrived on.
template <typename T> struct Answer {
    // Stays empty until the callback runs, which lets a test tell a missing answer from a failed
    // one.
    std::optional<T> result;
    QThread *thread = nullptr;
    // The callback writes through this pointer, so the Answer must stay in place until the
    // operation has been answered.
    auto receiver() {
        return [this](T value) {
            result.emplace(std::move(value));
            thread = QThread::currentThread();
        };
    }
};
} // namespace

class DatabaseTest : public QObject {
    Q_OBJECT

private slots:
    void storesKeepValuesApart_data();
    void storesKeepValuesApart();
    void valuesSurviveReopening();
    void getAllListsEntriesInInsertionOrder();
    void answersArriveOnTheCallingThread();
    void answersForDestroyedContextAreDropped();
    void producerRunsOnTheWorker();
    void unknownStoreFails();
    void brokenFileFailsEveryOperation();

private:
    // Shared by all tests of the class, so each test uses a file name of its own to start from an
    // empty database.
    QTemporaryDir m_dir;
};

void DatabaseTest::storesKeepValuesApart_data() {
    QTest::addColumn<QString>("store");
    // One row per store name, so a store added to the list is tested without a change here.
    for (const QString &store : Database::storeNames()) {
        QTest::newRow(qPrintable(store)) << store;
    }
}

void DatabaseTest::storesKeepValuesApart() {
    QFETCH(QString, store);
    Database database(m_dir.filePath(store + QStringLiteral(".sqlite")));
    // The length is given because the data contains a zero byte: without it the array would end
    // after the first four of the seven bytes.
    QByteArray blob("\x89PNG\0\r\n", 7);
    database.put(store, QStringLiteral("image:k"), {blob, QStringLiteral("image/png")});
    database.put(store, QStringLiteral("empty"), {QByteArray(), QStringLiteral("text/plain")});
    for (const QString &other : Database::storeNames()) {
        if (other != store) {
            // The same key goes into every other store after the first write. If stores shared
            // their keys, this would overwrite the image and the comparison below would fail.
            database.put(other, QStringLiteral("image:k"), {"other", QStringLiteral("x/y")});
        }
    }

    Answer<Result<std::optional<StoredValue>>> stored, empty, removed;
    database.get(store, QStringLiteral("image:k"), this, stored.receiver());
    database.get(store, QStringLiteral("empty"), this, empty.receiver());
    // Queued between two reads of the same key: the earlier read must still see the image and the
    // later one must not.
    database.remove(store, QStringLiteral("image:k"));
    database.get(store, QStringLiteral("image:k"), this, removed.receiver());
    database.waitForIdle();

    QVERIFY(stored.result && stored.result->ok() && stored.result->value());
    QCOMPARE(stored.result->value()->data, blob);
    QCOMPARE(stored.result->value()->mimeType, QStringLiteral("image/png"));
    // An empty value is still an entry. It must come back as a stored value with no data, unlike
    // the removed key, which yields no value at all.
    QVERIFY(empty.result && empty.result->ok() && empty.result->value());
    QCOMPARE(empty.result->value()->data, QByteArray());
    QVERIFY(removed.result && removed.result->ok());
    QVERIFY(!removed.result->value().has_value());
}

void DatabaseTest::valuesSurviveReopening() {
    const QString file = m_dir.filePath(QStringLiteral("reopen.sqlite"));
    {
        // The inner scope destroys the first instance before the file is opened again. Nothing
        // waits for the write, so the destructor must let queued work finish.
        Database database(file);
        database.put(QStringLiteral("app_state"), QStringLiteral("skyboard:canvas_store"),
                     {"{\"state\":{}}", QStringLiteral("application/json")});
    }
    Database database(file);
    Answer<Result<std::optional<StoredValue>>> answer;
    database.get(QStringLiteral("app_state"), QStringLiteral("skyboard:canvas_store"), this,
                 answer.receiver());
    database.waitForIdle();
    QVERIFY(answer.result && answer.result->ok() && answer.result->value());
    QCOMPARE(answer.result->value()->data, QByteArray("{\"state\":{}}"));
}

void DatabaseTest::getAllListsEntriesInInsertionOrder() {
    Database database(m_dir.filePath(QStringLiteral("all.sqlite")));
    const QString store = QStringLiteral("image_generation_logs");
    database.put(store, QStringLiteral("b"), {"1", QStringLiteral("application/json")});
    database.put(store, QStringLiteral("a"), {"2", QStringLiteral("application/json")});
    // Writing "b" again replaces its value but keeps its place. The expected order is b with 3,
    // then a, which neither sorting by key nor moving updated rows to the end would give.
    database.put(store, QStringLiteral("b"), {"3", QStringLiteral("application/json")});
    Answer<Result<Database::Entries>> answer;
    database.getAll(store, this, answer.receiver());
    database.waitForIdle();

    QVERIFY(answer.result && answer.result->ok());
    const Database::Entries &entries = answer.result->value();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).first, QStringLiteral("b"));
    QCOMPARE(entries.at(0).second.data, QByteArray("3"));
    QCOMPARE(entries.at(1).first, QStringLiteral("a"));
}

void DatabaseTest::answersArriveOnTheCallingThread() {
    Database database(m_dir.filePath(QStringLiteral("thread.sqlite")));
    Answer<Result<void>> put;
    Answer<Result<std::optional<StoredValue>>> get;
    database.put(QStringLiteral("app_state"), QStringLiteral("k"), {"v", QString()}, this,
                 put.receiver());
    database.get(QStringLiteral("app_state"), QStringLiteral("k"), this, get.receiver());
    // The answer must not arrive inside the call. It is delivered once QTRY_VERIFY lets this
    // thread's event loop run.
    QVERIFY(!get.result);
    QTRY_VERIFY(get.result.has_value());
    // The write was queued before the read, so its answer must be there by the time the read has
    // been answered.
    QVERIFY(put.result && put.result->ok());
    QCOMPARE(put.thread, QThread::currentThread());
    QCOMPARE(get.thread, QThread::currentThread());
}

void DatabaseTest::answersForDestroyedContextAreDropped() {
    Database database(m_dir.filePath(QStringLiteral("dropped.sqlite")));
    bool called = false;
    auto context = std::make_unique<QObject>();
    database.put(QStringLiteral("app_state"), QStringLiteral("k"), {"v", QString()}, context.get(),
                 [&called](const Result<void> &) { called = true; });
    database.get(QStringLiteral("app_state"), QStringLiteral("k"), context.get(),
                 [&called](const Result<std::optional<StoredValue>> &) { called = true; });
    // The context goes before this thread has processed any events, so both answers are still
    // undelivered and must be discarded.
    context.reset();
    database.waitForIdle();
    // Gives a callback that is still queued the chance to run, so that the check below would catch
    // it.
    QCoreApplication::processEvents();
    QVERIFY(!called);

    // The write itself still happened.
    Answer<Result<std::optional<StoredValue>>> answer;
    // Destroying the context cancels only the answers; the operation itself is not withdrawn.
    database.get(QStringLiteral("app_state"), QStringLiteral("k"), this, answer.receiver());
    database.waitForIdle();
    QVERIFY(answer.result && answer.result->ok() && answer.result->value());
}

void DatabaseTest::producerRunsOnTheWorker() {
    Database database(m_dir.filePath(QStringLiteral("produced.sqlite")));
    QThread *producerThread = nullptr;
    std::optional<Result<void>> result;
    StoredValue handedBack;
    // Takes a function instead of a finished value. The function is called on the worker, and the
    // value it returns is handed back along with the result.
    database.putProduced(
        QStringLiteral("app_state"), QStringLiteral("k"),
        [&producerThread] {
            producerThread = QThread::currentThread();
            return StoredValue{"big", QStringLiteral("application/json")};
        },
        this,
        [&](Result<void> written, StoredValue produced) {
            result.emplace(written);
            handedBack = produced;
        });
    database.waitForIdle();
    QVERIFY(result && result->ok());
    // The null check matters: a producer that never ran would also differ from the current thread.
    QVERIFY(producerThread != nullptr && producerThread != QThread::currentThread());
    QCOMPARE(handedBack.data, QByteArray("big"));
}

void DatabaseTest::unknownStoreFails() {
    Database database(m_dir.filePath(QStringLiteral("unknown.sqlite")));
    Answer<Result<void>> put;
    Answer<Result<Database::Entries>> all;
    // The name contains a quote and a second statement. It must be refused as a store name and not
    // become part of the SQL text.
    database.put(QStringLiteral("settings\"; DROP TABLE app_state; --"), QStringLiteral("k"),
                 {"v", QString()}, this, put.receiver());
    database.getAll(QStringLiteral("nope"), this, all.receiver());
    database.waitForIdle();
    QVERIFY(put.result && !put.result->ok());
    // Checking the start of the message makes sure the name was rejected, and not that some other
    // database error occurred.
    QVERIFY(put.result->error().startsWith(QStringLiteral("未知的本地数据存储")));
    QVERIFY(all.result && !all.result->ok());
}

void DatabaseTest::brokenFileFailsEveryOperation() {
    const QString file = m_dir.filePath(QStringLiteral("broken.sqlite"));
    SqliteFixtures::writeGarbage(file);
    // The constructor reports nothing about the unreadable file. The failure has to surface in the
    // answer to each operation.
    Database database(file);
    Answer<Result<std::optional<StoredValue>>> get;
    Answer<Result<void>> put, remove;
    Answer<Result<Database::Entries>> all;
    std::optional<Result<void>> produced;
    QByteArray handedBack;
    database.get(QStringLiteral("app_state"), QStringLiteral("k"), this, get.receiver());
    database.put(QStringLiteral("app_state"), QStringLiteral("k"), {"v", QString()}, this,
                 put.receiver());
    database.putProduced(
        QStringLiteral("app_state"), QStringLiteral("k"),
        [] {
            // The producer must run even though the file cannot be opened, because the caller is
            // still owed the value.
            return StoredValue{"kept", QString()};
        },
        this,
        [&](Result<void> written, StoredValue value) {
            produced.emplace(written);
            handedBack = value.data;
        });
    database.remove(QStringLiteral("app_state"), QStringLiteral("k"), this, remove.receiver());
    database.getAll(QStringLiteral("image_files"), this, all.receiver());
    // Every operation has to be answered even when it fails. A dropped callback would leave its
    // result empty and fail the checks below.
    database.waitForIdle();

    QVERIFY(get.result && !get.result->ok());
    QVERIFY2(get.result->error().startsWith(QStringLiteral("本地数据库无法打开")),
             qPrintable(get.result->error()));
    QVERIFY(put.result && !put.result->ok());
    QVERIFY(produced && !produced->ok());
    // The produced value comes back although it could not be stored, so the caller does not lose
    // it with the failed write.
    QCOMPARE(handedBack, QByteArray("kept"));
    QVERIFY(remove.result && !remove.result->ok());
    QVERIFY(all.result && !all.result->ok());
}

QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
