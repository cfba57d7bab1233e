#pragma once

#include <QJsonObject>

// The model, size and count a new configuration node starts with. They come from the default AI
// configuration until the model configuration store exists; this is the one place to swap.
namespace ConfigNodeDefaults {

/// `model` (the image model, else the general one), `size` and `count` (the canvas image count,
/// else the general count, normalised).
QJsonObject metadata();

} // namespace ConfigNodeDefaults
