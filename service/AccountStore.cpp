/*
 * Stores accounts, sign-in tokens, point balances and the account log through `ServiceDatabase`.
 * Points move through `changePoints`, which writes the new balance and its log line together; the
 * registration gift and zero-point entries take the same path. Methods that decide from what they
 * read and then write do both inside a `Transaction`, and these nest: `registerUser` opens one
 * around `insertUser`, which opens one around `changePoints`. Such a method must reach `commit()`
 * on its success path after writing. Expiry times and timestamps come from the injected clock.
 */
#include "AccountStore.h"

#include "AccountRules.h"
#include "BillingCatalog.h"
#include "Secrets.h"
#include "ServiceDatabase.h"

#include <QUuid>

namespace {

const QString kWrongCredentials = QStringLiteral("用户名或密码错误");

// `readUser` reads these columns by position, so a change in their order or number must be made in
// both places. The trailing space lets callers append their WHERE clause directly.
constexpr const char *kUserColumns =
    "SELECT id, public_id, username, nickname, avatar, power, membership_level, "
    "membership_expire_ms, billing_preference, is_tester, wechat_openid FROM users ";

UserRow readUser(const Statement &row) {
    UserRow user;
    user.id = row.integer(0);
    user.publicId = row.text(1);
    user.username = row.text(2);
    user.nickname = row.text(3);
    user.avatar = row.text(4);
    user.power = row.integer(5);
    user.membershipLevel = int(row.integer(6));
    user.membershipExpireMs = row.integer(7);
    user.billingPreference = row.text(8);
    user.isTester = row.integer(9) != 0;
    // NULL becomes an empty string, which `userJson` reads as not linked.
    user.openId = row.isNull(10) ? QString() : row.text(10);
    return user;
}

// A hash to check unknown names against, so that a wrong name costs as long as a wrong
// password and does not reveal which names exist.
const QString &decoyHash() {
    // Made on the first call and then kept, so later unknown names cost one verification and no
    // extra hashing. The random password behind it is not kept.
    static const QString hash = Secrets::hashPassword(Secrets::randomToken()).value_or(QString());
    return hash;
}

} // namespace

// The four values are action, type code, description and source. An empty source is left out of
// the account log's JSON. Both gift kinds share the action "gift" and code 3, so filtering by
// "gift" lists them together and only the description differs.
LedgerEntry LedgerKinds::registrationGift() {
    return {QStringLiteral("gift"), 3, QStringLiteral("注册赠送"), {}};
}

LedgerEntry LedgerKinds::adminGift() {
    return {QStringLiteral("gift"), 3, QStringLiteral("系统赠送"), {}};
}

LedgerEntry LedgerKinds::recharge() {
    return {QStringLiteral("recharge"), 1, QStringLiteral("充值到账"), {}};
}

LedgerEntry LedgerKinds::membership(const QString &what) {
    return {QStringLiteral("membership"), 4, QStringLiteral("开通会员"), what};
}

LedgerEntry LedgerKinds::consumption(const QString &what) {
    return {QStringLiteral("consume"), 2, QStringLiteral("消费"), what};
}

LedgerEntry LedgerKinds::refund(const QString &what) {
    return {QStringLiteral("refund"), 5, QStringLiteral("失败退还"), what};
}

// The database is held by reference and must outlive the store.
AccountStore::AccountStore(ServiceDatabase &db, Clock clock, qint64 initialPoints)
    : m_db(db)
    , m_clock(std::move(clock))
    , m_initialPoints(initialPoints) {}

