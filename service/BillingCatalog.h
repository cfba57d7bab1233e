#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// What the service sells: recharge packages, membership plans and their levels. Prices are in
// fen (1/100 yuan) so that sums stay exact.
namespace BillingCatalog {

struct RechargePackage {
    int id = 0;
    qint64 power = 0;
    qint64 givePower = 0;
    qint64 priceFen = 0;
    QString label;
};

struct PlanPrice {
    int levelId = 0;
    int level = 0;
    qint64 priceFen = 0;
    QString label;
    bool onSale = true;
};

struct MembershipPlan {
    QString id;
    QString name;
    QString label;
    int days = 0;
    QList<PlanPrice> prices;
};

constexpr int kMinimumCustomYuan = 20;
constexpr int kMaximumCustomYuan = 10000;

QList<RechargePackage> packages();
std::optional<RechargePackage> package(int id);
QList<MembershipPlan> plans();
/// The plan and price entry for a plan id and level id, when it is on sale.
std::optional<std::pair<MembershipPlan, PlanPrice>> planPrice(const QString &planId, int levelId);

/// Name of a membership level (1 to 3), empty for others.
QString levelName(int level);
/// {name, level, icon} of a level, or an empty object for level 0.
QJsonObject levelJson(int level);

/// Points per yuan for custom amounts: the cheapest package's points divided by its price,
/// rounded; 100 when that is not a positive number.
qint64 pointsPerYuan(const QList<RechargePackage> &packages);
/// Nothing when `yuan` is a whole number from 20 to 10000, else the reason.
std::optional<QString> checkCustomAmount(double yuan);

/// "30.00" for 3000 fen.
QString yuanText(qint64 fen);

QJsonObject rechargeCenterJson();
/// `currentLevel` 0 for none; `expireAt` the ISO time it runs out.
QJsonObject membershipCenterJson(int currentLevel, const QString &expireAt);

} // namespace BillingCatalog
