/*
 * Keeps the list of generation tasks in memory, writes it as one JSON array to the database, and
 * offers one project's part of it as a list model. The list is read once, on the first add() or
 * when a model attaches, and merged with what was added meanwhile. A change that takes effect
 * emits tasksChanged(), which makes the models rebuild their rows, and then calls changed(), which
 * schedules a delayed save. Nothing is saved before the read has ended, so a partial list can't
 * replace the stored one.
 */
#include "CanvasGenerationTasks.h"

#include "CanvasRunTexts.h"
#include "Database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
// Does not own the store; the store sets it in its constructor and clears it in its destructor.
CanvasGenerationTaskStore *s_instance = nullptr;
} // namespace

// Rejects only an entry without an id; other missing fields get defaults. The node id falls back
// to the task id, and a missing status counts as an error, so such an entry is not taken for a
// running task.
std::optional<CanvasGenerationTask> CanvasGenerationTask::fromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QString id = object.value(QLatin1String("id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    CanvasGenerationTask task;
    task.id = id;
    task.projectId = object.value(QLatin1String("projectId")).toString();
    task.nodeId = object.value(QLatin1String("nodeId")).toString(id);
    task.kind = object.value(QLatin1String("kind")).toString(QStringLiteral("image"));
    task.title = object.value(QLatin1String("title")).toString();
    task.status = object.value(QLatin1String("status")).toString(QStringLiteral("error"));
    task.error = object.value(QLatin1String("error")).toString();
    // The total must be settled first, since it is the upper bound of the next clamp, which needs
    // a bound of at least 0. A stored total of 0 becomes 1; completed 5 of total 3 becomes 3.
    task.total = std::max(1, object.value(QLatin1String("total")).toInt(1));
    task.completed = std::clamp(object.value(QLatin1String("completed")).toInt(), 0, task.total);
    // JSON numbers are doubles, which hold millisecond times exactly up to 2^53, hence the casts
    // here and in toJson().
    task.createdAt = qint64(object.value(QLatin1String("createdAt")).toDouble());
    task.updatedAt = qint64(object.value(QLatin1String("updatedAt")).toDouble());
    return task;
}

QJsonObject CanvasGenerationTask::toJson() const {
    QJsonObject object{{"id", id},
                       {"projectId", projectId},
                       {"nodeId", nodeId},
                       {"kind", kind},
                       {"title", title},
                       {"status", status},
                       {"completed", completed},
                       {"total", total},
                       {"createdAt", double(createdAt)},
                       {"updatedAt", double(updatedAt)}};
    // The text is written only for a failed task, so an entry with another status reads back with
    // an empty error.
    if (status == QLatin1String("error"))
        object.insert(QStringLiteral("error"), error);
    return object;
}

// A title of spaces only counts as missing. Any kind other than video or text gets the picture
// title.
QString CanvasGenerationTask::shownTitle() const {
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (kind == QLatin1String("video"))
        return CanvasRunTexts::VideoTaskTitle;
    if (kind == QLatin1String("text"))
        return CanvasRunTexts::TextTaskTitle;
    return CanvasRunTexts::ImageTaskTitle;
}

CanvasGenerationTaskStore::CanvasGenerationTaskStore(Database *database, QObject *parent,
                                                     int saveDelayMs, int maxWaitMs)
    : QObject(parent)
    , m_database(database) {
    // The first store created becomes the shared one; further stores work independently and leave
    // it in place.
    if (!s_instance)
        s_instance = this;
    // Two single-shot timers share save(): one restarts with each change, the other runs from the
    // first unsaved change and limits the wait. With a delay of 500 ms and a maximum of 2000 ms,
    // changes arriving every 300 ms would keep pushing the first timer back, yet the second still
    // saves after 2000 ms.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(maxWaitMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &CanvasGenerationTaskStore::save);
    connect(&m_deadline, &QTimer::timeout, this, &CanvasGenerationTaskStore::save);
}

CanvasGenerationTaskStore::~CanvasGenerationTaskStore() {
    // Writes a change that still waits for its timer, so the database must still exist when the
    // store is destroyed.
    flush();
    if (s_instance == this)
        s_instance = nullptr;
}

CanvasGenerationTaskStore *CanvasGenerationTaskStore::instance() {
    return s_instance;
}

void CanvasGenerationTaskStore::ensureLoaded() {
    if (m_loadStarted)
        return;
    // Set before the read starts, so calls made while it is under way don't start a second one.
    m_loadStarted = true;
    // Without a database there is nothing to wait for; the list then lives in memory only.
    if (!m_database) {
        m_loaded = true;
        return;
    }
    m_database->get(
        storeName, storageKey, this, [this](Result<std::optional<Database::StoredValue>> read) {
            QList<CanvasGenerationTask> stored;
            if (read.ok() && read.value()) {
                // Data that doesn't parse gives a null document, whose array is empty, so no tasks
                // are taken from it.
                const QJsonDocument document = QJsonDocument::fromJson(read.value()->data);
                for (const QJsonValue value : document.array())
                    if (auto task = CanvasGenerationTask::fromJson(value))
                        stored.append(*task);
            }
            adopt(stored);
        });
}

// Merges the stored tasks behind those already in memory and opens the way for saving.
void CanvasGenerationTaskStore::adopt(const QList<CanvasGenerationTask> &stored) {
    m_loaded = true;
    bool interrupted = false;
    // Tasks added while the read was under way are newer than anything stored.
    QList<CanvasGenerationTask> merged = m_tasks;
    for (CanvasGenerationTask task : stored) {
        // A task stored as running belongs to a run that ended with the earlier program, so
        // nothing would ever finish it. It becomes an error here, and an error text it already has
        // is kept.
        if (task.status == QLatin1String("running")) {
            task.status = QStringLiteral("error");
            if (task.error.isEmpty())
                task.error = CanvasRunTexts::TaskInterrupted;
            interrupted = true;
        }
        // The entry in memory wins over a stored one with the same id. As the check runs against
        // the growing list, repeated ids within the stored data are dropped too.
        const bool known = std::any_of(merged.cbegin(), merged.cend(),
                                       [&](const auto &t) { return t.id == task.id; });
        if (!known)
            merged.append(task);
    }
    // Stored tasks stand at the end, so they are the first to go when the limit is passed.
    if (merged.size() > kMaxTasks)
        merged.resize(kMaxTasks);
    // Must be read before m_tasks is replaced. changed() did nothing for tasks added during the
    // read, so they need a save now.
    const bool addedMeanwhile = !m_tasks.isEmpty();
    m_tasks = merged;
    emit tasksChanged();
    if (interrupted || addedMeanwhile)
        changed();
}

std::optional<CanvasGenerationTask> CanvasGenerationTaskStore::task(const QString &id) const {
    for (const CanvasGenerationTask &task : m_tasks)
        if (task.id == id)
            return task;
    return std::nullopt;
}

qint64 CanvasGenerationTaskStore::now() const {
    return QDateTime::currentMSecsSinceEpoch();
}

// Puts the task in front. Adding an id again replaces its earlier entry, so ids stay unique in the
// list.
void CanvasGenerationTaskStore::add(CanvasGenerationTask task) {
    ensureLoaded();
    const qint64 at = now();
    // A creation time set by the caller is kept; the update time is always now.
    if (task.createdAt == 0)
        task.createdAt = at;
    task.updatedAt = at;
    task.total = std::max(1, task.total);
    if (task.status.isEmpty())
        task.status = QStringLiteral("running");
    m_tasks.removeIf([&](const CanvasGenerationTask &t) { return t.id == task.id; });
    m_tasks.prepend(task);
    // New tasks enter at the front, so cutting the end drops those added longest ago.
    if (m_tasks.size() > kMaxTasks)
        m_tasks.resize(kMaxTasks);
    emit tasksChanged();
    changed();
}

void CanvasGenerationTaskStore::setCompleted(const QString &id, int completed) {
    for (CanvasGenerationTask &task : m_tasks) {
        // Progress that arrives after the task has finished is ignored, as is an unknown id.
        if (task.id != id || task.finished())
            continue;
        task.completed = std::clamp(completed, 0, task.total);
        task.updatedAt = now();
        emit tasksChanged();
        changed();
        return;
    }
}

// Unlike setCompleted(), this also acts on a task that has already finished, so the last call
// decides the result.
void CanvasGenerationTaskStore::finish(const QString &id, bool success, const QString &error) {
    for (CanvasGenerationTask &task : m_tasks) {
        if (task.id != id)
            continue;
        task.status = success ? QStringLiteral("success") : QStringLiteral("error");
        task.error = success ? QString() : (error.isEmpty() ? CanvasRunTexts::Failed : error);
        // A failed task keeps its count: one that stopped at 2 of 4 still shows 2, while a success
        // shows 4 of 4.
        if (success)
            task.completed = task.total;
        task.updatedAt = now();
        emit tasksChanged();
        changed();
        return;
    }
}

void CanvasGenerationTaskStore::remove(const QString &id) {
    // removeIf() returns the number removed; with none, neither a signal nor a save follows.
    if (m_tasks.removeIf([&](const CanvasGenerationTask &t) { return t.id == id; }) == 0)
        return;
    emit tasksChanged();
    changed();
}

void CanvasGenerationTaskStore::clearFinished(const QString &projectId) {
    if (m_tasks.removeIf([&](const CanvasGenerationTask &t) {
            return t.projectId == projectId && t.finished();
        }) == 0)
        return;
    emit tasksChanged();
    changed();
}

void CanvasGenerationTaskStore::changed() {
    // A stored list not read yet must not be replaced by a partial one; adopt() saves later.
    if (!m_loaded)
        return;
    // start() on a running timer begins its interval anew. The deadline must not be restarted that
    // way, or steady changes could put off saving without end.
    m_saveTimer.start();
    if (!m_deadline.isActive())
        m_deadline.start();
}

void CanvasGenerationTaskStore::flush() {
    if (m_saveTimer.isActive() || m_deadline.isActive())
        save();
}

void CanvasGenerationTaskStore::save() {
    // Both timers stop, whichever one fired, so the other doesn't write the same list again. This
    // also lets the next change start a fresh deadline.
    m_saveTimer.stop();
    m_deadline.stop();
    if (!m_database)
        return;
    QJsonArray list;
    for (const CanvasGenerationTask &task : m_tasks)
        list.append(task.toJson());
    m_database->put(
        storeName, storageKey,
        {QJsonDocument(list).toJson(QJsonDocument::Compact), QStringLiteral("application/json")});
}

// Uses the shared store as it is at this moment; if there is none yet, the model stays empty.
CanvasTaskListModel::CanvasTaskListModel(QObject *parent)
    : CanvasTaskListModel(CanvasGenerationTaskStore::instance(), parent) {}

CanvasTaskListModel::CanvasTaskListModel(CanvasGenerationTaskStore *store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store) {
    if (m_store) {
        // Connected before loading is requested, so the tasksChanged() sent at the end of the read
        // reaches this model.
        connect(m_store, &CanvasGenerationTaskStore::tasksChanged, this,
                &CanvasTaskListModel::reload);
        m_store->ensureLoaded();
    }
}

void CanvasTaskListModel::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    emit projectIdChanged();
    reload();
}

