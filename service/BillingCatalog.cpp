/*
 * Holds the fixed price list and turns it into the JSON that the recharge and membership pages are
 * served. packages() and plans() are the only source of prices: the lookups search them and the
 * two center functions render them, so what is shown and what is charged agree. There is no stored
 * state; each call builds its list anew and results are returned as copies. Amounts stay in whole
 * fen and become yuan text only in yuanText().
 */
#include "BillingCatalog.h"

#include <QJsonArray>
#include <cmath>

namespace {

constexpr int kLevels = 3;

} // namespace

// The values stand in the order id, power, givePower, priceFen, label. Package 2 thus has 3000
// power and 300 givePower for 3000 fen, or 30.00 yuan. Ids must be unique, since package() returns
// the first match.
QList<BillingCatalog::RechargePackage> BillingCatalog::packages() {
    return {
        {1, 600, 0, 600, {}},        {2, 3000, 300, 3000, QStringLiteral("热销")},
        {3, 6800, 1000, 6800, {}},   {4, 12800, 2560, 12800, QStringLiteral("超值")},
        {5, 32800, 8200, 32800, {}},
    };
}

std::optional<BillingCatalog::RechargePackage> BillingCatalog::package(int id) {
    for (const RechargePackage &candidate : packages()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

// Prices stand in the order levelId, level, priceFen, label, onSale. The levelId differs between
// plans while the level repeats: 12 and 22 are both level 2, for 30 and for 365 days.
QList<BillingCatalog::MembershipPlan> BillingCatalog::plans() {
    return {
        {QStringLiteral("monthly"),
         QStringLiteral("月度会员"),
         {},
         30,
         {{11, 1, 2900, {}, true},
          {12, 2, 5900, QStringLiteral("热门"), true},
          {13, 3, 9900, {}, true}}},
        {QStringLiteral("yearly"),
         QStringLiteral("年度会员"),
         QStringLiteral("省 30%"),
         365,
         {{21, 1, 24900, {}, true},
          {22, 2, 49900, {}, true},
          {23, 3, 83900, QStringLiteral("推荐"), true}}},
    };
}

// Both ids must belong together: "monthly" with 21 finds nothing. An entry that is off sale gives
// the same empty result as an unknown one.
std::optional<std::pair<BillingCatalog::MembershipPlan, BillingCatalog::PlanPrice>>
BillingCatalog::planPrice(const QString &planId, int levelId) {
    for (const MembershipPlan &plan : plans()) {
        if (plan.id != planId)
            continue;
        for (const PlanPrice &price : plan.prices) {
            if (price.levelId == levelId && price.onSale)
                return std::pair(plan, price);
        }
    }
    return std::nullopt;
}

QString BillingCatalog::levelName(int level) {
    switch (level) {
    case 1:
        return QStringLiteral("基础会员");
    case 2:
        return QStringLiteral("高级会员");
    case 3:
        return QStringLiteral("至尊会员");
    default:
        return {};
    }
}

// A level outside 1 to 3 gives an empty object. The icon is a path on this service,
// /static/levels/2.png for level 2, served by a route in BillingRoutes.cpp.
QJsonObject BillingCatalog::levelJson(int level) {
    if (level < 1 || level > kLevels)
        return {};
    return {{"name", levelName(level)},
            {"level", level},
            {"icon", QStringLiteral("/static/levels/%1.png").arg(level)}};
}

qint64 BillingCatalog::pointsPerYuan(const QList<RechargePackage> &all) {
    const RechargePackage *cheapest = nullptr;
    for (const RechargePackage &candidate : all) {
        // The pointer refers into the caller's list, so nothing is copied. The strict comparison
        // keeps the first of several packages with equal prices.
        if (!cheapest || candidate.priceFen < cheapest->priceFen)
            cheapest = &candidate;
    }
    // Covers an empty list and keeps a zero price out of the division below.
    if (!cheapest || cheapest->priceFen <= 0)
        return 100;
    // Multiplying by 100 turns points per fen into points per yuan. The 600-fen package with 600
    // power gives 600 * 100 / 600 = 100; givePower is not counted. A rate that rounds to 0 falls
    // back to 100.
    const double rate = std::round(double(cheapest->power) * 100.0 / double(cheapest->priceFen));
    return std::isfinite(rate) && rate > 0 ? qint64(rate) : 100;
}

std::optional<QString> BillingCatalog::checkCustomAmount(double yuan) {
    // 20.5 fails here, while 19 and 10001 fail the range test below. A value that passes both
    // converts to int exactly, which the custom recharge route relies on.
    if (!std::isfinite(yuan) || yuan != std::floor(yuan))
        return QStringLiteral("充值金额须为整数元");
    if (yuan < kMinimumCustomYuan || yuan > kMaximumCustomYuan)
        return QStringLiteral("充值金额须在 %1 到 %2 元之间")
            .arg(kMinimumCustomYuan)
            .arg(kMaximumCustomYuan);
    return std::nullopt;
}

// The remainder is padded to two digits, so 3005 gives "30.05" and not "30.5". Expects an amount
// that is not negative, since the remainder would carry its own minus sign.
QString BillingCatalog::yuanText(qint64 fen) {
    return QStringLiteral("%1.%2").arg(fen / 100).arg(fen % 100, 2, 10, QLatin1Char('0'));
}

QJsonObject BillingCatalog::rechargeCenterJson() {
    QJsonArray rules;
    for (const RechargePackage &item : packages()) {
        QJsonObject rule{{"id", item.id},
                         {"power", item.power},
                         {"givePower", item.givePower},
                         {"sellPrice", yuanText(item.priceFen)}};
        // The key is left out when there is no label, rather than sent as an empty string.
        if (!item.label.isEmpty())
            rule.insert("label", item.label);
        rules.append(rule);
    }
    // The text takes its numbers from the constant and the rate in code, so it follows them when
    // they change; now it says 20 yuan and 100 points.
    return {{"rechargeRule", rules},
            {"rechargeExplain",
             QStringLiteral("积分用于图片、视频与文本生成，充值后立即到账，不设有效期。\n"
                            "自定义金额最低 %1 元，1 元 = %2 积分。")
                 .arg(kMinimumCustomYuan)
                 .arg(pointsPerYuan(packages()))},
            {"rechargeStatus", true}};
}

QJsonObject BillingCatalog::membershipCenterJson(int currentLevel, const QString &expireAt) {
    QJsonArray plansJson;
    for (const MembershipPlan &plan : plans()) {
        QJsonArray billing;
        for (const PlanPrice &price : plan.prices) {
            // Entries that are off sale are still listed, with status false, though planPrice()
            // will not sell them.
            QJsonObject entry{{"status", price.onSale},
                              {"level", levelJson(price.level)},
                              {"levelId", price.levelId},
                              {"salesPrice", yuanText(price.priceFen)},
                              {"days", plan.days}};
            if (!price.label.isEmpty())
                entry.insert("label", price.label);
            billing.append(entry);
        }
        QJsonObject planJson{{"id", plan.id}, {"name", plan.name}, {"billing", billing}};
        if (!plan.label.isEmpty())
            planJson.insert("label", plan.label);
        plansJson.append(planJson);
    }
    QJsonObject subscription;
    if (currentLevel > 0) {
        subscription.insert("level", levelJson(currentLevel));
        subscription.insert("expireAt", expireAt);
    }
    // Without a membership the subscription is JSON null, not an empty object, and expireAt goes
    // unused.
    return {{"plans", plansJson},
            {"membershipStatus", true},
            {"userSubscription", currentLevel > 0 ? QJsonValue(subscription) : QJsonValue()}};
}