// Expects the caller to have checked the name and that it is free. The transaction keeps the new
// row and its gift together, so no account is left without its opening points if a step throws.
qint64 AccountStore::insertUser(const QString &username, const QString &passwordHash,
                                const QString &nickname, const QString &openId) {
    Transaction transaction(m_db);
    Statement insert(m_db, "INSERT INTO users (public_id, username, password_hash, nickname, "
                           "wechat_openid, created_ms) VALUES (?, ?, ?, ?, ?, ?)");
    // An empty hash or identity is stored as NULL, not as an empty string. `verifyLogin` treats a
    // NULL hash as an account without a password, and accounts without an identity share no value
    // that a lookup could match.
    insert.bind(1, QUuid::createUuid().toString(QUuid::WithoutBraces))
        .bind(2, username)
        .bind(3, passwordHash.isEmpty() ? Statement::Value(nullptr) : passwordHash)
        .bind(4, nickname)
        .bind(5, openId.isEmpty() ? Statement::Value(nullptr) : openId)
        .bind(6, m_clock());
    insert.run();
    const qint64 id = insert.lastInsertId();
    // With no initial points this is skipped, so the log does not begin with a gift of 0.
    if (m_initialPoints > 0)
        changePoints(id, m_initialPoints, LedgerKinds::registrationGift());
    transaction.commit();
    return id;
}

Result<qint64> AccountStore::registerUser(const QString &username, const QString &password,
                                          const QString &confirmation) {
    // All three checks run when the list is built, and the first problem in list order is
    // reported: a bad name hides a bad password.
    for (const auto &problem :
         {AccountRules::checkUsername(username), AccountRules::checkPassword(password),
          AccountRules::checkConfirmation(password, confirmation)}) {
        if (problem)
            return Result<qint64>::failure(*problem);
    }
    // This early look spares the slow hashing when the name is already taken; it does not reserve
    // the name.
    if (userByName(username))
        return Result<qint64>::failure(QStringLiteral("用户名已被注册"));
    // Hash before taking the database lock: hashing is the slow part.
    const std::optional<QString> hash = Secrets::hashPassword(password);
    if (!hash)
        return Result<qint64>::failure(QStringLiteral("服务繁忙，请稍后再试"));
    Transaction transaction(m_db);
    // Looks again because another registration may have taken the name while the password was
    // being hashed.
    if (userByName(username))
        return Result<qint64>::failure(QStringLiteral("用户名已被注册"));
    const qint64 id = insertUser(username, *hash, QString(), QString());
    transaction.commit();
    return Result<qint64>::success(id);
}

Result<qint64> AccountStore::verifyLogin(const QString &username, const QString &password) {
    QString stored;
    qint64 id = 0;
    {
        // The inner block ends the query before the slow password check, so the statement is not
        // held open meanwhile.
        Statement query(m_db, "SELECT id, password_hash FROM users WHERE username = ?");
        query.bind(1, username);
        if (query.next() && !query.isNull(1)) {
            id = query.integer(0);
            stored = query.text(1);
        }
    }
    // Reached for an unknown name and for an account without a password, such as one made by
    // `userForOpenId`. The result of the decoy check is dropped, as only its duration matters.
    if (stored.isEmpty()) {
        Secrets::verifyPassword(password, decoyHash());
        return Result<qint64>::failure(kWrongCredentials);
    }
    if (!Secrets::verifyPassword(password, stored))
        return Result<qint64>::failure(kWrongCredentials);
    return Result<qint64>::success(id);
}

// The search and the creation share one transaction, so the identity is looked up and linked as
// one step. A known identity returns early, having written nothing.
qint64 AccountStore::userForOpenId(const QString &openId) {
    Transaction transaction(m_db);
    {
        Statement query(m_db, "SELECT id FROM users WHERE wechat_openid = ?");
        query.bind(1, openId);
        if (query.next())
            return query.integer(0);
    }
    QString username;
    // Draws again until the name is free. "wx_" and 10 digits make 13 characters, which also fits
    // the rules for chosen names.
    do {
        username = QStringLiteral("wx_") + Secrets::randomDigits(10);
    } while (userByName(username));
    const qint64 id = insertUser(username, QString(), QStringLiteral("微信用户"), openId);
    transaction.commit();
    return id;
}

Result<void> AccountStore::linkOpenId(qint64 userId, const QString &openId) {
    Transaction transaction(m_db);
    Statement owner(m_db, "SELECT id FROM users WHERE wechat_openid = ?");
    owner.bind(1, openId);
    // A match on the same account is allowed, so linking an identity twice succeeds. The update
    // replaces whatever identity the account had before.
    if (owner.next() && owner.integer(0) != userId)
        return Result<void>::failure(QStringLiteral("该微信已关联其他账号"));
    Statement update(m_db, "UPDATE users SET wechat_openid = ? WHERE id = ?");
    update.bind(1, openId).bind(2, userId).run();
    transaction.commit();
    return Result<void>::success();
}

