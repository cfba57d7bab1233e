#pragma once

#include "Result.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>

struct AiConfig;
struct ReferenceImage;

// The image gateway's parameter rules: count, quality tier, output size and its checks, the
// resolution table and the reference numbering text.
namespace ImageParameters {

inline constexpr int kMaxCount = 15;

/// Integer part of the absolute value, 1 when zero or not a number, clamped to 1..15.
int normalizeCount(const QString &count);
/// "low", "medium", "high", "standard" or "hd" ("1k", "2k", "4k" are aliases of the first three),
/// from the trimmed, lower-cased input; nothing for any other value ("auto" among them).
std::optional<QString> qualityKey(const QString &quality);
/// The base edge of a quality key in pixels.
int qualityBaseEdge(const QString &key);

/// The pixel size for `size` ("auto", empty, "<w>x<h>", "<w>:<h>"), nothing for "auto" and
/// empty, or the validation message.
Result<std::optional<QSize>> deriveSize(const std::optional<QString> &qualityKey,
                                        const QString &size);
/// Checks a pixel size: positive, multiples of 16, longest edge 3840, ratio 3:1, total pixels.
Result<QSize> validateSize(qint64 width, qint64 height);
/// The table's size for a resolution ("1K", "2K", "4K") and ratio ("1:1", "16:9", "9:16"); the
/// resolution's square for another ratio, 1024x1024 for another resolution.
QSize resolutionSize(const QString &resolution, const QString &ratio);
/// `size` when it is "<digits>:<digits>", else "1:1".
QString aspectRatio(const QString &size);
/// The size a generation request sends: the derived one, else the resolution table's.
Result<QSize> generationSize(const AiConfig &config);
/// "<w>x<h>".
QString sizeText(QSize size);

/// `image_<index+1>`.
QString imageReferenceLabel(int index);
/// The trimmed prompt, after the numbering text of `referenceCount` pictures when there are any.
QString buildImageReferencePromptText(const QString &prompt, qsizetype referenceCount);
QString buildImageReferencePromptText(const QString &prompt,
                                      const QList<ReferenceImage> &references);
/// The prompt sent: the trimmed system prompt, an empty line and the prompt, when there is one.
QString withSystemPrompt(const QString &systemPrompt, const QString &prompt);

/// "自动", "高", "中", "低" for the built-in qualities; other values show themselves.
QString imageQualityLabel(const QString &quality);
/// The label of a size option: the value itself, "自动" for "auto" or nothing.
QString imageSizeLabel(const QString &size);
/// The canvas button's summary: quality, ratio and count ("自动 · 1:1 · 3 张").
QString imageSettingsSummary(const QString &quality, const QString &size, const QString &count);

} // namespace ImageParameters
