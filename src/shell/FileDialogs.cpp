/*
 * Remembers the folder last used for each dialog purpose, and prepares Qt's own file dialog with
 * translations, theme colours and a parent window. DialogFolders works from a map in memory:
 * setStore() merges saved folders into it, startFolder() reads it, and remember() updates it and
 * writes the whole map back. The functions in FileDialogs keep no state of their own but change
 * application-wide settings, namely the default locale, the installed translators and the colour
 * scheme.
 */
#include "FileDialogs.h"

#include "KeyValueStore.h"
#include "Palette.h"
#include "ShellLog.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTranslator>
#include <QWindow>

namespace {
const QString kFoldersKey = QStringLiteral("yunque:dialog-folders");

QStringList standardFallbacks() {
    return {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath()};
}
} // namespace

DialogFolders::DialogFolders()
    : m_fallbacks(standardFallbacks()) {}

void DialogFolders::setStore(KeyValueStore *store) {
    // Null detaches the store; the folders known so far stay in memory.
    m_store = store;
    if (!m_store)
        return;
    // A stored value that cannot be read only loses the remembered folders.
    const QJsonObject stored =
        QJsonDocument::fromJson(m_store->value(kFoldersKey).value_or(QString()).toUtf8()).object();
    // Folders remembered before the store was given are newer and win over stored ones. Entries
    // that are not strings are skipped.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (it.value().isString() && !m_folders.contains(it.key()))
            m_folders.insert(it.key(), it.value().toString());
    }
}

void DialogFolders::setFallbacks(QStringList folders) {
    m_fallbacks = std::move(folders);
}

QString DialogFolders::startFolder(const QString &purpose) const {
    // A remembered folder that no longer exists, such as one on an unplugged drive, is passed over
    // but not forgotten, so it is used again once it is back.
    QString last = m_folders.value(purpose);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    for (const QString &folder : m_fallbacks) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    // The last resort is returned without checking that it exists.
    return QDir::homePath();
}

void DialogFolders::remember(const QString &purpose, const QString &chosenPath) {
    if (chosenPath.isEmpty())
        return;
    const QFileInfo chosen(chosenPath);
    // "/data/a.png" gives "/data", while the existing folder "/data/pics" is kept itself. A file
    // not yet written is no folder, so its parent is taken.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    m_folders.insert(purpose, folder);
    if (!m_store)
        return;
    // The store holds all purposes in a single JSON object, for example
    // {"open-folder":"/data/pics"}, so a change to one purpose has to write the others along with
    // it.
    QJsonObject all;
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it)
        all.insert(it.key(), it.value());
    const Result<void> written = m_store->setValue(
        kFoldersKey, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    // A failed save is only logged: the folder is already in m_folders and serves for the rest of
    // the run.
    if (!written.ok())
        qCWarning(lcShell).noquote() << "dialog folders not saved:" << written.cause();
}

namespace FileDialogs {

bool installChineseTranslations() {
    // Set before the translations are looked up, so the locale changes even when none is found.
    QLocale::setDefault(
        QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    for (const QString &name :
         {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qtdeclarative_zh_CN")}) {
        // The application owns the translator and must exist by now. An installed translator has
        // to stay alive as long as its texts are used.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator)) {
            // One of the two files is enough for a true result.
            loaded = true;
        } else {
            qCInfo(lcShell).noquote() << "Qt translation not found:" << name << "in" << folder;
            delete translator;
        }
    }
    return loaded;
}

// setColor() without a group sets the role for the active, inactive and disabled groups alike. The
// loop for disabled text must therefore come last, or the general text colours would overwrite it.
QPalette dialogPalette(const Palette &colours) {
    QPalette palette;
    palette.setColor(QPalette::Window, colours.surface);
    palette.setColor(QPalette::WindowText, colours.text);
    palette.setColor(QPalette::Base, colours.windowBackground);
    palette.setColor(QPalette::AlternateBase, colours.surfaceRaised);
    palette.setColor(QPalette::Text, colours.text);
    palette.setColor(QPalette::PlaceholderText, colours.placeholder);
    palette.setColor(QPalette::Button, colours.surfaceRaised);
    palette.setColor(QPalette::ButtonText, colours.text);
    palette.setColor(QPalette::Highlight, colours.primary);
    palette.setColor(QPalette::HighlightedText, colours.textOnPrimary);
    palette.setColor(QPalette::ToolTipBase, colours.surfaceRaised);
    palette.setColor(QPalette::ToolTipText, colours.text);
    palette.setColor(QPalette::Link, colours.primary);
    palette.setColor(QPalette::Light, colours.borderStrong);
    palette.setColor(QPalette::Midlight, colours.border);
    palette.setColor(QPalette::Mid, colours.border);
    palette.setColor(QPalette::Dark, colours.windowBackground);
    palette.setColor(QPalette::Shadow, colours.shadow);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, colours.textTertiary);
    return palette;
}

void dress(QFileDialog *dialog, QWindow *window) {
    const Theme *theme = Theme::instance();
    // Without a theme instance the dark palette is used, and the colour scheme below falls back to
    // dark in the same way.
    const Palette &colours = theme ? theme->palette() : Palette::dark();
    // Only Qt's own dialog uses the palette; a platform dialog follows the desktop.
    dialog->setPalette(dialogPalette(colours));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // This applies to the whole application, not just to this dialog.
    QGuiApplication::styleHints()->setColorScheme(theme && !theme->dark() ? Qt::ColorScheme::Light
                                                                          : Qt::ColorScheme::Dark);
#endif
    if (!window)
        return;
    // A widget dialog cannot have a QWindow parent; the transient parent keeps it above the
    // main window (native dialogs take it as their parent) and window modality blocks it.
    dialog->winId();
    // A widget has a window handle only once its native window exists, which the winId() call
    // above brings about.
    if (QWindow *handle = dialog->windowHandle())
        handle->setTransientParent(window);
    // Modality has to be set before the dialog becomes visible, so call dress() before showing it.
    dialog->setWindowModality(Qt::WindowModal);
}

} // namespace FileDialogs
