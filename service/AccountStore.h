#pragma once

#include "Clock.h"
#include "Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class ServiceDatabase;

// One account as stored.
struct UserRow {
    qint64 id = 0;
    QString publicId;
    QString username;
    QString nickname;
    QString avatar;
    qint64 power = 0;
    int membershipLevel = 0;
    qint64 membershipExpireMs = 0;
    QString billingPreference;
    bool isTester = false;
    QString openId;

    /// The membership level while it has not run out, else 0.
    int activeLevel(qint64 nowMs) const { return membershipExpireMs > nowMs ? membershipLevel : 0; }
};

// One movement of points for the account log.
struct LedgerEntry {
    QString action;
    int accountType = 0;
    QString accountTypeDesc;
    QString consumeSourceDesc;
};

// The account log's kinds of movement: `action` filter value, type code and description.
namespace LedgerKinds {
LedgerEntry registrationGift();
LedgerEntry adminGift();
LedgerEntry recharge();
LedgerEntry membership(const QString &what);
LedgerEntry consumption(const QString &what);
/// Points of a failed generation given back.
LedgerEntry refund(const QString &what);
} // namespace LedgerKinds

// Accounts, their sign-in tokens, points and account log.
class AccountStore {
public:
    static constexpr qint64 kTokenLifetimeMs = 30LL * 24 * 3600 * 1000;

    AccountStore(ServiceDatabase &db, Clock clock, qint64 initialPoints);

    /// Creates an account after checking the name and password rules; gives its id.
    Result<qint64> registerUser(const QString &username, const QString &password,
                                const QString &confirmation);
    /// The account with this name and password.
    Result<qint64> verifyLogin(const QString &username, const QString &password);
    /// The account linked to this WeChat identity, created ("微信用户") when there is none.
    qint64 userForOpenId(const QString &openId);
    /// Links a WeChat identity to an account; fails when another account holds it.
    Result<void> linkOpenId(qint64 userId, const QString &openId);

    /// A new random token for the account; only its hash is stored.
    QString issueToken(qint64 userId, int terminal);
    /// The account a token belongs to, while the token has not expired.
    std::optional<qint64> authenticate(const QString &token);

    std::optional<UserRow> user(qint64 userId);
    std::optional<UserRow> userByName(const QString &username);
    Result<void> setNickname(qint64 userId, const QString &nickname);
    /// `avatar` must already be a path on this service, or empty.
    void setAvatar(qint64 userId, const QString &avatar);
    void setMembership(qint64 userId, int level, qint64 expireMs);

    /// Adds `delta` points (negative to spend) and writes the account log in one
    /// transaction; fails with "积分不足" rather than going below zero. Gives the balance.
    Result<qint64> changePoints(qint64 userId, qint64 delta, const LedgerEntry &entry);
    /// Writes a log line of 0 points (membership purchases).
    void logMovement(qint64 userId, const LedgerEntry &entry);

    /// One page of the account log, newest first; `action` filters when not empty.
    QJsonObject accountLog(qint64 userId, int page, int pageSize, const QString &action);

    /// The user record as the service answers it.
    QJsonObject userJson(const UserRow &user) const;

    qint64 now() const { return m_clock(); }

private:
    qint64 insertUser(const QString &username, const QString &passwordHash, const QString &nickname,
                      const QString &openId);

    ServiceDatabase &m_db;
    Clock m_clock;
    qint64 m_initialPoints;
};
