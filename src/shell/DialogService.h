#pragma once

#include "Result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

struct FileFilter {
    QString name;
    QStringList extensions; // without the dot: "png", "jpg"
};

struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    QList<FileFilter> filters;
};

struct SaveDialogOptions {
    QString defaultPath; // a file name, or a path whose folder the dialog starts in
    QList<FileFilter> filters;
};

// Native open and save-as dialogs. They never block: the dialog opens and the choice
// arrives later through the callback, an empty list when the user cancelled.
class DialogService : public QObject {
    Q_OBJECT
public:
    using Chosen = std::function<void(Result<QStringList>)>;

    explicit DialogService(QObject *parent = nullptr);

    void open(const OpenDialogOptions &options, QObject *context, Chosen done);
    void save(const SaveDialogOptions &options, QObject *context, Chosen done);

    // "图片 (*.png *.jpg);;全部 (*)" from the filter list.
    static QString nameFilters(const QList<FileFilter> &filters);
};
