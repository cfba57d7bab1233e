/*
 * Turns the configuration map into what an image settings panel shows: lists of options, the
 * current choice in each, the size in pixels and the number of pictures. Nothing is cached, so
 * each getter reads m_config anew and configChanged is the one signal that tells views to read
 * again. Options come from the parameter schema of the chosen model, or from built-in defaults
 * when it lists none. The "size" field has two forms, a ratio such as "16:9" or pixels such as
 * "1024x768", and explicitSize decides which one is present.
 */
#include "ImageSettingsModel.h"

#include "ImageParameters.h"
#include "ModelReference.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSize>
#include <cmath>

namespace {

QVariantMap option(const QString &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// Compiled at the first call and reused. "1024x768" and "1024X768" match and give both numbers as
// captures; "16:9" and "auto" do not.
const QRegularExpression &explicitSize() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)[xX](\\d+)$"));
    return pattern;
}

// "16:9" compares 16 with 9 and gives landscape. Text without a colon leaves the missing part at
// 0, so "auto" compares 0 with 0 and counts as square.
QString shapeOf(const QString &ratio) {
    const QStringList parts = ratio.split(QLatin1Char(':'));
    const double width = parts.value(0).toDouble();
    const double height = parts.value(1).toDouble();
    if (width > height)
        return QStringLiteral("landscape");
    if (width < height)
        return QStringLiteral("portrait");
    return QStringLiteral("square");
}

} // namespace

ImageSettingsModel::ImageSettingsModel(QObject *parent)
    : QObject(parent) {}

// An equal map is dropped without a signal, so bindings do not run again for nothing.
void ImageSettingsModel::setConfig(const QVariantMap &config) {
    if (config == m_config)
        return;
    m_config = config;
    emit configChanged();
}

void ImageSettingsModel::setMaxImages(int maxImages) {
    if (maxImages == m_maxImages)
        return;
    // At least one picture stays possible: 0 or a negative limit is stored as 1.
    m_maxImages = std::max(1, maxImages);
    emit configChanged();
}

QString ImageSettingsModel::text(const char *field) const {
    return m_config.value(QLatin1String(field)).toString();
}

// Looks up the chosen model's schema by model name, taking "imageModel" first and "model" when
// that is blank. A missing schema, a missing field or a value that is no array all end in an empty
// list, which callers take as the sign to use their defaults.
QStringList ImageSettingsModel::schemaList(const char *field) const {
    QString reference = text("imageModel").trimmed();
    if (reference.isEmpty())
        reference = text("model").trimmed();
    const QJsonObject schemas =
        QJsonObject::fromVariantMap(m_config.value(QStringLiteral("imageParamSchemas")).toMap());
    QStringList values;
    const QJsonArray listed = schemas.value(ModelReference::modelName(reference))
                                  .toObject()
                                  .value(QLatin1String(field))
                                  .toArray();
    // Entries that are no strings give empty text here and are skipped like empty ones.
    for (const QJsonValue value : listed)
        if (!value.toString().isEmpty())
            values.append(value.toString());
    return values;
}

QVariantList ImageSettingsModel::qualityOptions() const {
    QStringList values = schemaList("qualities");
    if (values.isEmpty())
        values = {QStringLiteral("auto"), QStringLiteral("high"), QStringLiteral("medium"),
                  QStringLiteral("low")};
    QVariantList options;
    for (const QString &value : values)
        options.append(option(value, ImageParameters::imageQualityLabel(value)));
    return options;
}

QVariantList ImageSettingsModel::resolutionOptions() const {
    QStringList values = schemaList("resolutions");
    if (values.isEmpty())
        values = {QStringLiteral("1K"), QStringLiteral("2K"), QStringLiteral("4K")};
    QVariantList options;
    for (const QString &value : values)
        options.append(option(value, value));
    return options;
}

