/*
 * Builds, splits and resolves the text form of model references, and cleans lists of them. The
 * other functions rely on split and make for the format, so the two must stay inverse to each
 * other. Lists keep their first-seen order.
 */
#include "ModelReference.h"

ModelReference::Parts ModelReference::split(const QString &reference) {
    // Later separators stay in the model name: "a::b::c" gives channel "a" and model "b::c".
    const qsizetype at = reference.indexOf(separator);
    if (at < 0)
        return {QString(), reference, false};
    return {reference.left(at), reference.mid(at + separator.size()), true};
}

QString ModelReference::modelName(const QString &reference) {
    return split(reference).modelName;
}

// The channel id must not hold "::" itself: split would cut the id "a::b" down to "a".
QString ModelReference::make(const QString &channelId, const QString &modelName) {
    return channelId + separator + modelName;
}

// Entries of different channels merge here: "c1::m" and "c2::m" give one "m", while uniqueEntries
// keeps both.
QStringList ModelReference::uniqueModelNames(const QStringList &entries) {
    QStringList names;
    for (const QString &entry : entries) {
        const QString name = modelName(entry).trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList ModelReference::uniqueEntries(const QStringList &entries) {
    QStringList unique;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && !unique.contains(trimmed))
            unique.append(trimmed);
    }
    return unique;
}

QStringList ModelReference::allReferences(const QList<ModelChannel> &channels) {
    QStringList references;
    for (const ModelChannel &channel : channels) {
        for (const QString &model : channel.models) {
            const QString reference = make(channel.id, model);
            if (!references.contains(reference))
                references.append(reference);
        }
    }
    return references;
}

// The pointer leads into the caller's list and holds only while that list lives unchanged.
const ModelChannel *ModelReference::findChannel(const QList<ModelChannel> &channels,
                                                const QString &id) {
    for (const ModelChannel &channel : channels) {
        if (channel.id == id)
            return &channel;
    }
    return nullptr;
}

QString ModelReference::resolve(const QString &input, const QList<ModelChannel> &channels) {
    QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return {};
    const Parts parts = split(trimmed);
    if (parts.isReference) {
        const ModelChannel *channel = findChannel(channels, parts.channelId);
        // A reference to a removed channel or model becomes empty instead of moving to another
        // channel.
        return channel && channel->models.contains(parts.modelName) ? trimmed : QString();
    }
    if (channels.isEmpty())
        return trimmed;
    // Starting from the first channel keeps owner non-null; the list is known to be non-empty
    // here. If the loop finds no match, the check at the end leaves the name bare.
    const ModelChannel *owner = &channels.constFirst();
    for (const ModelChannel &channel : channels) {
        if (channel.models.contains(trimmed)) {
            owner = &channel;
            break;
        }
    }
    return owner->models.contains(trimmed) ? make(owner->id, trimmed) : trimmed;
}
