#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Clock;
class ClockTimer;
class ServiceClient;
struct MaintenanceNotice;

// Asks the service for its maintenance notice at once and every 30 s while `active`. The
// overlay shows while the last answer said enabled; a failed request counts as not enabled.
class MaintenanceWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// Polls while true.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// The last answer switched maintenance on.
    Q_PROPERTY(bool enabled READ enabled NOTIFY noticeChanged)
    /// The notice's title, or "系统维护中".
    Q_PROPERTY(QString title READ title NOTIFY noticeChanged)
    /// The notice's text with its line breaks, or the default text.
    Q_PROPERTY(QString content READ content NOTIFY noticeChanged)

public:
    static constexpr int kIntervalMs = 30'000;

    /// The program's service client and clock.
    explicit MaintenanceWatcher(QObject *parent = nullptr);
    MaintenanceWatcher(ServiceClient &client, Clock &clock, QObject *parent = nullptr);
    ~MaintenanceWatcher() override;

    bool active() const { return m_active; }
    void setActive(bool active);
    bool enabled() const { return m_enabled; }
    QString title() const;
    QString content() const;

signals:
    void activeChanged();
    void noticeChanged();

private:
    void poll();
    void apply(const MaintenanceNotice &notice);

    ServiceClient &m_client;
    ClockTimer *m_timer;
    std::unique_ptr<QObject> m_session;
    bool m_active = false;
    bool m_enabled = false;
    QString m_title;
    QString m_content;
};
