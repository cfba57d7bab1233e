#pragma once

#include "CanvasRecords.h"

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

class BlobCleanup;
class StoredListReader;
class CoalescingWriter;
class MediaStore;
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

    bool hydrated() const { return m_hydrated; }
    QString restoreError() const;
    int count() const { return int(m_projects->size()); }
    /// The current list; it is never changed in place.
    ProjectList projects() const { return m_projects; }
    MediaStore *mediaStore() const { return m_media; }
    BlobCleanup *cleanup() const { return m_cleanup; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    /// A new empty board first in the list (title "未命名画布" when empty); returns its id.
    Q_INVOKABLE QString createProject(const QString &title = {});
    /// A board from a project-like record with a new id; node ids and storage keys are kept.
    QString importProject(const CanvasProject &projectLike);
    std::optional<CanvasProject> openProject(const QString &id) const;
    Q_INVOKABLE void renameProject(const QString &id, const QString &title);
    Q_INVOKABLE void deleteProjects(const QStringList &ids);
    void replaceProjects(QList<CanvasProject> projects);
    void updateProject(const QString &id, const CanvasProjectPatch &patch);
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
    void restore();
    void finishRestore(const std::optional<QString> &text);
    void setProjects(QList<CanvasProject> projects);
    void requestWrite();
    QString now() const;

    StateStorage *m_storage;
    MediaStore *m_media;
    BlobCleanup *m_cleanup;
    std::unique_ptr<CoalescingWriter> m_writer;
    ProjectList m_projects;
    quint64 m_revision = 0;
    bool m_hydrated = false;
    QString m_unreadableText;
    Clock m_clock;
    std::unique_ptr<QObject> m_guard;
    std::unique_ptr<StoredListReader> m_reader;
    // False when the text set aside by earlier runs could not be read: the blobs it names are
    // unknown, so the cleanup pass must not run.
    bool m_setAsideKnown = true;
};
