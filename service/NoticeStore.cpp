/*
 * Keeps the announcement and the maintenance notice as two JSON objects in the settings table, one
 * row each. Writes replace the whole object under its key, and reads go back to the database, so
 * no copy is held in memory.
 */
#include "NoticeStore.h"

#include "Secrets.h"
#include "ServiceDatabase.h"

#include <QJsonDocument>

NoticeStore::NoticeStore(ServiceDatabase &db, Clock clock)
    : m_db(db)
    , m_clock(std::move(clock)) {}

// A missing row and a value that does not parse to a JSON object both come back as nothing, so
// callers treat damaged text like a setting that was never stored.
std::optional<QJsonObject> NoticeStore::setting(const char *key) {
    Statement query(m_db, "SELECT value FROM settings WHERE key = ?");
    query.bind(1, key);
    if (!query.next())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(query.text(0).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

void NoticeStore::store(const char *key, const QJsonObject &value) {
    // The upsert relies on key being unique in settings; a second store under the same key
    // overwrites the first.
    Statement upsert(m_db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    upsert.bind(1, key)
        .bind(2, QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact)))
        .run();
}

std::optional<QJsonObject> NoticeStore::announcement() {
    std::optional<QJsonObject> stored = setting("announcement");
    if (!stored || !stored->value(QLatin1String("isActive")).toBool())
        return std::nullopt;
    return stored;
}

// There is one slot, so publishing replaces the previous announcement, active or withdrawn.
QJsonObject NoticeStore::publishAnnouncement(const QString &title, const QString &content) {
    QJsonObject announcement{{"id", Secrets::randomId(12)},
                             {"title", title},
                             {"content", content},
                             {"isActive", true},
                             {"createdAt", isoTime(m_clock())}};
    store("announcement", announcement);
    return announcement;
}

void NoticeStore::withdrawAnnouncement() {
    std::optional<QJsonObject> stored = setting("announcement");
    if (!stored)
        return;
    // Only the flag changes; id, texts and createdAt stay in the row, and announcement() hides it
    // from then on.
    stored->insert("isActive", false);
    store("announcement", *stored);
}

QJsonObject NoticeStore::maintenance() {
    // This default has no updatedAt, which appears only once setMaintenance has stored a notice.
    return setting("maintenance")
        .value_or(QJsonObject{{"enabled", false}, {"title", ""}, {"content", ""}});
}

QJsonObject NoticeStore::setMaintenance(bool enabled, const QString &title,
                                        const QString &content) {
    QJsonObject notice{{"enabled", enabled},
                       {"title", title},
                       {"content", content},
                       {"updatedAt", isoTime(m_clock())}};
    store("maintenance", notice);
    return notice;
}
