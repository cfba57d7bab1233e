#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Database;

// One run as the task list shows it. Its id is the running node's id, so a new run of the same
// node replaces the older task.
struct CanvasGenerationTask {
    QString id;
    QString projectId;
    QString nodeId;
    /// "image", "video" or "text".
    QString kind;
    QString title;
    /// "running", "success" or "error".
    QString status;
    QString error;
    int completed = 0;
    int total = 1;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    /// A stored task; nothing when the value is not an object with an id.
    static std::optional<CanvasGenerationTask> fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    /// The title, or the kind's default when it is blank.
    QString shownTitle() const;
    bool finished() const { return status != QLatin1String("running"); }
};

// The program's one list of generation tasks, newest first, over all boards. It is read once,
// when the first viewer asks for it; tasks still "running" in storage belong to a program run
// that ended and are saved back as interrupted. Every change is written as the whole list after
// a quiet period that a steady stream of changes cannot stretch past the maximum wait.
class CanvasGenerationTaskStore : public QObject {
    Q_OBJECT
public:
    static inline const QString storeName = QStringLiteral("canvas_generation_tasks");
    static inline const QString storageKey = QStringLiteral("canvas_generation_tasks");
    static constexpr int kMaxTasks = 60;
    static constexpr int kSaveDelayMs = 300;
    static constexpr int kSaveMaxWaitMs = 1000;

    explicit CanvasGenerationTaskStore(Database *database, QObject *parent = nullptr,
                                       int saveDelayMs = kSaveDelayMs,
                                       int maxWaitMs = kSaveMaxWaitMs);
    ~CanvasGenerationTaskStore() override;

    /// The store the shell created, or null.
    static CanvasGenerationTaskStore *instance();

    /// Starts the one read of the stored list (later calls do nothing).
    void ensureLoaded();
    bool loaded() const { return m_loaded; }
    const QList<CanvasGenerationTask> &tasks() const { return m_tasks; }
    std::optional<CanvasGenerationTask> task(const QString &id) const;

    /// Puts `task` first, dropping an older task with its id, and keeps the newest 60.
    void add(CanvasGenerationTask task);
    /// Sets a running task's completed count.
    void setCompleted(const QString &id, int completed);
    /// Ends the task as "success" (completed = total) or "error" with `error` ("生成失败" when
    /// empty).
    void finish(const QString &id, bool success, const QString &error = {});
    void remove(const QString &id);
    /// Removes the finished tasks of `projectId`.
    void clearFinished(const QString &projectId);
    /// Writes a pending change now.
    void flush();

signals:
    void tasksChanged();

private:
    void changed();
    void save();
    void adopt(const QList<CanvasGenerationTask> &stored);
    qint64 now() const;

    Database *m_database;
    QList<CanvasGenerationTask> m_tasks;
    bool m_loadStarted = false;
    bool m_loaded = false;
    QTimer m_saveTimer;
    QTimer m_deadline;
};

// The tasks of one board for the task list panel.
class CanvasTaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY countsChanged)
    Q_PROPERTY(bool hasFinished READ hasFinished NOTIFY countsChanged)
    Q_PROPERTY(int count READ count NOTIFY countsChanged)

public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        NodeIdRole,
        KindRole,
        TitleRole,
        StatusRole,
        ErrorRole,
        CompletedRole,
        TotalRole,
        CreatedAtRole,
        UpdatedAtRole,
    };

    /// Shows the program's store.
    explicit CanvasTaskListModel(QObject *parent = nullptr);
    CanvasTaskListModel(CanvasGenerationTaskStore *store, QObject *parent = nullptr);

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    int runningCount() const;
    bool hasFinished() const;
    int count() const { return int(m_rows.size()); }

    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void removeTask(const QString &taskId);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void projectIdChanged();
    void countsChanged();

private:
    void reload();

    QPointer<CanvasGenerationTaskStore> m_store;
    QString m_projectId;
    QList<CanvasGenerationTask> m_rows;
};
