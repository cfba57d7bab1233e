/*
 * Creates orders, hands out payment tickets for them and settles an order when its ticket is paid.
 * The three create methods fill an OrderRow and pass it to insert, which gives it an id and
 * number; nothing is credited at that point. createTicket then links a token to the order, and pay
 * follows that link back, marks the order paid and credits points or membership through
 * AccountStore. What gets credited is read from the stored order, so later changes to packages or
 * plans do not alter an order already made.
 */
#include "OrderStore.h"

#include "AccountStore.h"
#include "Secrets.h"
#include "ServiceDatabase.h"

#include <QDateTime>

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// readOrder reads these columns by position, so a column added, removed or moved here needs the
// same change there.
constexpr const char *kOrderColumns =
    "SELECT id, order_no, user_id, origin, amount_cents, power, give_power, membership_level, "
    "membership_days, description, paid FROM orders ";

OrderRow readOrder(const Statement &row) {
    // The values fill OrderRow in the order its fields are declared; reordering the struct would
    // put them in the wrong fields.
    return {row.text(0),         row.text(1),    row.integer(2),      row.text(3),
            row.integer(4),      row.integer(5), row.integer(6),      int(row.integer(7)),
            int(row.integer(8)), row.text(9),    row.integer(10) != 0};
}

} // namespace

OrderStore::OrderStore(ServiceDatabase &db, AccountStore &accounts, Clock clock)
    : m_db(db)
    , m_accounts(accounts)
    , m_clock(std::move(clock)) {}

