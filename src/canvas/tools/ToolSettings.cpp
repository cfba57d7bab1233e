/*
 * Keeps the choices of the split and upscale tools and derives the texts and options shown for
 * them. Setters store a value and emit changed() only when it really differs; the text and list
 * getters compute their answer from the stored fields on each call, so nothing derived can go
 * stale. The natural size may be empty while it is unknown, and the getters that depend on it
 * handle that case. Upscale rules come from PictureOps.
 */
#include "ToolSettings.h"

#include "ImageToolTexts.h"
#include "PictureOps.h"

#include <algorithm>
#include <cmath>

namespace {
// A known size is shown even while reading is set; the flag only picks the text for an empty one.
QString sizeLine(QSize natural, bool reading) {
    if (natural.isEmpty())
        return reading ? ImageToolTexts::Reading : ImageToolTexts::Unknown;
    return QStringLiteral("%1 x %2 px").arg(natural.width()).arg(natural.height());
}
} // namespace

// Non-finite input is caught first, since NaN would pass through clamp and its conversion to int
// is undefined. 2.5 becomes 3 and -4 becomes 1.
int SplitSettings::cells(double entered) {
    if (!std::isfinite(entered))
        return 1;
    return int(std::clamp(std::round(entered), 1.0, double(MaxCells)));
}

SplitSettings::SplitSettings(QObject *parent)
    : QObject(parent) {}

void SplitSettings::setRows(int rows) {
    // Limited before the comparison, so an out-of-range entry that ends at the current value emits
    // nothing.
    rows = cells(rows);
    if (m_rows == rows)
        return;
    m_rows = rows;
    emit changed();
}

void SplitSettings::setColumns(int columns) {
    columns = cells(columns);
    if (m_columns == columns)
        return;
    m_columns = columns;
    emit changed();
}

void SplitSettings::setNaturalSize(QSize size) {
    if (m_natural == size)
        return;
    m_natural = size;
    emit changed();
}

void SplitSettings::setReading(bool reading) {
    if (m_reading == reading)
        return;
    m_reading = reading;
    emit changed();
}

QString SplitSettings::subtitle() const {
    return QStringLiteral("生成 %1 个图片子节点，并按原图网格排列到画布右侧")
        .arg(m_rows * m_columns);
}

QString SplitSettings::sourceText() const {
    return sizeLine(m_natural, m_reading);
}

QString SplitSettings::countText() const {
    return QStringLiteral("%1 个").arg(m_rows * m_columns);
}

// Integer division shows the smallest tile: 1000 pixels in 3 columns reads 333, though
// PictureOps::tileRect makes one of them 334. The setters store at least 1, which keeps the
// divisors above zero.
QString SplitSettings::tileText() const {
    if (m_natural.isEmpty())
        return ImageToolTexts::Unknown;
    return QStringLiteral("%1 x %2")
        .arg(m_natural.width() / m_columns)
        .arg(m_natural.height() / m_rows);
}

UpscaleSettings::UpscaleSettings(QObject *parent)
    : QObject(parent) {}

// Accepts only listed targets but does not compare them with the picture; note() and canConfirm()
// do that.
void UpscaleSettings::setTarget(int target) {
    if (m_target == target || !PictureOps::targets().contains(target))
        return;
    m_target = target;
    emit changed();
}

void UpscaleSettings::setAlgorithm(const QString &algorithm) {
    if (m_algorithm == algorithm)
        return;
    m_algorithm = algorithm;
    emit changed();
}

void UpscaleSettings::setNaturalSize(QSize size) {
    if (m_natural == size)
        return;
    m_natural = size;
    // A newly known size replaces the chosen target, for example 2048 for 1500 x 800. An empty
    // size leaves the target alone.
    if (!size.isEmpty())
        m_target = PictureOps::defaultTarget(size);
    emit changed();
}

void UpscaleSettings::setReading(bool reading) {
    if (m_reading == reading)
        return;
    m_reading = reading;
    emit changed();
}

// Names and targets are paired by index, so both lists must keep the same length and order. With a
// long edge of 2048 only 4096 is enabled; with no size yet, every preset is.
QVariantList UpscaleSettings::presets() const {
    static const QStringList names{QStringLiteral("1K"), QStringLiteral("2K"),
                                   QStringLiteral("4K")};
    const int longEdge = std::max(m_natural.width(), m_natural.height());
    QVariantList list;
    for (qsizetype i = 0; i < PictureOps::targets().size(); ++i) {
        const int value = PictureOps::targets().at(i);
        list.append(QVariantMap{
            {QStringLiteral("value"), value},
            {QStringLiteral("label"), QStringLiteral("%1 · %2px").arg(names.at(i)).arg(value)},
            {QStringLiteral("enabled"), m_natural.isEmpty() || value > longEdge}});
    }
    return list;
}

QVariantList UpscaleSettings::algorithms() const {
    const auto entry = [](const QString &value, const QString &title, const QString &text) {
        return QVariantMap{{QStringLiteral("value"), value},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("description"), text}};
    };
    // The values must match the strings PictureOps::algorithmFromText knows, as it treats unknown
    // ones as "high".
    return {
        entry(QStringLiteral("high"), QStringLiteral("高清插值"),
              QStringLiteral("适合照片和细节图")),
        entry(QStringLiteral("bilinear"), QStringLiteral("双线性"), QStringLiteral("平滑、速度快")),
        entry(QStringLiteral("nearest"), QStringLiteral("最近邻"), QStringLiteral("适合像素风格"))};
}

QString UpscaleSettings::sourceText() const {
    return sizeLine(m_natural, m_reading);
}

QString UpscaleSettings::outputText() const {
    if (m_natural.isEmpty())
        return ImageToolTexts::Unknown;
    const QSize output = PictureOps::upscaleSize(m_natural, m_target);
    return QStringLiteral("%1 x %2 px").arg(output.width()).arg(output.height());
}

// Empty while the size is unknown or the target works. A long edge of 4096 gets the text for the
// cap; 3000 with target 2048 gets the one for the target.
QString UpscaleSettings::note() const {
    if (m_natural.isEmpty() || PictureOps::canUpscale(m_natural, m_target))
        return {};
    return std::max(m_natural.width(), m_natural.height()) >= 4096 ? ImageToolTexts::AtMost4K
                                                                   : ImageToolTexts::AtTarget;
}

// Unlike the presets, confirming requires a known size.
bool UpscaleSettings::canConfirm() const {
    return !m_natural.isEmpty() && PictureOps::canUpscale(m_natural, m_target);
}
