#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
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

/// The window point at the centre of `target` once it stays put from one frame to the next: an
/// item that just became visible is placed by its row in the next frame, and a popup's content
/// moves while the popup grows in. Only frames count: on a busy machine one may take a while.
inline QPoint settledCentre(QQuickItem *target) {
    const QPointer<QQuickItem> item(target);
    const auto centre = [&] { return item->mapToScene({item->width() / 2, item->height() / 2}); };
    QPointF last = centre();
    QElapsedTimer waiting;
    waiting.start();
    while (item && item->window() && waiting.elapsed() < 5000) {
        QSignalSpy polished(item->window(), &QQuickWindow::afterAnimating);
        item->window()->update();
        if (!polished.wait(1000) || !item)
            continue;
        const QPointF now = centre();
        if (now == last)
            break;
        last = now;
    }
    return last.toPoint();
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
