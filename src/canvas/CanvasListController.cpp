/*
 * Ties the canvas store, the row model, the previews and the bundle transfer together for the
 * board list: commands go down to them and their signals are passed on. A rename is split in two,
 * with the card's id in the model and the typed title here. Deletion takes two steps, as
 * requestDelete() only stores the ids that confirmDelete() later removes. The store may be null
 * and the transfer exists only with a media store, so the getters fall back to empty values.
 */
#include "CanvasListController.h"

#include "BlobCleanup.h"
#include "CanvasLog.h"
#include "CanvasStore.h"
#include "CanvasTexts.h"
#include "CanvasTransfer.h"
#include "Router.h"
#include "ToastService.h"

#include <QUrlQuery>

CanvasListController::CanvasListController(QObject *parent)
    : CanvasListController(CanvasStore::instance(), parent) {}

CanvasListController::CanvasListController(CanvasStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_model(std::make_unique<CanvasListModel>(store))
    , m_previews(std::make_unique<BoardPreviews>(store)) {
    // Connected before the store check because the model exists even without a store.
    connect(m_model.get(), &CanvasListModel::selectionChanged, this,
            &CanvasListController::selectionChanged);
    if (!m_store)
        return;
    connect(m_store, &CanvasStore::hydratedChanged, this, &CanvasListController::hydratedChanged);
    connect(m_store, &CanvasStore::restoreErrorChanged, this,
            &CanvasListController::restoreErrorChanged);
    // Qt calls slots in the order they were connected. The model connected to this signal while it
    // was built in the initialiser list, so it has already dropped a removed card's id from
    // renamingId() when this runs.
    connect(m_store, &CanvasStore::projectsChanged, this, [this] {
        emit countChanged();
        // A card removed while it was being renamed ends the rename.
        if (m_model->renamingId().isEmpty() && !m_renameDraft.isEmpty()) {
            m_renameDraft.clear();
            emit renameChanged();
        }
    });
    // Without a media store m_transfer stays null: busy() is false, progress() is 0, and exports
    // and imports return at once.
    if (m_store->mediaStore()) {
        m_transfer = std::make_unique<CanvasTransfer>(m_store, m_store->mediaStore());
        connect(m_transfer.get(), &CanvasTransfer::busyChanged, this,
                &CanvasListController::busyChanged);
        connect(m_transfer.get(), &CanvasTransfer::progressChanged, this,
                &CanvasListController::progressChanged);
    }
}

// Defined here because the header only forward-declares CanvasTransfer, and unique_ptr needs the
// complete type to delete it.
CanvasListController::~CanvasListController() = default;

QString CanvasListController::restoreError() const {
    return m_store ? m_store->restoreError() : QString();
}

// Also false when there is no store; m_store is a QPointer, so it turns null by itself if the
// store is destroyed.
bool CanvasListController::hydrated() const {
    return m_store && m_store->hydrated();
}

int CanvasListController::count() const {
    return m_store ? m_store->count() : 0;
}

bool CanvasListController::busy() const {
    return m_transfer && m_transfer->isBusy();
}

double CanvasListController::progress() const {
    return m_transfer ? m_transfer->progress() : 0;
}

// An unchanged draft emits nothing, which keeps a text field bound both ways from echoing its own
// value back.
void CanvasListController::setRenameDraft(const QString &draft) {
    if (draft == m_renameDraft)
        return;
    m_renameDraft = draft;
    emit renameChanged();
}

QString CanvasListController::deleteConfirmText() const {
    return CanvasTexts::DeleteBoardsFormat.arg(m_pendingDelete.size());
}

// The hydrated() check covers a null store as well, and it keeps nextBoardTitle() from being asked
// before the stored list is known.
void CanvasListController::createProject() {
    if (!hydrated())
        return;
    const QString id = m_store->createProject(m_store->nextBoardTitle());
    openProject(id);
}

// A click on the card being renamed must not leave the page and lose the typed title.
void CanvasListController::openProject(const QString &id) {
    if (id.isEmpty() || id == m_model->renamingId())
        return;
    QUrlQuery query;
    // Encoding keeps an id with special characters in one piece: "a b" becomes id=a%20b.
    query.addQueryItem(QStringLiteral("id"), id);
    Router::instance()->navigate(QStringLiteral("/canvas/edit?") +
                                 query.toString(QUrl::FullyEncoded));
}

void CanvasListController::setSelected(const QString &id, bool selected) {
    m_model->setSelected(id, selected);
}

// An unknown id leaves a running rename as it is. Starting on another card replaces the earlier
// draft without saving it.
void CanvasListController::startRename(const QString &id) {
    const auto project = m_store ? m_store->openProject(id) : std::nullopt;
    if (!project)
        return;
    m_renameDraft = project->title;
    m_model->setRenamingId(id);
    emit renameChanged();
}

// The draft is handed to the store before cancelRename() clears it; here that call only closes the
// editing state.
void CanvasListController::commitRename() {
    const QString id = m_model->renamingId();
    if (id.isEmpty())
        return;
    m_store->renameProject(id, m_renameDraft);
    cancelRename();
}

void CanvasListController::cancelRename() {
    m_model->setRenamingId({});
    m_renameDraft.clear();
    emit renameChanged();
}

// Replaces any ids still waiting for confirmation. An empty list is ignored, so no dialog opens
// for 0 boards.
void CanvasListController::requestDelete(const QStringList &ids) {
    if (ids.isEmpty())
        return;
    m_pendingDelete = ids;
    emit pendingDeleteChanged();
}

void CanvasListController::confirmDelete() {
    // Emptying the pending list first means a second confirmation finds nothing and deletes
    // nothing.
    const QStringList ids = std::exchange(m_pendingDelete, {});
    if (ids.isEmpty())
        return;
    m_store->deleteProjects(ids);
    // Runs after the deletion, so that the removed boards no longer count as users of their
    // pictures.
    if (BlobCleanup *cleanup = m_store->cleanup())
        cleanup->cleanupImages();
    // Ids that already left the selection together with their rows are skipped there.
    m_model->deselect(ids);
    emit pendingDeleteChanged();
}

void CanvasListController::cancelDelete() {
    m_pendingDelete.clear();
    emit pendingDeleteChanged();
}

// Ids without a board are left out, so the name is built only from the titles found.
QString CanvasListController::exportFileName(const QStringList &ids) const {
    QStringList titles;
    for (const QString &id : ids) {
        if (const auto project = m_store ? m_store->openProject(id) : std::nullopt)
            titles.append(project->title);
    }
    return CanvasBundle::archiveFileName(titles);
}

void CanvasListController::exportProjects(const QStringList &ids, const QString &path) {
    if (!m_transfer || ids.isEmpty() || path.isEmpty())
        return;
    // Set before the transfer starts, so that a view reacting to busyChanged reads the right text.
    m_busyText = CanvasTexts::Exporting;
    m_transfer->exportProjects(ids, path, [this](const Result<void> &written) {
        if (written.ok()) {
            ToastService::instance()->success(CanvasTexts::Exported);
            emit transferFinished(true, CanvasTexts::Exported);
        } else {
            ToastService::instance()->error(written.error());
            emit transferFinished(false, written.error());
        }
    });
    // busyText shares this signal and was changed here, so it is announced even apart from the
    // transfer's own busyChanged.
    emit busyChanged();
}

void CanvasListController::importBundle(const QString &path) {
    if (!m_transfer || path.isEmpty())
        return;
    m_busyText = CanvasTexts::Importing;
    m_transfer->importBundle(path, [this](Result<int> imported) {
        if (imported.ok()) {
            const QString text = CanvasTexts::ImportedFormat.arg(imported.value());
            ToastService::instance()->success(text);
            emit transferFinished(true, text);
        } else {
            // The technical cause goes only to the log; the user sees error() in the toast and the
            // page receives the same text.
            qCWarning(lcCanvas).noquote() << "bundle import failed:" << imported.cause();
            ToastService::instance()->error(imported.error());
            emit transferFinished(false, imported.error());
        }
    });
    emit busyChanged();
}
