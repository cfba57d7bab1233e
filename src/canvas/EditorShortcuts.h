#pragma once

#include <Qt>

class QObject;

// The editor's keyboard shortcuts: which action a key press asks for, given where the focus
// is. Mod is Ctrl or Meta; letters need Alt released. Keys typed into a text field, a text
// area, a select list, an editable region or a no-zoom element stay there.
namespace EditorShortcuts {

enum class Action { None, Undo, Redo, SelectAll, Copy, Paste, Delete, Escape, FocusToolbar };

enum class FocusKind {
    /// The canvas or another control that leaves shortcuts to the editor.
    Canvas,
    /// Text fields, text areas, select lists, editable regions, no-zoom elements and popups.
    KeepsKeys,
};

Action actionFor(int key, Qt::KeyboardModifiers modifiers, FocusKind focus);

/// Where the focus item sits: inside a text input, a text edit, a combo box, a popup (dialogs,
/// menus, pop-overs) or an item whose `canvasNoZoom` property is true, it keeps its keys.
FocusKind focusKindOf(const QObject *focusItem);

} // namespace EditorShortcuts
