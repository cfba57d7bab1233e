#pragma once

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Clock;
class DashboardSubscription;
class QueryCache;
class ServiceClient;

// The editor's live queue section: the `queue` part of the dashboard answer, read from the
// shared query cache (the home page reads the same entry). While active it asks when shown
// and every 12 s; an answer counts as fresh for 10 s. A missing, broken or ill-typed answer
// hides the section instead of failing.
class QueueStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// True while the section's panel is shown; starts and stops the refresh.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// The queue has work (total ≠ 0) or the user has a place in it.
    Q_PROPERTY(bool shown READ shown NOTIFY queueChanged)
    /// "⚡<processing> · <queued>排队"
    Q_PROPERTY(QString chip READ chip NOTIFY queueChanged)
    /// "processing", "queued" or "none".
    Q_PROPERTY(QString myState READ myState NOTIFY queueChanged)
    /// "⚡ 正在为你生成" or "你排第 <p> 位"; empty for "none".
    Q_PROPERTY(QString myTitle READ myTitle NOTIFY queueChanged)
    /// "马上轮到你" or "前面 <n> 个" while queued.
    Q_PROPERTY(QString myDetail READ myDetail NOTIFY queueChanged)
    /// The first 10 entries: marker ("⚡" or "#<position>"), avatarUrl, name, freeUnlimited,
    /// modelLabel, processing.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY queueChanged)

public:
    static constexpr int MaxRows = 10;

    /// The view of one dashboard answer's `queue`.
    struct View {
        bool shown = false;
        QString chip;
        QString myState = QStringLiteral("none");
        QString myTitle;
        QString myDetail;
        QVariantList rows;
    };
    static View viewOf(const QJsonValue &answer, const QUrl &serviceBase);

    /// Works on the program's service client, query cache and clock.
    explicit QueueStatus(QObject *parent = nullptr);
    QueueStatus(ServiceClient &client, QueryCache *cache, Clock &clock, QObject *parent = nullptr);
    ~QueueStatus() override;

    bool active() const;
    void setActive(bool active);
    bool shown() const { return m_view.shown; }
    QString chip() const { return m_view.chip; }
    QString myState() const { return m_view.myState; }
    QString myTitle() const { return m_view.myTitle; }
    QString myDetail() const { return m_view.myDetail; }
    QVariantList rows() const { return m_view.rows; }

signals:
    void activeChanged();
    void queueChanged();

private:
    void apply();

    ServiceClient &m_client;
    DashboardSubscription *m_answer;
    View m_view;
};