QVariantList ImageSettingsModel::ratioOptions() const {
    QStringList values = schemaList("ratios");
    if (values.isEmpty())
        values = {QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("9:16")};
    QVariantList options;
    for (const QString &value : values) {
        QVariantMap entry = option(value, value);
        entry.insert(QStringLiteral("shape"), shapeOf(value));
        options.append(entry);
    }
    return options;
}

QVariantList ImageSettingsModel::formatOptions() const {
    const QStringList listed = schemaList("outputFormats");
    QVariantList options;
    if (listed.isEmpty())
        return {option(QStringLiteral("png"), QStringLiteral("PNG")),
                option(QStringLiteral("jpeg"), QStringLiteral("JPEG")),
                option(QStringLiteral("webp"), QStringLiteral("WebP"))};
    // Listed formats are labelled in capitals, so "webp" shows as "WEBP" here but as "WebP" in the
    // defaults.
    for (const QString &value : listed)
        options.append(option(value, value.toUpper()));
    return options;
}

QString ImageSettingsModel::currentQuality() const {
    const QString quality = text("quality");
    return quality.isEmpty() ? QStringLiteral("auto") : quality;
}

QString ImageSettingsModel::currentResolution() const {
    const QString resolution = text("imageResolution");
    return resolution.isEmpty() ? QStringLiteral("1K") : resolution;
}

QString ImageSettingsModel::currentRatio() const {
    const QVariantList options = ratioOptions();
    QString size = text("size");
    for (const QVariant &entry : options)
        if (entry.toMap().value(QStringLiteral("value")).toString() == size)
            return size;
    // A size that is no listed ratio, such as "1024x768", falls back to the first option. The list
    // has at least one entry, because ratioOptions fills in defaults.
    return options.value(0).toMap().value(QStringLiteral("value")).toString();
}

QString ImageSettingsModel::currentFormat() const {
    const QString format = text("imageOutputFormat");
    return format.isEmpty() ? QStringLiteral("png") : format;
}

bool ImageSettingsModel::customSize() const {
    return explicitSize().match(text("size").trimmed()).hasMatch();
}

// Pixels given in "size" win; otherwise the size is computed from resolution and ratio, for
// example "1K" with "16:9".
QSize ImageSettingsModel::shownSize() const {
    const QRegularExpressionMatch match = explicitSize().match(text("size").trimmed());
    if (match.hasMatch())
        return {match.captured(1).toInt(), match.captured(2).toInt()};
    return ImageParameters::resolutionSize(currentResolution(), currentRatio());
}

int ImageSettingsModel::shownWidth() const {
    return shownSize().width();
}

int ImageSettingsModel::shownHeight() const {
    return shownSize().height();
}

int ImageSettingsModel::count() const {
    return std::min(ImageParameters::normalizeCount(text("count")), m_maxImages);
}

QString ImageSettingsModel::summary() const {
    return ImageParameters::imageSettingsSummary(currentQuality(), text("size"), text("count"));
}

// Builds a new "size" value from two input fields. An entry that is no finite number keeps the
// edge shown now, or takes 1024 when that is not positive.
QString ImageSettingsModel::customSizeValue(const QString &width, const QString &height,
                                            bool alignTo16) const {
    const QSize shown = shownSize();
    const auto edge = [alignTo16](const QString &entry, int previous) {
        bool ok = false;
        const double number = entry.trimmed().toDouble(&ok);
        qint64 value = ok && std::isfinite(number) ? qint64(std::trunc(number))
                                                   : (previous > 0 ? previous : 1024);
        // Clamped before rounding: 1 << 20 is itself a multiple of 16, so rounding up cannot pass
        // the limit.
        value = std::clamp<qint64>(value, 1, 1 << 20);
        if (alignTo16)
            value = (value + 15) / 16 * 16;
        return value;
    };
    return QStringLiteral("%1x%2")
        .arg(edge(width, shown.width()))
        .arg(edge(height, shown.height()));
}
