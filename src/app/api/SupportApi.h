#pragma once

#include "ServiceClient.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>

// One way to reach the support team.
struct SupportContact {
    /// Text or number, as the service sent it.
    QJsonValue id;
    QString title;
    QString desc;
    /// Picture address: absolute, a data address, or a path on the service; may be empty.
    QString image;
};

struct SupportContacts {
    QList<SupportContact> items;
    /// Text, or empty when the service did not say.
    QString updatedAt;
};

// The support page's contact cards. The call never fails: a failure gives no cards.
class SupportApi {
public:
    explicit SupportApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    void getSupportContacts(QObject *context, std::function<void(SupportContacts)> done);

    static SupportContacts contactsFromJson(const QJsonValue &data);

private:
    ServiceClient &m_client;
};
