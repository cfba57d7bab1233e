#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

// Finding what a page shows, for tests that load QML into a window.

/// The first item named `name` below `root` (visible ones only with `visibleOnly`).
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool visibleOnly = false) {
    if (root->objectName() == name && (!visibleOnly || root->isVisible()))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name, visibleOnly))
            return found;
    }
    return nullptr;
}

/// The first visible item named `name` below `root`.
inline QQuickItem *findVisibleItem(QQuickItem *root, const QString &name) {
    return findItem(root, name, true);
}

/// Saves what `window` shows as <name>.png in YUNQUE_SCREENSHOT_DIR, when that is set.
inline void saveScreenshot(QQuickWindow *window, const QString &name) {
    const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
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
