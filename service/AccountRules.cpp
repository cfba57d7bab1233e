/*
 * Checks account input and does the arithmetic for balances and user numbers, without reading or
 * writing anything. The checks test their conditions in order and stop at the first failure, so
 * emptiness gets its own message where there is one. Lengths are `QString` sizes, which count
 * UTF-16 units, so an emoji outside the basic plane counts as two.
 */
#include "AccountRules.h"

#include <QtNumeric>

namespace {

// Compares code units with ASCII ranges because `QChar::isLetter` would also accept accented,
// Chinese or full-width characters.
bool isAsciiWordCharacter(QChar c, bool allowHyphen) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           (allowHyphen && u == '-');
}

} // namespace

std::optional<QString> AccountRules::checkUsername(const QString &username) {
    if (username.isEmpty())
        return QStringLiteral("请输入用户名");
    if (username.size() < 3 || username.size() > 20)
        return QStringLiteral("用户名为3-20位字母、数字或下划线");
    for (QChar c : username) {
        if (!isAsciiWordCharacter(c, false))
            return QStringLiteral("用户名为3-20位字母、数字或下划线");
    }
    return std::nullopt;
}

std::optional<QString> AccountRules::checkPassword(const QString &password) {
    if (password.isEmpty())
        return QStringLiteral("请输入密码");
    if (password.size() < 6)
        return QStringLiteral("密码至少6位");
    if (password.size() > 128)
        return QStringLiteral("密码不能超过128位");
    return std::nullopt;
}

std::optional<QString> AccountRules::checkConfirmation(const QString &password,
                                                       const QString &confirmation) {
    if (confirmation.isEmpty())
        return QStringLiteral("请再次输入密码");
    if (confirmation != password)
        return QStringLiteral("两次密码不一致");
    return std::nullopt;
}

std::optional<QString> AccountRules::checkNickname(const QString &trimmedNickname) {
    if (trimmedNickname.isEmpty())
        return QStringLiteral("昵称不能为空");
    if (trimmedNickname.size() > 32)
        return QStringLiteral("昵称不能超过32个字符");
    // Format characters are invisible marks such as zero-width joiners and direction overrides,
    // which could make two names look alike or reorder the text around them. Emoji sequences built
    // with a joiner are refused as well.
    for (QChar c : trimmedNickname) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return QStringLiteral("昵称包含不可用的字符");
    }
    return std::nullopt;
}

std::optional<QString> AccountRules::checkOpenId(const QString &openId) {
    if (openId.isEmpty() || openId.size() > 64)
        return QStringLiteral("微信标识为1-64位字母、数字、下划线或连字符");
    for (QChar c : openId) {
        if (!isAsciiWordCharacter(c, true))
            return QStringLiteral("微信标识为1-64位字母、数字、下划线或连字符");
    }
    return std::nullopt;
}

std::optional<qint64> AccountRules::balanceAfter(qint64 balance, qint64 delta) {
    qint64 result = 0;
    // The overflow test comes first, so `result` is judged only when the sum is valid. A balance
    // of 50 with -50 gives 0 and passes; with -80 it would be -30 and gives nothing.
    if (qAddOverflow(balance, delta, &result) || result < 0)
        return std::nullopt;
    return result;
}

QString AccountRules::userNumber(qint64 id) {
    // Row id 42 becomes "10000042". Numbers keep eight digits up to id 89,999,999.
    return QString::number(10000000 + id);
}
