#pragma once

#include "VariantRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QueryCache;
class ServiceClient;

// The backend of the support page (/support): the service's contact cards, asked for each
// time the page is shown and whenever the window regains focus while it is shown. Any
// failure gives no cards.
class SupportController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// True while the page is shown.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// True until the first answer has arrived.
    Q_PROPERTY(bool loading READ loading NOTIFY contactsChanged)
    /// The cards: contactId, title, desc, imageUrl (resolved against the service, or "").
    Q_PROPERTY(VariantRowsModel *contacts READ contacts CONSTANT)

public:
    static inline const QString kKey = QStringLiteral("support-contact");

    /// Works on the program's service client and query cache.
    explicit SupportController(QObject *parent = nullptr);
    SupportController(ServiceClient &client, QueryCache *cache, QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    bool loading() const;
    VariantRowsModel *contacts() const { return m_contacts; }

    /// Asks the service again.
    Q_INVOKABLE void refresh();
    /// The window regained focus.
    void windowActivated();

    /// A card's picture address: "http://", "https://" (any case) and "data:" addresses
    /// unchanged; any other joined to `base` with a "/" unless it begins with one.
    static QString pictureUrl(const QString &address, const QUrl &base);

signals:
    void activeChanged();
    void contactsChanged();

private:
    void apply();

    ServiceClient &m_client;
    QPointer<QueryCache> m_cache;
    bool m_active = false;
    VariantRowsModel *m_contacts;
};
