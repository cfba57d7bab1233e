#pragma once

#include "AiConfig.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Merging the service's model catalogue ("llm", "text-to-image", "video", "audio" lists of
// entries with model, name, tags, isDefault, paramSchema) into the configuration.
namespace RemoteModels {

/// `config` with the catalogue applied: the first channel offers every catalogue model, the
/// per-capability lists follow the service's order, each default is re-chosen with
/// pickModel, schemas and display data are replaced and configVersion grows by one. A
/// catalogue without any model leaves `config` unchanged.
AiConfig apply(const AiConfig &config, const QJsonObject &remote);

/// The service default when it is offered; else the current choice when offered; else the
/// first offered entry with the current choice's model name; else the first entry; with
/// nothing offered, the current choice.
QString pickModel(const QString &current, const QStringList &offered,
                  const QString &serviceDefault);

} // namespace RemoteModels
