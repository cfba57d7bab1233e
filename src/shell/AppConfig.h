#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

// Settings of one window of the window table.
struct WindowSettings {
    QString label;
    QString startPage;
    QString title;
    QSize size;
    bool centered = false;
    bool createdAtStart = true;
    bool visible = true;
    bool focused = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool fullScreen = false;
    bool maximized = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool visibleOnAllWorkspaces = false;
    bool skipTaskbar = false;
    bool shadow = true;
    bool fileDropEnabled = true;
};

// Where the updater looks for releases and the key their signatures are checked with.
struct UpdaterSettings {
    QUrl manifestUrl;
    QString publicKey;
};

// Everything the host knows about itself; compiled in, never read from a file.
struct AppConfig {
    QString productName;
    QString description;
    QString version;
    QString identifier;
    QList<WindowSettings> windows;
    UpdaterSettings updater;

    static AppConfig program();
    const WindowSettings *window(const QString &label) const;
};
