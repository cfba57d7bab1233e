#pragma once

#include "CanvasTexts.h"
#include "NodeCopies.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The two clipboards of the editor. The internal one holds copied nodes for every editor of the
// run (it survives switching boards) and never reaches the system clipboard; the system one is
// only read, for a picture or text to paste.
namespace CanvasClipboard {

/// What the system clipboard offers.
struct SystemContent {
    /// False when the clipboard could not be read at all: paste then does nothing.
    bool readable = false;
    /// The first picture type offered ("image/…") and its bytes; empty without a picture.
    QString pictureType;
    QByteArray picture;
    QString text;
};
using SystemReader = std::function<SystemContent()>;

inline const QString PictureFileName = QStringLiteral("clipboard-image.png");
inline const QString TextFallbackTitle = CanvasTexts::ClipboardTextTitle;
inline const QString TextAddedText = CanvasTexts::ClipboardTextAdded;
inline const QString PictureAddedText = CanvasTexts::ClipboardPictureAdded;
inline const QString TextTooLongText = CanvasTexts::ClipboardTextTooLong;
/// Longer texts stay out of the board: one node would bloat every write of the store.
inline constexpr qsizetype MaxTextLength = 100000;
/// Characters of a pasted text that make the node's title.
inline constexpr int TitleLength = 32;

/// The copies held for pasting, shared by every editor.
NodeCopies::Clip &internal();

/// Reads the application's clipboard; unreadable without a GUI application.
SystemContent readSystem();

/// The title of a text node made from `text`: its first 32 characters, else the fallback.
QString textTitle(const QString &text);

} // namespace CanvasClipboard
