/*
 * Finds a newer release in a manifest, then downloads, verifies and installs its package. check()
 * keeps the release it offers in m_release, and downloadAndInstall() works from that, so a
 * successful check has to come first. PackageDownload streams the package into a temporary folder,
 * checks its signature on a worker thread and calls the installer back on its own thread if the
 * check passed. Both operations report through callbacks tied to a context object and fall silent
 * when it is destroyed.
 */
#include "Updater.h"

#include "HostFetch.h"
#include "NativeHttpClient.h"
#include "ShellTexts.h"
#include "update/MinisignVerifier.h"
#include "update/ReleaseManifest.h"
#include "update/SemanticVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace {

// Delivers a result that is known at once through the event loop, so the caller's function has
// returned before done runs. If context dies first, the timer is dropped and done is not called.
template <typename T>
void answerLater(QObject *context, std::function<void(Result<T>)> done, Result<T> result) {
    QTimer::singleShot(0, context,
                       [done = std::move(done), result = std::move(result)] { done(result); });
}

// Returns -1 for a missing, non-numeric or negative length, which callers treat as unknown; 0 is a
// real length. The lookup uses the lower-case header name.
qint64 contentLengthOf(const QVariantMap &headers) {
    bool ok = false;
    const qint64 length =
        headers.value(QStringLiteral("content-length")).toString().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

QString megabytes(qint64 bytes) {
    return QString::number(bytes / (1024 * 1024));
}

// The package's file name from its address, reduced to plain characters; the extension tells
// the system's installer what it is.
QString packageFileName(const QUrl &url) {
    // "/my%20app.exe" gives "my app.exe" and then "my_app.exe". Separators become underscores too,
    // so the name cannot lead out of the download folder.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._+-]"));
    QString name = url.fileName();
    name.replace(unsafe, QStringLiteral("_"));
    // Removes leading dots, so names such as ".." or a hidden file cannot result. An address
    // ending in a slash has no file name and gets the fixed one.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("yunque-update");
    return name;
}

// Fetches a whole body of at most maxBytes through the native client.
void fetchAll(NativeHttpClient *http, const QUrl &url, qint64 maxBytes, QObject *context,
              std::function<void(Result<QByteArray>)> done) {
    FetchRequest request;
    request.url = url;
    HostFetch *fetch = http->fetch(request);
    auto body = std::make_shared<QByteArray>();
    auto status = std::make_shared<int>(0);
    auto callback = std::make_shared<std::function<void(Result<QByteArray>)>>(std::move(done));
    // The first result wins: the callback is moved out and cleared before it is called, so signals
    // that follow, for instance after cancel(), find it empty.
    const auto settle = [callback](Result<QByteArray> result) {
        if (*callback) {
            auto call = std::move(*callback);
            *callback = nullptr;
            call(std::move(result));
        }
    };
    QObject::connect(
        fetch, &HostFetch::head, context,
        [status](int code, const QString &, const QUrl &, const QVariantMap &) { *status = code; });
    QObject::connect(
        fetch, &HostFetch::chunk, context,
        [fetch, body, maxBytes, settle](const QByteArray &bytes) {
            body->append(bytes);
            // A body of exactly maxBytes is accepted. The result is settled before cancel(), so an
            // error raised by the cancellation cannot replace it.
            if (body->size() > maxBytes) {
                settle(Result<QByteArray>::failure(ShellTexts::updateManifestUnreadable()));
                fetch->cancel();
            }
        });
    QObject::connect(fetch, &HostFetch::finished, context, [status, body, settle] {
        // The status stays 0 if no head arrived, which counts as a failure as well.
        if (*status < 200 || *status >= 300)
            return settle(Result<QByteArray>::failure(ShellTexts::updateManifestUnreadable()));
        settle(Result<QByteArray>::success(*body));
    });
    QObject::connect(fetch, &HostFetch::failed, context, [settle](const QString &error) {
        // A refused address keeps its own text; anything else is an unreachable manifest.
        settle(Result<QByteArray>::failure(
            error.startsWith(ShellTexts::urlNotAllowed().section(QLatin1Char('%'), 0, 0))
                ? error
                : ShellTexts::updateManifestUnreadable(),
            error));
    });
}

// One package download into a private folder, then verification and installation.
class PackageDownload : public QObject {
public:
    // The object is a child of context and deletes itself in finish(). If context goes first, the
    // download goes with it and done is not called.
    PackageDownload(QObject *context, std::function<void(const UpdateProgress &)> progress,
                    std::function<void(Result<void>)> done)
        : QObject(context)
        , m_progress(std::move(progress))
        , m_done(std::move(done)) {}

    ~PackageDownload() override {
        if (m_fetch && !m_ended) {
            // Disconnecting first keeps signals sent by cancel() from reaching an object that is
            // being destroyed.
            m_fetch->disconnect(this);
            m_fetch->cancel();
        }
    }

    // verify runs on a worker thread, install back on the context's thread.
    void start(NativeHttpClient *http, const QUrl &url, qint64 maxBytes,
               std::function<Result<void>(const QString &)> verify, Updater::Installer install) {
        m_maxBytes = maxBytes;
        m_verify = std::move(verify);
        m_install = std::move(install);
        // Problems found here are reported through failLater(), so done does not run while
        // downloadAndInstall() is still on the stack.
        if (!m_folder.isValid())
            return failLater(ShellTexts::updatePackageWriteFailed().arg(m_folder.errorString()));
        // The ".part" name marks an incomplete file; the final name appears after the last byte
        // has been written.
        m_file.setFileName(m_folder.filePath(packageFileName(url) + QStringLiteral(".part")));
        m_target = m_folder.filePath(packageFileName(url));
        if (!m_file.open(QIODevice::WriteOnly))
            return failLater(ShellTexts::updatePackageWriteFailed().arg(m_file.errorString()));
        FetchRequest request;
        request.url = url;
        m_fetch = http->fetch(request);
        connect(m_fetch, &HostFetch::head, this, &PackageDownload::onHead);
        connect(m_fetch, &HostFetch::chunk, this, &PackageDownload::onChunk);
        connect(m_fetch, &HostFetch::finished, this, &PackageDownload::onFinished);
        connect(m_fetch, &HostFetch::failed, this, &PackageDownload::onFailed);
    }

private:
    void onHead(int status, const QString &, const QUrl &, const QVariantMap &headers) {
        if (status < 200 || status >= 300)
            return stop(ShellTexts::updateDownloadStatus().arg(status));
        m_expected = contentLengthOf(headers);
        // An unknown length of -1 passes this test, so onChunk() counts the bytes against the same
        // limit.
        if (m_expected > m_maxBytes)
            return stop(ShellTexts::updateDownloadTooLarge().arg(megabytes(m_maxBytes)));
        m_progress({UpdateProgress::Kind::Started, m_expected, 0});
    }

    void onChunk(const QByteArray &bytes) {
        if (m_ended)
            return;
        m_received += bytes.size();
        if (m_received > m_maxBytes)
            return stop(ShellTexts::updateDownloadTooLarge().arg(megabytes(m_maxBytes)));
        // A short write, for example on a full disk, ends the download at once.
        if (m_file.write(bytes) != bytes.size())
            return stop(ShellTexts::updatePackageWriteFailed().arg(m_file.errorString()));
        // Reports the size of this chunk, not a running total: chunks of 1000 and 500 bytes arrive
        // as 1000 and 500, and the receiver adds them up.
        m_progress({UpdateProgress::Kind::Progress, -1, bytes.size()});
    }

    // With 600 of 1000 announced bytes received, the user reads the cut-off text with both
    // numbers. If nothing had arrived or the size was unknown, the connection's own error is
    // shown.
    void onFailed(const QString &error) {
        // A connection that broke before the announced size is a cut-off package.
        if (m_expected > m_received && m_received > 0)
            return fail(ShellTexts::updateDownloadCutOff().arg(m_received).arg(m_expected));
        fail(error);
    }

    void onFinished() {
        if (m_ended)
            return;
        // Without an announced length this check is skipped, and a shortened package is left to
        // the signature check.
        if (m_expected >= 0 && m_received != m_expected)
            return fail(ShellTexts::updateDownloadCutOff().arg(m_received).arg(m_expected));
        // Writes are buffered, so a full disk may show up here first rather than in onChunk().
        if (!m_file.flush())
            return fail(ShellTexts::updatePackageWriteFailed().arg(m_file.errorString()));
        m_file.close();
        m_progress({UpdateProgress::Kind::Finished, -1, 0});
        // Set while the result is still open: from here fail() and stop() do nothing, and the
        // outcome goes straight to finish().
        m_ended = true;
        // Hashing a large package takes a moment; the window keeps drawing meanwhile.
        auto *watcher = new QFutureWatcher<Result<void>>(this);
        // Connected before setFuture(), so a very short job cannot finish unnoticed. The installer
        // runs if the rename and the signature check both succeeded.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            Result<void> result = watcher->result();
            if (result.ok())
                result = m_install(m_target);
            if (result.ok())
                m_folder.setAutoRemove(false); // the installer reads the package from here
            else
                m_folder.remove();
            finish(result);
        });
        // The job works on copies of the paths and the check, and does not touch this object from
        // the worker thread.
        watcher->setFuture(QtConcurrent::run([part = m_file.fileName(), target = m_target,
                                              check = m_verify]() -> Result<void> {
            // Renaming comes before the check, so the file that is verified is the one, under the
            // same path, that the installer receives.
            if (!QFile::rename(part, target))
                return Result<void>::failure(ShellTexts::updatePackageWriteFailed().arg(target));
            return check(target);
        }));
    }

    // Ends a download that is still streaming.
    void stop(const QString &error) {
        if (m_ended)
            return;
        // Disconnected before cancel(), so the cancellation's own signals do not come back as a
        // second error. m_fetch is null if the fetch has already been deleted.
        if (m_fetch) {
            m_fetch->disconnect(this);
            m_fetch->cancel();
        }
        fail(error);
    }

    void fail(const QString &error) {
        if (m_ended)
            return;
        m_ended = true;
        // Closed before the folder is removed, because Windows does not delete an open file.
        m_file.close();
        m_folder.remove();
        finish(Result<void>::failure(error));
    }

    void failLater(const QString &error) {
        QTimer::singleShot(0, this, [this, error] { fail(error); });
    }

    void finish(const Result<void> &result) {
        // The callback is moved to a local first, because it may delete the context and this
        // object with it; no member is used after the call.
        const auto done = std::move(m_done);
        deleteLater();
        done(result);
    }

    std::function<void(const UpdateProgress &)> m_progress;
    std::function<void(Result<void>)> m_done;
    std::function<Result<void>(const QString &)> m_verify;
    Updater::Installer m_install;
    // The folder is created with the object under a random name and removed with it, unless a
    // successful installation has turned that off.
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/yunque-update-XXXXXX")};
    QFile m_file;
    QString m_target;
    QPointer<HostFetch> m_fetch;
    qint64 m_maxBytes = 0;
    qint64 m_expected = -1;
    qint64 m_received = 0;
    bool m_ended = false;
};

} // namespace

