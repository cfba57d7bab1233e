/*
 * Turns billing requests into ServiceClient calls and their JSON answers into typed results. An
 * order is submitted first, its orderId then goes to prepayOrder for the QR address, and
 * getRechargePayResult asks whether it was paid, with the same orderId and origin. The three
 * submit methods share submitOrder, while the two centre requests use static parsers that need no
 * client. Failed requests reach the callback as typed failures before any value is read. The
 * parsers tolerate missing or wrongly typed parts, falling back to empty lists and defaults.
 */
#include "BillingApi.h"

#include "JsonRead.h"

#include <QJsonArray>
#include <cmath>
#include <limits>

namespace {

// A missing key gives an Undefined value, which is different from JSON null. Lookups can be
// chained because toObject() turns anything that is not an object into an empty one.
QJsonValue field(const QJsonObject &object, const char *name) {
    return object.value(QLatin1String(name));
}

// A missing or null switch counts as on, so a service that omits it does not close the shop; only
// a value actually sent can turn it off.
bool statusOrTrue(const QJsonValue &value) {
    return value.isUndefined() || value.isNull() ? true : JsonRead::truthy(value);
}

} // namespace

// The values follow the field order of MembershipLevelInfo, so reordering the struct changes what
// each one fills. The int conversion drops decimals: 2.9 becomes level 2.
MembershipLevelInfo MembershipLevelInfo::fromJson(const QJsonObject &object) {
    return {JsonRead::text(field(object, "name")), int(JsonRead::number(field(object, "level"))),
            JsonRead::text(field(object, "icon"))};
}

// Anything other than Membership is sent as "recharge", so a new OrderOrigin value needs its own
// case here.
QString BillingApi::originText(OrderOrigin origin) {
    return origin == OrderOrigin::Membership ? QStringLiteral("membership")
                                             : QStringLiteral("recharge");
}

// Data that is not an object yields no packages and an open rechargeStatus, not an error.
RechargeCenter BillingApi::rechargeCenterFromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    RechargeCenter center;
    for (const QJsonValue item : field(object, "rechargeRule").toArray()) {
        const QJsonObject rule = item.toObject();
        // Items that are not objects arrive here as empty ones, so [{"id": 7}, null, 5] gives one
        // package.
        if (rule.isEmpty())
            continue;
        // The id stays a QJsonValue, so 7 and "7" remain distinct when sent back. A missing price
        // becomes NaN to keep it apart from a real 0; NaN equals nothing, itself included, so test
        // it with std::isnan.
        center.rechargeRule.append(
            {field(rule, "id"), JsonRead::number(field(rule, "power")),
             JsonRead::number(field(rule, "givePower")),
             JsonRead::number(field(rule, "sellPrice"), std::numeric_limits<double>::quiet_NaN()),
             JsonRead::text(field(rule, "label"))});
    }
    center.rechargeExplain = JsonRead::text(field(object, "rechargeExplain"));
    center.rechargeStatus = statusOrTrue(field(object, "rechargeStatus"));
    return center;
}

MembershipCenter BillingApi::membershipCenterFromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    MembershipCenter center;
    for (const QJsonValue item : field(object, "plans").toArray()) {
        const QJsonObject planObject = item.toObject();
        if (planObject.isEmpty())
            continue;
        MembershipPlan plan{field(planObject, "id"),
                            JsonRead::text(field(planObject, "name")),
                            JsonRead::text(field(planObject, "label")),
                            {}};
        // Unlike plans, empty price entries are kept, with their defaults, so readers of billing
        // must look at status and price.
        for (const QJsonValue entryValue : field(planObject, "billing").toArray()) {
            const QJsonObject entry = entryValue.toObject();
            MembershipPrice price;
            // No default to true here, unlike the centre switches: the entry's own value decides.
            price.status = JsonRead::truthy(field(entry, "status"));
            // Without this check a missing level would become a set one with an empty name and
            // level 0, and callers could not tell the two apart.
            if (field(entry, "level").isObject())
                price.level = MembershipLevelInfo::fromJson(field(entry, "level").toObject());
            price.levelId = field(entry, "levelId");
            price.salesPrice = JsonRead::number(field(entry, "salesPrice"));
            price.label = JsonRead::text(field(entry, "label"));
            plan.billing.append(price);
        }
        center.plans.append(plan);
    }
    center.membershipStatus = statusOrTrue(field(object, "membershipStatus"));
    // Reads userSubscription.level.level: {"userSubscription": {"level": {"level": 3}}} gives 3.
    // For a user without a subscription each step yields an empty object, and the result is 0.
    const QJsonValue level =
        field(field(field(object, "userSubscription").toObject(), "level").toObject(), "level");
    center.currentLevel = int(JsonRead::number(level));
    return center;
}

