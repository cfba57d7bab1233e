#pragma once

#include "BillingCatalog.h"
#include "Clock.h"
#include "Result.h"

#include <QString>
#include <optional>

class AccountStore;
class ServiceDatabase;

// One order as stored.
struct OrderRow {
    QString id;
    QString orderNo;
    qint64 userId = 0;
    /// "recharge" or "membership".
    QString origin;
    qint64 amountFen = 0;
    qint64 power = 0;
    qint64 givePower = 0;
    int membershipLevel = 0;
    int membershipDays = 0;
    QString description;
    bool paid = false;
};

// Orders and their simulated WeChat Pay: a prepay hands out a ticket, and opening the
// ticket's address pays the order once, crediting points or membership.
class OrderStore {
public:
    OrderStore(ServiceDatabase &db, AccountStore &accounts, Clock clock);

    Result<OrderRow> createRecharge(qint64 userId, const BillingCatalog::RechargePackage &package);
    Result<OrderRow> createCustomRecharge(qint64 userId, int yuan);
    Result<OrderRow> createMembership(qint64 userId, const BillingCatalog::MembershipPlan &plan,
                                      const BillingCatalog::PlanPrice &price);

    /// The order `orderId` of `userId`.
    std::optional<OrderRow> order(const QString &orderId, qint64 userId);
    /// A new payment ticket for an order.
    QString createTicket(const QString &orderId);
    /// The order a ticket pays, when the ticket exists.
    std::optional<OrderRow> orderForTicket(const QString &ticket);
    /// Pays the ticket's order: credits points (recharge) or extends the membership, and
    /// writes the account log, all in one transaction. Paying a paid order changes nothing.
    Result<OrderRow> pay(const QString &ticket);

private:
    Result<OrderRow> insert(OrderRow order);

    ServiceDatabase &m_db;
    AccountStore &m_accounts;
    Clock m_clock;
};
