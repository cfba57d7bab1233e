#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Clock;
class KeyValueStore;
class QJSEngine;
class QQmlEngine;
class ServiceClient;

// The once-a-day announcement. The signed-in layout calls showOnce() when it is first shown;
// the service is asked once per run, and the announcement opens unless it was dismissed today
// ("今日不再提示"), as recorded under "announcement_dismissed" in the key-value store.
class AnnouncementController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The announcement dialog is open.
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    /// The announcement's title, or "公告" when it has none.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// The announcement's text with its line breaks.
    Q_PROPERTY(QString content READ content NOTIFY changed)

public:
    static inline const QString dismissalKey = QStringLiteral("announcement_dismissed");

    AnnouncementController(KeyValueStore *store, ServiceClient &client, Clock &clock,
                           QObject *parent = nullptr);
    ~AnnouncementController() override;

    static AnnouncementController *instance();
    static AnnouncementController *create(QQmlEngine *, QJSEngine *);

    bool isOpen() const { return m_open; }
    QString title() const;
    QString content() const { return m_content; }

    /// Fetches the announcement, the first time only.
    Q_INVOKABLE void showOnce();
    /// Closes the dialog by any means; with `dontShowToday` the dismissal is recorded first.
    Q_INVOKABLE void close(bool dontShowToday);

    /// True when `recordText` dismisses announcement `id` on `today`. A missing, unreadable
    /// or foreign record dismisses nothing.
    static bool dismissedToday(const QString &recordText, const QString &id, const QDate &today);
    /// The record that dismisses `id` on `date`: {"id": id, "date": "YYYY-MM-DD"}.
    static QString dismissalRecord(const QString &id, const QDate &date);

signals:
    void changed();

private:
    KeyValueStore *m_store;
    ServiceClient &m_client;
    Clock &m_clock;
    bool m_asked = false;
    bool m_open = false;
    QString m_id;
    QString m_title;
    QString m_content;
};
