#pragma once

#include <QDateTime>
#include <functional>

// Milliseconds since the epoch. The service reads time only through a Clock, so tests can
// move it.
using Clock = std::function<qint64()>;

inline Clock systemClock() {
    return [] { return QDateTime::currentMSecsSinceEpoch(); };
}

/// ISO-8601 UTC text of a clock reading, as the service's answers carry times.
inline QString isoTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}