Updater::Updater(UpdaterSettings settings, QString currentVersion, NativeHttpClient *http,
                 QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_currentVersion(std::move(currentVersion))
    , m_http(http)
    , m_installer(&Updater::installWithSystem)
    , m_targetKeys(ReleaseManifest::targetKeys()) {}

// Each variable replaces its own setting and leaves the other alone; a value that is unset or
// blank after trimming keeps the given one.
UpdaterSettings Updater::withEnvironment(UpdaterSettings settings) {
    const QString manifest = qEnvironmentVariable("YUNQUE_UPDATE_MANIFEST_URL").trimmed();
    if (!manifest.isEmpty())
        settings.manifestUrl = QUrl(manifest);
    const QString key = qEnvironmentVariable("YUNQUE_UPDATE_PUBLIC_KEY").trimmed();
    if (!key.isEmpty())
        settings.publicKey = key;
    return settings;
}

void Updater::check(QObject *context, std::function<void(Result<std::optional<UpdateInfo>>)> done) {
    using R = Result<std::optional<UpdateInfo>>;
    if (m_settings.manifestUrl.isEmpty())
        return answerLater(context, std::move(done), R::failure(ShellTexts::updateNoEndpoint()));
    QPointer<Updater> self(this);
    fetchAll(m_http, m_settings.manifestUrl, maxManifestBytes, context,
             [self, done = std::move(done)](Result<QByteArray> fetched) {
                 // context and the Updater can have different lifetimes. If the Updater is gone,
                 // its version and keys are too, and done is not called.
                 if (!self)
                     return;
                 if (!fetched.ok())
                     return done(R::failureOf(fetched));
                 const Result<ReleaseManifest> parsed =
                     ReleaseManifest::parse(fetched.value(), self->m_targetKeys);
                 if (!parsed.ok())
                     return done(R::failureOf(parsed));
                 const ReleaseManifest &manifest = parsed.value();
                 const auto current = SemanticVersion::parse(self->m_currentVersion);
                 const auto offered = SemanticVersion::parse(manifest.version);
                 // With 1.2.0 running, a manifest naming 1.2.0 or 1.1.0 gives success without an
                 // update, and 1.3.0 goes on. A running version that cannot be parsed does not
                 // stop the offer.
                 if (current && !(*current < *offered))
                     return done(R::success(std::nullopt));
                 Release release;
                 release.info = {manifest.version, self->m_currentVersion, manifest.publishedAt,
                                 manifest.notes, QString::fromUtf8(manifest.rawJson)};
                 release.packageUrl = manifest.packageUrl;
                 release.signature = manifest.signature;
                 // Stored before done is called, so the callback can start downloadAndInstall()
                 // right away.
                 self->m_release = release;
                 done(R::success(release.info));
             });
}

void Updater::downloadAndInstall(QObject *context,
                                 std::function<void(const UpdateProgress &)> progress,
                                 std::function<void(Result<void>)> done) {
    if (!m_release)
        return answerLater(context, std::move(done), Result<void>::failure(ShellTexts::noUpdate()));
    // An unusable public key is reported before anything is downloaded.
    const Result<MinisignVerifier> verifier =
        MinisignVerifier::fromPublicKey(m_settings.publicKey.toLatin1());
    if (!verifier.ok())
        return answerLater(context, std::move(done), Result<void>::failureOf(verifier));
    auto *download = new PackageDownload(context, std::move(progress), std::move(done));
    download->start(
        m_http, m_release->packageUrl, m_maxPackageBytes,
        [verifier = verifier.value(), signature = m_release->signature](const QString &path) {
            // The verifier and signature are copies, so a later check() that replaces m_release
            // does not change what this download is tested against.
            return verifier.verifyFile(path, signature);
        },
        m_installer);
}

Result<void> Updater::installWithSystem(const QString &packagePath) {
#if defined(Q_OS_WIN)
    QStringList arguments{QStringLiteral("/P"), QStringLiteral("/R"), QStringLiteral("/UPDATE"),
                          QStringLiteral("/ARGS")};
    // This run's own arguments, without the program path, must come last, directly after /ARGS.
    arguments += QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(packagePath, arguments))
        return Result<void>::failure(ShellTexts::updateInstallerFailed().arg(packagePath));
    // The exit is queued, so this function can return and the download can keep its folder and
    // report success before the event loop ends.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
#else
    // Success means that xdg-open was started, not that the package was installed; the program
    // keeps running.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {packagePath}))
        return Result<void>::failure(ShellTexts::updateInstallerFailed().arg(packagePath));
#endif
    return Result<void>::success();
}
