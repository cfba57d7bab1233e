#pragma once

#include <QString>
#include <optional>

// The rules an account must follow, apart from storage and HTTP. Each check returns the
// text to show, or nothing when the value passes.
namespace AccountRules {

/// 3 to 20 characters, each an ASCII letter, a digit or "_".
std::optional<QString> checkUsername(const QString &username);
/// At least 6 characters, at most 128.
std::optional<QString> checkPassword(const QString &password);
/// The password and its confirmation match.
std::optional<QString> checkConfirmation(const QString &password, const QString &confirmation);
/// A nickname after trimming: 1 to 32 characters, no control characters.
std::optional<QString> checkNickname(const QString &trimmedNickname);
/// A simulated WeChat identity: 1 to 64 of ASCII letters, digits, "_" and "-".
std::optional<QString> checkOpenId(const QString &openId);

/// The balance after adding `delta` (negative for spending); nothing when the balance would
/// drop below zero or overflow.
std::optional<qint64> balanceAfter(qint64 balance, qint64 delta);

/// The user number shown as UID for the account with row id `id`.
QString userNumber(qint64 id);

} // namespace AccountRules
