/*
 * Converts the AI configuration and its channels between C++ structs and JSON, and builds the
 * default configuration. Reading takes each known key out of a copy of the object, so what remains
 * becomes `extra`; writing starts from `extra` and lays the known fields over it, which lets
 * unknown top-level fields survive a round trip. Reading is lenient but repairs nothing: a missing
 * or wrongly typed value becomes empty, and ConfigLoad fills the gaps afterwards. API keys appear
 * in the output only when the caller asks for them, at the top level and in each channel alike.
 */
#include "AiConfig.h"

#include <QJsonArray>

namespace {

// Booleans, null, arrays, objects and missing values all read as an empty string, so a JSON true
// gives "" and not "true". Callers that need a value must supply their own fallback.
QString text(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    // A number written by an older version (6 instead of "6") keeps its meaning.
    if (value.isDouble())
        return QString::number(value.toDouble());
    return {};
}

// A value that is not an array gives an empty list. Unlike text(), this does not convert numbers:
// ["a", 6, "b"] gives "a" and "b". Order and duplicates are kept.
QStringList texts(const QJsonValue &value) {
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue entry : array) {
        if (entry.isString())
            list.append(entry.toString());
    }
    return list;
}

QJsonArray array(const QStringList &list) {
    return QJsonArray::fromStringList(list);
}

// Keys of AiConfig in the persisted record.
namespace Key {
// toJson() and fromJson() share these constants, so both sides stay in step. A key that is written
// but not taken on reading would end up in `extra`, and its field would come back at its initial
// value. Changing a spelling has the same effect on records already stored.
const QString channelMode = QStringLiteral("channelMode");
const QString baseUrl = QStringLiteral("baseUrl");
const QString apiKey = QStringLiteral("apiKey");
const QString apiFormat = QStringLiteral("apiFormat");
const QString channels = QStringLiteral("channels");
const QString model = QStringLiteral("model");
const QString imageModel = QStringLiteral("imageModel");
const QString videoModel = QStringLiteral("videoModel");
const QString textModel = QStringLiteral("textModel");
const QString models = QStringLiteral("models");
const QString imageModels = QStringLiteral("imageModels");
const QString videoModels = QStringLiteral("videoModels");
const QString textModels = QStringLiteral("textModels");
const QString systemPrompt = QStringLiteral("systemPrompt");
const QString quality = QStringLiteral("quality");
const QString size = QStringLiteral("size");
const QString count = QStringLiteral("count");
const QString canvasImageCount = QStringLiteral("canvasImageCount");
const QString imageResolution = QStringLiteral("imageResolution");
const QString imageOutputFormat = QStringLiteral("imageOutputFormat");
const QString videoSeconds = QStringLiteral("videoSeconds");
const QString vquality = QStringLiteral("vquality");
const QString videoGenerateAudio = QStringLiteral("videoGenerateAudio");
const QString videoWatermark = QStringLiteral("videoWatermark");
const QString videoParamSchemas = QStringLiteral("videoParamSchemas");
const QString imageParamSchemas = QStringLiteral("imageParamSchemas");
const QString modelMeta = QStringLiteral("modelMeta");
const QString configVersion = QStringLiteral("configVersion");
const QString desktopSavePath = QStringLiteral("desktopSavePath");
} // namespace Key

} // namespace

// A channel has no `extra`, so unknown keys inside a stored channel are not written back, in
// contrast to unknown keys of the whole configuration.
QJsonObject ModelChannel::toJson(bool withSecrets) const {
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("baseUrl"), baseUrl},
                       {QStringLiteral("apiFormat"), apiFormat},
                       {QStringLiteral("models"), array(models)}};
    // Without secrets the key is absent rather than empty, so the output does not even show that a
    // field was held back. Reading such an object gives an empty apiKey.
    if (withSecrets)
        object.insert(QStringLiteral("apiKey"), apiKey);
    return object;
}

