/*
 * Puts the program's native services behind one object that QML calls. Apart from reading the
 * version, each operation that QML starts here first asks refusal() about a fixed operation name
 * and goes on to its service only when the text comes back empty. Asynchronous operations then
 * create a reply, hand it to the service together with a callback, and return it before that
 * callback settles it. The file scope ties two services together: paths chosen in a dialog are
 * added to it, and the file service's gate checks reads and writes against the same object.
 */
#include "Host.h"

#include "AppContext.h"
#include "AutostartService.h"
#include "DialogService.h"
#include "FileService.h"
#include "LinkOpener.h"
#include "NativeHttpClient.h"
#include "ProcessService.h"
#include "ServiceAddress.h"
#include "Updater.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QTimer>

namespace {
// Set by the constructor and cleared by the destructor, so create() can give QML the object the
// shell built. Not owned through this pointer.
Host *s_instance = nullptr;

// Lenient about its input: a missing or non-list value gives no filters, and an entry lacking a
// key gets an empty name or extension list. [{name: "Images", extensions: ["png", "jpg"]}] becomes
// one filter with two extensions.
QList<FileFilter> filtersFrom(const QVariant &value) {
    QList<FileFilter> filters;
    for (const QVariant &item : value.toList()) {
        const QVariantMap map = item.toMap();
        filters.append({map.value(QStringLiteral("name")).toString(),
                        map.value(QStringLiteral("extensions")).toStringList()});
    }
    return filters;
}

// Drops any value the result carries, so callers that need it, such as isAutostartEnabled(), must
// look at the result itself.
template <typename T> QString errorText(const Result<T> &result) {
    return result.ok() ? QString() : result.error();
}
} // namespace

// Members are initialised in the order Host.h declares them, and several depend on that: m_scope
// must exist before m_files, m_allowlist before m_http, and m_http before m_updater, which is
// given its raw pointer. Destruction runs in reverse, so the updater goes before the client. The
// file gate shares the scope, so paths allowed later by a dialog count for it at once; the HTTP
// gate holds its own copy of the allowlist.
Host::Host(const AppContext &context, QNetworkAccessManager *network, QObject *parent)
    : HostServices(parent)
    , m_permissions(PermissionTable::program())
    , m_origin{QStringLiteral("main"), QUrl(QStringLiteral("qrc:/Yunque/App/Main.qml"))}
    , m_scope(std::make_shared<FileScope>(FileScope::forCurrentUser()))
    , m_allowlist(HttpAllowlist::forService(ServiceAddress::baseUrl()))
    , m_version(context.config().version)
    , m_links(std::make_unique<LinkOpener>())
    , m_autostart(std::make_unique<AutostartService>(context.config().productName,
                                                     QCoreApplication::applicationFilePath()))
    , m_dialogs(std::make_unique<DialogService>())
    , m_files(std::make_unique<FileService>(
          [scope = m_scope](const QString &path) { return scope->check(path); }))
    , m_http(std::make_unique<NativeHttpClient>(
          network, [allowlist = m_allowlist](const QUrl &url) { return allowlist.check(url); }))
    , m_updater(std::make_unique<Updater>(Updater::withEnvironment(context.config().updater),
                                          context.config().version, m_http.get()))
    , m_process(std::make_unique<ProcessService>()) {
    s_instance = this;
}

Host::~Host() {
    // Clears the pointer only if it is still this object's, so a Host created later stays
    // registered. Afterwards create() returns null instead of a dangling pointer.
    if (s_instance == this)
        s_instance = nullptr;
}

// The factory the QML engine calls for the singleton. It never constructs a Host, so the shell
// must have built one first.
Host *Host::create(QQmlEngine *, QJSEngine *) {
    if (!s_instance) {
        qCritical("Host must be created by the shell before QML uses it");
        return nullptr;
    }
    // Without this the engine would take ownership of the singleton and delete it on shutdown,
    // although it belongs to the shell.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString Host::appVersion() const {
    return m_version;
}

QString Host::openLink(const QString &url) {
    if (QString refused = refusal(QStringLiteral("link.open")); !refused.isEmpty())
        return refused;
    return errorText(m_links->open(url));
}

QString Host::enableAutostart() {
    if (QString refused = refusal(QStringLiteral("autostart.enable")); !refused.isEmpty())
        return refused;
    return errorText(m_autostart->enable());
}

