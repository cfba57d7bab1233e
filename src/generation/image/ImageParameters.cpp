/*
 * Turns the text settings for count, quality and size into the values of an image request, and
 * builds the prompt and label texts around them. The main path is generationSize: qualityKey finds
 * the tier, deriveSize turns the size text into pixels or into nothing, and resolutionSize
 * supplies a table size in the second case. Pixels from deriveSize have passed validateSize, table
 * sizes are used as they stand. The functions share no mutable state and report bad sizes as a
 * Result with a message for the user.
 */
#include "ImageParameters.h"

#include "AiConfig.h"
#include "GenerationRun.h"
#include "ReferenceImages.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

const QString kFormatText = QStringLiteral("图像尺寸格式不支持，请使用 auto、9:16 或 1024x1024");
const QString kRatioSignText = QStringLiteral("图像比例必须是正数，例如 9:16");
const QString kRatioLimitText = QStringLiteral("图像宽高比不能超过 3:1，请调整尺寸");

constexpr int kSizeStep = 16;
constexpr qint64 kLongestEdge = 3840;
constexpr double kMaxRatio = 3;
// 655360 is 1024 x 640 and 8294400 is both 3840 x 2160 and 2880 x 2880, so those two large sizes
// sit exactly on the upper limit.
constexpr qint64 kMinPixels = 655360;
constexpr qint64 kMaxPixels = 8294400;
constexpr int kEdgeWithoutQuality = 1024;

qint64 roundHalfUp(double value) {
    return qint64(std::floor(value + 0.5));
}

} // namespace

using GenerationRun::numberOf;

