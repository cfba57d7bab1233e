#pragma once

#include "FileScope.h"
#include "HostFetch.h"
#include "HostServices.h"
#include "HttpAllowlist.h"
#include "PermissionTable.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AppContext;
class AutostartService;
class DialogService;
class FileService;
class LinkOpener;
class NativeHttpClient;
class ProcessService;
class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class Updater;

// The only door from QML to the operating system. The shell creates exactly one before
// any QML is loaded; feature pages reach what they need of it through the HostServices
// singleton of the app module, the shell's own QML as the singleton Host. Asynchronous
// operations return a HostReply (or a HostFetch stream) that settles later; operations that
// answer at once return their error text, empty on success.
class Host : public HostServices {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // network is the program's one access manager, owned by the caller.
    Host(const AppContext &context, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~Host() override;

    static Host *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool isDesktopHost() const override { return true; }
    QString appVersion() const override;

    // The window and page whose calls this host answers; until set, the main window's start.
    void setPageOrigin(const PageOrigin &origin) { m_origin = origin; }
    const FileScope &fileScope() const { return *m_scope; }
    Updater &updater() { return *m_updater; }

    QString openLink(const QString &url) override;

    QString enableAutostart() override;
    QString disableAutostart() override;
    bool isAutostartEnabled() override;

    HostReply *openDialog(const QVariantMap &options) override;
    HostReply *saveDialog(const QVariantMap &options) override;

    HostReply *writeFile(const QString &path, const QByteArray &bytes) override;
    HostReply *readFile(const QString &path) override;

    Q_INVOKABLE HostFetch *fetch(const QString &method, const QString &url,
                                 const QVariantMap &headers = {}, const QByteArray &body = {});

    HostReply *checkForUpdate() override;
    HostReply *downloadAndInstall() override;

    // The shell hands the dialogs their window and settings store once they exist.
    DialogService *dialogs() const { return m_dialogs.get(); }

    QString restart() override;
    Q_INVOKABLE void exit(int code);

private:
    HostReply *newReply();
    // The permission check of one operation; the refusal text, empty when granted.
    QString refusal(const QString &operation) const;
    HostReply *refusedReply(const QString &error);

    PermissionTable m_permissions;
    PageOrigin m_origin;
    std::shared_ptr<FileScope> m_scope;
    HttpAllowlist m_allowlist;
    QString m_version;
    std::unique_ptr<LinkOpener> m_links;
    std::unique_ptr<AutostartService> m_autostart;
    std::unique_ptr<DialogService> m_dialogs;
    std::unique_ptr<FileService> m_files;
    std::unique_ptr<NativeHttpClient> m_http;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<ProcessService> m_process;
};