QString Host::disableAutostart() {
    if (QString refused = refusal(QStringLiteral("autostart.disable")); !refused.isEmpty())
        return refused;
    return errorText(m_autostart->disable());
}

// False covers three cases: the permission was refused, the query failed, or autostart is off. The
// caller can't tell them apart.
bool Host::isAutostartEnabled() {
    if (!refusal(QStringLiteral("autostart.isEnabled")).isEmpty())
        return false;
    const Result<bool> enabled = m_autostart->isEnabled();
    return enabled.ok() && enabled.value();
}

HostReply *Host::openDialog(const QVariantMap &options) {
    if (QString refused = refusal(QStringLiteral("dialog.open")); !refused.isEmpty())
        return refusedReply(refused);
    OpenDialogOptions open;
    open.purpose = options.value(QStringLiteral("purpose")).toString();
    open.directory = options.value(QStringLiteral("directory")).toBool();
    open.multiple = options.value(QStringLiteral("multiple")).toBool();
    open.filters = filtersFrom(options.value(QStringLiteral("filters")));
    HostReply *reply = newReply();
    // The callback takes copies of the two flags because the local options are gone once this
    // function has returned.
    m_dialogs->open(open, reply,
                    [reply, multiple = open.multiple, directory = open.directory,
                     scope = m_scope](Result<QStringList> chosen) {
                        // Choosing nothing is not an error: the reply resolves with an invalid
                        // QVariant, which QML sees as undefined. That early return also guarantees
                        // that constFirst() below has an element.
                        if (!chosen.ok())
                            return reply->reject(chosen.error());
                        if (chosen.value().isEmpty())
                            return reply->resolve(QVariant());
                        // What the user picked becomes reachable until the program ends: a folder
                        // with its direct entries, a file by itself.
                        for (const QString &path : chosen.value()) {
                            if (directory)
                                scope->allowFolderEntries(path);
                            else
                                scope->allowFile(path);
                        }
                        // Resolved only after the paths were allowed, so a QML handler can read or
                        // write them right away. With multiple set the answer is a list even for
                        // one path; otherwise it is a plain string.
                        reply->resolve(multiple ? QVariant(chosen.value())
                                                : QVariant(chosen.value().constFirst()));
                    });
    return reply;
}

HostReply *Host::saveDialog(const QVariantMap &options) {
    if (QString refused = refusal(QStringLiteral("dialog.save")); !refused.isEmpty())
        return refusedReply(refused);
    SaveDialogOptions save;
    save.purpose = options.value(QStringLiteral("purpose")).toString();
    save.defaultPath = options.value(QStringLiteral("defaultPath")).toString();
    save.filters = filtersFrom(options.value(QStringLiteral("filters")));
    HostReply *reply = newReply();
    m_dialogs->save(save, reply, [reply, scope = m_scope](Result<QStringList> chosen) {
        if (!chosen.ok())
            return reply->reject(chosen.error());
        // The chosen target must enter the scope before the reply resolves, or a write started
        // from the handler would be checked too early. An empty choice allows nothing and resolves
        // as undefined.
        if (!chosen.value().isEmpty())
            scope->allowFile(chosen.value().constFirst());
        reply->resolve(chosen.value().isEmpty() ? QVariant()
                                                : QVariant(chosen.value().constFirst()));
    });
    return reply;
}

// Two checks apply: the permission for the operation here, then the scope check on the path inside
// the file service. Either refusal reaches QML as a rejected reply.
HostReply *Host::writeFile(const QString &path, const QByteArray &bytes) {
    if (QString refused = refusal(QStringLiteral("file.writeFile")); !refused.isEmpty())
        return refusedReply(refused);
    HostReply *reply = newReply();
    // The reply is also the context object. FileService drops the callback once its context is
    // gone, which keeps the captured raw pointer valid whenever the callback runs.
    m_files->writeFile(path, bytes, reply, [reply](const Result<void> &written) {
        if (!written.ok())
            return reply->reject(written.error());
        reply->resolve(QVariant());
    });
    return reply;
}

