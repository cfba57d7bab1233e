#pragma once

#include "ServiceClient.h"

#include <QString>
#include <functional>
#include <optional>

// The service's current announcement.
struct Announcement {
    QString id;
    QString title;
    QString content;
    bool isActive = true;
};

// The service's maintenance switch.
struct MaintenanceNotice {
    bool enabled = false;
    QString title;
    QString content;
    /// Text, or empty when the service did not say.
    QString updatedAt;
};

// Announcement and maintenance notice. Neither call ever fails: a failure reads as "nothing
// to show".
class NoticeApi {
public:
    explicit NoticeApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    void getCurrentAnnouncement(QObject *context,
                                std::function<void(std::optional<Announcement>)> done);
    void getDesktopMaintenance(QObject *context, std::function<void(MaintenanceNotice)> done);

    static std::optional<Announcement> announcementFromJson(const QJsonValue &data);
    static MaintenanceNotice maintenanceFromJson(const QJsonValue &data);

private:
    ServiceClient &m_client;
};
