#pragma once

#include <QHash>
#include <QPalette>
#include <QString>
#include <functional>

class KeyValueStore;
class QFileDialog;
class QWindow;
struct Palette;

// Where a file dialog starts: the folder last used for the same purpose, while it still
// exists, else Pictures, Downloads or home, whichever exists first. The folders are kept under
// `yunque:dialog-folders` in the settings store once one is given, in memory until then.
class DialogFolders {
public:
    DialogFolders();

    void setStore(KeyValueStore *store);
    // Fallback folders in the order tried; the user's standard folders by default.
    void setFallbacks(QStringList folders);

    QString startFolder(const QString &purpose) const;
    // Remembers the folder of a chosen path (the path itself when it is a folder).
    void remember(const QString &purpose, const QString &chosenPath);

private:
    KeyValueStore *m_store = nullptr;
    QHash<QString, QString> m_folders;
    QStringList m_fallbacks;
};

namespace FileDialogs {
/// Loads Qt's own Simplified Chinese texts (buttons, labels, column titles) and makes zh-CN
/// the default locale. False when the translation files are missing; Qt's texts stay English.
bool installChineseTranslations();

/// The widget palette of our own file dialog for a theme's colours.
QPalette dialogPalette(const Palette &colours);

/// Parents `dialog` to `window` (transient, window-modal), gives it the current theme's
/// palette and tells the platform the colour scheme where the Qt version can.
void dress(QFileDialog *dialog, QWindow *window);
} // namespace FileDialogs
