/*
 * Carries the title bar's commands to the canvas store, taking the target board from the attached
 * editor. Both are held as weak pointers, so a command does nothing once the object it needs is
 * gone.
 */
#include "BoardActions.h"

#include "BlobCleanup.h"
#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasStore.h"

BoardActions::BoardActions(QObject *parent)
    : BoardActions(nullptr, CanvasStore::instance(), parent) {}

BoardActions::BoardActions(CanvasEditor *editor, CanvasStore *store, QObject *parent)
    : QObject(parent)
    , m_editor(editor)
    , m_store(store) {}

BoardActions::~BoardActions() = default;

void BoardActions::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

QString BoardActions::docUrl() {
    return QStringLiteral(YUNQUE_DOC_URL);
}

void BoardActions::rename(const QString &title) {
    if (!m_editor || !m_store || m_editor->document()->projectId().isEmpty())
        return;
    // Trimming serves only this check: "   " is refused, while the store receives any other title
    // exactly as typed.
    if (title.trimmed().isEmpty())
        return;
    m_store->renameProject(m_editor->document()->projectId(), title);
}

QString BoardActions::createBoard() {
    // An empty id tells the caller that no store was there to create the board.
    return m_store ? m_store->createProject(m_store->nextBoardTitle()) : QString();
}

void BoardActions::deleteBoard() {
    if (!m_editor || !m_store || m_editor->document()->projectId().isEmpty())
        return;
    m_store->deleteProjects({m_editor->document()->projectId()});
    // Runs after the deletion, so the pass works on a store that no longer lists the board.
    if (BlobCleanup *cleanup = m_store->cleanup())
        cleanup->cleanupImages();
}
