/*
 * Keeps the list of boards in memory and gets it saved through a RecordListStore. Changes build a
 * new list and pass it to setProjects(), which swaps the shared pointer, raises m_revision,
 * signals and asks for a write. Edits from a working copy take another path: updateProjectLater()
 * parks one callback in m_later, and settle() folds its result in when a read or a write needs it.
 * At start, restore() leads to finishRestore(), which decides whether the text read counts as the
 * loaded list or has to be set aside.
 */
#include "CanvasStore.h"

#include "BlobCleanup.h"
#include "CanvasClipboard.h"
#include "CanvasTexts.h"
#include "Ids.h"
#include "RecordListStore.h"
#include "StoreEnvelope.h"

#include <QJsonDocument>
#include <QSet>

namespace {
// Set by the newest store constructed; a store clears it on destruction only while it still points
// to that store.
CanvasStore *s_instance = nullptr;
const QString ProjectsField = QStringLiteral("projects");

struct Restored {
    QList<CanvasProject> projects;
    // False when some of the text could not be taken over.
    bool complete = true;
};

// Keeps whatever can be read: of three records with one malformed, two boards are returned and
// complete is false. The caller then sets the original text aside, so the dropped record is not
// lost.
Restored readStoredText(const QString &text) {
    Restored restored;
    const std::optional<QJsonObject> state = StoreEnvelope::readState(text);
    if (!state) {
        restored.complete = false;
        return restored;
    }
    const QJsonValue projects = state->value(ProjectsField);
    // An envelope without the field counts as a complete, empty list, unlike a field of the wrong
    // type.
    if (projects.isUndefined())
        return restored;
    if (!projects.isArray()) {
        restored.complete = false;
        return restored;
    }
    for (const QJsonValue value : projects.toArray()) {
        Result<CanvasProject> project = CanvasProject::fromJson(value);
        if (project.ok())
            restored.projects.append(project.takeValue());
        else
            restored.complete = false;
    }
    return restored;
}

// Overlays the fields the patch names. False when no board has the id.
bool applyPatch(QList<CanvasProject> &projects, const QString &id, const CanvasProjectPatch &patch,
                const QString &updatedAt) {
    for (CanvasProject &project : projects) {
        if (project.id != id)
            continue;
        if (patch.title)
            project.title = *patch.title;
        if (patch.nodes)
            project.nodes = *patch.nodes;
        if (patch.connections)
            project.connections = *patch.connections;
        if (patch.chatSessions)
            project.chatSessions = *patch.chatSessions;
        // The outer optional says whether the patch names the field; an inner nullopt is a real
        // value and leaves the board without an active chat.
        if (patch.activeChatId)
            project.activeChatId = *patch.activeChatId;
        if (patch.backgroundMode)
            project.backgroundMode = *patch.backgroundMode;
        if (patch.showImageInfo)
            project.showImageInfo = *patch.showImageInfo;
        if (patch.viewport)
            project.viewport = *patch.viewport;
        // The time is stamped for a matching board even when the patch names no field.
        project.updatedAt = updatedAt;
        return true;
    }
    return false;
}
} // namespace

CanvasStore::CanvasStore(StateStorage *storage, MediaStore *media, BlobCleanup *cleanup,
                         QObject *parent, int writeDelayMs)
    : QObject(parent)
    , m_media(media)
    , m_cleanup(cleanup)
    , m_projects(std::make_shared<const QList<CanvasProject>>())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_list(std::make_unique<RecordListStore>(
          storage, cleanup,
          RecordListStore::Setup{storageKey, unreadableKey, writeDelayMs,
                                 CanvasTexts::ListNotLoaded},
          [this] {
              // Going through projects() folds in a waiting update first, so storage keys that
              // exist only in a working copy's latest edit count as roots too.
              QJsonArray roots = CanvasRecords::toJsonArray(*projects());
              // Copied nodes can be pasted into any board for the rest of the run.
              for (const CanvasNode &node : CanvasClipboard::internal().nodes)
                  roots.append(node.metadata);
              return roots;
          })) {
    s_instance = this;
    // Runs in the body because the restore callbacks use m_list, which has to be constructed by
    // then.
    restore();
}

CanvasStore::~CanvasStore() {
    if (s_instance == this)
        s_instance = nullptr;
}

CanvasStore *CanvasStore::instance() {
    return s_instance;
}

void CanvasStore::restore() {
    m_list->restore([this] { emit restoreErrorChanged(); },
                    [this](const std::optional<QString> &text) { finishRestore(text); });
}

bool CanvasStore::hydrated() const {
    return m_list->hydrated();
}

QString CanvasStore::restoreError() const {
    return m_list->restoreError();
}

CanvasStore::ProjectList CanvasStore::projects() const {
    settle();
    return m_projects;
}

// Without text the current list stays and nothing is marked as loaded. Text read only in part must
// be set aside before setProjects(), because that call already asks for a write that could replace
// it.
void CanvasStore::finishRestore(const std::optional<QString> &text) {
    bool loaded = false;
    if (text) {
        Restored restored = readStoredText(*text);
        if (restored.complete)
            loaded = true;
        else
            m_list->setAside(*text);
        setProjects(std::move(restored.projects));
    }
    // Must follow setProjects(), which raises the revision: from 0 it becomes 1, and 1 is marked
    // as loaded. The closing requestWrite() then passes that same 1, so a list just read is not
    // written back.
    if (loaded)
        m_list->markLoaded(m_revision);
    m_list->setHydrated();
    emit hydratedChanged();
    // Setting `hydrated` is a change of the store like any other: it writes the list unless the
    // list is the one just read.
    requestWrite();
}

