/*
 * Runs key-value reads and writes against SQLite tables on one worker thread and hands the results
 * back on the Database object's thread. Each public data call packs its arguments into a job that
 * runOnWorker queues; the job checks the store, opens the file if needed, runs its statement and
 * passes the callback to deliver. Jobs run one at a time in the order they were queued, so a read
 * queued after a successful write sees its data. While the thread runs, only its jobs touch the
 * connection, which is why there is no lock.
 */
#include "Database.h"

#include "SqliteConnection.h"

#include <QCoreApplication>
#include <QThread>
#include <sqlite3.h>

namespace {
constexpr int BusyTimeoutMs = 5000;

QString unknownStore(const QString &store) {
    return QStringLiteral("未知的本地数据存储：%1").arg(store);
}

QString openFailure(const QString &reason) {
    return QStringLiteral("本地数据库无法打开：%1").arg(reason);
}

QString readFailure(const QString &reason) {
    return QStringLiteral("读取本地数据库失败：%1").arg(reason);
}

QString writeFailure(const QString &reason) {
    return QStringLiteral("写入本地数据库失败：%1").arg(reason);
}
} // namespace

// Owns the SQLite connection; lives on the worker thread. The file is opened on first use and
// opening is tried again on later calls, so a file that was locked for a while recovers.
class DatabaseWorker : public QObject {
public:
    explicit DatabaseWorker(QString filePath)
        : m_filePath(std::move(filePath)) {}

    Result<std::optional<Database::StoredValue>> get(const QString &store, const QString &key) {
        using GetResult = Result<std::optional<Database::StoredValue>>;
        if (const Result<void> ready = prepare(store); !ready.ok()) {
            return GetResult::failureOf(ready);
        }
        // A table name cannot be a bound parameter, so it is put into the SQL text; prepare() has
        // already limited it to the fixed list. The key is bound, so quotes in it do no harm.
        SqliteStatement select(
            *m_connection,
            QStringLiteral("SELECT mime, data FROM \"%1\" WHERE key = ?1").arg(store));
        if (!select.isValid()) {
            return GetResult::failure(readFailure(m_connection->lastError()));
        }
        select.bindText(1, key);
        const int rc = select.step();
        // No row is a normal answer, not an error: the caller gets a success holding nothing.
        if (rc == SQLITE_DONE) {
            return GetResult::success(std::nullopt);
        }
        if (rc != SQLITE_ROW) {
            return GetResult::failure(readFailure(m_connection->lastError()));
        }
        // Result columns count from 0 while bound parameters count from 1, so mime is column 0 and
        // data is column 1 here.
        return GetResult::success(
            Database::StoredValue{select.columnBlob(1), select.columnText(0)});
    }

    Result<void> put(const QString &store, const QString &key, const Database::StoredValue &value) {
        if (const Result<void> ready = prepare(store); !ready.ok()) {
            return ready;
        }
        // Updating on conflict keeps the existing row and its rowid, so a replaced value keeps its
        // place in getAll(). INSERT OR REPLACE would delete the row and add a new one, which could
        // move it to the end.
        SqliteStatement upsert(
            *m_connection,
            QStringLiteral("INSERT INTO \"%1\" (key, mime, data) VALUES (?1, ?2, ?3) ON CONFLICT "
                           "(key) DO UPDATE SET mime = excluded.mime, data = excluded.data")
                .arg(store));
        if (!upsert.isValid()) {
            return Result<void>::failure(writeFailure(m_connection->lastError()));
        }
        upsert.bindText(1, key);
        upsert.bindText(2, value.mimeType);
        upsert.bindBlob(3, value.data);
        if (upsert.step() != SQLITE_DONE) {
            return Result<void>::failure(writeFailure(m_connection->lastError()));
        }
        return Result<void>::success();
    }

