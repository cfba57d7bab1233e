/*
 * Turns raw dashboard values into display strings through free functions that keep no state
 * between calls, apart from one lookup table built on first use. Input that can't be shown, such
 * as a non-finite rate or an unparsable time, gets a fixed substitute instead of an error.
 */
#include "DashboardFormat.h"

#include "LibraryTexts.h"

#include <QHash>
#include <cmath>

namespace DashboardFormat {

QString compactCount(qint64 count) {
    if (count < 1000)
        return QString::number(count);
    // Thousands is the largest unit and halves round up: 10500 is 10.5 and gives "11K", while
    // 1,500,000 gives "1500K".
    const double thousands = double(count) / 1000.0;
    if (thousands >= 10)
        return QString::number(qint64(std::round(thousands))) + QLatin1Char('K');
    QString text = QString::number(std::round(thousands * 10) / 10, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + QLatin1Char('K');
}

QString successRate(double fraction) {
    // NaN and infinity, which a division by zero yields, count as 0 and show as "0.0%".
    if (!std::isfinite(fraction))
        fraction = 0;
    return QString::number(fraction * 100, 'f', 1) + QLatin1Char('%');
}

QString rankMark(int rank) {
    switch (rank) {
    case 1:
        return QStringLiteral("🥇");
    case 2:
        return QStringLiteral("🥈");
    case 3:
        return QStringLiteral("🥉");
    default:
        return QString::number(rank);
    }
}

QString points(qint64 value, const QLocale &locale) {
    QLocale grouped = locale;
    // The option is cleared on a copy, so a locale set to omit separators still groups the digits
    // and the caller's locale stays as it was.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}

QString myRank(std::optional<int> rank) {
    return rank ? QLatin1Char('#') + QString::number(*rank) : QStringLiteral("—");
}

QString membershipExpiry(const QString &isoTime) {
    const QDateTime at = QDateTime::fromString(isoTime.trimmed(), Qt::ISODateWithMs);
    if (!at.isValid())
        return LibraryTexts::noMembership();
    return at.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString updateTime(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("HH:mm:ss"));
}

QString modelLabel(const QString &label, const QString &model) {
    if (!label.isEmpty())
        return label;
    static const QHash<QString, QString> known{
        {QStringLiteral("videos-fast"), QStringLiteral("fast 480P")},
        {QStringLiteral("videos-fast-720p"), QStringLiteral("fast 720P")},
        {QStringLiteral("videos-mini"), QStringLiteral("mini 480P")},
        {QStringLiteral("videos-mini-720p"), QStringLiteral("mini 720P")},
        {QStringLiteral("videos-standard"), LibraryTexts::modelStandard480()},
        {QStringLiteral("videos-standard-720p"), LibraryTexts::modelStandard720()},
        {QStringLiteral("br-gpt-image-2"), LibraryTexts::pictures()},
        {QStringLiteral("br-gpt-image-2-pro"), LibraryTexts::modelPicture4k()},
        {QStringLiteral("uu-Seedance-2.0"), QStringLiteral("sd2.0 720P")},
    };
    // Ids match exactly here, case included. This lookup must come before the substring test
    // below, which would turn "uu-Seedance-2.0" into "sd2.0" and lose its resolution.
    if (const auto it = known.constFind(model); it != known.cend())
        return *it;
    if (model.contains(QLatin1String("seedance"), Qt::CaseInsensitive))
        return QStringLiteral("sd2.0");
    return {};
}

} // namespace DashboardFormat
