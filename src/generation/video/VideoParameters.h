#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

struct AiConfig;

// The video request's parameter rules: ratio, duration and resolution normalisation, Seedance
// detection, reference limits and labels, the numbering text and the short summary labels.
namespace VideoParameters {

// How many references of each kind one request carries, and the byte limits of uploads.
struct ReferenceLimits {
    int images = 9;
    int videos = 1;
    int audios = 3;
    static constexpr qint64 imageMaxBytes = 31457280;
    static constexpr qint64 videoMaxBytes = 52428800;
    static constexpr qint64 audioMaxBytes = 15728640;
};

// One option of a choice: the value written and the label shown.
struct Option {
    QString value;
    QString label;
};

/// "480p", "720p", "1080p".
const QStringList &builtInResolutions();
/// The seven ratios with their labels, "adaptive" last.
const QList<Option> &builtInRatios();
/// -1 (the model decides), 4, 5, 6, 8, 10, 12, 15.
const QList<int> &builtInDurations();
/// The label of one of the seven ratio values, or the value itself.
QString ratioLabel(const QString &ratio);

/// The model name whose schema applies: of `videoModel`, else of `model`.
QString schemaModelName(const AiConfig &config);
/// The video parameter schema of that model, or an empty object.
QJsonObject videoSchema(const AiConfig &config);
/// The schema's counts, else 9 pictures, 1 video, 3 audio clips.
ReferenceLimits getReferenceLimits(const AiConfig &config);

/// "adaptive" for empty, "auto" and "adaptive"; one of the seven ratios as itself; a
/// "<w>x<h>" as the nearest of 16:9, 4:3, 1:1, 3:4, 9:16, 21:9; "adaptive" otherwise.
QString normalizeSeedanceRatio(const QString &size);
/// -1 for "-1"; otherwise the integer part (5 when zero or not a number) clamped to 4..15.
int normalizeSeedanceDuration(const QString &seconds);
/// True when the name contains "seedance" (any letter case).
bool isSeedanceModelName(const QString &modelName);
/// The resolution sent: `vquality` mapped, "fast" Seedance models capped at 720p, kept to
/// 480p/720p/1080p and to the schema's list.
QString resolveModelResolution(const AiConfig &config);
/// True for a Seedance model or a channel on the video plan family ("/api/plan/v3").
bool isSeedanceVideoConfig(const AiConfig &config);
/// "true" → true, "false" → false, anything else → `fallback`.
bool boolConfig(const QString &value, bool fallback);
/// The pixel size of a resolution and ratio ("1280x720"), "自动匹配" for "adaptive".
QString seedancePixelLabel(const QString &resolution, const QString &ratio);

enum class ReferenceKind { Image, Video, Audio };
/// "@image_<n>", "@video_<n>" or "@audio_<n>" with n = index + 1.
QString seedanceReferenceLabel(ReferenceKind kind, int index);
/// The trimmed prompt after the marks of every reference handed in, when there are any.
QString buildSeedancePromptText(const QString &prompt, qsizetype images, qsizetype videos,
                                qsizetype audios);

/// The Seedance panel's resolution: "480p", "720p", "1080p" or the value with "p".
QString seedanceResolutionChoice(const QString &vquality);
/// The other models' resolution number: "480", "720" or the value without "p".
QString videoQualityNumber(const QString &vquality);
/// "auto" and "<w>x<h>" stay; "9:16", "2:3", "3:4" → "720x1280"; anything else "1280x720".
QString normalizeVideoSizeValue(const QString &size);
/// The size presets of the other models' panel, "auto" last.
const QList<Option> &sizePresets();

/// The mapped resolution number and "p".
QString videoResolutionLabel(const QString &vquality);
/// "智能" for "-1", else the value (or "6") and "s".
QString videoSecondsLabel(const QString &seconds);
/// "自适应", a ratio's label, a preset's label, or the normalised size.
QString videoSizeLabel(const QString &size);

} // namespace VideoParameters
