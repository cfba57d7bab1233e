/*
 * Fetches the announcement and the maintenance notice and turns loosely typed JSON into plain
 * structs. The two static parsers hold the rules for odd input; the two fetching methods run them
 * on a good answer and replace a failed one with "no announcement" or a default notice.
 */
#include "NoticeApi.h"

#include "JsonRead.h"

std::optional<Announcement> NoticeApi::announcementFromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    const QString id = JsonRead::text(object.value(QLatin1String("id")));
    const QJsonValue active = object.value(QLatin1String("isActive"));
    // A missing or null isActive counts as active; only a value present and falsy, such as false
    // or 0, hides the announcement. Without an id there is none at all, which also covers data
    // that is not an object.
    if (id.isEmpty() || (!active.isUndefined() && !active.isNull() && !JsonRead::truthy(active)))
        return std::nullopt;
    return Announcement{id, JsonRead::text(object.value(QLatin1String("title"))),
                        JsonRead::text(object.value(QLatin1String("content"))), true};
}

// Data that is not an object reads as an empty one, so the switch is off and the texts are empty.
MaintenanceNotice NoticeApi::maintenanceFromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    return {JsonRead::truthy(object.value(QLatin1String("enabled"))),
            JsonRead::text(object.value(QLatin1String("title"))),
            JsonRead::text(object.value(QLatin1String("content"))),
            JsonRead::text(object.value(QLatin1String("updatedAt")))};
}

void NoticeApi::getCurrentAnnouncement(QObject *context,
                                       std::function<void(std::optional<Announcement>)> done) {
    m_client.request(ServiceCall::get(QStringLiteral("/api/announcement/current")), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         done(result.ok() ? announcementFromJson(result.value()) : std::nullopt);
                     });
}

void NoticeApi::getDesktopMaintenance(QObject *context,
                                      std::function<void(MaintenanceNotice)> done) {
    m_client.request(ServiceCall::get(QStringLiteral("/api/ai-models/maintenance")), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         done(result.ok() ? maintenanceFromJson(result.value())
                                          : MaintenanceNotice{});
                     });
}