namespace ImageParameters {

int normalizeCount(const QString &count) {
    const double value = std::trunc(std::fabs(numberOf(count)));
    // Checked before the cast because converting NaN or infinity to int is undefined. Infinity
    // therefore gives 1, not the maximum.
    if (!std::isfinite(value) || value == 0)
        return 1;
    // Clamping happens on the double, so a huge number cannot overflow int: -3.7 gives 3, 0.5
    // gives 1 by the check above, and 40 gives 15.
    return int(std::clamp(value, 1.0, double(kMaxCount)));
}

std::optional<QString> qualityKey(const QString &quality) {
    const QString key = quality.trimmed().toLower();
    if (key == QLatin1String("1k"))
        return QStringLiteral("low");
    if (key == QLatin1String("2k"))
        return QStringLiteral("medium");
    if (key == QLatin1String("4k"))
        return QStringLiteral("high");
    static const QStringList keys{QStringLiteral("low"), QStringLiteral("medium"),
                                  QStringLiteral("high"), QStringLiteral("standard"),
                                  QStringLiteral("hd")};
    if (keys.contains(key))
        return key;
    return std::nullopt;
}

int qualityBaseEdge(const QString &key) {
    if (key == QLatin1String("medium") || key == QLatin1String("hd"))
        return 2048;
    if (key == QLatin1String("high"))
        return 2880;
    // "low", "standard" and unknown keys end here.
    return 1024;
}

Result<QSize> validateSize(qint64 width, qint64 height) {
    // This check comes first because the ratio below divides by the shorter edge.
    if (width <= 0 || height <= 0)
        return Result<QSize>::failure(QStringLiteral("图像尺寸必须是正整数，例如 1024x1024"));
    if (width % kSizeStep != 0 || height % kSizeStep != 0)
        return Result<QSize>::failure(QStringLiteral("图像尺寸的宽高必须是 16 的倍数，请调整尺寸"));
    const qint64 longEdge = std::max(width, height);
    const qint64 shortEdge = std::min(width, height);
    // Also keeps the pixel product small: past this point neither edge exceeds 3840.
    if (longEdge > kLongestEdge)
        return Result<QSize>::failure(QStringLiteral("图像尺寸最长边不能超过 3840px，请调整尺寸"));
    // Exactly 3:1 passes, so 1536x512 is accepted and 1552x512 is not.
    if (double(longEdge) / double(shortEdge) > kMaxRatio)
        return Result<QSize>::failure(kRatioLimitText);
    const qint64 pixels = width * height;
    // 768x768 has 589824 pixels and is too small although its edges and ratio are fine.
    if (pixels < kMinPixels || pixels > kMaxPixels)
        return Result<QSize>::failure(
            QStringLiteral("图像总像素需在 655360 到 8294400 之间，请调整尺寸"));
    return Result<QSize>::success(QSize(int(width), int(height)));
}

Result<std::optional<QSize>> deriveSize(const std::optional<QString> &qualityKey,
                                        const QString &size) {
    using Derived = Result<std::optional<QSize>>;
    const auto checked = [](qint64 width, qint64 height) {
        Result<QSize> valid = validateSize(width, height);
        return valid.ok() ? Derived::success(valid.value()) : Derived::failureOf(valid);
    };
    const QString text = size.trimmed();
    // Success without a size means that the user left the choice open; callers must tell it apart
    // from a failure.
    if (text.isEmpty() || text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return Derived::success(std::nullopt);

    static const QRegularExpression pixels(QStringLiteral("^(\\d+)[xX](\\d+)$"));
    if (const QRegularExpressionMatch match = pixels.match(text); match.hasMatch()) {
        // Digits too long for a number are far beyond the longest edge anyway.
        bool widthOk = false, heightOk = false;
        const qint64 width = match.captured(1).toLongLong(&widthOk);
        const qint64 height = match.captured(2).toLongLong(&heightOk);
        // The substitute is 61440, a multiple of 16, so the user gets the message about the
        // longest edge and not the one about multiples.
        return checked(widthOk ? width : kLongestEdge * 16, heightOk ? height : kLongestEdge * 16);
    }
    if (!text.contains(QLatin1Char(':')))
        return Derived::failure(kFormatText);
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2)
        return Derived::failure(kFormatText);
    const double w = numberOf(parts.at(0));
    const double h = numberOf(parts.at(1));
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return Derived::failure(kRatioSignText);
    const double ratio = std::max(w, h) / std::min(w, h);
    if (ratio > kMaxRatio)
        return Derived::failure(kRatioLimitText);
    qint64 longEdge = 0;
    qint64 shortEdge = 0;
    if (qualityKey) {
        const double base = qualityBaseEdge(*qualityKey);
        // Keeps the area near base x base at the wanted ratio. For "medium" and 16:9, 2048 x
        // sqrt(16/9) is 2730.7, rounded down to 2720; the short edge is 2720 x 9/16 = 1530,
        // rounded to the nearest step, 1536.
        longEdge = kSizeStep * qint64(std::floor(std::sqrt(base * base * ratio) / kSizeStep));
        shortEdge = kSizeStep * roundHalfUp(double(longEdge) / ratio / kSizeStep);
    } else {
        shortEdge = kEdgeWithoutQuality;
        // Here the short edge is fixed and the long one follows: 16:9 gives 1820.4, rounded to
        // 1824, so the size is 1824x1024.
        longEdge = kSizeStep * roundHalfUp(kEdgeWithoutQuality * ratio / kSizeStep);
    }
    // The edges were worked out without orientation, which is restored here: 9:16 gives the 16:9
    // result turned on its side. Rounded edges can still break a limit, so they are validated as
    // well.
    return w >= h ? checked(longEdge, shortEdge) : checked(shortEdge, longEdge);
}

QSize resolutionSize(const QString &resolution, const QString &ratio) {
    struct Row {
        const char *resolution;
        QSize square, landscape, portrait;
    };
    static const Row rows[] = {
        {"1K", {1024, 1024}, {1280, 720}, {720, 1280}},
        {"2K", {2048, 2048}, {2048, 1152}, {1152, 2048}},
        {"4K", {2880, 2880}, {3840, 2160}, {2160, 3840}},
    };
    for (const Row &row : rows) {
        // Matching is case-sensitive, so "2k" finds no row and ends at 1024x1024.
        if (resolution != QLatin1String(row.resolution))
            continue;
        if (ratio == QLatin1String("16:9"))
            return row.landscape;
        if (ratio == QLatin1String("9:16"))
            return row.portrait;
        return row.square;
    }
    return {1024, 1024};
}

QString aspectRatio(const QString &size) {
    static const QRegularExpression ratio(QStringLiteral("^\\d+:\\d+$"));
    // The text is not trimmed, unlike in deriveSize: "16:9" with a space around it gives "1:1".
    return ratio.match(size).hasMatch() ? size : QStringLiteral("1:1");
}

Result<QSize> generationSize(const AiConfig &config) {
    Result<std::optional<QSize>> derived = deriveSize(qualityKey(config.quality), config.size);
    if (!derived.ok())
        return Result<QSize>::failureOf(derived);
    if (derived.value())
        return Result<QSize>::success(*derived.value());
    const QString resolution =
        config.imageResolution.isEmpty() ? QStringLiteral("1K") : config.imageResolution;
    // Reached just for an empty or "auto" size, for which aspectRatio answers "1:1". The result is
    // thus the row's square, for example 2048x2048 for "2K".
    return Result<QSize>::success(resolutionSize(resolution, aspectRatio(config.size)));
}

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString imageReferenceLabel(int index) {
    // Labels count from one: index 0 is image_1.
    return QStringLiteral("image_%1").arg(index + 1);
}

QString buildImageReferencePromptText(const QString &prompt, qsizetype referenceCount) {
    if (referenceCount <= 0)
        return prompt.trimmed();
    QStringList labels;
    for (int i = 0; i < referenceCount; ++i)
        labels.append(imageReferenceLabel(i));
    return QStringLiteral("参考图片编号：") + labels.join(QStringLiteral("、")) +
           QStringLiteral("。请按这些编号理解提示词中的图片引用。\n\n") + prompt.trimmed();
}

QString buildImageReferencePromptText(const QString &prompt,
                                      const QList<ReferenceImage> &references) {
    return buildImageReferencePromptText(prompt, references.size());
}

QString withSystemPrompt(const QString &systemPrompt, const QString &prompt) {
    const QString system = systemPrompt.trimmed();
    // A blank system prompt leaves the prompt untouched, including its outer spaces.
    return system.isEmpty() ? prompt : system + QStringLiteral("\n\n") + prompt;
}

QString imageQualityLabel(const QString &quality) {
    if (quality == QLatin1String("auto"))
        return QStringLiteral("自动");
    if (quality == QLatin1String("high"))
        return QStringLiteral("高");
    if (quality == QLatin1String("medium"))
        return QStringLiteral("中");
    if (quality == QLatin1String("low"))
        return QStringLiteral("低");
    return quality;
}

QString imageSizeLabel(const QString &size) {
    if (size.isEmpty() || size.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("自动");
    return size;
}

QString imageSettingsSummary(const QString &quality, const QString &size, const QString &count) {
    // The count goes through the same normalisation as the request, so "40" is shown as 15.
    return imageQualityLabel(quality.isEmpty() ? QStringLiteral("auto") : quality) +
           QStringLiteral(" · ") + imageSizeLabel(size) + QStringLiteral(" · ") +
           QString::number(normalizeCount(count)) + QStringLiteral(" 张");
}

} // namespace ImageParameters
