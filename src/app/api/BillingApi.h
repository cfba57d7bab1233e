#pragma once

#include "ServiceClient.h"

#include <QJsonValue>
#include <QList>
#include <QString>

// A membership level as the service describes it.
struct MembershipLevelInfo {
    QString name;
    int level = 0;
    /// Picture address; may be service-relative.
    QString icon;

    static MembershipLevelInfo fromJson(const QJsonObject &object);
};

// A recharge package.
struct RechargePackage {
    /// Sent back as it came (number or text) when the package is bought.
    QJsonValue id;
    double power = 0;
    double givePower = 0;
    /// Yuan; NaN when the service sent no number.
    double sellPrice = 0;
    QString label;
};

struct RechargeCenter {
    QList<RechargePackage> rechargeRule;
    QString rechargeExplain;
    bool rechargeStatus = true;
};

// One price entry of a membership plan.
struct MembershipPrice {
    bool status = false;
    /// Set when the entry names a level.
    std::optional<MembershipLevelInfo> level;
    QJsonValue levelId;
    /// Yuan; 0 when the service sent no number.
    double salesPrice = 0;
    QString label;
};

struct MembershipPlan {
    QJsonValue id;
    QString name;
    QString label;
    QList<MembershipPrice> billing;
};

struct MembershipCenter {
    QList<MembershipPlan> plans;
    bool membershipStatus = true;
    /// userSubscription.level.level; 0 when missing or not a number.
    int currentLevel = 0;
};

// An order waiting for payment.
struct PaymentOrder {
    QJsonValue orderId;
    QString orderNo;
    /// Yuan; 0 when missing or not a number, so that callers show their own price.
    double orderAmount = 0;
};

// Where an order came from; the payment requests carry it as `from`.
enum class OrderOrigin { Recharge, Membership };

struct PayResult {
    /// `payStatus` or `payState` equals 1.
    bool paid = false;
};

// Recharge, membership and WeChat Pay.
class BillingApi {
public:
    /// `payType` of every order: WeChat Pay.
    static constexpr int kPayType = 1;

    explicit BillingApi(ServiceClient &client = ServiceClient::instance())
        : m_client(client) {}

    void getRechargeCenter(QObject *context, ServiceCallback<RechargeCenter> done);
    void submitRecharge(const QJsonValue &packageId, QObject *context,
                        ServiceCallback<PaymentOrder> done);
    /// `amount` in whole yuan.
    void submitCustomRecharge(int amount, QObject *context, ServiceCallback<PaymentOrder> done);
    void getMembershipCenter(QObject *context, ServiceCallback<MembershipCenter> done);
    void submitMembershipOrder(const QJsonValue &planId, const QJsonValue &levelId,
                               QObject *context, ServiceCallback<PaymentOrder> done);
    /// The address of the payment QR picture (`qrCode.code_url`); empty when the answer has
    /// none, which the caller reports in its own words.
    void prepayOrder(const QJsonValue &orderId, OrderOrigin origin, QObject *context,
                     ServiceCallback<QString> done);
    void getRechargePayResult(const QJsonValue &orderId, OrderOrigin origin, QObject *context,
                              ServiceCallback<PayResult> done);

    static QString originText(OrderOrigin origin);
    static RechargeCenter rechargeCenterFromJson(const QJsonValue &data);
    static MembershipCenter membershipCenterFromJson(const QJsonValue &data);

private:
    void submitOrder(const ServiceCall &call, QObject *context, ServiceCallback<PaymentOrder> done);

    ServiceClient &m_client;
};
