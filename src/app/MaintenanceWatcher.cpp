/*
 * Polls the service for its maintenance notice and keeps the last answer for display. setActive()
 * opens a session object and starts the timer; each poll() is bound to that session, and apply()
 * stores an answer and signals only when something differs. Stopping ends the session but keeps
 * the notice last stored.
 */
#include "MaintenanceWatcher.h"

#include "AppTexts.h"
#include "Clock.h"
#include "NoticeApi.h"

#include <QPointer>

MaintenanceWatcher::MaintenanceWatcher(QObject *parent)
    : MaintenanceWatcher(ServiceClient::instance(), Clock::system(), parent) {}

MaintenanceWatcher::MaintenanceWatcher(ServiceClient &client, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_timer(clock.createTimer(this)) {
    connect(m_timer, &ClockTimer::timeout, this, &MaintenanceWatcher::poll);
}

MaintenanceWatcher::~MaintenanceWatcher() = default;

void MaintenanceWatcher::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (active) {
        // Must exist before poll(), which ties its request and its answer check to this object.
        m_session = std::make_unique<QObject>();
        m_timer->start(kIntervalMs);
        poll();
    } else {
        m_timer->stop();
        if (m_session)
            m_session.release()->deleteLater();
    }
}

QString MaintenanceWatcher::title() const {
    return m_title.isEmpty() ? AppTexts::maintenanceTitle() : m_title;
}

QString MaintenanceWatcher::content() const {
    return m_content.isEmpty() ? AppTexts::maintenanceMessage() : m_content;
}

void MaintenanceWatcher::poll() {
    QPointer<QObject> session(m_session.get());
    NoticeApi(m_client).getDesktopMaintenance(m_session.get(),
                                              [this, session](const MaintenanceNotice &notice) {
                                                  // After a stop or restart the old session no longer
                                                  // matches m_session, so a late answer is dropped.
                                                  if (session && session == m_session.get())
                                                      apply(notice);
                                              });
}

void MaintenanceWatcher::apply(const MaintenanceNotice &notice) {
    if (notice.enabled == m_enabled && notice.title == m_title && notice.content == m_content)
        return;
    m_enabled = notice.enabled;
    m_title = notice.title;
    m_content = notice.content;
    emit noticeChanged();
}
