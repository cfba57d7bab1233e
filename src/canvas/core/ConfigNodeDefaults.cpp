/*
 * Builds the metadata a new configuration node starts with from fixed strings, preferring the
 * image-specific values and passing the count through CanvasRecords::normalizeCount.
 */
#include "ConfigNodeDefaults.h"

#include "CanvasRecords.h"

namespace ConfigNodeDefaults {

namespace {
// The defaults of the AI configuration record.
const QString DefaultModel = QStringLiteral("default::gpt-5.5");
const QString DefaultImageModel = QStringLiteral("default::rada-gpt-i2i");
const QString DefaultSize = QStringLiteral("1:1");
const QString DefaultCount = QStringLiteral("1");
const QString DefaultCanvasImageCount = QStringLiteral("3");
} // namespace

QJsonObject metadata() {
    // The image model wins unless it is empty; with the constants above it is set, so DefaultModel
    // is not used.
    const QString model = DefaultImageModel.isEmpty() ? DefaultModel : DefaultImageModel;
    const QString count =
        DefaultCanvasImageCount.isEmpty() ? DefaultCount : DefaultCanvasImageCount;
    return {{QStringLiteral("model"), model},
            {QStringLiteral("size"), DefaultSize},
            {QStringLiteral("count"), CanvasRecords::normalizeCount(count)}};
}

} // namespace ConfigNodeDefaults