// Each field is assigned even when its key is missing, so a channel without "apiFormat" ends with
// "" and not with the struct's initial "openai". Normalising is left to the caller.
ModelChannel ModelChannel::fromJson(const QJsonObject &object) {
    ModelChannel channel;
    channel.id = text(object.value(QLatin1String("id")));
    channel.name = text(object.value(QLatin1String("name")));
    channel.baseUrl = text(object.value(QLatin1String("baseUrl")));
    channel.apiKey = text(object.value(QLatin1String("apiKey")));
    channel.apiFormat = text(object.value(QLatin1String("apiFormat")));
    channel.models = texts(object.value(QLatin1String("models")));
    return channel;
}

QJsonObject AiConfig::toJson(bool withSecrets) const {
    // Starting from `extra` and inserting afterwards makes the struct's own fields win if `extra`
    // holds a key of the same name.
    QJsonObject object = extra;
    QJsonArray channelList;
    for (const ModelChannel &channel : channels)
        channelList.append(channel.toJson(withSecrets));
    object.insert(Key::channelMode, channelMode);
    object.insert(Key::baseUrl, baseUrl);
    if (withSecrets)
        object.insert(Key::apiKey, apiKey);
    object.insert(Key::apiFormat, apiFormat);
    object.insert(Key::channels, channelList);
    object.insert(Key::model, model);
    object.insert(Key::imageModel, imageModel);
    object.insert(Key::videoModel, videoModel);
    object.insert(Key::textModel, textModel);
    object.insert(Key::models, array(models));
    object.insert(Key::imageModels, array(imageModels));
    object.insert(Key::videoModels, array(videoModels));
    object.insert(Key::textModels, array(textModels));
    object.insert(Key::systemPrompt, systemPrompt);
    object.insert(Key::quality, quality);
    object.insert(Key::size, size);
    object.insert(Key::count, count);
    object.insert(Key::canvasImageCount, canvasImageCount);
    object.insert(Key::imageResolution, imageResolution);
    object.insert(Key::imageOutputFormat, imageOutputFormat);
    object.insert(Key::videoSeconds, videoSeconds);
    object.insert(Key::vquality, vquality);
    object.insert(Key::videoGenerateAudio, videoGenerateAudio);
    object.insert(Key::videoWatermark, videoWatermark);
    object.insert(Key::videoParamSchemas, videoParamSchemas);
    object.insert(Key::imageParamSchemas, imageParamSchemas);
    object.insert(Key::modelMeta, modelMeta);
    object.insert(Key::configVersion, configVersion);
    object.insert(Key::desktopSavePath, desktopSavePath);
    return object;
}

AiConfig AiConfig::fromJson(const QJsonObject &object) {
    AiConfig config;
    // The whole object is copied first and then emptied key by key; whatever no line below takes
    // is an unknown field.
    config.extra = object;
    // Taking removes the key, so each can be read once only; a second take of the same key, like a
    // take of a missing one, gives an undefined value, which the readers turn into an empty one.
    const auto take = [&config](const QString &key) { return config.extra.take(key); };
    config.channelMode = text(take(Key::channelMode));
    config.baseUrl = text(take(Key::baseUrl));
    config.apiKey = text(take(Key::apiKey));
    config.apiFormat = text(take(Key::apiFormat));
    const QJsonArray channelList = take(Key::channels).toArray();
    for (const QJsonValue channel : channelList) {
        // Entries that are not objects are skipped, so `channels` may be shorter than the stored
        // array.
        if (channel.isObject())
            config.channels.append(ModelChannel::fromJson(channel.toObject()));
    }
    config.model = text(take(Key::model));
    config.imageModel = text(take(Key::imageModel));
    config.videoModel = text(take(Key::videoModel));
    config.textModel = text(take(Key::textModel));
    config.models = texts(take(Key::models));
    config.imageModels = texts(take(Key::imageModels));
    config.videoModels = texts(take(Key::videoModels));
    config.textModels = texts(take(Key::textModels));
    config.systemPrompt = text(take(Key::systemPrompt));
    config.quality = text(take(Key::quality));
    config.size = text(take(Key::size));
    config.count = text(take(Key::count));
    config.canvasImageCount = text(take(Key::canvasImageCount));
    config.imageResolution = text(take(Key::imageResolution));
    config.imageOutputFormat = text(take(Key::imageOutputFormat));
    config.videoSeconds = text(take(Key::videoSeconds));
    config.vquality = text(take(Key::vquality));
    config.videoGenerateAudio = text(take(Key::videoGenerateAudio));
    config.videoWatermark = text(take(Key::videoWatermark));
    // toObject() gives an empty object for a missing value or another type, so the three per-model
    // maps need no check.
    config.videoParamSchemas = take(Key::videoParamSchemas).toObject();
    config.imageParamSchemas = take(Key::imageParamSchemas).toObject();
    config.modelMeta = take(Key::modelMeta).toObject();
    // Gives 0 for a missing value, a string such as "3" and a number with a fraction such as 2.5.
    // Negative numbers pass through here and are raised to 0 in ConfigLoad.
    config.configVersion = take(Key::configVersion).toInt(0);
    config.desktopSavePath = text(take(Key::desktopSavePath));
    return config;
}

