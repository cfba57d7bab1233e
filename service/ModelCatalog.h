#pragma once

#include <QJsonObject>
#include <QString>

// The model catalogue the service ships (data/catalog.json): the lists clients pick models
// from, and what one generation of each model costs.
namespace ModelCatalog {

/// The lists "llm", "text-to-image", "video" and "audio", as clients receive them.
const QJsonObject &json();

/// Points one generation of `model` costs in catalogue list `list`: the entry's `price`; a
/// model the list does not name costs what the list's default model costs.
qint64 price(const QString &list, const QString &model);

} // namespace ModelCatalog