// Holders of the previous pointer keep their old list unchanged. The revision rises before the
// signal and the write request, so both see the new state.
void CanvasStore::setProjects(QList<CanvasProject> projects) {
    m_projects = std::make_shared<const QList<CanvasProject>>(std::move(projects));
    ++m_revision;
    emit projectsChanged();
    requestWrite();
}

void CanvasStore::requestWrite() {
    // The outer function settles the waiting update and picks the list on the store's side. The
    // function it returns holds only the shared list and never touches the store, so it can
    // serialise elsewhere while newer lists replace m_projects.
    m_list->requestWrite(m_revision, [this] {
        settle();
        return [projects = m_projects] {
            return StoreEnvelope::wrap({{ProjectsField, CanvasRecords::toJsonArray(*projects)}});
        };
    });
}

void CanvasStore::updateProjectLater(const QString &id, const QObject *owner,
                                     std::function<CanvasProjectPatch()> take) {
    // There is one slot. An update for another board or owner is folded in before it is replaced;
    // one for the same pair is simply overwritten, since the newer callback hands in the newest
    // content. Two quick edits thus cost one call of take.
    if (m_later && (m_later->id != id || m_later->owner != owner))
        settle();
    m_later = LaterUpdate{id, owner, now(), std::move(take)};
    ++m_revision;
    emit projectsChanged();
    requestWrite();
}

void CanvasStore::takeLaterUpdate(const QObject *owner) {
    if (m_later && m_later->owner == owner)
        settle();
}

// Raises no revision and emits nothing, because updateProjectLater() did both when the update was
// parked. Being const, it lets reads fold the update in through the mutable members.
void CanvasStore::settle() const {
    if (!m_later)
        return;
    // The slot is emptied before take() runs, so a call back into the store from there finds
    // nothing waiting and does not recurse.
    const LaterUpdate later = std::exchange(m_later, std::nullopt).value();
    // The QPointer turns null when the owner is destroyed; its callback may use the owner's data,
    // so the update is dropped uncalled.
    if (!later.owner)
        return;
    QList<CanvasProject> projects = *m_projects;
    if (applyPatch(projects, later.id, later.take(), later.updatedAt))
        m_projects = std::make_shared<const QList<CanvasProject>>(std::move(projects));
}

QString CanvasStore::now() const {
    return CanvasRecords::isoTime(m_clock());
}

QString CanvasStore::nextBoardTitle() const {
    return QStringLiteral("云雀工坊 %1").arg(count() + 1);
}

QString CanvasStore::createProject(const QString &title) {
    CanvasProject project;
    project.id = Ids::randomId();
    project.title = title.isEmpty() ? CanvasTexts::UntitledBoard : title;
    project.createdAt = now();
    project.updatedAt = project.createdAt;
    settle();
    QList<CanvasProject> projects = *m_projects;
    projects.prepend(project);
    setProjects(std::move(projects));
    return project.id;
}

// The new id lets the same record be imported twice as two separate boards. An existing creation
// time is kept, while the update time becomes now.
QString CanvasStore::importProject(const CanvasProject &projectLike) {
    CanvasProject project = projectLike;
    project.id = Ids::randomId();
    project.updatedAt = now();
    if (project.title.isEmpty())
        project.title = CanvasTexts::ImportedBoard;
    if (project.createdAt.isEmpty())
        project.createdAt = project.updatedAt;
    settle();
    QList<CanvasProject> projects = *m_projects;
    projects.prepend(project);
    setProjects(std::move(projects));
    return project.id;
}

QString CanvasStore::projectTitle(const QString &id) const {
    // A working copy never changes the title, so a waiting update can stay where it is.
    for (const CanvasProject &project : *m_projects) {
        if (project.id == id)
            return project.title;
    }
    return {};
}

std::optional<CanvasProject> CanvasStore::openProject(const QString &id) const {
    settle();
    for (const CanvasProject &project : *m_projects) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

void CanvasStore::renameProject(const QString &id, const QString &title) {
    // Settled first, since a waiting update folded in later would put its older updatedAt over the
    // one set here.
    settle();
    QList<CanvasProject> projects = *m_projects;
    for (CanvasProject &project : projects) {
        if (project.id != id)
            continue;
        const QString trimmed = title.trimmed();
        // A blank title keeps the old one, yet the board still gets a new time and counts as
        // changed.
        if (!trimmed.isEmpty())
            project.title = trimmed;
        project.updatedAt = now();
        setProjects(std::move(projects));
        // The list being iterated has just been moved away, so the loop must not continue.
        return;
    }
}

void CanvasStore::deleteProjects(const QStringList &ids) {
    const QSet<QString> doomed(ids.begin(), ids.end());
    settle();
    QList<CanvasProject> projects;
    for (const CanvasProject &project : *m_projects) {
        if (!doomed.contains(project.id))
            projects.append(project);
    }
    // Unknown ids remove nothing, and then there is no signal, new revision or write.
    if (projects.size() == m_projects->size())
        return;
    setProjects(std::move(projects));
}

void CanvasStore::replaceProjects(QList<CanvasProject> projects) {
    // A working copy's waiting update belongs to the list being replaced.
    m_later.reset();
    setProjects(std::move(projects));
}

void CanvasStore::updateProject(const QString &id, const CanvasProjectPatch &patch) {
    // The waiting update is older than this patch; folded in afterwards, it would overwrite newer
    // fields.
    settle();
    QList<CanvasProject> projects = *m_projects;
    if (applyPatch(projects, id, patch, now()))
        setProjects(std::move(projects));
}

void CanvasStore::flushPendingWrites() {
    // Emitted before the flush so that directly connected holders can hand in their changes in
    // time to be written.
    emit flushRequested();
    m_list->flush();
}

bool CanvasStore::hasPendingWrite() const {
    return m_list->hasPendingWrite();
}
