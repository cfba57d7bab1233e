/*
 * Builds file dialogs for opening and saving, and reports the choice through a callback once the
 * dialog finishes. open() and save() take the same path: create the dialog, work out its purpose,
 * set its start folder from m_folders, then pass it to showAndReport(). That method dresses the
 * dialog, shows it and, when something was chosen, remembers the folder under the same purpose
 * string that picked the start folder. Failure to create a dialog also arrives through the
 * callback, never as a direct return.
 */
#include "DialogService.h"

#include "ShellTexts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

namespace {
Result<QFileDialog *> createDialog() {
    // File dialogs are widgets: without a QApplication there is nothing to show them with.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Result<QFileDialog *>::failure(ShellTexts::dialogWithoutWindow());
    auto *dialog = new QFileDialog;
    // The dialog has no parent that would free it; it deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return Result<QFileDialog *>::success(dialog);
}

// The zero timer calls done from the event loop, after open() or save() has returned, so callers
// see the same order as with a real dialog. If context is destroyed first, done is not called.
void failLater(const QString &error, QObject *context, DialogService::Chosen done) {
    QTimer::singleShot(
        0, context, [error, done = std::move(done)] { done(Result<QStringList>::failure(error)); });
}

QString firstFilterName(const QList<FileFilter> &filters) {
    return filters.isEmpty() ? QString() : filters.constFirst().name;
}
} // namespace

DialogService::DialogService(QObject *parent)
    : QObject(parent) {}

void DialogService::setWindow(QWindow *window) {
    // m_window is a QPointer: once the window is destroyed it reads as null, and dialogs are then
    // shown without a transient parent.
    m_window = window;
}

QString DialogService::purposeOf(const OpenDialogOptions &options) {
    if (!options.purpose.isEmpty())
        return options.purpose;
    if (options.directory)
        return QStringLiteral("open-folder");
    // A filter named "图片" gives "open:图片"; without filters the result is just "open:", shared by
    // all such dialogs.
    return QStringLiteral("open:") + firstFilterName(options.filters);
}

QString DialogService::purposeOf(const SaveDialogOptions &options) {
    if (!options.purpose.isEmpty())
        return options.purpose;
    // Without a filter name the suffix of the suggested file tells purposes apart: "Report.PDF"
    // gives "save:pdf".
    const QString name = firstFilterName(options.filters);
    return QStringLiteral("save:") +
           (name.isEmpty() ? QFileInfo(options.defaultPath).suffix().toLower() : name);
}

void DialogService::showAndReport(QFileDialog *dialog, const QString &purpose, QObject *context,
                                  Chosen done) {
    FileDialogs::dress(dialog, m_window);
    // With context as the receiver, the connection ends when context is destroyed, and done is
    // then not called.
    connect(dialog, &QDialog::finished, context,
            [this, dialog, purpose, done = std::move(done)](int result) {
                // Cancelling is a success with an empty list, so callers must check for that
                // before taking the first path. It also leaves the remembered folder unchanged.
                const QStringList chosen =
                    result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
                if (!chosen.isEmpty())
                    m_folders.remember(purpose, chosen.constFirst());
                done(Result<QStringList>::success(chosen));
            });
    dialog->open();
}

void DialogService::open(const OpenDialogOptions &options, QObject *context, Chosen done) {
    Result<QFileDialog *> created = createDialog();
    if (!created.ok())
        return failLater(created.error(), context, std::move(done));
    QFileDialog *dialog = created.value();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QString purpose = purposeOf(options);
    dialog->setDirectory(m_folders.startFolder(purpose));
    if (options.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // ExistingFile and ExistingFiles make the dialog refuse names that do not exist; the
        // plural form allows several at once.
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
        if (!options.filters.isEmpty())
            dialog->setNameFilter(nameFilters(options.filters));
    }
    showAndReport(dialog, purpose, context, std::move(done));
}

void DialogService::save(const SaveDialogOptions &options, QObject *context, Chosen done) {
    Result<QFileDialog *> created = createDialog();
    if (!created.ok())
        return failLater(created.error(), context, std::move(done));
    QFileDialog *dialog = created.value();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.filters.isEmpty())
        dialog->setNameFilter(nameFilters(options.filters));
    // A bare file name lands in the folder last used for this purpose; a path keeps its folder.
    const QString purpose = purposeOf(options);
    // "a.png" has no separator, so it starts in the remembered folder with "a.png" filled in.
    // "/data/out/a.png" starts in /data/out with the same name filled in. An empty path only sets
    // the folder.
    const QFileInfo suggested(options.defaultPath);
    const bool hasFolder = options.defaultPath.contains(QLatin1Char('/')) ||
                           options.defaultPath.contains(QLatin1Char('\\'));
    const QString folder = hasFolder ? suggested.absolutePath() : m_folders.startFolder(purpose);
    dialog->setDirectory(folder);
    if (!options.defaultPath.isEmpty())
        dialog->selectFile(QDir(folder).filePath(suggested.fileName()));
    showAndReport(dialog, purpose, context, std::move(done));
}

QString DialogService::nameFilters(const QList<FileFilter> &filters) {
    QStringList parts;
    for (const FileFilter &filter : filters) {
        QStringList patterns;
        // "png" becomes "*.png", while "*" stays as it is, because "*.*" would ask for a dot in
        // the name.
        for (const QString &extension : filter.extensions)
            patterns += extension == QLatin1String("*") ? QStringLiteral("*")
                                                        : QStringLiteral("*.") + extension;
        parts += QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
    }
    // Qt expects two semicolons between name filters.
    return parts.join(QStringLiteral(";;"));
}
