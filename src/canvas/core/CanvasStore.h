#pragma once

#include "CanvasRecords.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class BlobCleanup;
class MediaStore;
class RecordListStore;
class StateStorage;

// Fields of a project that updateProject overlays; absent ones stay as they are.
struct CanvasProjectPatch {
    std::optional<QString> title;
    std::optional<QList<CanvasNode>> nodes;
    std::optional<QList<CanvasConnection>> connections;
    std::optional<QList<ChatSession>> chatSessions;
    std::optional<std::optional<QString>> activeChatId;
    std::optional<QString> backgroundMode;
    std::optional<bool> showImageInfo;
    std::optional<CanvasViewport> viewport;
};

// Every board of the user, newest first, persisted under "skyboard:canvas_store" in an envelope
// whose state holds `projects`. Each change replaces the list with a new one; a change is written
// 400 ms after the last of a burst, serialised off the UI thread, and never when the list did not
// change. Stored text that cannot be read is copied to "skyboard:canvas_store:unreadable" before
// anything overwrites it, and its storage keys stay roots of the cleanup pass.
// An open board's working copy hands its changes in with updateProjectLater(): the store takes
// the content only when it needs it (its delayed write, a read, another change), so that the
// working copy and the store never share a list the next edit would have to copy.
class CanvasStore : public QObject {
    Q_OBJECT

    /// False until the stored list has been read; then true for the rest of the run.
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    /// Why the stored list could not be read yet (it is being tried again); empty otherwise.
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY restoreErrorChanged)
    /// Number of boards.
    Q_PROPERTY(int count READ count NOTIFY projectsChanged)

public:
    using ProjectList = std::shared_ptr<const QList<CanvasProject>>;
    using Clock = std::function<QDateTime()>;

    static inline const QString storageKey = QStringLiteral("skyboard:canvas_store");
    static inline const QString unreadableKey = QStringLiteral("skyboard:canvas_store:unreadable");

    /// Starts restoring at once. The store adds itself to `cleanup` as a holder of roots.
    CanvasStore(StateStorage *storage, MediaStore *media, BlobCleanup *cleanup,
                QObject *parent = nullptr, int writeDelayMs = 400);
    ~CanvasStore() override;

    static CanvasStore *instance();

    bool hydrated() const;
    QString restoreError() const;
    int count() const { return int(m_projects->size()); }
    /// The current list; it is never changed in place.
    ProjectList projects() const;
    MediaStore *mediaStore() const { return m_media; }
    BlobCleanup *cleanup() const { return m_cleanup; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    /// A new empty board first in the list (title "未命名画布" when empty); returns its id.
    Q_INVOKABLE QString createProject(const QString &title = {});
    /// A board from a project-like record with a new id; node ids and storage keys are kept.
    QString importProject(const CanvasProject &projectLike);
    std::optional<CanvasProject> openProject(const QString &id) const;
    /// The title of board `id` ("" when there is none), read without copying the board.
    QString projectTitle(const QString &id) const;
    Q_INVOKABLE void renameProject(const QString &id, const QString &title);
    Q_INVOKABLE void deleteProjects(const QStringList &ids);
    void replaceProjects(QList<CanvasProject> projects);
    void updateProject(const QString &id, const CanvasProjectPatch &patch);
    /// The board `id` changed in a working copy that keeps its newest content: `take` hands the
    /// changed fields in when the store next needs them (its write, a read, another change);
    /// `updatedAt` is the time of this call. `owner` calls takeLaterUpdate() before its content
    /// stops being that board's.
    void updateProjectLater(const QString &id, const QObject *owner,
                            std::function<CanvasProjectPatch()> take);
    /// Takes in the change `owner` handed over with updateProjectLater(), if one is waiting.
    void takeLaterUpdate(const QObject *owner);
    /// "云雀工坊 <n>", n = number of boards plus one: the title of a board made by "新建画布".
    Q_INVOKABLE QString nextBoardTitle() const;

    /// Writes a pending change now (at quit, before the database finishes its queue).
    void flushPendingWrites();
    bool hasPendingWrite() const;

signals:
    void hydratedChanged();
    void restoreErrorChanged();
    void projectsChanged();
    /// Asks holders of deferred changes (the editor's viewport) to hand them in now.
    void flushRequested();

private:
    struct LaterUpdate {
        QString id;
        QPointer<const QObject> owner;
        QString updatedAt;
        std::function<CanvasProjectPatch()> take;
    };

    void restore();
    void finishRestore(const std::optional<QString> &text);
    void setProjects(QList<CanvasProject> projects);
    void requestWrite();
    // Folds a waiting update from a working copy into the list, without announcing it.
    void settle() const;
    QString now() const;

    MediaStore *m_media;
    BlobCleanup *m_cleanup;
    mutable ProjectList m_projects;
    mutable std::optional<LaterUpdate> m_later;
    quint64 m_revision = 0;
    Clock m_clock;
    std::unique_ptr<RecordListStore> m_list;
};