// Takes the order by value and overwrites id and orderNo, so callers leave both empty and use the
// returned copy. The paid column is not listed, which leaves it to the table's default.
Result<OrderRow> OrderStore::insert(OrderRow order) {
    order.id = Secrets::randomId();
    // The time has a resolution of one second; the random digits tell apart orders made within the
    // same second.
    order.orderNo =
        QStringLiteral("YQ") +
        QDateTime::fromMSecsSinceEpoch(m_clock()).toString(QStringLiteral("yyyyMMddHHmmss")) +
        Secrets::randomDigits(6);
    Statement statement(m_db, "INSERT INTO orders (id, order_no, user_id, origin, amount_cents, "
                              "power, give_power, membership_level, membership_days, description, "
                              "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    statement.bind(1, order.id)
        .bind(2, order.orderNo)
        .bind(3, order.userId)
        .bind(4, order.origin)
        .bind(5, order.amountFen)
        .bind(6, order.power)
        .bind(7, order.givePower)
        .bind(8, order.membershipLevel)
        .bind(9, order.membershipDays)
        .bind(10, order.description)
        .bind(11, m_clock())
        .run();
    return Result<OrderRow>::success(order);
}

Result<OrderRow> OrderStore::createRecharge(qint64 userId,
                                            const BillingCatalog::RechargePackage &package) {
    OrderRow order;
    order.userId = userId;
    order.origin = QStringLiteral("recharge");
    order.amountFen = package.priceFen;
    order.power = package.power;
    order.givePower = package.givePower;
    // The description shows bought and bonus points as one sum, though the row keeps them apart.
    order.description = QStringLiteral("%1 积分").arg(package.power + package.givePower);
    return insert(order);
}

Result<OrderRow> OrderStore::createCustomRecharge(qint64 userId, int yuan) {
    OrderRow order;
    order.userId = userId;
    order.origin = QStringLiteral("recharge");
    // Amounts are kept in fen, 100 to the yuan: 50 yuan is stored as 5000. Widening before
    // multiplying keeps the product in 64 bits.
    order.amountFen = qint64(yuan) * 100;
    order.power = qint64(yuan) * BillingCatalog::pointsPerYuan(BillingCatalog::packages());
    order.description = QStringLiteral("自定义充值 %1 积分").arg(order.power);
    return insert(order);
}

Result<OrderRow> OrderStore::createMembership(qint64 userId,
                                              const BillingCatalog::MembershipPlan &plan,
                                              const BillingCatalog::PlanPrice &price) {
    const std::optional<UserRow> user = m_accounts.user(userId);
    if (!user)
        return Result<OrderRow>::failure(QStringLiteral("用户不存在"));
    // Only a strictly higher active level blocks the purchase. With level 2 active, level 1 is
    // refused, level 2 passes as a renewal and level 3 as an upgrade.
    if (user->activeLevel(m_clock()) > price.level)
        return Result<OrderRow>::failure(QStringLiteral("您当前已是更高等级会员，无法购买该等级"));
    OrderRow order;
    order.userId = userId;
    order.origin = QStringLiteral("membership");
    order.amountFen = price.priceFen;
    order.membershipLevel = price.level;
    order.membershipDays = plan.days;
    order.description = BillingCatalog::levelName(price.level) + QStringLiteral("（") + plan.name +
                        QStringLiteral("）");
    return insert(order);
}

std::optional<OrderRow> OrderStore::order(const QString &orderId, qint64 userId) {
    // Matching the user as well makes another user's order look the same as one that does not
    // exist.
    Statement query(m_db, (std::string(kOrderColumns) + "WHERE id = ? AND user_id = ?").c_str());
    query.bind(1, orderId).bind(2, userId);
    if (!query.next())
        return std::nullopt;
    return readOrder(query);
}

QString OrderStore::createTicket(const QString &orderId) {
    QString ticket = Secrets::randomToken(24);
    Statement insert(m_db,
                     "INSERT INTO pay_tickets (ticket, order_id, created_ms) VALUES (?, ?, ?)");
    insert.bind(1, ticket).bind(2, orderId).bind(3, m_clock()).run();
    return ticket;
}

std::optional<OrderRow> OrderStore::orderForTicket(const QString &ticket) {
    // For an unknown ticket the subquery yields NULL, which equals no id, so no row is found.
    Statement query(m_db, (std::string(kOrderColumns) +
                           "WHERE id = (SELECT order_id FROM pay_tickets WHERE ticket = ?)")
                              .c_str());
    query.bind(1, ticket);
    if (!query.next())
        return std::nullopt;
    return readOrder(query);
}

Result<OrderRow> OrderStore::pay(const QString &ticket) {
    // Opened before the lookup so that reading the order, marking it and crediting the account
    // belong together; the failure returns below leave without reaching commit.
    Transaction transaction(m_db);
    std::optional<OrderRow> order = orderForTicket(ticket);
    if (!order)
        return Result<OrderRow>::failure(QStringLiteral("支付二维码无效"));
    // An order may have several tickets, or one ticket may be opened twice; checking the order
    // itself keeps the credit from being given again.
    if (order->paid)
        return Result<OrderRow>::success(*order);
    const qint64 now = m_clock();
    Statement mark(m_db, "UPDATE orders SET paid = 1, paid_ms = ? WHERE id = ? AND paid = 0");
    mark.bind(1, now).bind(2, order->id).run();
    if (order->origin == QLatin1String("membership")) {
        const std::optional<UserRow> user = m_accounts.user(order->userId);
        if (!user)
            return Result<OrderRow>::failure(QStringLiteral("用户不存在"));
        // The same level extends the running term; another level starts a new one.
        const bool extends = user->activeLevel(now) == order->membershipLevel;
        // Extending counts from the current expiry: 30 days bought with 10 left end 40 days from
        // now. For another level the count starts now, so days left on the old level are not
        // added.
        const qint64 start = extends ? user->membershipExpireMs : now;
        m_accounts.setMembership(order->userId, order->membershipLevel,
                                 start + qint64(order->membershipDays) * kDayMs);
        m_accounts.logMovement(order->userId, LedgerKinds::membership(order->description));
    } else {
        // Every origin other than "membership" lands here and is credited as points, bonus
        // included.
        const Result<qint64> credited = m_accounts.changePoints(
            order->userId, order->power + order->givePower, LedgerKinds::recharge());
        if (!credited.ok())
            return Result<OrderRow>::failure(credited.error());
    }
    transaction.commit();
    // The copy was read before the update, so its flag is set by hand for the caller.
    order->paid = true;
    return Result<OrderRow>::success(*order);
}
