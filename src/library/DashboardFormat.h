#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// The dashboard's number, rate, rank and time formats.
namespace DashboardFormat {

/// Below 1,000 the number itself; else thousands with "K": whole when the quotient is 10 or
/// more, else one decimal with a trailing ".0" dropped (1500 -> "1.5K", 9999 -> "10K").
QString compactCount(qint64 count);
/// Fraction × 100 with one decimal and "%" (0.9876 -> "98.8%").
QString successRate(double fraction);
/// "🥇", "🥈", "🥉" for ranks 1 to 3, else the number.
QString rankMark(int rank);
/// Points with the thousands separators of `locale`.
QString points(qint64 value, const QLocale &locale = QLocale::system());
/// "#" and the rank, or "—" when there is none.
QString myRank(std::optional<int> rank);
/// Local "yyyy/MM/dd HH:mm" of an ISO time; "无会员" when there is none or it does not parse.
QString membershipExpiry(const QString &isoTime);
/// Local "HH:mm:ss" of the moment an answer arrived.
QString updateTime(qint64 msSinceEpoch);
/// `modelLabel` when given, else the label of a known model id; empty for none.
QString modelLabel(const QString &modelLabel, const QString &model);

} // namespace DashboardFormat
