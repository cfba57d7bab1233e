/*
 * Fetches the current announcement once per run and opens it unless the user dismissed that same
 * one today. showOnce() fills in the texts and opens the dialog; close() shuts it and can store a
 * small JSON record, which the next run's showOnce() compares with the id and the date.
 */
#include "AnnouncementController.h"

#include "AppTexts.h"
#include "Clock.h"
#include "KeyValueStore.h"
#include "NoticeApi.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
AnnouncementController *s_instance = nullptr;
}

AnnouncementController::AnnouncementController(KeyValueStore *store, ServiceClient &client,
                                               Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_client(client)
    , m_clock(clock) {
    s_instance = this;
}

AnnouncementController::~AnnouncementController() {
    // Guards against clearing the pointer when a later controller has replaced this one.
    if (s_instance == this)
        s_instance = nullptr;
}

AnnouncementController *AnnouncementController::instance() {
    return s_instance;
}

AnnouncementController *AnnouncementController::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "AnnouncementController", "created by the shell before QML loads");
    // Without this the QML engine could take ownership and delete an object that C++ owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString AnnouncementController::title() const {
    return m_title.isEmpty() ? AppTexts::announcementTitle() : m_title;
}

void AnnouncementController::showOnce() {
    if (m_asked)
        return;
    // Set before the request goes out, so repeated calls send nothing more, even if no
    // announcement comes back.
    m_asked = true;
    NoticeApi(m_client).getCurrentAnnouncement(this, [this](std::optional<Announcement> found) {
        if (!found)
            return;
        const QString record =
            m_store ? m_store->value(dismissalKey).value_or(QString()) : QString();
        // Both id and day must match, so a new announcement appears even on a day when another was
        // dismissed.
        if (dismissedToday(record, found->id, m_clock.today()))
            return;
        m_id = found->id;
        m_title = found->title;
        m_content = found->content;
        m_open = true;
        emit changed();
    });
}

void AnnouncementController::close(bool dontShowToday) {
    if (!m_open)
        return;
    // A failed write still closes the dialog; the announcement then returns next start.
    if (dontShowToday && m_store)
        m_store->setValue(dismissalKey, dismissalRecord(m_id, m_clock.today()));
    m_open = false;
    emit changed();
}

bool AnnouncementController::dismissedToday(const QString &recordText, const QString &id,
                                            const QDate &today) {
    // An empty or damaged record parses to an empty object, which counts as not dismissed.
    const QJsonObject record = QJsonDocument::fromJson(recordText.toUtf8()).object();
    const QJsonValue recordId = record.value(QLatin1String("id"));
    const QJsonValue date = record.value(QLatin1String("date"));
    return recordId.isString() && recordId.toString() == id && date.isString() &&
           date.toString() == today.toString(QStringLiteral("yyyy-MM-dd"));
}

// Key names and date format must match what dismissedToday() reads, or the dismissal is never
// recognised.
QString AnnouncementController::dismissalRecord(const QString &id, const QDate &date) {
    const QJsonObject record{{QStringLiteral("id"), id},
                             {QStringLiteral("date"), date.toString(QStringLiteral("yyyy-MM-dd"))}};
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}
