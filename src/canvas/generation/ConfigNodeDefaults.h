#pragma once

#include "AiConfig.h"

#include <QJsonObject>

// The model, size and count a new configuration node starts with, taken from the user's AI
// configuration.
namespace ConfigNodeDefaults {

/// `model` (the image model, else the general one), `size` and `count` (the canvas image count,
/// else the general count, normalised) of `config`.
QJsonObject metadata(const AiConfig &config);
/// The same from the program's configuration store (the default record before it exists).
QJsonObject metadata();

} // namespace ConfigNodeDefaults
