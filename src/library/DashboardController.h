#pragma once

#include "DashboardBoard.h"
#include "VariantRowsModel.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Clock;
class DashboardSubscription;
class QueryCache;
class ServiceClient;

// The backend of the home page (/): keeps the dashboard answer in the shared cache while the
// page is active (fresh for 10 s, asked again every 12 s) and turns it into the page's texts.
// A refresh replaces the figures in place; a failed refresh keeps the last board.
class DashboardController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// True while the page is shown; starts and stops the refresh.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    /// "loading", "error", "empty" or "ready".
    Q_PROPERTY(QString state READ state NOTIFY boardChanged)
    /// The failure text of the error state.
    Q_PROPERTY(QString errorText READ errorText NOTIFY boardChanged)
    /// "HH:mm:ss" when the shown answer arrived, or "".
    Q_PROPERTY(QString updatedAt READ updatedAt NOTIFY boardChanged)
    /// {video, image}: each {total, success, failed, rate, rateValue}.
    Q_PROPERTY(QVariantMap overview READ overview NOTIFY boardChanged)
    /// {points, todayCount, rank, expiry, levelName}.
    Q_PROPERTY(QVariantMap mine READ mine NOTIFY boardChanged)
    /// "⚡ 3 生成中 · 5 排队"
    Q_PROPERTY(QString queueBadge READ queueBadge NOTIFY boardChanged)
    /// {state, title, detail, position} of the user's own place in the queue.
    Q_PROPERTY(QVariantMap myQueue READ myQueue NOTIFY boardChanged)
    /// Queue rows: marker, avatarUrl, avatarLetter, name, freeUnlimited, modelLabel,
    /// statusText, statusActive, processing.
    Q_PROPERTY(VariantRowsModel *queueRows READ queueRows CONSTANT)
    /// Today's leaderboard: rankMark, top3, featured, avatarUrl, avatarLetter, name,
    /// levelName, figures, total.
    Q_PROPERTY(VariantRowsModel *todayTop READ todayTop CONSTANT)
    /// The all-time leaderboard, rows as todayTop.
    Q_PROPERTY(VariantRowsModel *allTimeTop READ allTimeTop CONSTANT)
    /// The user whose leaderboard rows are highlighted.
    Q_PROPERTY(
        QString featuredUserId READ featuredUserId WRITE setFeaturedUserId NOTIFY boardChanged)

public:
    /// The featured user of the leaderboards.
    static inline const QString kFeaturedUserId =
        QStringLiteral("7c2f4e1a-93b5-4d68-a0e2-5b1c8f6d3e47");

    /// Works on the program's service client, query cache and clock.
    explicit DashboardController(QObject *parent = nullptr);
    DashboardController(ServiceClient &client, QueryCache *cache, Clock &clock,
                        QObject *parent = nullptr);
    ~DashboardController() override;

    bool active() const;
    void setActive(bool active);
    QString state() const;
    QString errorText() const;
    QString updatedAt() const { return m_updatedAt; }
    QVariantMap overview() const { return m_overview; }
    QVariantMap mine() const { return m_mine; }
    QString queueBadge() const { return m_queueBadge; }
    QVariantMap myQueue() const { return m_myQueue; }
    VariantRowsModel *queueRows() const { return m_queueRows; }
    VariantRowsModel *todayTop() const { return m_todayTop; }
    VariantRowsModel *allTimeTop() const { return m_allTimeTop; }
    QString featuredUserId() const { return m_featuredUserId; }
    void setFeaturedUserId(const QString &id);

    /// Asks the service at once, fresh data or not.
    Q_INVOKABLE void refresh();
    /// The user's figures lead to the user centre.
    Q_INVOKABLE void openUserCenter();

signals:
    void activeChanged();
    void boardChanged();

private:
    void apply();

    ServiceClient &m_client;
    DashboardSubscription *m_answer;
    QString m_featuredUserId = kFeaturedUserId;
    bool m_hasBoard = false;
    QString m_updatedAt;
    QVariantMap m_overview;
    QVariantMap m_mine;
    QString m_queueBadge;
    QVariantMap m_myQueue;
    VariantRowsModel *m_queueRows;
    VariantRowsModel *m_todayTop;
    VariantRowsModel *m_allTimeTop;
};