QString AccountStore::issueToken(qint64 userId, int terminal) {
    // The plain token exists only in this return value. It cannot be read back from the table
    // later, so a client that loses it has to sign in again.
    QString token = Secrets::randomToken();
    // Read once so that creation and expiry differ by exactly the lifetime of 30 days, or
    // 2,592,000,000 ms, which needs 64 bits.
    const qint64 now = m_clock();
    Statement insert(m_db, "INSERT INTO tokens (token_hash, user_id, terminal, created_ms, "
                           "expires_ms) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, Secrets::tokenHash(token))
        .bind(2, userId)
        .bind(3, terminal)
        .bind(4, now)
        .bind(5, now + kTokenLifetimeMs)
        .run();
    return token;
}

std::optional<qint64> AccountStore::authenticate(const QString &token) {
    // Bounds the length before hashing, so an oversized header costs no hashing or query.
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    // The row is found by the hash itself, so `tokenHash` must give the same output for the same
    // token each time. A token whose expiry equals the current time is already refused.
    Statement query(m_db, "SELECT user_id FROM tokens WHERE token_hash = ? AND expires_ms > ?");
    query.bind(1, Secrets::tokenHash(token)).bind(2, m_clock());
    if (!query.next())
        return std::nullopt;
    return query.integer(0);
}

std::optional<UserRow> AccountStore::user(qint64 userId) {
    // The joined string is a temporary that lives until the constructor has returned, so `c_str()`
    // stays valid during that call.
    Statement query(m_db, (std::string(kUserColumns) + "WHERE id = ?").c_str());
    query.bind(1, userId);
    if (!query.next())
        return std::nullopt;
    return readUser(query);
}

std::optional<UserRow> AccountStore::userByName(const QString &username) {
    Statement query(m_db, (std::string(kUserColumns) + "WHERE username = ?").c_str());
    query.bind(1, username);
    if (!query.next())
        return std::nullopt;
    return readUser(query);
}

Result<void> AccountStore::setNickname(qint64 userId, const QString &nickname) {
    // Trimming comes before the check, so a name of spaces fails as empty and outer spaces do not
    // count towards the 32. The trimmed text is also what gets stored.
    const QString trimmed = nickname.trimmed();
    if (const auto problem = AccountRules::checkNickname(trimmed))
        return Result<void>::failure(*problem);
    Statement update(m_db, "UPDATE users SET nickname = ? WHERE id = ?");
    update.bind(1, trimmed).bind(2, userId).run();
    return Result<void>::success();
}

void AccountStore::setAvatar(qint64 userId, const QString &avatar) {
    Statement update(m_db, "UPDATE users SET avatar = ? WHERE id = ?");
    update.bind(1, avatar).bind(2, userId).run();
}

// Level and expiry change in one statement because `activeLevel` needs both: a new level with an
// old expiry would count as 0.
void AccountStore::setMembership(qint64 userId, int level, qint64 expireMs) {
    Statement update(
        m_db, "UPDATE users SET membership_level = ?, membership_expire_ms = ? WHERE id = ?");
    update.bind(1, level).bind(2, expireMs).bind(3, userId).run();
}

Result<qint64> AccountStore::changePoints(qint64 userId, qint64 delta, const LedgerEntry &entry) {
    Transaction transaction(m_db);
    // The balance is read inside the transaction because the update below writes an absolute
    // value, not an increment. A balance read earlier could overwrite another change.
    const std::optional<UserRow> row = user(userId);
    if (!row)
        return Result<qint64>::failure(QStringLiteral("用户不存在"));
    // With 30 points and a delta of -50 this gives nothing, and the method returns before either
    // table is touched.
    const std::optional<qint64> balance = AccountRules::balanceAfter(row->power, delta);
    if (!balance)
        return Result<qint64>::failure(QStringLiteral("积分不足"));
    Statement update(m_db, "UPDATE users SET power = ? WHERE id = ?");
    update.bind(1, *balance).bind(2, userId).run();
    Statement log(m_db, "INSERT INTO account_logs (user_id, action, account_type, "
                        "account_type_desc, consume_source_desc, amount, balance_after, "
                        "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The amount keeps its sign, negative for spending, and the balance after it is stored too, so
    // a log line can be shown without adding up earlier ones.
    log.bind(1, userId)
        .bind(2, entry.action)
        .bind(3, entry.accountType)
        .bind(4, entry.accountTypeDesc)
        .bind(5, entry.consumeSourceDesc)
        .bind(6, delta)
        .bind(7, *balance)
        .bind(8, m_clock())
        .run();
    transaction.commit();
    return Result<qint64>::success(*balance);
}

void AccountStore::logMovement(qint64 userId, const LedgerEntry &entry) {
    // A delta of 0 rewrites the same balance and adds a line with amount 0. No line is written for
    // an unknown user.
    const Result<qint64> unchanged = changePoints(userId, 0, entry);
    Q_UNUSED(unchanged)
}

QJsonObject AccountStore::accountLog(qint64 userId, int page, int pageSize, const QString &action) {
    // The filter is fixed SQL text with a placeholder, and the action is bound as a value, so text
    // from the request never becomes part of the statement. The count and the page query use the
    // same filter, so the total matches the listed entries.
    const char *filter = action.isEmpty() ? "" : " AND action = ?";
    qint64 total = 0;
    {
        Statement count(
            m_db,
            (std::string("SELECT COUNT(*) FROM account_logs WHERE user_id = ?") + filter).c_str());
        count.bind(1, userId);
        if (!action.isEmpty())
            count.bind(2, action);
        if (count.next())
            total = count.integer(0);
    }
    Statement query(m_db, (std::string("SELECT id, action, account_type, account_type_desc, "
                                       "consume_source_desc, amount, balance_after, created_ms "
                                       "FROM account_logs WHERE user_id = ?") +
                           filter + " ORDER BY id DESC LIMIT ? OFFSET ?")
                              .c_str());
    // The positions shift with the filter: with it, limit and offset are parameters 3 and 4;
    // without it, 2 and 3.
    int index = 1;
    query.bind(index++, userId);
    if (!action.isEmpty())
        query.bind(index++, action);
    query.bind(index, pageSize);
    // Widened to 64 bits before multiplying so that a high page number cannot overflow an int.
    // Page 3 with 20 entries skips 40.
    query.bind(index + 1, qint64(page - 1) * pageSize);
    QJsonArray items;
    while (query.next()) {
        QJsonObject item{{"id", query.integer(0)},
                         {"action", query.text(1)},
                         {"accountType", query.integer(2)},
                         {"accountTypeDesc", query.text(3)},
                         {"amount", query.integer(5)},
                         {"balance", query.integer(6)},
                         {"createdAt", isoTime(query.integer(7))}};
        if (!query.text(4).isEmpty())
            item.insert("consumeSourceDesc", query.text(4));
        items.append(item);
    }
    return {{"items", items}, {"total", total}, {"page", page}, {"pageSize", pageSize}};
}

QJsonObject AccountStore::userJson(const UserRow &user) const {
    // The level is worked out once for the current time, so the level and expiry fields below
    // agree: after the membership runs out both are null, though the row still holds the old
    // values.
    const int level = user.activeLevel(m_clock());
    return {{"id", user.id},
            {"username", user.username},
            {"nickname", user.nickname},
            {"avatar", user.avatar},
            {"userNo", AccountRules::userNumber(user.id)},
            {"power", user.power},
            {"spendablePower", user.power},
            {"membershipLevel", level > 0 ? QJsonValue(BillingCatalog::levelJson(level))
                                          : QJsonValue(QJsonValue::Null)},
            {"membershipExpireAt",
             level > 0 ? QJsonValue(isoTime(user.membershipExpireMs)) : QJsonValue()},
            {"billingPreference", user.billingPreference},
            {"isTester", user.isTester},
            {"wechatLinked", !user.openId.isEmpty()}};
}
