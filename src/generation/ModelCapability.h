#pragma once

#include <QString>

// What a model produces, judged from its name.
enum class ModelCapability { Text, Image, Video, Audio };

namespace ModelCapabilities {

/// Video, audio, image or text by the words in the lower-cased model name of `reference`;
/// video words win over audio words, and both over image words.
ModelCapability of(const QString &reference);

} // namespace ModelCapabilities
