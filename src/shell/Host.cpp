#include "Host.h"

#include "AppContext.h"
#include "AutostartService.h"
#include "DialogService.h"
#include "FileService.h"
#include "LinkOpener.h"
#include "NativeHttpClient.h"
#include "ProcessService.h"
#include "Updater.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace {
Host *s_instance = nullptr;

QList<FileFilter> filtersFrom(const QVariant &value) {
    QList<FileFilter> filters;
    for (const QVariant &item : value.toList()) {
        const QVariantMap map = item.toMap();
        filters.append({map.value(QStringLiteral("name")).toString(),
                        map.value(QStringLiteral("extensions")).toStringList()});
    }
    return filters;
}

template <typename T> QString errorText(const Result<T> &result) {
    return result.ok() ? QString() : result.error();
}
} // namespace

Host::Host(const AppContext &context, QNetworkAccessManager *network, QObject *parent)
    : HostServices(parent)
    , m_version(context.config().version)
    , m_links(std::make_unique<LinkOpener>())
    , m_autostart(std::make_unique<AutostartService>(context.config().productName,
                                                     QCoreApplication::applicationFilePath()))
    , m_dialogs(std::make_unique<DialogService>())
    , m_files(std::make_unique<FileService>())
    , m_http(std::make_unique<NativeHttpClient>(network))
    , m_updater(std::make_unique<Updater>(context.config().updater))
    , m_process(std::make_unique<ProcessService>()) {
    s_instance = this;
}

Host::~Host() {
    if (s_instance == this)
        s_instance = nullptr;
}

Host *Host::create(QQmlEngine *, QJSEngine *) {
    if (!s_instance) {
        qCritical("Host must be created by the shell before QML uses it");
        return nullptr;
    }
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString Host::appVersion() const {
    return m_version;
}

QString Host::openLink(const QString &url) {
    return errorText(m_links->open(url));
}

QString Host::enableAutostart() {
    return errorText(m_autostart->enable());
}

QString Host::disableAutostart() {
    return errorText(m_autostart->disable());
}

bool Host::isAutostartEnabled() {
    const Result<bool> enabled = m_autostart->isEnabled();
    return enabled.ok() && enabled.value();
}

HostReply *Host::openDialog(const QVariantMap &options) {
    OpenDialogOptions open;
    open.purpose = options.value(QStringLiteral("purpose")).toString();
    open.directory = options.value(QStringLiteral("directory")).toBool();
    open.multiple = options.value(QStringLiteral("multiple")).toBool();
    open.filters = filtersFrom(options.value(QStringLiteral("filters")));
    HostReply *reply = newReply();
    m_dialogs->open(open, reply, [reply, multiple = open.multiple](Result<QStringList> chosen) {
        if (!chosen.ok())
            return reply->reject(chosen.error());
        if (chosen.value().isEmpty())
            return reply->resolve(QVariant());
        reply->resolve(multiple ? QVariant(chosen.value()) : QVariant(chosen.value().constFirst()));
    });
    return reply;
}

HostReply *Host::saveDialog(const QVariantMap &options) {
    SaveDialogOptions save;
    save.purpose = options.value(QStringLiteral("purpose")).toString();
    save.defaultPath = options.value(QStringLiteral("defaultPath")).toString();
    save.filters = filtersFrom(options.value(QStringLiteral("filters")));
    HostReply *reply = newReply();
    m_dialogs->save(save, reply, [reply](Result<QStringList> chosen) {
        if (!chosen.ok())
            return reply->reject(chosen.error());
        reply->resolve(chosen.value().isEmpty() ? QVariant()
                                                : QVariant(chosen.value().constFirst()));
    });
    return reply;
}

HostReply *Host::writeFile(const QString &path, const QByteArray &bytes) {
    HostReply *reply = newReply();
    m_files->writeFile(path, bytes, reply, [reply](const Result<void> &written) {
        if (!written.ok())
            return reply->reject(written.error());
        reply->resolve(QVariant());
    });
    return reply;
}

HostReply *Host::readFile(const QString &path) {
    HostReply *reply = newReply();
    m_files->readFile(path, reply, [reply](Result<QByteArray> read) {
        if (!read.ok())
            return reply->reject(read.error());
        reply->resolve(read.value());
    });
    return reply;
}

HostFetch *Host::fetch(const QString &method, const QString &url, const QVariantMap &headers,
                       const QByteArray &body) {
    FetchRequest request;
    request.method = method;
    request.url = QUrl(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    request.body = body;
    HostFetch *stream = m_http->fetch(request);
    QJSEngine::setObjectOwnership(stream, QJSEngine::CppOwnership);
    return stream;
}

HostReply *Host::checkForUpdate() {
    HostReply *reply = newReply();
    m_updater->check(reply, [reply](Result<std::optional<UpdateInfo>> found) {
        if (!found.ok())
            return reply->reject(found.error());
        if (!found.value())
            return reply->resolve(QVariant());
        const UpdateInfo &update = *found.value();
        reply->resolve(QVariantMap{{QStringLiteral("version"), update.version},
                                   {QStringLiteral("notes"), update.notes},
                                   {QStringLiteral("publishedAt"), update.publishedAt}});
    });
    return reply;
}

HostReply *Host::downloadAndInstall() {
    HostReply *reply = newReply();
    m_updater->downloadAndInstall(reply, [reply](const Result<void> &installed) {
        if (!installed.ok())
            return reply->reject(installed.error());
        reply->resolve(QVariant());
    });
    return reply;
}

QString Host::restart() {
    return errorText(m_process->restart());
}

void Host::exit(int code) {
    m_process->exit(code);
}

HostReply *Host::newReply() {
    auto *reply = new HostReply(this);
    QJSEngine::setObjectOwnership(reply, QJSEngine::CppOwnership);
    return reply;
}
