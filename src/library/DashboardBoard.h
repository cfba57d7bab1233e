#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// One dashboard answer read leniently (missing or wrong-typed fields give zeros and empty
// texts) and turned into the texts the page shows.
struct DashboardTally {
    qint64 total = 0;
    qint64 success = 0;
    qint64 failed = 0;
    /// Fraction from 0 to 1.
    double successRate = 0;

    static DashboardTally fromJson(const QJsonObject &object);
    /// total, success, failed (compact counts), rate ("98.8%"), rateValue (0..1).
    QVariantMap display() const;
};

struct DashboardQueueRow {
    QString status;
    std::optional<int> queuePosition;
    QString avatar;
    QString nickname;
    bool freeUnlimited = false;
    QString modelLabel;
    QString statusText;

    bool processing() const { return status == QLatin1String("processing"); }
};

struct DashboardQueue {
    qint64 processingCount = 0;
    qint64 queuedCount = 0;
    QString myStatus;
    std::optional<int> myQueuePosition;
    QList<DashboardQueueRow> rows;

    static DashboardQueue fromJson(const QJsonObject &object);
    /// "⚡ 3 生成中 · 5 排队"
    QString badge() const;
    /// The user's own place: state ("processing", "queued", "none"), title, detail, position
    /// ("#2" or "").
    QVariantMap myState() const;
    /// One map per row: marker, avatarUrl, avatarLetter, name, freeUnlimited, modelLabel,
    /// statusText, statusActive, processing.
    QVariantList displayRows(const QUrl &serviceBase) const;
};

struct DashboardRankingRow {
    QString userId;
    int rank = 0;
    QString avatar;
    QString nickname;
    QString levelName;
    qint64 videoCount = 0;
    qint64 imageCount = 0;
    qint64 count = 0;
};

struct DashboardBoard {
    DashboardTally video;
    DashboardTally image;
    qint64 power = 0;
    qint64 todayCount = 0;
    std::optional<int> myRank;
    QString membershipExpireAt;
    QString membershipLevelName;
    DashboardQueue queue;
    QList<DashboardRankingRow> todayTop;
    QList<DashboardRankingRow> allTimeTop;

    static DashboardBoard fromJson(const QJsonObject &answer);

    /// video and image (DashboardTally::display()).
    QVariantMap overviewDisplay() const;
    /// points, todayCount, rank, expiry, levelName.
    QVariantMap mineDisplay() const;
    /// One map per row: rankMark, top3, featured, avatarUrl, avatarLetter, name, levelName,
    /// figures ("3视频 · 1.5K图片"), total ("共 4 条").
    static QVariantList rankingDisplay(const QList<DashboardRankingRow> &rows,
                                       const QString &featuredUserId, const QUrl &serviceBase);
};

namespace DashboardDisplay {
/// The first character of a nickname (a whole character, never half of a pair), else "?".
QString avatarLetter(const QString &nickname);
/// The nickname, or "匿名".
QString name(const QString &nickname);
} // namespace DashboardDisplay
