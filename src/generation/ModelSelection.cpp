/*
 * Fills in new channels, picks the model list for a capability and works out which channel's
 * connection data a request uses. A request configuration is a copy of the whole configuration
 * with the model, address, key and format replaced, so the caller's own stays unchanged.
 */
#include "ModelSelection.h"

#include "GenerationTexts.h"
#include "Ids.h"
#include "ModelReference.h"

ModelChannel ModelSelection::createModelChannel(const ModelChannel &partial) {
    ModelChannel channel;
    // The format is settled first because the default base URL below depends on it.
    channel.apiFormat = AiDefaults::normalizedApiFormat(partial.apiFormat);
    channel.id = partial.id.trimmed().isEmpty() ? Ids::randomId() : partial.id.trimmed();
    channel.name =
        partial.name.trimmed().isEmpty() ? GenerationTexts::newChannel() : partial.name.trimmed();
    channel.baseUrl = partial.baseUrl.trimmed().isEmpty()
                          ? AiDefaults::baseUrlFor(channel.apiFormat)
                          : partial.baseUrl.trimmed();
    channel.apiKey = partial.apiKey;
    // Channels list bare names, so "c1::m" is stored as "m"; findChannel plus a name comparison
    // relies on that.
    channel.models = ModelReference::uniqueModelNames(partial.models);
    return channel;
}

QStringList ModelSelection::selectableModelsByCapability(const AiConfig &config,
                                                         const QString &capability) {
    if (capability == QLatin1String("image"))
        return config.imageModels;
    if (capability == QLatin1String("video"))
        return config.videoModels;
    if (capability == QLatin1String("text"))
        return config.textModels;
    // An empty or unrecognised capability, "audio" included, gets the full list.
    return config.models;
}

AiConfig ModelSelection::resolveModelRequestConfig(const AiConfig &config,
                                                   const QString &reference) {
    const QString effective = reference.isEmpty() ? config.model : reference;
    const ModelReference::Parts parts = ModelReference::split(effective);
    ModelChannel channel;
    const ModelChannel *found = nullptr;
    if (parts.isReference) {
        found = ModelReference::findChannel(config.channels, parts.channelId);
    } else {
        // For a bare name, the first channel listing it wins, so channel order matters when
        // several offer the same model.
        for (const ModelChannel &candidate : config.channels) {
            if (candidate.models.contains(parts.modelName)) {
                found = &candidate;
                break;
            }
        }
    }
    // An unknown channel id or unlisted name falls back to the first channel, but keeps the
    // requested model name.
    if (!found && !config.channels.isEmpty())
        found = &config.channels.constFirst();
    if (found) {
        channel = *found;
    } else {
        // Without channels, the configuration's own top-level connection fields are used.
        channel.baseUrl = config.baseUrl;
        channel.apiKey = config.apiKey;
        channel.apiFormat = config.apiFormat;
        channel.models = ModelReference::uniqueModelNames(config.models);
    }
    AiConfig request = config;
    // The request carries the bare name: "c1::m" is sent as "m".
    request.model = parts.modelName;
    request.baseUrl = channel.baseUrl;
    request.apiKey = channel.apiKey;
    request.apiFormat = channel.apiFormat;
    return request;
}

// Only a non-blank model name counts; the address and key are not looked at.
bool ModelSelection::isAiConfigReady(const AiConfig &, const QString &model) {
    return !model.trimmed().isEmpty();
}
