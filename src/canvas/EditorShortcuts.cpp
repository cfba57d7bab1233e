/*
 * Maps key presses to editor actions and turns written shortcuts into text for display. A caller
 * classifies the focus item with focusKindOf() and hands the result to actionFor(), which looks
 * the key up in one of two tables: one for Ctrl or Meta, one for keys pressed without them. For
 * display, keyHint() splits off the alternatives and leaves each one to keyCaps(), which names the
 * single keys for the platform. The functions keep no state between calls.
 */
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
    // Shift matters only for Z here: Ctrl+Shift+C still copies. Ctrl+Alt is left out because
    // Windows reports AltGr that way, and AltGr types characters.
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
    // Shift+1 and Shift+2 arrive as the shifted character of the layout ("!" and "@" on US
    // keyboards) or as the digit itself.
    case Qt::Key_1:
    case Qt::Key_Exclam:
        return shift ? Action::FitAll : Action::None;
    case Qt::Key_2:
    case Qt::Key_At:
        return shift ? Action::FitSelection : Action::None;
    default:
        return Action::None;
    }
}

FocusKind focusKindOf(const QObject *focusItem) {
    // Starts at the item itself and climbs, so focus deep inside a popup is still found. Classes
    // are matched by name because Qt Quick keeps these types private. A null focus item skips the
    // loop and counts as the canvas.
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

Platform currentPlatform() {
#ifdef Q_OS_MACOS
    return Platform::MacOS;
#else
    return Platform::Other;
#endif
}

namespace {

QString keyName(const QString &key, Platform platform) {
    const bool mac = platform == Platform::MacOS;
    if (key == QLatin1String("Mod"))
        return mac ? QStringLiteral("⌘") : QStringLiteral("Ctrl");
    if (key == QLatin1String("Shift"))
        return mac ? QStringLiteral("⇧") : key;
    if (key == QLatin1String("Alt"))
        return mac ? QStringLiteral("⌥") : key;
    return key;
}

} // namespace

QStringList keyCaps(const QString &shortcut, Platform platform) {
    QStringList caps;
    // "Mod+C/V" becomes two caps off macOS, "Ctrl" and "C / V". Empty parts are dropped, so
    // neither "+" nor "/" can itself be shown as a key.
    for (const QString &cap : shortcut.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        QStringList alternatives;
        for (const QString &key : cap.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (const QString trimmed = key.trimmed(); !trimmed.isEmpty())
                alternatives.append(keyName(trimmed, platform));
        if (!alternatives.isEmpty())
            caps.append(alternatives.join(QStringLiteral(" / ")));
    }
    return caps;
}

QString keyHint(const QString &shortcut, Platform platform) {
    const QString joiner = platform == Platform::MacOS ? QStringLiteral(" ") : QStringLiteral("+");
    QStringList hints;
    // An alternative that yields no caps is skipped, so a stray "|" leaves no dangling separator
    // in the hint.
    for (const QString &alternative : shortcut.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        if (const QStringList caps = keyCaps(alternative, platform); !caps.isEmpty())
            hints.append(caps.join(joiner));
    return hints.join(QStringLiteral(" / "));
}

} // namespace EditorShortcuts