void BillingApi::getRechargeCenter(QObject *context, ServiceCallback<RechargeCenter> done) {
    m_client.request(
        ServiceCall::get(QStringLiteral("/api/recharge/center")), context,
        [done = std::move(done)](Result<QJsonValue> result) {
            // The failure is passed on in the caller's result type, and the return keeps done from
            // running a second time.
            if (!result.ok())
                return done(Result<RechargeCenter>::failureOf(result));
            done(Result<RechargeCenter>::success(rechargeCenterFromJson(result.value())));
        });
}

void BillingApi::submitRecharge(const QJsonValue &packageId, QObject *context,
                                ServiceCallback<PaymentOrder> done) {
    submitOrder(ServiceCall::withJson("POST", QStringLiteral("/api/recharge/submitRecharge"),
                                      {{"id", packageId}, {"payType", kPayType}}),
                context, std::move(done));
}

// The amount is an int, so callers round before calling; no minimum or maximum is checked here.
void BillingApi::submitCustomRecharge(int amount, QObject *context,
                                      ServiceCallback<PaymentOrder> done) {
    submitOrder(ServiceCall::withJson("POST", QStringLiteral("/api/recharge/submitCustomRecharge"),
                                      {{"amount", amount}, {"payType", kPayType}}),
                context, std::move(done));
}

void BillingApi::getMembershipCenter(QObject *context, ServiceCallback<MembershipCenter> done) {
    m_client.request(
        ServiceCall::get(QStringLiteral("/api/membership/center")), context,
        [done = std::move(done)](Result<QJsonValue> result) {
            if (!result.ok())
                return done(Result<MembershipCenter>::failureOf(result));
            done(Result<MembershipCenter>::success(membershipCenterFromJson(result.value())));
        });
}

void BillingApi::submitMembershipOrder(const QJsonValue &planId, const QJsonValue &levelId,
                                       QObject *context, ServiceCallback<PaymentOrder> done) {
    submitOrder(
        ServiceCall::withJson("POST", QStringLiteral("/api/membership/submitOrder"),
                              {{"planId", planId}, {"levelId", levelId}, {"payType", kPayType}}),
        context, std::move(done));
}

// Common end of the three submit methods, which differ only in path and body; each answer is read
// as the same order fields.
void BillingApi::submitOrder(const ServiceCall &call, QObject *context,
                             ServiceCallback<PaymentOrder> done) {
    m_client.request(call, context, [done = std::move(done)](Result<QJsonValue> result) {
        if (!result.ok())
            return done(Result<PaymentOrder>::failureOf(result));
        const QJsonObject data = result.value().toObject();
        PaymentOrder order{field(data, "orderId"), JsonRead::text(field(data, "orderNo")),
                           JsonRead::number(field(data, "orderAmount"))};
        // Later payment requests identify the order by this id, so an answer without one is a
        // failure even though the request succeeded. Only missing or null is refused: 0 or an
        // empty text passes. A missing orderNo or orderAmount is accepted.
        if (order.orderId.isUndefined() || order.orderId.isNull())
            return done(Result<PaymentOrder>::failure(kIncompleteAnswerText));
        done(Result<PaymentOrder>::success(order));
    });
}

// The origin must be the one the order was created under, since the id is sent together with it.
void BillingApi::prepayOrder(const QJsonValue &orderId, OrderOrigin origin, QObject *context,
                             ServiceCallback<QString> done) {
    m_client.request(
        ServiceCall::withJson(
            "POST", QStringLiteral("/api/pay/prepay"),
            {{"orderId", orderId}, {"payType", kPayType}, {"from", originText(origin)}}),
        context, [done = std::move(done)](Result<QJsonValue> result) {
            if (!result.ok())
                return done(Result<QString>::failureOf(result));
            // An answer without qrCode still ends in success, with an empty address, so callers
            // must test the text as well as the result.
            const QJsonObject qrCode = field(result.value().toObject(), "qrCode").toObject();
            done(Result<QString>::success(JsonRead::text(field(qrCode, "code_url"))));
        });
}

// Asks once and does not wait for payment; a caller that wants to follow an order has to call
// again. Despite the name, it serves membership orders too, through origin.
void BillingApi::getRechargePayResult(const QJsonValue &orderId, OrderOrigin origin,
                                      QObject *context, ServiceCallback<PayResult> done) {
    // A query holds only text, so the id is converted here, whereas prepayOrder sends it in its
    // JSON type.
    const QString path =
        ServiceCall::pathWithQuery(QStringLiteral("/api/pay/getPayResult"),
                                   {{QStringLiteral("orderId"), JsonRead::text(orderId)},
                                    {QStringLiteral("from"), originText(origin)}});
    m_client.request(ServiceCall::get(path), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         if (!result.ok())
                             return done(Result<PayResult>::failureOf(result));
                         const QJsonObject data = result.value().toObject();
                         // Either field is enough: {"payStatus": 0, "payState": 1} counts as paid.
                         // If neither is 1, the result is a success with paid false, so "not paid
                         // yet" stays distinct from a failed request.
                         const bool paid = JsonRead::number(field(data, "payStatus")) == 1 ||
                                           JsonRead::number(field(data, "payState")) == 1;
                         done(Result<PayResult>::success({paid}));
                     });
}
