#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// The gateway's picture and video tasks, kept in memory: what each has produced, whose it is
// and which client id it was sent with. Safe to use from several threads.
class GatewayTasks {
public:
    enum class State { Running, Completed, Failed };

    struct Task {
        QString id;
        qint64 userId = 0;
        QString clientId;
        State state = State::Running;
        /// Picture or video addresses, once completed.
        QStringList urls;
        /// The failure's text, once failed.
        QString error;
        qint64 createdMs = 0;
        /// Not shown as finished before this time, however fast the work was.
        qint64 readyAtMs = 0;
        /// Stays running whatever happens (the failure switch).
        bool neverEnds = false;
    };

    /// Records a new running task of `userId`; gives its id (21 URL-safe characters).
    QString create(qint64 userId, const QString &clientId, qint64 nowMs, qint64 readyAtMs,
                   bool neverEnds);
    void complete(const QString &id, const QStringList &urls);
    void fail(const QString &id, const QString &error);

    /// The task `id` of `userId`; someone else's task is not found.
    std::optional<Task> task(const QString &id, qint64 userId) const;
    /// The latest task `userId` sent with `clientId`.
    std::optional<Task> latestForClient(qint64 userId, const QString &clientId) const;

    /// The state a task shows at `nowMs`: running until it is done and ready.
    static State shownState(const Task &task, qint64 nowMs);

private:
    void forgetOldest();

    mutable std::mutex m_mutex;
    QHash<QString, Task> m_tasks;
    QHash<QString, QString> m_latestByClient;
    QStringList m_order;
};
