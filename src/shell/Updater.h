#pragma once

#include "AppConfig.h"
#include "Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class NativeHttpClient;

// What a check found: a release newer than the running program.
struct UpdateInfo {
    QString version;
    QString currentVersion;
    QString date;
    QString body;
    QString rawJson;
};

// One event of a package download, in order: Started (with the size when the server told
// it, else -1), a Progress per received chunk, Finished.
struct UpdateProgress {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    qint64 contentLength = -1;
    qint64 chunkLength = 0;
};

// Looks for a newer release in the manifest, downloads its package through the native HTTP
// client (so the URL gate applies) into a private temporary folder, checks the package's
// minisign signature against the built-in public key and hands the verified package to the
// installer. A package that fails any step is deleted; nothing is started.
class Updater : public QObject {
    Q_OBJECT
public:
    // Starts the verified package; an error text when it cannot.
    using Installer = std::function<Result<void>(const QString &packagePath)>;

    static constexpr qint64 defaultMaxPackageBytes = 512LL * 1024 * 1024;
    static constexpr qint64 maxManifestBytes = 1024 * 1024;

    Updater(UpdaterSettings settings, QString currentVersion, NativeHttpClient *http,
            QObject *parent = nullptr);

    // The settings with YUNQUE_UPDATE_MANIFEST_URL and YUNQUE_UPDATE_PUBLIC_KEY applied, for
    // trying releases published by the stand-in service.
    static UpdaterSettings withEnvironment(UpdaterSettings settings);

    const UpdaterSettings &settings() const { return m_settings; }
    void setInstaller(Installer installer) { m_installer = std::move(installer); }
    void setMaxPackageBytes(qint64 bytes) { m_maxPackageBytes = bytes; }
    // This build's platform keys, first choice first.
    void setTargetKeys(QStringList keys) { m_targetKeys = std::move(keys); }

    // Both answer on context's thread after the call returned, never if context is gone.
    void check(QObject *context, std::function<void(Result<std::optional<UpdateInfo>>)> done);
    // Installs the release the last check found. progress runs on context's thread.
    void downloadAndInstall(QObject *context, std::function<void(const UpdateProgress &)> progress,
                            std::function<void(Result<void>)> done);

    // The platform's way: on Linux the package goes to the desktop's package installer, which
    // asks for the administrator's consent; on Windows the installer runs in passive mode and
    // this program exits so that it can be replaced.
    static Result<void> installWithSystem(const QString &packagePath);

private:
    struct Release {
        UpdateInfo info;
        QUrl packageUrl;
        QByteArray signature;
    };
    UpdaterSettings m_settings;
    QString m_currentVersion;
    NativeHttpClient *m_http;
    Installer m_installer;
    qint64 m_maxPackageBytes = defaultMaxPackageBytes;
    QStringList m_targetKeys;
    std::optional<Release> m_release;
};