    Result<void> remove(const QString &store, const QString &key) {
        if (const Result<void> ready = prepare(store); !ready.ok()) {
            return ready;
        }
        SqliteStatement erase(*m_connection,
                              QStringLiteral("DELETE FROM \"%1\" WHERE key = ?1").arg(store));
        if (!erase.isValid()) {
            return Result<void>::failure(writeFailure(m_connection->lastError()));
        }
        erase.bindText(1, key);
        // Deleting a key that has no row also ends in SQLITE_DONE, so it counts as success.
        if (erase.step() != SQLITE_DONE) {
            return Result<void>::failure(writeFailure(m_connection->lastError()));
        }
        return Result<void>::success();
    }

    Result<Database::Entries> getAll(const QString &store) {
        if (const Result<void> ready = prepare(store); !ready.ok()) {
            return Result<Database::Entries>::failureOf(ready);
        }
        SqliteStatement select(
            *m_connection,
            QStringLiteral("SELECT key, mime, data FROM \"%1\" ORDER BY rowid").arg(store));
        if (!select.isValid()) {
            return Result<Database::Entries>::failure(readFailure(m_connection->lastError()));
        }
        Database::Entries entries;
        int rc = SQLITE_ROW;
        while ((rc = select.step()) == SQLITE_ROW) {
            entries.append({select.columnText(0),
                            Database::StoredValue{select.columnBlob(2), select.columnText(1)}});
        }
        // The loop ends on any code other than a row. Only SQLITE_DONE means the table was read to
        // its end; after an error the entries gathered so far are dropped rather than returned as
        // a full list.
        if (rc != SQLITE_DONE) {
            return Result<Database::Entries>::failure(readFailure(m_connection->lastError()));
        }
        return Result<Database::Entries>::success(std::move(entries));
    }

private:
    // Must succeed before a statement is built, because it checks the store name and makes
    // m_connection non-null. The name is checked first, so an unknown store fails without opening
    // the file.
    Result<void> prepare(const QString &store) {
        if (!Database::storeNames().contains(store)) {
            return Result<void>::failure(unknownStore(store));
        }
        if (m_connection) {
            return Result<void>::success();
        }
        auto opened = SqliteConnection::open(m_filePath, BusyTimeoutMs);
        if (!opened.ok()) {
            return Result<void>::failure(openFailure(opened.error()));
        }
        std::unique_ptr<SqliteConnection> connection = opened.takeValue();
        // One transaction creates the tables together. IF NOT EXISTS leaves existing tables and
        // their rows alone, so this can run at each opening.
        QString schema = QStringLiteral("BEGIN;");
        for (const QString &name : Database::storeNames()) {
            schema += QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (key TEXT PRIMARY KEY NOT "
                                     "NULL, mime TEXT NOT NULL, data BLOB NOT NULL);")
                          .arg(name);
        }
        schema += QStringLiteral("COMMIT;");
        if (const Result<void> created = connection->execute(schema); !created.ok()) {
            return Result<void>::failure(openFailure(created.error()));
        }
        // Kept only once the schema is in place. After a failure above, the local connection is
        // dropped and m_connection stays null, so the next call starts again from opening the
        // file.
        m_connection = std::move(connection);
        return Result<void>::success();
    }

    QString m_filePath;
    std::unique_ptr<SqliteConnection> m_connection;
};

