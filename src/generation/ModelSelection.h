#pragma once

#include "AiConfig.h"

#include <QString>
#include <QStringList>

// Choosing models and the channel a request goes to.
namespace ModelSelection {

/// A normalised channel: format "gemini" only when given exactly so, else "openai"; the id
/// trimmed or a new random id; the name trimmed or "新渠道"; the base address trimmed or the
/// format's default; the models as unique names.
ModelChannel createModelChannel(const ModelChannel &partial);
/// "image" → imageModels, "video" → videoModels, "text" → textModels, anything else → models.
QStringList selectableModelsByCapability(const AiConfig &config, const QString &capability);
/// A copy of `config` for one request: `model` is the model name of `reference` (of
/// config.model when empty); baseUrl, apiKey and apiFormat come from the channel of that
/// reference (its own channel, else the first listing a bare name, else the first channel,
/// else one built from the legacy fields).
AiConfig resolveModelRequestConfig(const AiConfig &config, const QString &reference);
/// True when the model reference, trimmed, is not empty.
bool isAiConfigReady(const AiConfig &config, const QString &model);

} // namespace ModelSelection
