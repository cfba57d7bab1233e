#pragma once

#include <QStringList>
#include <Qt>

class QObject;

// The editor's keyboard shortcuts: which action a key press asks for, given where the focus
// is. Mod is Ctrl or Meta; letters need Alt released. Keys typed into a text field, a text
// area, a select list, an editable region or a no-zoom element stay there.
namespace EditorShortcuts {

enum class Action {
    None,
    Undo,
    Redo,
    SelectAll,
    Copy,
    Paste,
    Delete,
    Escape,
    FocusToolbar,
    FitAll,
    FitSelection
};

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

enum class Platform { MacOS, Other };

/// The platform the program was built for.
Platform currentPlatform();

/// The key caps of a shortcut written as caps joined by "+", where "Mod" is the platform's
/// command key, "Shift" and "Alt" its modifiers, and a cap may offer alternatives split by
/// "/": "Mod+Shift+Z" gives Ctrl, Shift, Z off macOS and ⌘, ⇧, Z on it.
QStringList keyCaps(const QString &shortcut, Platform platform);

/// A shortcut as one hint for menus and tooltips; alternatives split by "|" are shown split by
/// " / ": "Mod+Shift+Z|Mod+Y" gives "Ctrl+Shift+Z / Ctrl+Y" off macOS, "⌘ ⇧ Z / ⌘ Y" on it.
QString keyHint(const QString &shortcut, Platform platform);

} // namespace EditorShortcuts
