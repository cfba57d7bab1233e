#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QThread;
class DatabaseWorker;

// The asynchronous local database "skyboard": one SQLite file with one table per named store.
// Every SQLite call runs on one worker thread in the order the calls were made; each result is
// delivered on the UI thread and dropped when its context object is gone by then.
// Callers and contexts live on the thread that created the Database.
class Database : public QObject {
    Q_OBJECT
public:
    struct StoredValue {
        QByteArray data;
        QString mimeType;
    };
    using Entries = QList<std::pair<QString, StoredValue>>;

    explicit Database(const QString &filePath, QObject *parent = nullptr);
    // Finishes the queued work, then stops the worker.
    ~Database() override;

    static const QStringList &storeNames();

    void get(const QString &store, const QString &key, QObject *context,
             std::function<void(Result<std::optional<StoredValue>>)> done);
    void put(const QString &store, const QString &key, StoredValue value,
             QObject *context = nullptr, std::function<void(Result<void>)> done = {});
    // The producer runs on the worker thread, so large values are built off the UI thread; the
    // produced value comes back with the result so that a failed write can be kept elsewhere.
    void putProduced(const QString &store, const QString &key,
                     std::function<StoredValue()> produceOnWorker, QObject *context,
                     std::function<void(Result<void>, StoredValue produced)> done);
    void remove(const QString &store, const QString &key, QObject *context = nullptr,
                std::function<void(Result<void>)> done = {});
    void getAll(const QString &store, QObject *context, std::function<void(Result<Entries>)> done);

    // Blocks until all work queued so far is done and its results have been delivered.
    void waitForIdle();

private:
    void runOnWorker(std::function<void(DatabaseWorker &)> job);
    // Hands a result computed on the worker back to the UI thread.
    void deliver(const QPointer<QObject> &context, bool hasContext, std::function<void()> call);

    QThread *m_thread;
    DatabaseWorker *m_worker;
};
