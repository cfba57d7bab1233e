/*
 * Reads JSON fields without ever failing: a value of an unexpected type turns into empty text, a
 * fallback or false.
 */
#include "JsonRead.h"

#include <QLocale>
#include <cmath>

QString JsonRead::text(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    // The shortest form that reads back as the same double: 5.0 gives "5", 0.1 gives "0.1".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    return {};
}

double JsonRead::number(const QJsonValue &value, double fallback) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return fallback;
}

bool JsonRead::truthy(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0 && !std::isnan(value.toDouble());
    case QJsonValue::String:
        // Only the length counts, so the texts "0" and "false" are true.
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return false;
    }
    return false;
}

// An empty string, 0 and false count as present; only a missing key and null do not.
bool JsonRead::present(const QJsonObject &object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}