int CanvasTaskListModel::runningCount() const {
    return int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                             [](const CanvasGenerationTask &t) { return !t.finished(); }));
}

bool CanvasTaskListModel::hasFinished() const {
    return std::any_of(m_rows.cbegin(), m_rows.cend(),
                       [](const CanvasGenerationTask &t) { return t.finished(); });
}

void CanvasTaskListModel::clearFinished() {
    if (m_store)
        m_store->clearFinished(m_projectId);
}

void CanvasTaskListModel::removeTask(const QString &taskId) {
    if (!m_store)
        return;
    // Only finished tasks of this board offer removal; a running one ends with its run.
    for (const CanvasGenerationTask &task : m_rows)
        if (task.id == taskId && task.finished())
            m_store->remove(taskId);
}

// Copies the matching tasks in store order. An empty project id gives no rows, even if some tasks
// have no project.
void CanvasTaskListModel::reload() {
    QList<CanvasGenerationTask> rows;
    if (m_store && !m_projectId.isEmpty())
        for (const CanvasGenerationTask &task : m_store->tasks())
            if (task.projectId == m_projectId)
                rows.append(task);
    // The rows are swapped as a whole within a model reset, so views drop their old indexes
    // instead of following single inserts and removals.
    beginResetModel();
    m_rows = rows;
    endResetModel();
    emit countsChanged();
}

int CanvasTaskListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CanvasTaskListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CanvasGenerationTask &task = m_rows.at(index.row());
    switch (role) {
    case TaskIdRole:
        return task.id;
    case NodeIdRole:
        return task.nodeId;
    case KindRole:
        return task.kind;
    case TitleRole:
        return task.shownTitle();
    case StatusRole:
        return task.status;
    case ErrorRole:
        // An error without text, as can come from stored data, still shows the general failure
        // message.
        return task.status == QLatin1String("error")
                   ? (task.error.isEmpty() ? CanvasRunTexts::Failed : task.error)
                   : QString();
    case CompletedRole:
        return task.completed;
    case TotalRole:
        return task.total;
    case CreatedAtRole:
        // Passed as a double, the number type of QML's JavaScript.
        return double(task.createdAt);
    case UpdatedAtRole:
        return double(task.updatedAt);
    default:
        return {};
    }
}

// Delegates use these names to reach the values, so a new role needs an entry here and a case in
// data().
QHash<int, QByteArray> CanvasTaskListModel::roleNames() const {
    return {{TaskIdRole, "taskId"},       {NodeIdRole, "nodeId"}, {KindRole, "kind"},
            {TitleRole, "title"},         {StatusRole, "status"}, {ErrorRole, "error"},
            {CompletedRole, "completed"}, {TotalRole, "total"},   {CreatedAtRole, "createdAt"},
            {UpdatedAtRole, "updatedAt"}};
}
