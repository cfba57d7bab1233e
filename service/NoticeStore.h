#pragma once

#include "Clock.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class ServiceDatabase;

// The announcement and the maintenance switch, as the admin endpoints set them.
class NoticeStore {
public:
    NoticeStore(ServiceDatabase &db, Clock clock);

    /// {id, title, content, isActive: true, createdAt}, or nothing when none is active.
    std::optional<QJsonObject> announcement();
    /// Publishes a new announcement (a new id, so that clients show it again).
    QJsonObject publishAnnouncement(const QString &title, const QString &content);
    void withdrawAnnouncement();

    /// {enabled, title, content, updatedAt}; off when never set.
    QJsonObject maintenance();
    QJsonObject setMaintenance(bool enabled, const QString &title, const QString &content);

private:
    std::optional<QJsonObject> setting(const char *key);
    void store(const char *key, const QJsonObject &value);

    ServiceDatabase &m_db;
    Clock m_clock;
};
