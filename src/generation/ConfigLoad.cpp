/*
 * Turns a stored record into a usable configuration by overlaying it on the defaults, settling the
 * channels, and then resolving the model choices and lists against them. The order matters: the
 * channels determine the references, and the references determine which stored list entries are
 * kept. The raw `stored` object is consulted next to the overlaid one wherever a stored value must
 * be told apart from a default that was filled in.
 */
#include "ConfigLoad.h"

#include "GenerationTexts.h"
#include "ModelCapability.h"
#include "ModelReference.h"
#include "ModelSelection.h"

#include <QJsonArray>

namespace {

// Stricter than the reading in AiConfig: a stored number counts as absent here.
QString storedText(const QJsonObject &stored, const char *key) {
    const QJsonValue value = stored.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Only an empty string triggers the fallback; one made of blanks is kept.
QString orDefault(const QString &value, const QString &fallback) {
    return value.isEmpty() ? fallback : value;
}

// The stored list of one capability, cleaned and resolved; references must be among
// `references` unless there are none.
QStringList storedCapabilityList(const QJsonArray &stored, const QList<ModelChannel> &channels,
                                 const QStringList &references) {
    QStringList entries;
    for (const QJsonValue entry : stored) {
        if (entry.isString())
            entries.append(entry.toString());
    }
    QStringList kept;
    // Different entries may resolve to the same reference, so duplicates are checked once more
    // after resolving.
    for (const QString &entry : ModelReference::uniqueEntries(entries)) {
        const QString resolved = ModelReference::resolve(entry, channels);
        if (resolved.isEmpty() || kept.contains(resolved))
            continue;
        // A full reference must exist among the channels' models, while a name still bare after
        // resolving is kept. With "default::a" as the only reference, a resolved "old::a" is
        // dropped but a resolved "b" stays.
        if (references.isEmpty() || references.contains(resolved) ||
            !resolved.contains(ModelReference::separator))
            kept.append(resolved);
    }
    return kept;
}

QStringList referencesOf(const QStringList &references, ModelCapability capability) {
    QStringList matching;
    for (const QString &reference : references) {
        if (ModelCapabilities::of(reference) == capability)
            matching.append(reference);
    }
    return matching;
}

} // namespace

AiConfig ConfigLoad::fromStored(const QJsonObject &stored) {
    // Step 1: the defaults overlaid by the stored record, field by field.
    QJsonObject overlaid = AiDefaults::config().toJson(true);
    // Each stored value replaces the default as a whole; lists and objects are not merged. A
    // stored null replaces it too and later reads as empty, which is why step 7 is needed.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        overlaid.insert(it.key(), it.value());
    const QJsonValue storedChannels = stored.value(QLatin1String("channels"));
    // Without this the default channel would hide that the record has none, and step 3 would not
    // run. An empty record also takes that path and gets its channel from the default address and
    // models.
    if (!storedChannels.isArray())
        overlaid.insert(QStringLiteral("channels"), QJsonArray());
    AiConfig config = AiConfig::fromJson(overlaid);
    const AiConfig defaults = AiDefaults::config();

    // Step 2: normalise each stored channel; the first is "default" unless it says otherwise.
    QList<ModelChannel> channels;
    for (ModelChannel channel : std::as_const(config.channels)) {
        // Each pass appends one channel, so this is the index of the current one. A second channel
        // with a blank id becomes "channel-2".
        const qsizetype position = channels.size();
        if (channel.id.trimmed().isEmpty())
            channel.id = position == 0 ? AiDefaults::channelId
                                       : QStringLiteral("channel-%1").arg(position + 1);
        if (channel.name.trimmed().isEmpty())
            channel.name = position == 0 ? AiDefaults::channelName
                                         : GenerationTexts::channelNumbered().arg(position + 1);
        channels.append(ModelSelection::createModelChannel(channel));
    }

    // Step 3: a record from the single-endpoint versions becomes one channel.
    if (channels.isEmpty()) {
        // The four selected models join the list so that one chosen outside `models` still belongs
        // to the new channel.
        channels.append(ModelSelection::createModelChannel(
            {AiDefaults::channelId, AiDefaults::channelName,
             orDefault(config.baseUrl, AiDefaults::openAiBaseUrl), config.apiKey,
             orDefault(config.apiFormat, QStringLiteral("openai")),
             config.models + QStringList{config.model, config.imageModel, config.videoModel,
                                         config.textModel}}));
    }
    // From here on the channels are the authority: the stored `models` has served step 3 and is
    // now rebuilt from them.
    config.channels = channels;

    // Step 4.
    config.models = ModelReference::allReferences(channels);

    // Step 5: the capability defaults, resolved; `model` stays as stored.
    config.imageModel = ModelReference::resolve(
        orDefault(storedText(stored, "imageModel"), config.model), channels);
    // The fallback is a fixed video model, not `model` as for images and text, because the default
    // `model` is a text model.
    config.videoModel = ModelReference::resolve(
        orDefault(storedText(stored, "videoModel"), QStringLiteral("rada-seedance-2-fast")),
        channels);
    config.textModel =
        ModelReference::resolve(orDefault(storedText(stored, "textModel"), config.model), channels);

    // Step 6: the offered lists, from the stored ones or by capability.
    const auto list = [&](const char *key, ModelCapability capability) {
        // A stored empty array counts as a choice and gives an empty list; only a missing or
        // non-array value leads to selection by capability.
        const QJsonValue value = stored.value(QLatin1String(key));
        return value.isArray() ? storedCapabilityList(value.toArray(), channels, config.models)
                               : referencesOf(config.models, capability);
    };
    config.imageModels = list("imageModels", ModelCapability::Image);
    config.videoModels = list("videoModels", ModelCapability::Video);
    config.textModels = list("textModels", ModelCapability::Text);

    // Step 7: the remaining repairs.
    config.videoSeconds = orDefault(config.videoSeconds, defaults.videoSeconds);
    // Missing fields got their defaults in step 1, so these lines catch fields stored as empty or
    // with a type that reads as empty.
    config.vquality = orDefault(config.vquality, defaults.vquality);
    config.videoGenerateAudio = orDefault(config.videoGenerateAudio, defaults.videoGenerateAudio);
    config.videoWatermark = orDefault(config.videoWatermark, defaults.videoWatermark);
    config.canvasImageCount = orDefault(config.canvasImageCount, defaults.canvasImageCount);
    config.configVersion = std::max(0, config.configVersion);
    config.apiFormat = AiDefaults::normalizedApiFormat(config.apiFormat);
    // The stored mode is overridden, whatever it was.
    config.channelMode = QStringLiteral("remote");
    return config;
}
