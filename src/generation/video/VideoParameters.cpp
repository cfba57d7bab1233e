/*
 * Turns loosely written configuration strings into the values of a video request and into the
 * labels shown for them. One family of functions serves Seedance with ratios and names such as
 * "720p"; the other works with pixel sizes and bare resolution numbers. Rules that depend on the
 * model go through schemaModelName() and videoSchema(), whose result getReferenceLimits() and
 * resolveModelResolution() read. Apart from constant tables built on first use, no state is kept.
 */
#include "VideoParameters.h"

#include "AiConfig.h"
#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "ModelReference.h"
#include "ModelSelection.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString kAdaptive = QStringLiteral("adaptive");

// Lets callers append "p" without doubling it: "720" and "720p" both end up as "720p".
QString withoutTrailingP(const QString &value) {
    return value.endsWith(QLatin1Char('p')) ? value.chopped(1) : value;
}

// A missing, non-numeric or negative limit gives the fallback. Zero is kept and rules out that
// kind of reference; a fraction is cut, so 2.9 becomes 2.
int limitOf(const QJsonObject &limits, const char *key, int fallback) {
    const QJsonValue value = limits.value(QLatin1String(key));
    return value.isDouble() && value.toDouble() >= 0 ? int(value.toDouble()) : fallback;
}

} // namespace

using GenerationRun::numberOf;

