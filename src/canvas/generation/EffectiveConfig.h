#pragma once

#include "AiConfig.h"
#include "CanvasRecords.h"

namespace EffectiveConfig {

/// `current` with the run's fields overlaid, each from the first non-empty source: the node's
/// own field, then (for `model`) the capability default of `mode` ("image", "text", "video"),
/// then the configuration's field, then the default record's.
AiConfig of(const AiConfig &current, const CanvasNode &node, const QString &mode);

} // namespace EffectiveConfig
