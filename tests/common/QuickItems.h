#pragma once

#include <QQuickItem>
#include <QStringList>

// Finding what a page shows, for tests that load QML into a window.

/// The first visible item named `name` below `root`.
inline QQuickItem *findVisibleItem(QQuickItem *root, const QString &name) {
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

/// Warnings and errors printed while a test runs (install with qInstallMessageHandler).
inline QStringList &qmlProblems() {
    static QStringList problems;
    return problems;
}
inline void collectQmlProblems(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        qmlProblems() << message;
}
