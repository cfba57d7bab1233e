#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What one row of the task list says about its task.
class TaskRowTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// "生成中 <completed>/<total>" while running with more than one result, "生成中…" while
    /// running otherwise, "已完成", or the error (else "生成失败").
    Q_INVOKABLE static QString statusLine(const QString &status, const QString &error,
                                          int completed, int total);
    /// A running task of more than one result shows a progress bar.
    Q_INVOKABLE static bool showsProgress(const QString &status, int total);
    /// completed / total within 0..1.
    Q_INVOKABLE static double progress(int completed, int total);
    /// "图片", "视频" or "文本".
    Q_INVOKABLE static QString kindLabel(const QString &kind);
};
