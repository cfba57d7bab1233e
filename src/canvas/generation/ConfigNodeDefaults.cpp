/*
 * Picks a new configuration node's starting settings, preferring the picture-specific value over
 * the general one.
 */
#include "ConfigNodeDefaults.h"

#include "CanvasRecords.h"
#include "ConfigStore.h"

namespace ConfigNodeDefaults {

QJsonObject metadata(const AiConfig &config) {
    // Trimming only decides the fallback: a value of spaces gives way to the general model, while
    // " m " is kept with its spaces.
    const QString model = config.imageModel.trimmed().isEmpty() ? config.model : config.imageModel;
    const QString count =
        config.canvasImageCount.trimmed().isEmpty() ? config.count : config.canvasImageCount;
    return {{QStringLiteral("model"), model},
            {QStringLiteral("size"), config.size},
            {QStringLiteral("count"), CanvasRecords::normalizeCount(count)}};
}

QJsonObject metadata() {
    const ConfigStore *store = ConfigStore::instance();
    return metadata(store ? store->config() : AiDefaults::config());
}

} // namespace ConfigNodeDefaults
