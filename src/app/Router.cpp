/*
 * Turns in-app addresses into the QML page that shows them. A call to navigate normalizes its
 * target, saves the current address and lets apply split path from query, match the path and emit
 * changed; back applies the last saved address the same way. Registered pages and placed parts
 * live in tables shared by the whole process, so features can fill them before a router exists. A
 * registration makes the current instance match its path again.
 */
#include "Router.h"

#include "AppTexts.h"

#include <QHash>
#include <QJSEngine>
#include <QUrlQuery>

namespace {

Router *s_instance = nullptr;

struct NavigationEntry {
    const char *slug;
    const char *label;
    const char *icon;
};

// Display order of the header's navigation.
constexpr NavigationEntry kNavigation[] = {
    {"canvas", "我的画布", "expand-arrows"},    {"image", "生图工作台", "picture-plus"},
    {"video", "视频创作台", "video-camera"},    {"prompts", "提示词库", "text-document"},
    {"assets", "我的素材", "stacked-pictures"}, {"support", "联系客服", "headset"},
};

const QUrl kPlaceholderPage(QStringLiteral("qrc:/Yunque/App/PlaceholderPage.qml"));
const QUrl kNotFoundPage(QStringLiteral("qrc:/Yunque/App/NotFoundPage.qml"));
const QUrl kGalleryPage(QStringLiteral("qrc:/Yunque/Ui/Gallery.qml"));

// The pages the features registered, by path, and the parts the shell placed.
QHash<QString, Router::RouteMatch> &registeredPages() {
    // Built on first use, so a registration does not depend on the order in which static objects
    // are initialized.
    static QHash<QString, Router::RouteMatch> pages;
    return pages;
}

QHash<QString, QUrl> &placedParts() {
    static QHash<QString, QUrl> parts;
    return parts;
}

QString navigationLabel(const QString &slug) {
    for (const auto &entry : kNavigation) {
        if (slug == QLatin1String(entry.slug))
            return QString::fromUtf8(entry.label);
    }
    // The empty label doubles as "no such entry"; activeSlug and matchRoute both rely on that.
    return {};
}

} // namespace

Router::Router(QObject *parent)
    : QObject(parent) {
    // The first router constructed becomes the shared one; a later one leaves it in place, and the
    // destructor clears the pointer only for the router it names.
    if (!s_instance)
        s_instance = this;
    m_match = matchRoute(m_path);
}

Router::~Router() {
    if (s_instance == this)
        s_instance = nullptr;
}

Router *Router::instance() {
    if (!s_instance)
        s_instance = new Router(nullptr);
    return s_instance;
}

Router *Router::create(QQmlEngine *, QJSEngine *) {
    Router *router = instance();
    // Without this the QML engine could delete an object that C++ code still reaches through
    // instance().
    QJSEngine::setObjectOwnership(router, QJSEngine::CppOwnership);
    return router;
}

void Router::registerPage(const QString &path, const QString &route, const QUrl &page,
                          const QString &title) {
    // Path "/canvas" looks up the label of "canvas". A path that is not a navigation slug, such as
    // "/canvas/edit", gets an empty heading unless a title is given.
    const QString heading = title.isEmpty() ? navigationLabel(path.mid(1)) : title;
    registeredPages().insert(path, {route, heading, page});
    // An address taken before its feature registered shows the registered page from now on.
    if (s_instance)
        s_instance->rematch();
}

void Router::placePart(const QString &part, const QUrl &page) {
    placedParts().insert(part, page);
}

QUrl Router::partUrl(const QString &part) const {
    return placedParts().value(part);
}

void Router::rematch() {
    const RouteMatch match = matchRoute(m_path);
    // Registering some other path leaves the match equal, and then no signal is sent and the shown
    // page is not disturbed.
    if (match.route == m_match.route && match.title == m_match.title &&
        match.pageUrl == m_match.pageUrl)
        return;
    m_match = match;
    emit changed();
}

QString Router::address() const {
    return m_rawQuery.isEmpty() ? m_path : m_path + QLatin1Char('?') + m_rawQuery;
}

