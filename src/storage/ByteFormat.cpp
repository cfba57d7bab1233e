/*
 * Divides by 1024 until the value drops below 1024 or the unit reaches GB, so larger counts stay
 * in GB.
 */
#include "ByteFormat.h"

#include <cmath>

QString formatBytes(double bytes) {
    if (!std::isfinite(bytes) || bytes <= 0)
        return {};
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    constexpr int lastUnit = 3;
    int unit = 0;
    double value = bytes;
    while (value >= 1024 && unit < lastUnit) {
        value /= 1024;
        ++unit;
    }
    // 2560 gives "2.5 KB", 20480 gives "20 KB".
    const int decimals = (value >= 10 || unit == 0) ? 0 : 1;
    return QStringLiteral("%1 %2").arg(QString::number(value, 'f', decimals),
                                       QLatin1String(units[unit]));
}
