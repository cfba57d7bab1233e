/*
 * Prices a model from a JSON catalogue compiled into the program's resources. json() parses the
 * resource on its first call and keeps the result for the life of the process; if opening or
 * parsing fails, that result is an empty object and price() answers with the fallback of 1 point.
 */
#include "ModelCatalog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Charged when the catalogue gives no price at all, so that nothing is free by mistake.
constexpr qint64 kFallbackPrice = 1;

qint64 entryPrice(const QJsonObject &entry) {
    // A missing or non-numeric price reads as -1 and so takes the fallback, while an explicit 0
    // stays free.
    const double price = entry.value(QLatin1String("price")).toDouble(-1);
    return price >= 0 ? qint64(price) : kFallbackPrice;
}

} // namespace

const QJsonObject &ModelCatalog::json() {
    static const QJsonObject loaded = [] {
        QFile file(QStringLiteral(":/yunque-service/catalog.json"));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return loaded;
}

qint64 ModelCatalog::price(const QString &list, const QString &model) {
    const QJsonArray entries = json().value(list).toArray();
    QJsonObject first;
    QJsonObject byDefault;
    // An exact model match wins at once; otherwise the first entry flagged isDefault decides, then
    // the first non-empty entry.
    for (const QJsonValue value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("model")).toString() == model)
            return entryPrice(entry);
        if (first.isEmpty())
            first = entry;
        if (byDefault.isEmpty() && entry.value(QLatin1String("isDefault")).toBool())
            byDefault = entry;
    }
    if (!byDefault.isEmpty())
        return entryPrice(byDefault);
    return first.isEmpty() ? kFallbackPrice : entryPrice(first);
}
