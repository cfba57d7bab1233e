#include "DialogService.h"

#include "ShellTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace {
Result<QFileDialog *> createDialog() {
    // File dialogs are widgets: without a QApplication there is nothing to show them with.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Result<QFileDialog *>::failure(ShellTexts::dialogWithoutWindow());
    auto *dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return Result<QFileDialog *>::success(dialog);
}

void showAndReport(QFileDialog *dialog, QObject *context, DialogService::Chosen done) {
    QObject::connect(
        dialog, &QDialog::finished, context, [dialog, done = std::move(done)](int result) {
            done(Result<QStringList>::success(result == QDialog::Accepted ? dialog->selectedFiles()
                                                                          : QStringList()));
        });
    dialog->open();
}

void failLater(const QString &error, QObject *context, DialogService::Chosen done) {
    QTimer::singleShot(
        0, context, [error, done = std::move(done)] { done(Result<QStringList>::failure(error)); });
}
} // namespace

DialogService::DialogService(QObject *parent)
    : QObject(parent) {}

void DialogService::open(const OpenDialogOptions &options, QObject *context, Chosen done) {
    Result<QFileDialog *> created = createDialog();
    if (!created.ok())
        return failLater(created.error(), context, std::move(done));
    QFileDialog *dialog = created.value();
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
        if (!options.filters.isEmpty())
            dialog->setNameFilter(nameFilters(options.filters));
    }
    showAndReport(dialog, context, std::move(done));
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
    if (!options.defaultPath.isEmpty())
        dialog->selectFile(options.defaultPath);
    showAndReport(dialog, context, std::move(done));
}

QString DialogService::nameFilters(const QList<FileFilter> &filters) {
    QStringList parts;
    for (const FileFilter &filter : filters) {
        QStringList patterns;
        for (const QString &extension : filter.extensions)
            patterns += extension == QLatin1String("*") ? QStringLiteral("*")
                                                        : QStringLiteral("*.") + extension;
        parts += QStringLiteral("%1 (%2)").arg(filter.name, patterns.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(";;"));
}
