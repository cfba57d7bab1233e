/*
 * Keeps tasks in memory under one mutex: by id, in order of creation, and as the latest id per
 * user and client id. create() updates all three and trims them, complete() and fail() store an
 * outcome later, and the lookups return copies. Callers combine a copy with the current time
 * through shownState().
 */
#include "GatewayTasks.h"

#include "Secrets.h"

namespace {

// Enough for every client to look its recent work up; older tasks are forgotten.
constexpr qsizetype kTasksKept = 5000;

// A number contains no line break, so the first one ends the user id and different pairs cannot
// share a key.
QString clientKey(qint64 userId, const QString &clientId) {
    return QString::number(userId) + QLatin1Char('\n') + clientId;
}

} // namespace

QString GatewayTasks::create(qint64 userId, const QString &clientId, qint64 nowMs, qint64 readyAtMs,
                             bool neverEnds) {
    Task task;
    task.id = Secrets::randomId();
    task.userId = userId;
    task.clientId = clientId;
    task.createdMs = nowMs;
    task.readyAtMs = readyAtMs;
    task.neverEnds = neverEnds;
    std::lock_guard lock(m_mutex);
    m_tasks.insert(task.id, task);
    m_order.append(task.id);
    // A repeated client id now leads to the newer task; without a client id, a task is found by
    // its own id alone.
    if (!clientId.isEmpty())
        m_latestByClient.insert(clientKey(userId, clientId), task.id);
    // Runs with the mutex already held, as forgetOldest() takes no lock itself.
    forgetOldest();
    return task.id;
}

void GatewayTasks::complete(const QString &id, const QStringList &urls) {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(id);
    // The task may have been forgotten meanwhile; its late result is dropped.
    if (found == m_tasks.end())
        return;
    found->state = State::Completed;
    found->urls = urls;
}

void GatewayTasks::fail(const QString &id, const QString &error) {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.find(id);
    if (found == m_tasks.end())
        return;
    found->state = State::Failed;
    found->error = error;
}

std::optional<GatewayTasks::Task> GatewayTasks::task(const QString &id, qint64 userId) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_tasks.constFind(id);
    // Another user's task gives the same answer as an unknown id.
    if (found == m_tasks.constEnd() || found->userId != userId)
        return std::nullopt;
    return *found;
}

std::optional<GatewayTasks::Task> GatewayTasks::latestForClient(qint64 userId,
                                                                const QString &clientId) const {
    std::lock_guard lock(m_mutex);
    const auto id = m_latestByClient.constFind(clientKey(userId, clientId));
    if (id == m_latestByClient.constEnd())
        return std::nullopt;
    const auto found = m_tasks.constFind(*id);
    if (found == m_tasks.constEnd())
        return std::nullopt;
    return *found;
}

GatewayTasks::State GatewayTasks::shownState(const Task &task, qint64 nowMs) {
    // An outcome stored early stays hidden: with readyAtMs 5000, the task is Running at 4999 and
    // shows its stored state at 5000.
    if (task.neverEnds || nowMs < task.readyAtMs)
        return State::Running;
    return task.state;
}

void GatewayTasks::forgetOldest() {
    while (m_order.size() > kTasksKept) {
        const QString id = m_order.takeFirst();
        const Task task = m_tasks.take(id);
        const QString key = clientKey(task.userId, task.clientId);
        // The entry may already point to a newer task with the same client id, which must stay
        // findable.
        if (m_latestByClient.value(key) == id)
            m_latestByClient.remove(key);
    }
}
