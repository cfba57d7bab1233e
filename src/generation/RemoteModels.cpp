/*
 * Turns the service's catalogue into configuration changes. Each list passes through entriesOf,
 * which drops entries without a model name; the other helpers then derive names, channel
 * references, the flagged default and schemas from what remains. RemoteModels::apply works on a
 * copy and returns it, so the caller's configuration is untouched. Channel models must be set
 * before references are built, and references before pickModel runs, because pickModel compares
 * whole reference strings.
 */
#include "RemoteModels.h"

#include "ModelReference.h"
#include "ModelSelection.h"

#include <QJsonArray>

namespace {

// The catalogue entries of one list that name a model.
QList<QJsonObject> entriesOf(const QJsonObject &remote, const char *list) {
    QList<QJsonObject> entries;
    const QJsonArray array = remote.value(QLatin1String(list)).toArray();
    // A missing list, or one that is not an array, reads as an empty array, and an element that is
    // not an object reads as an empty object, so malformed data is skipped rather than reported.
    for (const QJsonValue value : array) {
        const QJsonObject entry = value.toObject();
        const QJsonValue model = entry.value(QLatin1String("model"));
        if (model.isString() && !model.toString().trimmed().isEmpty())
            entries.append(entry);
    }
    return entries;
}

// Trimming here keeps names, references, schema keys and display keys identical for one entry: " a
// " is "a" in all four.
QString modelOf(const QJsonObject &entry) {
    return entry.value(QLatin1String("model")).toString().trimmed();
}

QStringList namesOf(const QList<QJsonObject> &entries) {
    QStringList names;
    for (const QJsonObject &entry : entries)
        names.append(modelOf(entry));
    return ModelReference::uniqueModelNames(names);
}

QStringList referencesTo(const QString &channelId, const QStringList &names) {
    QStringList references;
    for (const QString &name : names)
        references.append(ModelReference::make(channelId, name));
    return references;
}

// The first entry flagged with a real boolean true wins; a missing flag or the text "true" counts
// as false. The reference is built like those of referencesTo, so pickModel can find it in the
// offered list.
QString serviceDefault(const QList<QJsonObject> &entries, const QString &channelId) {
    for (const QJsonObject &entry : entries) {
        if (entry.value(QLatin1String("isDefault")).toBool())
            return ModelReference::make(channelId, modelOf(entry));
    }
    return {};
}

// Keyed by model name without the channel. When two entries share a name, the later schema
// replaces the earlier one.
QJsonObject schemasOf(const QList<QJsonObject> &entries) {
    QJsonObject schemas;
    for (const QJsonObject &entry : entries) {
        const QJsonValue schema = entry.value(QLatin1String("paramSchema"));
        if (schema.isObject())
            schemas.insert(modelOf(entry), schema);
    }
    return schemas;
}

} // namespace

QString RemoteModels::pickModel(const QString &current, const QStringList &offered,
                                const QString &serviceDefault) {
    if (!serviceDefault.isEmpty() && offered.contains(serviceDefault))
        return serviceDefault;
    if (offered.contains(current))
        return current;
    // The same model may now be offered under another channel id, so only the names are compared
    // and the offered reference is returned, not the old one.
    const QString currentName = ModelReference::modelName(current);
    for (const QString &entry : offered) {
        if (ModelReference::modelName(entry) == currentName)
            return entry;
    }
    return offered.isEmpty() ? current : offered.constFirst();
}

AiConfig RemoteModels::apply(const AiConfig &config, const QJsonObject &remote) {
    const QList<QJsonObject> text = entriesOf(remote, "llm");
    const QList<QJsonObject> image = entriesOf(remote, "text-to-image");
    const QList<QJsonObject> video = entriesOf(remote, "video");
    const QList<QJsonObject> audio = entriesOf(remote, "audio");
    const QStringList textNames = namesOf(text);
    const QStringList imageNames = namesOf(image);
    const QStringList videoNames = namesOf(video);
    // Audio names are left out, so a catalogue holding nothing but audio entries counts as empty
    // here and changes nothing.
    const QStringList allNames =
        ModelReference::uniqueModelNames(textNames + imageNames + videoNames);
    if (allNames.isEmpty())
        return config;

    AiConfig next = config;
    if (next.channels.isEmpty())
        next.channels.append(ModelSelection::createModelChannel({AiDefaults::channelId,
                                                                 AiDefaults::channelName,
                                                                 config.baseUrl,
                                                                 config.apiKey,
                                                                 config.apiFormat,
                                                                 {}}));
    next.channels.first().models = allNames;
    // Read from the stored channel, since createModelChannel may have trimmed the id or made a new
    // one.
    const QString channelId = next.channels.constFirst().id;

    next.imageModels = referencesTo(channelId, imageNames);
    next.videoModels = referencesTo(channelId, videoNames);
    next.textModels = referencesTo(channelId, textNames);
    // Covers all channels, so models of the later ones stay listed here although the three
    // capability lists now name just the first channel.
    next.models = ModelReference::allReferences(next.channels);

    // A capability without entries gets an empty list yet keeps its earlier choice, as pickModel
    // returns the current one when nothing is offered.
    next.imageModel =
        pickModel(config.imageModel, next.imageModels, serviceDefault(image, channelId));
    next.videoModel =
        pickModel(config.videoModel, next.videoModels, serviceDefault(video, channelId));
    next.textModel = pickModel(config.textModel, next.textModels, serviceDefault(text, channelId));
    // No service default is passed, so the general model stays as long as it is offered; otherwise
    // text models come before image and video ones as the replacement.
    next.model = pickModel(config.model, next.textModels + next.imageModels + next.videoModels, {});

    next.videoParamSchemas = schemasOf(video);
    next.imageParamSchemas = schemasOf(image);

    QJsonObject meta;
    // The lists are visited in this order and insert replaces the whole object, so for a name in
    // both text and audio the audio entry's display data is kept, without merging.
    for (const QList<QJsonObject> *list : {&text, &image, &video, &audio}) {
        for (const QJsonObject &entry : *list) {
            QJsonObject display;
            const QJsonValue name = entry.value(QLatin1String("name"));
            if (name.isString() && !name.toString().isEmpty())
                display.insert(QStringLiteral("name"), name);
            const QJsonValue tags = entry.value(QLatin1String("tags"));
            if (tags.isArray() && !tags.toArray().isEmpty())
                display.insert(QStringLiteral("tags"), tags);
            if (!display.isEmpty())
                meta.insert(modelOf(entry), display);
        }
    }
    next.modelMeta = meta;
    next.configVersion = config.configVersion + 1;
    next.channelMode = QStringLiteral("remote");
    return next;
}
