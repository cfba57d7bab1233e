/*
 * Follows its item from window to window as an event filter and offers key presses to the editor
 * before the window handles them.
 */
#include "EditorKeyFilter.h"

#include "CanvasEditor.h"

#include <QKeyEvent>
#include <QQuickWindow>

EditorKeyFilter::EditorKeyFilter(QQuickItem *parent)
    : QQuickItem(parent) {}

void EditorKeyFilter::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    m_editor = editor;
    emit editorChanged();
}

void EditorKeyFilter::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemSceneChange) {
        if (m_window)
            m_window->removeEventFilter(this);
        // Remembered so that the filter can be taken off this window when the item leaves it.
        m_window = value.window;
        if (m_window)
            m_window->installEventFilter(this);
    }
    QQuickItem::itemChange(change, value);
}

bool EditorKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress || !m_editor || !isVisible() || watched != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // A true result stops the event here; false lets it continue to the window.
    return m_editor->handleKey(key->key(), int(key->modifiers()), m_window->activeFocusItem());
}