bool Router::isEditorPath(const QString &path) {
    static const QString prefix = QStringLiteral("/canvas/");
    // The size test keeps the bare "/canvas/" out, since that is the canvas list and still needs
    // the header.
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool Router::headerVisible() const {
    return !isEditorPath(m_path);
}

QString Router::activeSlug() const {
    // Section 0 is the empty text before the leading slash, so "/canvas/edit" yields "canvas" from
    // section 1.
    const QString first = m_path.section(QLatin1Char('/'), 1, 1);
    return navigationLabel(first).isEmpty() ? QString() : first;
}

QVariantList Router::navigationEntries() const {
    QVariantList entries;
    for (const auto &entry : kNavigation) {
        const QString slug = QString::fromLatin1(entry.slug);
        entries.append(QVariantMap{{QStringLiteral("slug"), slug},
                                   {QStringLiteral("label"), QString::fromUtf8(entry.label)},
                                   {QStringLiteral("icon"), QString::fromLatin1(entry.icon)},
                                   {QStringLiteral("path"), QStringLiteral("/") + slug}});
    }
    return entries;
}

bool Router::devRoutesEnabled() {
#ifdef YUNQUE_DEV_ROUTES
    return true;
#else
    return false;
#endif
}

QString Router::normalizeAddress(const QString &input) {
    QString address = input.trimmed();
    static const QString scheme = QStringLiteral("yunque://");
    if (address.startsWith(scheme, Qt::CaseInsensitive))
        address = address.mid(scheme.size());
    // Fragments never select a page.
    address = address.section(QLatin1Char('#'), 0, 0);
    if (!address.startsWith(QLatin1Char('/')))
        address.prepend(QLatin1Char('/'));
    return address;
}

Router::RouteMatch Router::matchRoute(const QString &rawPath) {
    QString path = rawPath;
    // One trailing slash names the same page ("/canvas/" is the canvas list).
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);

    // Registered pages are looked up first, so a feature's page takes the place of the placeholder
    // for the same slug.
    const auto registered = registeredPages().constFind(path);
    if (registered != registeredPages().constEnd())
        return *registered;
    if (devRoutesEnabled() && path == QLatin1String("/dev/ui"))
        return {QStringLiteral("devUi"), AppTexts::devUiTitle(), kGalleryPage};

    const QString slug = path.mid(1);
    const QString label = navigationLabel(slug);
    if (!label.isEmpty())
        return {slug, label, kPlaceholderPage};
    return {QStringLiteral("notFound"), AppTexts::notFoundTitle(), kNotFoundPage};
}

void Router::navigate(const QString &target, bool replace) {
    const QString normalized = normalizeAddress(target);
    // Compared after normalizing, so "canvas" does nothing while "/canvas" is shown, and the
    // history gains no repeated step.
    if (normalized == address())
        return;
    // Must come before apply, which overwrites the address being saved.
    if (!replace)
        m_history.append(address());
    apply(normalized);
}

void Router::back() {
    if (m_history.isEmpty())
        return;
    // Saved addresses came from address() and are already normalized. The address being left is
    // not kept, so there is no way forward again.
    apply(m_history.takeLast());
}

void Router::apply(const QString &normalizedAddress) {
    // Only the first question mark splits: "/canvas/edit?id=x" gives path "/canvas/edit" and raw
    // query "id=x".
    const qsizetype queryStart = normalizedAddress.indexOf(QLatin1Char('?'));
    m_path = queryStart < 0 ? normalizedAddress : normalizedAddress.left(queryStart);
    m_rawQuery = queryStart < 0 ? QString() : normalizedAddress.mid(queryStart + 1);
    m_query.clear();
    const QUrlQuery query(m_rawQuery);
    // A repeated key keeps its last value: "a=1&a=2" stores 2.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        m_query.insert(key, value);
    m_match = matchRoute(m_path);
    // Sent once path, query and match all agree, because the QML properties share this one signal.
    emit changed();
}
