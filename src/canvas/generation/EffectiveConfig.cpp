/*
 * Resolves the settings of one run by trying sources in order and taking the first that is not
 * blank. Node fields are first turned into text, because metadata may hold numbers and booleans
 * while the configuration fields are strings. The caller's configuration is copied, never changed.
 */
#include "EffectiveConfig.h"

#include <QJsonValue>
#include <initializer_list>

namespace {

// A stored field as text: counts and switches may be kept as numbers or booleans.
QString fieldText(const CanvasNode &node, const char *field) {
    const QJsonValue value = node.metadata.value(QLatin1String(field));
    if (value.isString())
        return value.toString().trimmed();
    if (value.isDouble())
        return QString::number(value.toDouble());
    // A stored false becomes the non-blank "false", so a switch turned off on the node still
    // overrides a configuration that has it on.
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Missing, null, array and object values count as empty, which lets the next source decide.
    return {};
}

QString firstOf(std::initializer_list<QString> values) {
    for (const QString &value : values) {
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

} // namespace

namespace EffectiveConfig {

AiConfig of(const AiConfig &current, const CanvasNode &node, const QString &mode) {
    static const AiConfig defaults = AiDefaults::config();
    // A mode other than "video" or "text" takes the image model.
    const QString capabilityModel = mode == QLatin1String("video")  ? current.videoModel
                                    : mode == QLatin1String("text") ? current.textModel
                                                                    : current.imageModel;
    // Starts from a full copy, so fields not overlaid below reach the run unchanged.
    AiConfig config = current;
    config.model =
        firstOf({fieldText(node, "model"), capabilityModel, current.model, defaults.model});
    // The member pointer names the same field in both the configuration and the defaults; the
    // node's name is passed separately because it can differ, as with "seconds" for videoSeconds.
    const auto overlay = [&](QString AiConfig::*field, const char *nodeField) {
        config.*field = firstOf({fieldText(node, nodeField), current.*field, defaults.*field});
    };
    overlay(&AiConfig::quality, "quality");
    overlay(&AiConfig::size, "size");
    overlay(&AiConfig::imageResolution, "imageResolution");
    overlay(&AiConfig::imageOutputFormat, "imageOutputFormat");
    overlay(&AiConfig::videoSeconds, "seconds");
    overlay(&AiConfig::vquality, "vquality");
    overlay(&AiConfig::videoGenerateAudio, "generateAudio");
    overlay(&AiConfig::videoWatermark, "watermark");
    // The canvas count applies to pictures only. With no count on the node, a canvas count of "4"
    // and a general count of "1", image mode gives "4" and text mode "1".
    config.count = firstOf({fieldText(node, "count"),
                            mode == QLatin1String("image") ? current.canvasImageCount : QString(),
                            current.count, defaults.count});
    return config;
}

} // namespace EffectiveConfig
