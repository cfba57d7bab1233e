#pragma once

#include "ApiRouter.h"

#include <QJsonObject>
#include <QString>
#include <cmath>
#include <optional>

// Typed reads of request body fields: a field of the wrong type reads as missing.
namespace RequestFields {

inline std::optional<QString> text(const QJsonObject &body, const char *name) {
    const QJsonValue value = body.value(QLatin1String(name));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

/// A whole number, given as a number or as numeric text.
inline std::optional<qint64> integer(const QJsonObject &body, const char *name) {
    const QJsonValue value = body.value(QLatin1String(name));
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 9e15)
        return std::nullopt;
    return qint64(number);
}

/// The failure for a field that is missing or of the wrong type.
inline ApiReply invalid(const char *name) {
    return ApiReply::failure(400, QStringLiteral("参数错误：%1").arg(QLatin1String(name)));
}

} // namespace RequestFields
