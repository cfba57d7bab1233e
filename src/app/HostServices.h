#pragma once

#include "HostReply.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// What pages need from the program that hosts them: file dialogs, whole-file reads and writes,
// opening links and the autostart entry. The shell implements it and installs one before any
// QML is loaded; pages reach it as the singleton HostServices, so no feature names the shell.
// Asynchronous operations return a HostReply that settles later; operations that answer at
// once return their error text, empty on success.
class HostServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDesktopHost READ isDesktopHost CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
public:
    ~HostServices() override;

    /// The installed host, or null before the shell installed one.
    static HostServices *instance();
    static HostServices *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    virtual bool isDesktopHost() const = 0;
    virtual QString appVersion() const = 0;

    Q_INVOKABLE virtual QString openLink(const QString &url) = 0;

    Q_INVOKABLE virtual QString enableAutostart() = 0;
    Q_INVOKABLE virtual QString disableAutostart() = 0;
    /// A failure to read the entry counts as off.
    Q_INVOKABLE virtual bool isAutostartEnabled() = 0;

    /// options: directory (bool), multiple (bool), filters ([{name, extensions}]).
    /// Result: the chosen path, a list of paths when multiple, or null when cancelled.
    Q_INVOKABLE virtual HostReply *openDialog(const QVariantMap &options) = 0;
    /// options: defaultPath (a file name), filters. Result: the path, or null when cancelled.
    Q_INVOKABLE virtual HostReply *saveDialog(const QVariantMap &options) = 0;

    Q_INVOKABLE virtual HostReply *writeFile(const QString &path, const QByteArray &bytes) = 0;
    /// Result: the file's bytes (an ArrayBuffer in JavaScript).
    Q_INVOKABLE virtual HostReply *readFile(const QString &path) = 0;

    /// Result: null when there is no newer release, else {version, currentVersion, date, body,
    /// rawJson}.
    Q_INVOKABLE virtual HostReply *checkForUpdate() = 0;
    /// Installs what the last check found; the reply's progress carries the download's events.
    Q_INVOKABLE virtual HostReply *downloadAndInstall() = 0;
    /// Starts the program anew; the error text, empty on success.
    Q_INVOKABLE virtual QString restart() = 0;

protected:
    // The newest host becomes the installed one.
    explicit HostServices(QObject *parent = nullptr);
};
