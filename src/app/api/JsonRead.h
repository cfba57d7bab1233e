#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Lenient readers for fields of service answers, which may be missing or of another type.
namespace JsonRead {

/// Text of a string, or of a number written without a needless fraction; else empty.
QString text(const QJsonValue &value);
/// A number, or numeric text ("30.00"); else `fallback`.
double number(const QJsonValue &value, double fallback = 0);
/// Truth as JavaScript sees it: false for a missing value, null, false, 0 and "".
bool truthy(const QJsonValue &value);
/// True when `key` holds something other than null.
bool present(const QJsonObject &object, QLatin1String key);

} // namespace JsonRead
