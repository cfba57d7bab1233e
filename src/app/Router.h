#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Which page the window shows: the current address (path + query), the route it matches,
// and a history for going back. Pages ask it to navigate; QML shows Router.pageUrl.
// The feature modules register their pages at start (registerPage), and the shell places a
// page of one feature where another feature's page leaves room for it (placePart), so no
// module names the QML file of a module above it.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// Current path without query, e.g. "/canvas/edit".
    Q_PROPERTY(QString path READ path NOTIFY changed)
    /// Query parameters of the current address.
    Q_PROPERTY(QVariantMap query READ query NOTIFY changed)
    /// Current address: path plus "?query" when there is one.
    Q_PROPERTY(QString address READ address NOTIFY changed)
    /// Route name: home, canvas, canvasEdit, image, video, prompts, assets, support, devUi,
    /// notFound.
    Q_PROPERTY(QString route READ route NOTIFY changed)
    /// QML file that shows the current route.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY changed)
    /// Heading of the current route (its navigation label where it has one).
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    /// False on the editor paths, which draw their own top bar.
    Q_PROPERTY(bool headerVisible READ headerVisible NOTIFY changed)
    /// Slug of the navigation entry that matches the first path segment, or "".
    Q_PROPERTY(QString activeSlug READ activeSlug NOTIFY changed)
    /// True for every page that sits behind the sign-in gate (all but the not-found page).
    Q_PROPERTY(bool signInRequired READ signInRequired NOTIFY changed)
    /// True when back() has somewhere to go.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    /// Navigation entries in display order: {slug, label, icon, path}.
    Q_PROPERTY(QVariantList navigationEntries READ navigationEntries CONSTANT)

public:
    struct RouteMatch {
        QString route;
        QString title;
        QUrl pageUrl;
    };

    // Not default-constructible on purpose: Qt 6.4 would then build a second instance for QML
    // instead of calling create().
    explicit Router(QObject *parent);
    ~Router() override;

    static Router *instance();
    static Router *create(QQmlEngine *, QJSEngine *);

    QString path() const { return m_path; }
    QVariantMap query() const { return m_query; }
    QString address() const;
    QString route() const { return m_match.route; }
    QUrl pageUrl() const { return m_match.pageUrl; }
    QString pageTitle() const { return m_match.title; }
    bool headerVisible() const;
    QString activeSlug() const;
    bool signInRequired() const { return m_match.route != QLatin1String("notFound"); }
    bool canGoBack() const { return !m_history.isEmpty(); }
    QVariantList navigationEntries() const;

    /// Shows `page` at `path` (exact; one trailing slash names the same page) under the route
    /// name `route`, headed `title`, or by the navigation label when `title` is empty. A later
    /// registration of the same path replaces the earlier one; routers share the registrations.
    static void registerPage(const QString &path, const QString &route, const QUrl &page,
                             const QString &title = {});
    /// Fills the room named `part` (e.g. "settingsDialog", "assetPicker") with `page`.
    static void placePart(const QString &part, const QUrl &page);
    /// The page placed in `part`, or an empty address when nothing is.
    Q_INVOKABLE QUrl partUrl(const QString &part) const;

    /// Moves to an address ("/canvas/edit?id=x", "yunque://canvas", "canvas"); replace keeps
    /// the history as it is.
    Q_INVOKABLE void navigate(const QString &address, bool replace = false);
    Q_INVOKABLE void back();

    /// Turns a start or launch address into an in-app address beginning with "/".
    static QString normalizeAddress(const QString &address);
    static RouteMatch matchRoute(const QString &path);
    static bool isEditorPath(const QString &path);

    /// Development routes (/dev/ui) exist only in debug builds.
    static bool devRoutesEnabled();

signals:
    void changed();

private:
    void apply(const QString &normalizedAddress);
    void rematch();

    QString m_path = QStringLiteral("/");
    QVariantMap m_query;
    QString m_rawQuery;
    RouteMatch m_match;
    QStringList m_history;
};
