/*
 * Turns a model reference into what a user sees: a label, tag chips, a provider picture and a chip
 * colour. Labels and tags come from the configuration's modelMeta, which is keyed by the bare
 * model name, so one model offered by two channels shares a single entry. The picture is judged
 * from the model name alone. The only state kept is constant lookup tables.
 */
#include "ModelDisplay.h"

#include "ModelReference.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// A missing or non-object entry gives an empty object, so callers can read fields without checking
// first.
QJsonObject metaOf(const AiConfig &config, const QString &reference) {
    return config.modelMeta.value(ModelReference::modelName(reference)).toObject();
}

// Only a JSON string counts as a name; anything else reads as empty, which callers take as "no
// meta name".
QString metaName(const AiConfig &config, const QString &reference) {
    const QJsonValue name = metaOf(config, reference).value(QLatin1String("name"));
    return name.isString() ? name.toString() : QString();
}

// Removes each occurrence in any letter case, not just a leading one: "Rada-x-rada-y" becomes
// "x-y".
QString withoutRadaPrefix(QString name) {
    static const QRegularExpression rada(QStringLiteral("rada-"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.remove(rada);
}

} // namespace

QString ModelDisplay::modelOptionLabel(const AiConfig &config, const QString &reference) {
    QString name = metaName(config, reference);
    if (!name.isEmpty())
        return name;
    // Without a meta name, "c1::rada-foo" gives "foo（Main）" when channel c1 is named Main, and
    // plain "foo" when no channel has that id.
    const ModelReference::Parts parts = ModelReference::split(reference);
    QString cleaned = withoutRadaPrefix(parts.modelName);
    if (!parts.isReference)
        return cleaned;
    const ModelChannel *channel = ModelReference::findChannel(config.channels, parts.channelId);
    return channel ? cleaned + QStringLiteral("（") + channel->name + QStringLiteral("）")
                   : cleaned;
}

QList<ModelTag> ModelDisplay::modelTags(const AiConfig &config, const QString &reference) {
    QList<ModelTag> tags;
    const QJsonArray list = metaOf(config, reference).value(QLatin1String("tags")).toArray();
    for (const QJsonValue entry : list) {
        const QJsonObject tag = entry.toObject();
        const QJsonValue text = tag.value(QLatin1String("text"));
        // An entry that is not an object also ends here, since its text is then undefined.
        if (!text.isString() || text.toString().isEmpty())
            continue;
        const QJsonValue color = tag.value(QLatin1String("color"));
        const QJsonValue desc = tag.value(QLatin1String("desc"));
        tags.append({text.toString(), color.isString() ? color.toString() : QString(),
                     desc.isString() ? desc.toString() : QString()});
    }
    return tags;
}

QString ModelDisplay::safeModelDisplayName(const AiConfig &config, const QString &reference,
                                           const QString &fallback) {
    // Blank input is caught before the meta lookup. Unlike modelOptionLabel, the raw name is not
    // used as a last resort.
    if (reference.trimmed().isEmpty())
        return fallback;
    const QString name = metaName(config, reference);
    return name.isEmpty() ? fallback : name;
}

QString ModelDisplay::providerIcon(const QString &reference) {
    struct Provider {
        QStringList words;
        const char *icon;
    };
    // Order decides when a name holds words of several providers: the first row wins, so
    // "gpt-claude" gets the claude picture.
    static const QList<Provider> providers{
        {{QStringLiteral("claude"), QStringLiteral("anthropic")}, "claude"},
        {{QStringLiteral("gemini"), QStringLiteral("google")}, "gemini"},
        {{QStringLiteral("gpt"), QStringLiteral("openai")}, "openai"},
        {{QStringLiteral("grok")}, "grok"},
        {{QStringLiteral("deepseek")}, "deepseek"},
        {{QStringLiteral("glm")}, "glm"},
    };
    // The channel id is cut off first, so a channel called "openai" does not decide the picture.
    const QString name = ModelReference::modelName(reference).toLower();
    for (const Provider &provider : providers) {
        for (const QString &word : provider.words) {
            if (name.contains(word))
                return QStringLiteral("qrc:/icons/%1.svg").arg(QLatin1String(provider.icon));
        }
    }
    return QStringLiteral("qrc:/icons/processor.svg");
}

QColor ModelDisplay::tagColor(const QString &name) {
    static const QHash<QString, QColor> colors{
        {QStringLiteral("blue"), QColor(0x3b82f6)},  {QStringLiteral("amber"), QColor(0xf59e0b)},
        {QStringLiteral("green"), QColor(0x22c55e)}, {QStringLiteral("purple"), QColor(0xa855f7)},
        {QStringLiteral("red"), QColor(0xef4444)},   {QStringLiteral("gray"), QColor(0x9ca3af)},
    };
    // The default is read from the same table, so the gray entry has to stay in it.
    return colors.value(name, colors.value(QStringLiteral("gray")));
}
