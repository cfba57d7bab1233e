/*
 * Derives everything the video settings panel shows from one stored configuration. setConfig keeps
 * both the raw map and the parsed AiConfig; the getters compute their answer from the parsed one
 * on each read and cache nothing, which is why a single configChanged signal serves every
 * property. The Seedance getters and those for other models do not check seedance() themselves, so
 * the reader picks the group that applies. The object never edits its configuration: it asks
 * through changeRequested and waits for a new setConfig.
 */
#include "VideoSettingsModel.h"

#include "VideoParameters.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QTimer>
#include <cmath>

namespace {

// The value is what gets written to the configuration, the label is what the user reads.
QVariantMap option(const QString &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// "1280x720" gives 1280 and 720. A missing or non-numeric part becomes 0, because value() returns
// an empty string past the end and toInt() returns 0 on failure.
QSize sizeOf(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('x'));
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

} // namespace

VideoSettingsModel::VideoSettingsModel(QObject *parent)
    : QObject(parent) {}

void VideoSettingsModel::setConfig(const QVariantMap &config) {
    // An equal map is dropped without a signal, so a binding that writes the same values back does
    // not start another round of updates.
    if (config == m_configMap)
        return;
    m_configMap = config;
    m_config = AiConfig::fromJson(QJsonObject::fromVariantMap(config));
    emit configChanged();
    // A model with one duration always gets that one; told after the binding settled.
    const int fixed = fixedDuration();
    // The request waits for the next event loop pass, and the timer is tied to this object, so
    // nothing runs after its destruction. The condition is tested again inside because the
    // configuration may have changed meanwhile. With a single duration of 5 and videoSeconds "6",
    // it asks for "5"; once that is written the texts match and no further request follows.
    if (seedance() && fixed != 0 && m_config.videoSeconds != QString::number(fixed))
        QTimer::singleShot(0, this, [this, fixed] {
            if (fixedDuration() == fixed && m_config.videoSeconds != QString::number(fixed))
                emit changeRequested(QStringLiteral("videoSeconds"), QString::number(fixed));
        });
}

bool VideoSettingsModel::seedance() const {
    return VideoParameters::isSeedanceVideoConfig(m_config);
}

// An empty result means that the schema offers no usable resolution, and callers then choose their
// own fallback. Entries that are not strings read as empty text and are skipped.
QStringList VideoSettingsModel::schemaResolutions() const {
    QStringList values;
    for (const QJsonValue value :
         VideoParameters::videoSchema(m_config).value(QLatin1String("resolutions")).toArray())
        if (!value.toString().isEmpty())
            values.append(value.toString());
    return values;
}

QVariantList VideoSettingsModel::resolutionOptions() const {
    QStringList values = schemaResolutions();
    if (values.isEmpty())
        values = VideoParameters::builtInResolutions();
    QVariantList options;
    for (const QString &value : values)
        options.append(option(value, value));
    return options;
}

QString VideoSettingsModel::currentResolution() const {
    return VideoParameters::seedanceResolutionChoice(m_config.vquality);
}

QVariantList VideoSettingsModel::ratioOptions() const {
    QStringList values;
    for (const QJsonValue value :
         VideoParameters::videoSchema(m_config).value(QLatin1String("ratios")).toArray())
        if (!value.toString().isEmpty())
            values.append(value.toString());
    if (values.isEmpty())
        for (const VideoParameters::Option &builtIn : VideoParameters::builtInRatios())
            values.append(builtIn.value);
    QVariantList options;
    // Pixel sizes depend on the chosen resolution as well as the ratio, so it is read once for the
    // whole list.
    const QString resolution = currentResolution();
    for (const QString &value : values) {
        QVariantMap entry = option(value, VideoParameters::ratioLabel(value));
        const bool adaptive = value == QLatin1String("adaptive");
        entry.insert(QStringLiteral("detail"),
                     adaptive ? value : VideoParameters::seedancePixelLabel(resolution, value));
        const QStringList parts = value.split(QLatin1Char(':'));
        // w and h carry the proportions, not pixels: "16:9" gives 16 and 9. "adaptive" has no
        // numbers to split, so it is given a square shape.
        entry.insert(QStringLiteral("w"), adaptive ? 1 : parts.value(0).toDouble());
        entry.insert(QStringLiteral("h"), adaptive ? 1 : parts.value(1).toDouble());
        options.append(entry);
    }
    return options;
}

QString VideoSettingsModel::currentRatio() const {
    return VideoParameters::normalizeSeedanceRatio(m_config.size);
}

QList<int> VideoSettingsModel::durations() const {
    QList<int> values;
    for (const QJsonValue value :
         VideoParameters::videoSchema(m_config).value(QLatin1String("durations")).toArray())
        if (value.isDouble())
            values.append(int(value.toDouble()));
    if (values.isEmpty())
        values = VideoParameters::builtInDurations();
    // -1 is not a length that can be offered on a slider, so it is removed after the fallback was
    // chosen. A schema of [5, -1] therefore leaves one fixed duration of 5, while [-1] alone
    // leaves an empty list.
    values.removeAll(-1);
    return values;
}

int VideoSettingsModel::fixedDuration() const {
    const QList<int> values = durations();
    // 0 stands for "no fixed duration", which setConfig relies on when it decides whether to
    // request a change.
    return values.size() == 1 ? values.first() : 0;
}

int VideoSettingsModel::currentDuration() const {
    return VideoParameters::normalizeSeedanceDuration(m_config.videoSeconds);
}

int VideoSettingsModel::durationFrom() const {
    const QList<int> values = durations();
    // durations() can be empty after -1 was removed, and dereferencing min_element of an empty
    // list is undefined, so 4 here and 15 in durationTo stand in.
    return values.isEmpty() ? 4 : *std::min_element(values.cbegin(), values.cend());
}

int VideoSettingsModel::durationTo() const {
    const QList<int> values = durations();
    return values.isEmpty() ? 15 : *std::max_element(values.cbegin(), values.cend());
}

QVariantList VideoSettingsModel::qualityOptions() const {
    QStringList values = schemaResolutions();
    if (values.isEmpty())
        values = {QStringLiteral("720p"), QStringLiteral("480p")};
    QVariantList options;
    for (const QString &value : values) {
        // The value drops the trailing "p" and the label puts it back: "720p" becomes value "720"
        // with label "720p".
        const QString number = value.endsWith(QLatin1Char('p')) ? value.chopped(1) : value;
        options.append(option(number, number + QLatin1Char('p')));
    }
    return options;
}

QString VideoSettingsModel::currentQuality() const {
    return VideoParameters::videoQualityNumber(m_config.vquality);
}

QString VideoSettingsModel::currentSize() const {
    return VideoParameters::normalizeVideoSizeValue(m_config.size);
}

int VideoSettingsModel::sizeWidth() const {
    const QString size = currentSize();
    // "auto" has no edges to parse, so the fields show 1280 by 720, which sizeValue also uses as
    // its current edges.
    return size == QLatin1String("auto") ? 1280 : sizeOf(size).width();
}

int VideoSettingsModel::sizeHeight() const {
    const QString size = currentSize();
    return size == QLatin1String("auto") ? 720 : sizeOf(size).height();
}

QVariantList VideoSettingsModel::sizePresets() const {
    QVariantList options;
    for (const VideoParameters::Option &preset : VideoParameters::sizePresets()) {
        QVariantMap entry = option(preset.value, preset.label);
        entry.insert(QStringLiteral("detail"),
                     preset.value == QLatin1String("auto") ? QString() : preset.value);
        options.append(entry);
    }
    return options;
}

QVariantList VideoSettingsModel::secondsOptions() const {
    QList<int> values;
    // Read separately from durations(): only positive numbers are taken, and the fallback list
    // differs from the Seedance one.
    for (const QJsonValue value :
         VideoParameters::videoSchema(m_config).value(QLatin1String("durations")).toArray())
        if (value.isDouble() && value.toDouble() > 0)
            values.append(int(value.toDouble()));
    if (values.isEmpty())
        values = {6, 10, 12, 16, 20};
    QVariantList options;
    for (int value : values)
        options.append(option(QString::number(value), QStringLiteral("%1s").arg(value)));
    return options;
}

int VideoSettingsModel::maxSeconds() const {
    // Starting at 1 keeps the result positive. With the built-in list it is 20.
    int largest = 1;
    for (const QVariant &entry : secondsOptions())
        largest = std::max(largest, entry.toMap().value(QStringLiteral("value")).toInt());
    return largest;
}

QString VideoSettingsModel::currentSeconds() const {
    return m_config.videoSeconds.isEmpty() ? QStringLiteral("6") : m_config.videoSeconds;
}

QString VideoSettingsModel::summary() const {
    return VideoParameters::videoResolutionLabel(m_config.vquality) + QStringLiteral(" · ") +
           VideoParameters::videoSizeLabel(m_config.size) + QStringLiteral(" · ") +
           VideoParameters::videoSecondsLabel(m_config.videoSeconds);
}

QString VideoSettingsModel::sizeValue(const QString &width, const QString &height) const {
    const auto edge = [](const QString &entry, int current) {
        bool ok = false;
        // With size "auto", a width of "1920.7" and a height of "abc" give "1920x720": the
        // fraction is cut off, and the unreadable edge falls back to the current 720.
        const double number = entry.trimmed().toDouble(&ok);
        const qint64 value = ok && std::isfinite(number) ? qint64(std::trunc(number))
                                                         : (current > 0 ? current : 720);
        // Entries of 0 or below become 1, and the upper bound is 1048576.
        return std::clamp<qint64>(value, 1, 1 << 20);
    };
    return QStringLiteral("%1x%2").arg(edge(width, sizeWidth())).arg(edge(height, sizeHeight()));
}