// The comparison is case-sensitive and does not trim: "Gemini", " gemini" and "" all give
// "openai". The result is therefore one of two values, whatever was stored.
QString AiDefaults::normalizedApiFormat(const QString &apiFormat) {
    return apiFormat == QLatin1String("gemini") ? QStringLiteral("gemini")
                                                : QStringLiteral("openai");
}

// Normalising first gives an unknown or empty format the OpenAI address instead of no address.
QString AiDefaults::baseUrlFor(const QString &apiFormat) {
    return normalizedApiFormat(apiFormat) == QLatin1String("gemini") ? geminiBaseUrl
                                                                     : openAiBaseUrl;
}

// ConfigLoad uses this record twice: as the base that stored fields overlay, and as the source of
// fallbacks for fields that turn out empty. Fields not set here keep the struct's initial values,
// such as an empty systemPrompt and version 0.
AiConfig AiDefaults::config() {
    // The channel holds these bare names, while the model lists below hold references to them. The
    // lists per kind are written out by hand, so a name added here reaches `models` by itself but
    // an image, video or text list only when it is added there too.
    const QStringList names{QStringLiteral("rada-gpt-i2i"), QStringLiteral("rada-seedance-2-fast"),
                            QStringLiteral("gpt-5.5"), QStringLiteral("claude-4.8-opus"),
                            QStringLiteral("gemini-3-pro")};
    // Turns "gpt-5.5" into "default::gpt-5.5", the form that ties a model to its channel.
    const auto reference = [](const QString &name) {
        return channelId + QStringLiteral("::") + name;
    };
    AiConfig config;
    config.baseUrl = openAiBaseUrl;
    // The values follow the declaration order of ModelChannel: id, name, baseUrl, apiKey,
    // apiFormat, models. Most are strings, so reordering the struct's fields would still compile
    // and put values in the wrong place.
    config.channels = {ModelChannel{channelId, channelName, openAiBaseUrl, QString(),
                                    QStringLiteral("openai"), names}};
    config.model = reference(QStringLiteral("gpt-5.5"));
    config.imageModel = reference(QStringLiteral("rada-gpt-i2i"));
    config.videoModel = reference(QStringLiteral("rada-seedance-2-fast"));
    config.textModel = reference(QStringLiteral("gpt-5.5"));
    for (const QString &name : names)
        config.models.append(reference(name));
    config.imageModels = {reference(QStringLiteral("rada-gpt-i2i"))};
    config.videoModels = {reference(QStringLiteral("rada-seedance-2-fast"))};
    config.textModels = {reference(QStringLiteral("gpt-5.5")),
                         reference(QStringLiteral("claude-4.8-opus")),
                         reference(QStringLiteral("gemini-3-pro"))};
    // Numbers and switches are kept as text, the type that fromJson() reads them into.
    config.quality = QStringLiteral("auto");
    config.size = QStringLiteral("1:1");
    config.count = QStringLiteral("1");
    config.canvasImageCount = QStringLiteral("3");
    config.imageResolution = QStringLiteral("1K");
    config.imageOutputFormat = QStringLiteral("png");
    config.videoSeconds = QStringLiteral("6");
    config.vquality = QStringLiteral("720");
    config.videoGenerateAudio = QStringLiteral("true");
    config.videoWatermark = QStringLiteral("false");
    return config;
}
