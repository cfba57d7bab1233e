#include "EditorShortcuts.h"

#include <QObject>
#include <QVariant>

namespace EditorShortcuts {

Action actionFor(int key, Qt::KeyboardModifiers modifiers, FocusKind focus) {
    if (focus == FocusKind::KeepsKeys)
        return Action::None;
    const bool mod = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (mod && !alt) {
        switch (key) {
        case Qt::Key_Z:
            return shift ? Action::Redo : Action::Undo;
        case Qt::Key_Y:
            return Action::Redo;
        case Qt::Key_A:
            return Action::SelectAll;
        case Qt::Key_C:
            return Action::Copy;
        case Qt::Key_V:
            return Action::Paste;
        default:
            return Action::None;
        }
    }
    if (mod || alt)
        return Action::None;
    switch (key) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return Action::Delete;
    case Qt::Key_Escape:
        return Action::Escape;
    case Qt::Key_Tab:
        return shift ? Action::None : Action::FocusToolbar;
    default:
        return Action::None;
    }
}

FocusKind focusKindOf(const QObject *focusItem) {
    for (const QObject *item = focusItem; item;) {
        if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
            item->inherits("QQuickComboBox") || item->inherits("QQuickPopupItem") ||
            item->property("canvasNoZoom").toBool())
            return FocusKind::KeepsKeys;
        // Items are followed through their visual parent, other objects through their owner.
        const QObject *visualParent = item->property("parent").value<QObject *>();
        item = visualParent ? visualParent : item->parent();
    }
    return FocusKind::Canvas;
}

} // namespace EditorShortcuts
