#pragma once

#include "FileDialogs.h"
#include "Result.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

struct FileFilter {
    QString name;
    QStringList extensions; // without the dot: "png", "jpg"
};

class QFileDialog;
class QWindow;

struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    QList<FileFilter> filters;
    // What the dialog is for; each purpose starts in the folder last used for it. Empty: the
    // kind of dialog and its first filter name it.
    QString purpose = {};
};

struct SaveDialogOptions {
    QString defaultPath; // a file name, or a path whose folder the dialog starts in
    QList<FileFilter> filters;
    QString purpose = {};
};

// Open and save-as dialogs: the platform's own where the desktop offers one, else Qt's dialog
// in our theme's colours with Qt's Chinese texts. Each is modal to the main window and starts
// in the folder last used for its purpose. They never block: the dialog opens and the choice
// arrives later through the callback, an empty list when the user cancelled.
class DialogService : public QObject {
    Q_OBJECT
public:
    using Chosen = std::function<void(Result<QStringList>)>;

    explicit DialogService(QObject *parent = nullptr);

    // The window dialogs belong to; none until the main window exists.
    void setWindow(QWindow *window);
    DialogFolders &folders() { return m_folders; }

    void open(const OpenDialogOptions &options, QObject *context, Chosen done);
    void save(const SaveDialogOptions &options, QObject *context, Chosen done);

    static QString purposeOf(const OpenDialogOptions &options);
    static QString purposeOf(const SaveDialogOptions &options);

    // "图片 (*.png *.jpg);;全部 (*)" from the filter list.
    static QString nameFilters(const QList<FileFilter> &filters);

private:
    void showAndReport(QFileDialog *dialog, const QString &purpose, QObject *context, Chosen done);

    QPointer<QWindow> m_window;
    DialogFolders m_folders;
};
