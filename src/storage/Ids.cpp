/*
 * Builds ids from random characters, a millisecond value passed in by the caller, or both. The
 * random forms share one drawing helper, and the checker accepts the same 64 characters that the
 * URL-safe generator draws from.
 */
#include "Ids.h"

#include <QRandomGenerator>

namespace {
constexpr char UrlSafeAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
constexpr char Base36Alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Draws characters from a power-of-two or other alphabet without modulo bias.
QString randomText(const char *alphabet, quint32 alphabetSize, int count) {
    QString text;
    text.reserve(count);
    QRandomGenerator *random = QRandomGenerator::system();
    // bounded(n) yields 0 to n - 1, so alphabetSize must leave out the string's closing zero: 36
    // for the base-36 alphabet, not 37.
    for (int i = 0; i < count; ++i)
        text.append(QLatin1Char(alphabet[random->bounded(alphabetSize)]));
    return text;
}

// Compares code units with ASCII ranges, so accented letters and non-Latin digits are refused.
bool isUrlSafe(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-';
}
} // namespace

namespace Ids {

QString randomId() {
    return randomText(UrlSafeAlphabet, 64, RandomIdLength);
}

bool isRandomId(QStringView text) {
    if (text.size() != RandomIdLength)
        return false;
    for (QChar c : text) {
        if (!isUrlSafe(c))
            return false;
    }
    return true;
}

QString randomBase36(int count) {
    return randomText(Base36Alphabet, 36, count);
}

QString placedNodeId(const QString &type, qint64 milliseconds) {
    // For example, type "text" at 1700000000000 could give "text-1700000000000-k3x9a".
    return QStringLiteral("%1-%2-%3").arg(type).arg(milliseconds).arg(randomBase36(5));
}

QString drawnConnectionId(qint64 milliseconds) {
    return QStringLiteral("conn-%1").arg(milliseconds);
}

} // namespace Ids
