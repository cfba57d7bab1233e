/*
 * Parses version text into three numbers and a list of pre-release parts, and orders two such
 * versions. Validation happens in parse(), which returns nothing for malformed text; compare()
 * relies on it, since it converts numeric parts without checking them again. Build metadata is
 * matched but not captured, so it affects neither the order nor toString().
 */
#include "SemanticVersion.h"

#include <QRegularExpression>

namespace {

// QChar::isDigit() also accepts digits of other scripts, hence the extra ASCII limit. An empty
// part is not a number.
bool isNumeric(const QString &part) {
    for (const QChar c : part) {
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    return !part.isEmpty();
}

// Numbers: no leading zeros, and small enough to compare as integers.
std::optional<quint64> numberOf(const QString &part) {
    // A number of at most 18 digits fits in 64 bits, so the conversion below cannot overflow.
    if (!isNumeric(part) || (part.size() > 1 && part.startsWith(QLatin1Char('0'))) ||
        part.size() > 18)
        return std::nullopt;
    return part.toULongLong();
}

int compareParts(const QString &a, const QString &b) {
    const bool aNumber = isNumeric(a);
    const bool bNumber = isNumeric(b);
    // Two numbers compare by value, so 2 comes before 10, although as text "10" would sort before
    // "2". A numeric part ranks below one with letters.
    if (aNumber && bNumber) {
        const quint64 x = a.toULongLong();
        const quint64 y = b.toULongLong();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^v?([0-9]+)\\.([0-9]+)\\.([0-9]+)"
                       "(?:-([0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*))?"
                       "(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    const auto major = numberOf(match.captured(1));
    const auto minor = numberOf(match.captured(2));
    const auto patch = numberOf(match.captured(3));
    if (!major || !minor || !patch)
        return std::nullopt;
    version.m_major = *major;
    version.m_minor = *minor;
    version.m_patch = *patch;
    if (match.hasCaptured(4)) {
        version.m_preRelease = match.captured(4).split(QLatin1Char('.'));
        // Purely numeric parts must obey the same limits as the main numbers: "1.0.0-01" is
        // refused, while "1.0.0-0a" passes because it is not numeric.
        for (const QString &part : version.m_preRelease) {
            if (isNumeric(part) && !numberOf(part))
                return std::nullopt;
        }
    }
    return version;
}

int SemanticVersion::compare(const SemanticVersion &other) const {
    for (const auto &[a, b] : {std::pair{m_major, other.m_major}, std::pair{m_minor, other.m_minor},
                               std::pair{m_patch, other.m_patch}}) {
        if (a != b)
            return a < b ? -1 : 1;
    }
    // The three numbers are equal here. Two releases tie, and otherwise the side without a
    // pre-release is the higher one: 1.2.3 is above 1.2.3-beta.
    if (m_preRelease.isEmpty() || other.m_preRelease.isEmpty())
        return m_preRelease.isEmpty() == other.m_preRelease.isEmpty()
                   ? 0
                   : (m_preRelease.isEmpty() ? 1 : -1);
    for (qsizetype i = 0; i < qMin(m_preRelease.size(), other.m_preRelease.size()); ++i) {
        if (const int order = compareParts(m_preRelease.at(i), other.m_preRelease.at(i)))
            return order;
    }
    // All shared parts are equal, so the longer list wins: "beta" is below "beta.1".
    const qsizetype a = m_preRelease.size();
    const qsizetype b = other.m_preRelease.size();
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString SemanticVersion::toString() const {
    QString text = QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch);
    if (!m_preRelease.isEmpty())
        text += QLatin1Char('-') + m_preRelease.join(QLatin1Char('.'));
    return text;
}