Database::Database(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_worker(new DatabaseWorker(filePath)) {
    m_thread->setObjectName(QStringLiteral("yunque-database"));
    // The worker has no parent because Qt does not move an object with a parent to another thread;
    // the destructor deletes it instead.
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

Database::~Database() {
    // The empty blocking call returns only after the jobs queued before it have run, so pending
    // writes reach the database before quit() ends the event loop. The worker is deleted after
    // wait(), when no job can still be using it. Callbacks still posted to this object are
    // discarded with it.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

const QStringList &Database::storeNames() {
    // These names serve as both the accepted stores and the SQL table names. An added name gets
    // its table the next time the file is opened; a renamed one starts with an empty table, and
    // the old rows stay under the old name.
    static const QStringList names = {
        QStringLiteral("app_state"),
        QStringLiteral("image_files"),
        QStringLiteral("media_files"),
        QStringLiteral("image_generation_logs"),
        QStringLiteral("video_generation_logs"),
        QStringLiteral("image_workbench_draft"),
        QStringLiteral("video_workbench_draft"),
        QStringLiteral("canvas_generation_tasks"),
    };
    return names;
}

void Database::get(const QString &store, const QString &key, QObject *context,
                   std::function<void(Result<std::optional<StoredValue>>)> done) {
    QPointer<QObject> guard(context);
    // A QPointer is null both when no context was given and when the context has been destroyed.
    // The flag tells them apart: without a context the callback still runs, with a destroyed one
    // it is dropped.
    const bool hasContext = context != nullptr;
    runOnWorker(
        [this, store, key, guard, hasContext, done = std::move(done)](DatabaseWorker &worker) {
            auto result = worker.get(store, key);
            deliver(guard, hasContext, [done, result = std::move(result)] { done(result); });
        });
}

void Database::put(const QString &store, const QString &key, StoredValue value, QObject *context,
                   std::function<void(Result<void>)> done) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    runOnWorker([this, store, key, value = std::move(value), guard, hasContext,
                 done = std::move(done)](DatabaseWorker &worker) {
        // The write happens even if the context is gone by now; only the callback depends on it.
        const Result<void> result = worker.put(store, key, value);
        if (done) {
            deliver(guard, hasContext, [done, result] { done(result); });
        }
    });
}

void Database::putProduced(const QString &store, const QString &key,
                           std::function<StoredValue()> produceOnWorker, QObject *context,
                           std::function<void(Result<void>, StoredValue)> done) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    runOnWorker([this, store, key, produce = std::move(produceOnWorker), guard, hasContext,
                 done = std::move(done)](DatabaseWorker &worker) {
        // Producing the value here keeps costly serialising off the calling thread, so the
        // function must not touch data that other threads change. The produced value goes back to
        // the callback even when the write failed.
        StoredValue produced = produce();
        const Result<void> result = worker.put(store, key, produced);
        if (done) {
            deliver(guard, hasContext,
                    [done, result, produced = std::move(produced)] { done(result, produced); });
        }
    });
}

void Database::remove(const QString &store, const QString &key, QObject *context,
                      std::function<void(Result<void>)> done) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    runOnWorker(
        [this, store, key, guard, hasContext, done = std::move(done)](DatabaseWorker &worker) {
            const Result<void> result = worker.remove(store, key);
            if (done) {
                deliver(guard, hasContext, [done, result] { done(result); });
            }
        });
}

void Database::getAll(const QString &store, QObject *context,
                      std::function<void(Result<Entries>)> done) {
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    runOnWorker([this, store, guard, hasContext, done = std::move(done)](DatabaseWorker &worker) {
        auto result = worker.getAll(store);
        deliver(guard, hasContext, [done, result = std::move(result)] { done(result); });
    });
}

void Database::waitForIdle() {
    // Waits for the jobs queued so far, whose callbacks are by then posted to this object, and the
    // next line runs those callbacks before returning. Jobs that the callbacks queue are not
    // waited for. Calling this from the worker thread would deadlock.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void Database::runOnWorker(std::function<void(DatabaseWorker &)> job) {
    DatabaseWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [worker, job = std::move(job)] { job(*worker); }, Qt::QueuedConnection);
}

void Database::deliver(QPointer<QObject> context, bool hasContext, std::function<void()> call) {
    // Posting to this object moves the call from the worker to the Database's thread. The context
    // is checked there, just before the call, so one destroyed while the result was on its way is
    // noticed.
    QMetaObject::invokeMethod(
        this,
        [context, hasContext, call = std::move(call)] {
            if (hasContext && !context) {
                return;
            }
            call();
        },
        Qt::QueuedConnection);
}
