#include "CanvasStore.h"

#include "BlobCleanup.h"
#include "CanvasClipboard.h"
#include "CanvasTexts.h"
#include "CoalescingWriter.h"
#include "Ids.h"
#include "StateStorage.h"
#include "StoreEnvelope.h"
#include "StoredListReader.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSet>

namespace {
CanvasStore *s_instance = nullptr;
const QString ProjectsField = QStringLiteral("projects");

struct Restored {
    QList<CanvasProject> projects;
    // False when some of the text could not be taken over.
    bool complete = true;
};

Restored readStoredText(const QString &text) {
    Restored restored;
    const std::optional<QJsonObject> state = StoreEnvelope::readState(text);
    if (!state) {
        restored.complete = false;
        return restored;
    }
    const QJsonValue projects = state->value(ProjectsField);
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
} // namespace

CanvasStore::CanvasStore(StateStorage *storage, MediaStore *media, BlobCleanup *cleanup,
                         QObject *parent, int writeDelayMs)
    : QObject(parent)
    , m_storage(storage)
    , m_media(media)
    , m_cleanup(cleanup)
    , m_writer(std::make_unique<CoalescingWriter>(storage, storageKey, writeDelayMs))
    , m_projects(std::make_shared<const QList<CanvasProject>>())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_guard(std::make_unique<QObject>()) {
    s_instance = this;
    if (m_cleanup) {
        m_cleanup->addRootSource([this, guard = QPointer<QObject>(m_guard.get())](
                                     QObject *, std::function<void(Result<QJsonArray>)> done) {
            // Before the list is read every blob would look unused.
            if (!guard || !m_hydrated || !m_setAsideKnown)
                return done(Result<QJsonArray>::failure(CanvasTexts::ListNotLoaded));
            // A removal still waiting for its write is queued before the pass removes any
            // blob, or a crash in between brings back boards whose blobs are gone.
            m_writer->flush();
            QJsonArray roots = CanvasRecords::toJsonArray(*m_projects);
            for (const QJsonValue root : BlobCleanup::rootsInText(m_unreadableText))
                roots.append(root);
            // Copied nodes can be pasted into any board for the rest of the run.
            for (const CanvasNode &node : CanvasClipboard::internal().nodes)
                roots.append(node.metadata);
            done(Result<QJsonArray>::success(roots));
        });
    }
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
    m_reader = std::make_unique<StoredListReader>(m_storage, storageKey, unreadableKey);
    connect(m_reader.get(), &StoredListReader::failureChanged, this,
            &CanvasStore::restoreErrorChanged);
    // Text set aside by an earlier run still names blobs that must not be removed.
    m_reader->read([this](StoredListReader::Texts texts) {
        m_unreadableText = texts.setAside;
        m_setAsideKnown = texts.setAsideRead;
        finishRestore(texts.stored);
    });
}

QString CanvasStore::restoreError() const {
    return m_reader ? m_reader->failure() : QString();
}

void CanvasStore::finishRestore(const std::optional<QString> &text) {
    bool loaded = false;
    if (text) {
        Restored restored = readStoredText(*text);
        if (restored.complete) {
            loaded = true;
        } else {
            m_unreadableText += *text;
            m_storage->setItem(unreadableKey, m_unreadableText);
        }
        setProjects(std::move(restored.projects));
    }
    if (loaded)
        m_writer->markLoaded(m_revision);
    m_hydrated = true;
    emit hydratedChanged();
    // Setting `hydrated` is a change of the store like any other: it writes the list unless the
    // list is the one just read.
    requestWrite();
}

void CanvasStore::setProjects(QList<CanvasProject> projects) {
    m_projects = std::make_shared<const QList<CanvasProject>>(std::move(projects));
    ++m_revision;
    emit projectsChanged();
    requestWrite();
}

void CanvasStore::requestWrite() {
    if (!m_hydrated)
        return;
    m_writer->request(m_revision, [projects = m_projects] {
        return StoreEnvelope::wrap({{ProjectsField, CanvasRecords::toJsonArray(*projects)}});
    });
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
    QList<CanvasProject> projects = *m_projects;
    projects.prepend(project);
    setProjects(std::move(projects));
    return project.id;
}

QString CanvasStore::importProject(const CanvasProject &projectLike) {
    CanvasProject project = projectLike;
    project.id = Ids::randomId();
    project.updatedAt = now();
    if (project.title.isEmpty())
        project.title = CanvasTexts::ImportedBoard;
    if (project.createdAt.isEmpty())
        project.createdAt = project.updatedAt;
    QList<CanvasProject> projects = *m_projects;
    projects.prepend(project);
    setProjects(std::move(projects));
    return project.id;
}

std::optional<CanvasProject> CanvasStore::openProject(const QString &id) const {
    for (const CanvasProject &project : *m_projects) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

void CanvasStore::renameProject(const QString &id, const QString &title) {
    QList<CanvasProject> projects = *m_projects;
    for (CanvasProject &project : projects) {
        if (project.id != id)
            continue;
        const QString trimmed = title.trimmed();
        if (!trimmed.isEmpty())
            project.title = trimmed;
        project.updatedAt = now();
        setProjects(std::move(projects));
        return;
    }
}

void CanvasStore::deleteProjects(const QStringList &ids) {
    const QSet<QString> doomed(ids.begin(), ids.end());
    QList<CanvasProject> projects;
    for (const CanvasProject &project : *m_projects) {
        if (!doomed.contains(project.id))
            projects.append(project);
    }
    if (projects.size() == m_projects->size())
        return;
    setProjects(std::move(projects));
}

void CanvasStore::replaceProjects(QList<CanvasProject> projects) {
    setProjects(std::move(projects));
}

void CanvasStore::updateProject(const QString &id, const CanvasProjectPatch &patch) {
    QList<CanvasProject> projects = *m_projects;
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
        if (patch.activeChatId)
            project.activeChatId = *patch.activeChatId;
        if (patch.backgroundMode)
            project.backgroundMode = *patch.backgroundMode;
        if (patch.showImageInfo)
            project.showImageInfo = *patch.showImageInfo;
        if (patch.viewport)
            project.viewport = *patch.viewport;
        project.updatedAt = now();
        setProjects(std::move(projects));
        return;
    }
}

void CanvasStore::flushPendingWrites() {
    emit flushRequested();
    m_writer->flush();
}

bool CanvasStore::hasPendingWrite() const {
    return m_writer->isPending();
}