HostReply *Host::readFile(const QString &path) {
    if (QString refused = refusal(QStringLiteral("file.readFile")); !refused.isEmpty())
        return refusedReply(refused);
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
    if (QString refused = refusal(QStringLiteral("http.fetch")); !refused.isEmpty()) {
        // A refusal still returns a stream, so QML handles it through the same failed signal as a
        // network error. failLater() leaves the caller time to connect.
        auto *stream = new HostFetch(this);
        QJSEngine::setObjectOwnership(stream, QJSEngine::CppOwnership);
        stream->failLater(refused);
        return stream;
    }
    FetchRequest request;
    request.method = method;
    request.url = QUrl(url);
    // A map holds one value per header name, and values are converted to text, so a number 5 is
    // sent as "5".
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    request.body = body;
    HostFetch *stream = m_http->fetch(request);
    // The stream deletes itself after settling, so the JavaScript garbage collector must not own
    // it as well.
    QJSEngine::setObjectOwnership(stream, QJSEngine::CppOwnership);
    return stream;
}

HostReply *Host::checkForUpdate() {
    if (QString refused = refusal(QStringLiteral("updater.check")); !refused.isEmpty())
        return refusedReply(refused);
    HostReply *reply = newReply();
    m_updater->check(reply, [reply](Result<std::optional<UpdateInfo>> found) {
        if (!found.ok())
            return reply->reject(found.error());
        // An empty optional means the check worked and found no update; it resolves as undefined,
        // while a failed check rejects.
        if (!found.value())
            return reply->resolve(QVariant());
        const UpdateInfo &update = *found.value();
        reply->resolve(QVariantMap{{QStringLiteral("version"), update.version},
                                   {QStringLiteral("currentVersion"), update.currentVersion},
                                   {QStringLiteral("date"), update.date},
                                   {QStringLiteral("body"), update.body},
                                   {QStringLiteral("rawJson"), update.rawJson}});
    });
    return reply;
}

HostReply *Host::downloadAndInstall() {
    if (QString refused = refusal(QStringLiteral("updater.downloadAndInstall")); !refused.isEmpty())
        return refusedReply(refused);
    HostReply *reply = newReply();
    m_updater->downloadAndInstall(
        reply,
        [reply](const UpdateProgress &progress) {
            // Builds the event QML receives. A start with length 1000 gives {event: "Started",
            // data: {contentLength: 1000}}; a negative length leaves the key out. Any kind other
            // than Started and Progress is reported as "Finished" with empty data.
            QVariantMap data;
            QString event = QStringLiteral("Finished");
            if (progress.kind == UpdateProgress::Kind::Started) {
                event = QStringLiteral("Started");
                if (progress.contentLength >= 0)
                    data.insert(QStringLiteral("contentLength"), progress.contentLength);
            } else if (progress.kind == UpdateProgress::Kind::Progress) {
                event = QStringLiteral("Progress");
                data.insert(QStringLiteral("chunkLength"), progress.chunkLength);
            }
            emit reply->progress(
                {{QStringLiteral("event"), event}, {QStringLiteral("data"), data}});
        },
        [reply](const Result<void> &installed) {
            // This callback alone settles the reply; a "Finished" progress event does not.
            if (!installed.ok())
                return reply->reject(installed.error());
            reply->resolve(QVariant());
        });
    return reply;
}

QString Host::restart() {
    if (QString refused = refusal(QStringLiteral("process.restart")); !refused.isEmpty())
        return refused;
    return errorText(m_process->restart());
}

// There is no return value to carry a refusal, so a refused exit simply does nothing.
void Host::exit(int code) {
    if (refusal(QStringLiteral("process.exit")).isEmpty())
        m_process->exit(code);
}

// Uses the origin set at the moment of the call, so setPageOrigin() affects later operations and
// not those already started.
QString Host::refusal(const QString &operation) const {
    return errorText(m_permissions.check(m_origin, operation));
}

// Rejects on a later turn of the event loop, because QML can attach its handlers only after it has
// received the reply. If the reply is destroyed first, the timer never fires.
HostReply *Host::refusedReply(const QString &error) {
    HostReply *reply = newReply();
    QTimer::singleShot(0, reply, [reply, error] { reply->reject(error); });
    return reply;
}

// The Host is the parent and C++ keeps ownership, so garbage collection can't delete a reply that
// a service callback still points to.
HostReply *Host::newReply() {
    auto *reply = new HostReply(this);
    QJSEngine::setObjectOwnership(reply, QJSEngine::CppOwnership);
    return reply;
}