namespace VideoParameters {

const QStringList &builtInResolutions() {
    static const QStringList values{QStringLiteral("480p"), QStringLiteral("720p"),
                                    QStringLiteral("1080p")};
    return values;
}

const QList<Option> &builtInRatios() {
    // Built on the first call and kept, so the returned reference stays valid and the labels are
    // read once.
    static const QList<Option> ratios{
        {QStringLiteral("16:9"), GenerationTexts::landscape()},
        {QStringLiteral("9:16"), GenerationTexts::portrait()},
        {QStringLiteral("1:1"), GenerationTexts::square()},
        {QStringLiteral("4:3"), GenerationTexts::standardLandscape()},
        {QStringLiteral("3:4"), GenerationTexts::standardPortrait()},
        {QStringLiteral("21:9"), GenerationTexts::cinemascope()},
        {kAdaptive, GenerationTexts::adaptive()},
    };
    return ratios;
}

const QList<int> &builtInDurations() {
    static const QList<int> durations{-1, 4, 5, 6, 8, 10, 12, 15};
    return durations;
}

QString ratioLabel(const QString &ratio) {
    for (const Option &option : builtInRatios())
        if (option.value == ratio)
            return option.label;
    return ratio;
}

// videoModel wins over model here; VideoProtocol::requestModel() looks at the two in the opposite
// order.
QString schemaModelName(const AiConfig &config) {
    const QString reference =
        config.videoModel.trimmed().isEmpty() ? config.model : config.videoModel;
    return ModelReference::modelName(reference.trimmed());
}

QJsonObject videoSchema(const AiConfig &config) {
    // A model without an entry gives an empty object, so the readers of the schema fall back to
    // their defaults.
    return config.videoParamSchemas.value(schemaModelName(config)).toObject();
}

ReferenceLimits getReferenceLimits(const AiConfig &config) {
    const QJsonObject limits =
        videoSchema(config).value(QLatin1String("referenceLimits")).toObject();
    ReferenceLimits result;
    result.images = limitOf(limits, "image", result.images);
    result.videos = limitOf(limits, "video", result.videos);
    result.audios = limitOf(limits, "audio", result.audios);
    return result;
}

QString normalizeSeedanceRatio(const QString &size) {
    QString text = size.trimmed();
    if (text.isEmpty() || text == QLatin1String("auto") || text == kAdaptive)
        return kAdaptive;
    for (const Option &option : builtInRatios())
        if (option.value == text)
            return text;
    // The pattern covers the whole text and accepts fractions and either letter case of "x"; a
    // size with spaces around the "x" does not match.
    static const QRegularExpression pixels(
        QStringLiteral("^(\\d+(?:\\.\\d+)?)[xX](\\d+(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch match = pixels.match(text);
    if (!match.hasMatch())
        return kAdaptive;
    const double width = match.captured(1).toDouble();
    const double height = match.captured(2).toDouble();
    // Keeps the division below from producing infinity or NaN.
    if (width == 0 || height == 0)
        return kAdaptive;
    struct Candidate {
        const char *name;
        double value;
    };
    static const Candidate candidates[] = {{"16:9", 16.0 / 9}, {"4:3", 4.0 / 3},
                                           {"1:1", 1},         {"3:4", 3.0 / 4},
                                           {"9:16", 9.0 / 16}, {"21:9", 21.0 / 9}};
    // The nearest ratio is the one with the smallest absolute difference: 1000x800 gives 1.25,
    // which is 0.083 from 4:3 and 0.25 from 1:1, so "4:3" is chosen. The strict comparison leaves
    // the earlier candidate in place on a tie.
    const double ratio = width / height;
    const Candidate *best = &candidates[0];
    for (const Candidate &candidate : candidates)
        if (std::fabs(candidate.value - ratio) < std::fabs(best->value - ratio))
            best = &candidate;
    return QString::fromLatin1(best->name);
}

int normalizeSeedanceDuration(const QString &seconds) {
    // Has to precede the clamp, which would turn -1 into 4.
    if (seconds.trimmed() == QLatin1String("-1"))
        return -1;
    // Cutting comes before the zero test, so 0.7 becomes 0 and then 5, while 3.9 becomes 3 and is
    // raised to 4. Negative numbers also end at 4, and 20 ends at 15.
    const double value = std::trunc(numberOf(seconds));
    if (!std::isfinite(value) || value == 0)
        return 5;
    // Clamping while the value is still a double keeps the conversion to int in range.
    return int(std::clamp(value, 4.0, 15.0));
}

bool isSeedanceModelName(const QString &modelName) {
    // "doubao-seedance" names contain "seedance" as well.
    return modelName.contains(QLatin1String("seedance"), Qt::CaseInsensitive);
}

// Works in stages, each correcting the one before: words and numbers become a name, fast Seedance
// models lose 1080p, unknown names become 720p, and the schema's list has the last word.
QString resolveModelResolution(const AiConfig &config) {
    const QString quality = config.vquality.trimmed();
    QString resolution;
    if (quality == QLatin1String("low"))
        resolution = QStringLiteral("480p");
    else if (quality == QLatin1String("auto") || quality == QLatin1String("high") ||
             quality == QLatin1String("medium"))
        resolution = QStringLiteral("720p");
    else
        resolution = (quality.isEmpty() ? QStringLiteral("720") : withoutTrailingP(quality)) +
                     QLatin1Char('p');
    const QString modelName = schemaModelName(config);
    if (isSeedanceModelName(modelName) &&
        modelName.contains(QLatin1String("fast"), Qt::CaseInsensitive) &&
        resolution == QLatin1String("1080p"))
        resolution = QStringLiteral("720p");
    // Catches whatever the mapping above let through: "4k" has become "4kp" and turns into "720p"
    // here.
    if (!builtInResolutions().contains(resolution))
        resolution = QStringLiteral("720p");
    QStringList listed;
    for (const QJsonValue value : videoSchema(config).value(QLatin1String("resolutions")).toArray())
        listed.append(value.toString());
    // An empty list sets no restriction. Otherwise the first entry is the replacement, not the
    // nearest: "1080p" against ["480p", "720p"] gives "480p".
    if (!listed.isEmpty() && !listed.contains(resolution))
        resolution = listed.first();
    return resolution;
}

bool isSeedanceVideoConfig(const AiConfig &config) {
    if (isSeedanceModelName(schemaModelName(config)))
        return true;
    const QString reference =
        config.videoModel.trimmed().isEmpty() ? config.model : config.videoModel;
    // The name has not settled it, so the channel that serves the model is resolved and its base
    // address decides.
    const AiConfig channel = ModelSelection::resolveModelRequestConfig(config, reference.trimmed());
    return channel.baseUrl.contains(QLatin1String("/api/plan/v3"), Qt::CaseInsensitive);
}

// The comparison is exact, so "True" or a value with spaces gives the fallback.
bool boolConfig(const QString &value, bool fallback) {
    if (value == QLatin1String("true"))
        return true;
    if (value == QLatin1String("false"))
        return false;
    return fallback;
}

QString seedancePixelLabel(const QString &resolution, const QString &ratio) {
    if (ratio == kAdaptive)
        return GenerationTexts::autoMatch();
    // The order here is the column order of the table below; a ratio added or moved needs the same
    // change in every row, because the index is used on the row without a length check.
    static const QStringList ratios{QStringLiteral("16:9"), QStringLiteral("4:3"),
                                    QStringLiteral("1:1"),  QStringLiteral("3:4"),
                                    QStringLiteral("9:16"), QStringLiteral("21:9")};
    static const QHash<QString, QStringList> table{
        {QStringLiteral("480p"),
         {"864x496", "752x560", "640x640", "560x752", "496x864", "992x432"}},
        {QStringLiteral("720p"),
         {"1280x720", "1112x834", "960x960", "834x1112", "720x1280", "1470x630"}},
        {QStringLiteral("1080p"),
         {"1920x1080", "1664x1248", "1440x1440", "1248x1664", "1080x1920", "2206x946"}},
    };
    // For "720p" and "3:4" the column is 3, which gives "834x1112". An unknown ratio or resolution
    // returns the ratio unchanged.
    const qsizetype column = ratios.indexOf(ratio);
    const auto row = table.constFind(resolution);
    if (column < 0 || row == table.constEnd())
        return ratio;
    return row->at(column);
}

QString seedanceReferenceLabel(ReferenceKind kind, int index) {
    const char *prefix = kind == ReferenceKind::Image   ? "@image_"
                         : kind == ReferenceKind::Video ? "@video_"
                                                        : "@audio_";
    return QString::fromLatin1(prefix) + QString::number(index + 1);
}

// Numbering restarts for each kind: two pictures and one audio clip give @image_1, @image_2 and
// @audio_1. The order of kinds is the one in which VideoProtocol adds the content parts.
QString buildSeedancePromptText(const QString &prompt, qsizetype images, qsizetype videos,
                                qsizetype audios) {
    QStringList labels;
    for (int i = 0; i < images; ++i)
        labels.append(seedanceReferenceLabel(ReferenceKind::Image, i));
    for (int i = 0; i < videos; ++i)
        labels.append(seedanceReferenceLabel(ReferenceKind::Video, i));
    for (int i = 0; i < audios; ++i)
        labels.append(seedanceReferenceLabel(ReferenceKind::Audio, i));
    // A blank prompt without references gives an empty text, which createVideoGenerationTask()
    // uses to leave the text part out.
    if (labels.isEmpty())
        return prompt.trimmed();
    return QStringLiteral("参考素材标记：") + labels.join(QStringLiteral("、")) +
           QStringLiteral("，请按这些标记理解提示词中的引用。\n\n") + prompt.trimmed();
}

QString seedanceResolutionChoice(const QString &vquality) {
    if (vquality == QLatin1String("480p") || vquality == QLatin1String("low"))
        return QStringLiteral("480p");
    if (vquality == QLatin1String("720p") || vquality == QLatin1String("auto") ||
        vquality == QLatin1String("high") || vquality == QLatin1String("medium"))
        return QStringLiteral("720p");
    if (vquality.isEmpty())
        return QStringLiteral("720p");
    // Custom values are kept for display: "1440" becomes "1440p", whereas resolveModelResolution()
    // would turn it into "720p".
    return withoutTrailingP(vquality) + QLatin1Char('p');
}

QString videoQualityNumber(const QString &vquality) {
    if (vquality == QLatin1String("480p") || vquality == QLatin1String("low"))
        return QStringLiteral("480");
    if (vquality.isEmpty() || vquality == QLatin1String("720p") ||
        vquality == QLatin1String("auto") || vquality == QLatin1String("high") ||
        vquality == QLatin1String("medium"))
        return QStringLiteral("720");
    // "1080p" becomes "1080"; videoResolutionLabel() puts the "p" back.
    return withoutTrailingP(vquality);
}

QString normalizeVideoSizeValue(const QString &size) {
    if (size == QLatin1String("auto"))
        return size;
    // Only whole numbers and a small "x" count as a pixel size, unlike in
    // normalizeSeedanceRatio().
    static const QRegularExpression pixels(QStringLiteral("^\\d+x\\d+$"));
    if (pixels.match(size).hasMatch())
        return size;
    // The upright ratios share one size; others such as "1:1" take the wide default below.
    if (size == QLatin1String("9:16") || size == QLatin1String("2:3") ||
        size == QLatin1String("3:4"))
        return QStringLiteral("720x1280");
    return QStringLiteral("1280x720");
}

const QList<Option> &sizePresets() {
    static const QList<Option> presets{
        {QStringLiteral("1280x720"), GenerationTexts::landscape()},
        {QStringLiteral("720x1280"), GenerationTexts::portrait()},
        {QStringLiteral("1024x1024"), GenerationTexts::square()},
        {QStringLiteral("1792x1024"), GenerationTexts::widescreen()},
        {QStringLiteral("1024x1792"), GenerationTexts::tall()},
        {QStringLiteral("auto"), QStringLiteral("auto")},
    };
    return presets;
}

QString videoResolutionLabel(const QString &vquality) {
    return videoQualityNumber(vquality) + QLatin1Char('p');
}

// The value is shown as written, without the 4 to 15 range of normalizeSeedanceDuration(): "20"
// gives "20s".
QString videoSecondsLabel(const QString &seconds) {
    if (seconds == QLatin1String("-1"))
        return GenerationTexts::smart();
    return (seconds.isEmpty() ? QStringLiteral("6") : seconds) + QLatin1Char('s');
}

QString videoSizeLabel(const QString &size) {
    if (size == kAdaptive || size == QLatin1String("auto"))
        return GenerationTexts::adaptive();
    // Ratios are looked up before the size is normalised; otherwise "1:1" would become "1280x720"
    // and carry the landscape label.
    for (const Option &option : builtInRatios())
        if (option.value == size)
            return option.label;
    QString normalized = normalizeVideoSizeValue(size);
    for (const Option &preset : sizePresets())
        if (preset.value == normalized)
            return preset.label;
    // Reached by pixel sizes outside the presets, such as "800x600", which serve as their own
    // label.
    return normalized;
}

} // namespace VideoParameters
