#pragma once

#include "AiConfig.h"

#include <QString>
#include <QStringList>

// Model references: "<channel id>::<model name>", split at the first "::"; a text without
// "::" is a bare model name.
namespace ModelReference {

inline const QString separator = QStringLiteral("::");

struct Parts {
    /// Empty for a bare name.
    QString channelId;
    QString modelName;
    bool isReference = false;
};

Parts split(const QString &reference);
/// The model name of a reference; a bare name passes through (modelOptionName).
QString modelName(const QString &reference);
QString make(const QString &channelId, const QString &modelName);
/// Each entry's model name, trimmed, empty ones dropped, the first of duplicates kept.
QStringList uniqueModelNames(const QStringList &entries);
/// The entries trimmed, empty ones dropped, the first of duplicates kept.
QStringList uniqueEntries(const QStringList &entries);
/// Every "<channel id>::<model>" over the channels in order, unique.
QStringList allReferences(const QList<ModelChannel> &channels);
/// A reference resolved against `channels`: a reference stays when its channel lists the
/// model, else "". A bare name becomes a reference to the first channel listing it, else
/// stays bare. Empty input gives "".
QString resolve(const QString &input, const QList<ModelChannel> &channels);
/// The channel with `id`, or nullptr.
const ModelChannel *findChannel(const QList<ModelChannel> &channels, const QString &id);

} // namespace ModelReference
