/*
 * Draws pictures by arithmetic alone: a hash of the prompt and variant seeds a generator whose
 * numbers place a gradient, glowing blobs and hills, and the prompt is written on top. generate
 * paints such a scene on an empty canvas, while edit tints a reference and shows a second scene
 * through the transparent part of a mask. Each number drawn advances the generator, so adding or
 * moving a draw changes whatever is drawn after it. decode and dataUrlBytes turn encoded input
 * into images and bytes, png encodes, and colourWords names a picture's main colours.
 */
#include "PicturePainter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <array>

namespace {

// Noto Sans CJK carries the Chinese of most prompts; fontconfig falls back when it is missing.
const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");
constexpr qsizetype kLongestCaption = 160;

// A small deterministic generator: the same prompt always gives the same picture.
class Dice {
public:
    // The variant is appended to the prompt as decimal text, so "cat" with variant 1 hashes
    // "cat1". The first eight digest bytes, highest first, become the 64-bit state.
    Dice(const QString &prompt, int variant) {
        const QByteArray digest = QCryptographicHash::hash(
            prompt.toUtf8() + QByteArray::number(variant), QCryptographicHash::Sha256);
        for (int i = 0; i < 8; ++i)
            m_state = (m_state << 8) | quint8(digest.at(i));
        // The shifts and XORs in next() turn zero into zero again, so a zero state would repeat
        // for ever; it has to be replaced with something else.
        if (m_state == 0)
            m_state = 0x9E3779B97F4A7C15ULL;
    }

    quint64 next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    /// A number from 0 up to (not including) 1.
    double unit() { return double(next() % 1000000) / 1000000.0; }
    // Gives 0 to limit - 1, so below(5) ends at 4. Raising the limit to at least 1 avoids a modulo
    // by zero.
    int below(int limit) { return int(next() % quint64(std::max(limit, 1))); }

private:
    quint64 m_state = 0;
};

// Callers add offsets to a base hue and may pass 1; subtracting the floor wraps the value round
// the colour wheel, 1.3 becoming 0.3, because fromHsvF accepts only 0 to 1.
QColor hueColour(double hue, double saturation, double value, double alpha = 1.0) {
    return QColor::fromHsvF(float(hue - std::floor(hue)), float(saturation), float(value),
                            float(alpha));
}

QString caption(const QString &prompt) {
    // Line breaks and runs of spaces collapse to single spaces first, so the limit of 160 UTF-16
    // units is spent on visible text.
    const QString text = prompt.simplified();
    if (text.isEmpty())
        return QStringLiteral("（无提示词）");
    return text.size() > kLongestCaption ? text.left(kLongestCaption) + QStringLiteral("…") : text;
}

// Shapes over a gradient, drifting with `time`.
void paintScene(QPainter &painter, QSize size, Dice &dice, double time) {
    const double width = size.width();
    const double height = size.height();
    const double baseHue = dice.unit();
    QLinearGradient sky(0, 0, width * dice.unit(), height);
    sky.setColorAt(0, hueColour(baseHue, 0.55, 0.95));
    sky.setColorAt(1, hueColour(baseHue + 0.35 + 0.2 * dice.unit(), 0.75, 0.45));
    painter.fillRect(QRectF(0, 0, width, height), sky);

    const int blobs = 5 + dice.below(5);
    const double edge = std::min(width, height);
    for (int i = 0; i < blobs; ++i) {
        // time counts full turns of the sine, so 0 and 1 give the same picture and a run between
        // them loops. The random number is only a phase: with an edge of 1000 a blob moves up to
        // 80 pixels sideways and half that vertically.
        const double drift = std::sin(2 * M_PI * (time + dice.unit())) * edge * 0.08;
        const QPointF centre(width * dice.unit() + drift, height * dice.unit() - drift / 2);
        const double radius = edge * (0.08 + 0.3 * dice.unit());
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, hueColour(baseHue + 0.5 * dice.unit(), 0.6, 1.0, 0.85));
        // Alpha falls to 0 at the radius, so the ellipse shows no hard rim.
        glow.setColorAt(1, hueColour(baseHue + 0.5 * dice.unit(), 0.6, 1.0, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, radius, radius);
    }

    // A horizon of hills in the lower third.
    QPainterPath hills;
    // The outline starts at the bottom left, runs over the crests and ends at the bottom right, so
    // closing it fills everything below the line.
    hills.moveTo(0, height);
    const int steps = 6 + dice.below(4);
    for (int i = 0; i <= steps; ++i) {
        const double x = width * i / steps;
        // y grows downwards: crests lie between 62% and 76% of the height, moved by at most 1% as
        // time passes. Adding i shifts the phase so that neighbouring points do not rise together.
        const double y =
            height * (0.62 + 0.14 * dice.unit()) + std::sin(2 * M_PI * time + i) * height * 0.01;
        hills.lineTo(x, y);
    }
    hills.lineTo(width, height);
    hills.closeSubpath();
    // The pen is still off from the blob loop, which runs at least five times, so the hills get no
    // outline.
    painter.setBrush(hueColour(baseHue + 0.6, 0.5, 0.3, 0.85));
    painter.drawPath(hills);
}

// The prompt in a translucent band at the bottom, and the size in the corner.
void paintCaption(QPainter &painter, QSize size, const QString &prompt) {
    const double edge = std::min(size.width(), size.height());
    QFont font(kFontFamily);
    // Text scales with the shorter side, 1024 pixels giving a 46 pixel font, and never drops below
    // 12.
    font.setPixelSize(std::max(12, int(edge / 22)));
    painter.setFont(font);
    const double margin = edge * 0.04;
    // The band runs from 72% of the height to one margin above the bottom edge; at 1000 by 1000
    // that is 720 to 960.
    const QRectF band(margin, size.height() * 0.72, size.width() - 2 * margin,
                      size.height() * 0.28 - margin);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawRoundedRect(band, margin / 2, margin / 2);
    // Text is drawn with the pen, which was switched off for the band.
    painter.setPen(Qt::white);
    painter.drawText(band.adjusted(margin / 2, margin / 2, -margin / 2, -margin / 2),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, caption(prompt));

    font.setPixelSize(std::max(10, int(edge / 40)));
    // The painter holds its own copy of the font, so the new size counts only after setting it
    // again.
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 200));
    painter.drawText(QRectF(margin, margin, size.width() - 2 * margin, edge / 10),
                     Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("云雀工坊 · %1×%2").arg(size.width()).arg(size.height()));
}

QImage blankCanvas(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels.
    image.fill(Qt::black);
    return image;
}

// Where the mask, stretched over `size`, is transparent: the region to change.
QImage changeRegion(const QImage &mask, QSize size) {
    // The conversion guarantees 32-bit, non-premultiplied pixels, which the QRgb cast below
    // depends on. A mask without an alpha channel becomes fully opaque and so frees nothing.
    QImage region = mask.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < region.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(region.scanLine(y));
        // Inverts the alpha: 0 becomes 255, 255 becomes 0, and the soft edges left by smooth
        // scaling stay soft.
        for (int x = 0; x < region.width(); ++x)
            line[x] = qRgba(255, 255, 255, 255 - qAlpha(line[x]));
    }
    return region;
}

// The table must start at 0 and ascend, since colourName takes the last band that begins at or
// below the hue. Red stands at both ends because hue wraps at 360.
struct NamedHue {
    double from;
    const char *name;
};

// Hue bands (degrees, each up to the next) and their names.
constexpr std::array<NamedHue, 9> kHues{{{0, "红色"},
                                         {15, "橙色"},
                                         {45, "黄色"},
                                         {70, "绿色"},
                                         {160, "青色"},
                                         {200, "蓝色"},
                                         {255, "紫色"},
                                         {290, "粉色"},
                                         {335, "红色"}}};

// Dark, pale and washed-out colours are sorted out first, because their hue says little about how
// they look; only the rest reach the hue table.
QString colourName(const QColor &colour) {
    const float lightness = colour.lightnessF();
    if (lightness < 0.15f)
        return QStringLiteral("黑色");
    if (lightness > 0.9f && colour.hslSaturationF() < 0.4f)
        return QStringLiteral("白色");
    if (colour.hsvSaturationF() < 0.18f)
        return QStringLiteral("灰色");
    // Qt reports -1 as the hue of a colour that has none.
    const int hue = std::max(colour.hsvHue(), 0);
    const char *name = kHues.front().name;
    // Hue 50 passes 0, 15 and 45 but not 70, so the name left standing is that of the band from
    // 45.
    for (const NamedHue &band : kHues) {
        if (hue >= band.from)
            name = band.name;
    }
    return QString::fromUtf8(name);
}

} // namespace

QImage PicturePainter::generate(const QString &prompt, QSize size, int variant, double time) {
    QImage image = blankCanvas(size);
    Dice dice(prompt, variant);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintScene(painter, size, dice, time);
    paintCaption(painter, size, prompt);
    // Ends painting while the image is still here; otherwise the painter would be active on it at
    // the return.
    painter.end();
    return image;
}

QImage PicturePainter::edit(const QImage &reference, const QImage &mask,
                            const QList<QImage> &extras, const QString &prompt, QSize size,
                            int variant) {
    // Layers go from bottom to top: reference, tint, masked new content, thumbnails, caption.
    // Changing the order would let a lower layer cover a higher one.
    QImage image = blankCanvas(size);
    Dice dice(prompt, variant);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The reference, filling the frame, with a tint of the prompt's colour over it.
    painter.drawImage(
        QRectF(QPointF(0, 0), size),
        reference.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    painter.fillRect(QRectF(QPointF(0, 0), size), hueColour(dice.unit(), 0.8, 0.9, 0.28));

    // A null mask means no region was marked, and the edit is then just the tinted reference with
    // thumbnails and caption.
    if (!mask.isNull()) {
        // New content, shown only inside the region the mask frees.
        QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
        fresh.fill(Qt::transparent);
        {
            // The inner scope destroys this painter before fresh is drawn onto the result.
            QPainter freshPainter(&fresh);
            freshPainter.setRenderHint(QPainter::Antialiasing);
            // The shifted variant gives a different seed, so this scene does not reuse the number
            // that chose the tint.
            Dice freshDice(prompt, variant + 7919);
            paintScene(freshPainter, size, freshDice, 0.25);
            // DestinationIn keeps the scene already painted, scaled by the alpha of what is drawn
            // next; the white of the region never shows.
            freshPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            freshPainter.drawImage(0, 0, changeRegion(mask, size));
        }
        painter.drawImage(0, 0, fresh);
    }

    const double edge = std::min(size.width(), size.height());
    double inset = edge * 0.04;
    for (const QImage &extra : extras) {
        // Each extra fits a box a fifth of the shorter side: with an edge of 1000, a 400 by 200
        // image becomes 200 by 100.
        const QSizeF thumb = QSizeF(extra.size()).scaled(edge / 5, edge / 5, Qt::KeepAspectRatio);
        const QRectF place(inset, edge * 0.04, thumb.width(), thumb.height());
        painter.drawImage(place, extra);
        painter.setPen(QPen(Qt::white, std::max(2.0, edge / 200)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(place);
        inset += thumb.width() + edge * 0.02;
        // Checked after drawing, so the first extra always appears. At 1000 by 1000 with square
        // extras the inset goes 40, 260, 480, 700, and the row stops after three.
        if (inset > size.width() * 0.6)
            break;
    }
    paintCaption(painter, size, prompt);
    painter.end();
    return image;
}

Result<QImage> PicturePainter::decode(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the bytes themselves; unrecognised content gives an empty format,
    // which the list rejects.
    reader.setDecideFormatFromContent(true);
    static const QList<QByteArray> accepted{"png", "jpeg", "jpg", "webp", "gif"};
    if (!accepted.contains(reader.format()))
        return Result<QImage>::failure(QStringLiteral("图片格式不支持，请使用 PNG、JPEG 或 WebP"));
    // Size and pixel count are checked before read(), so an oversized picture is refused before
    // its pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return Result<QImage>::failure(QStringLiteral("图片无法读取"));
    // Widening first matters: 70000 by 70000 would overflow a 32-bit int.
    if (qint64(size.width()) * size.height() > kMaximumDecodedPixels)
        return Result<QImage>::failure(QStringLiteral("图片尺寸过大"));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Result<QImage>::failure(QStringLiteral("图片无法读取"));
    return Result<QImage>::success(image);
}

Result<QByteArray> PicturePainter::dataUrlBytes(const QString &address, QString *mimeType) {
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    // Only the part before the comma is lowercased, since Base64 is case-sensitive. Without a
    // comma left(-1) returns the whole text, and the check on comma below rejects it.
    const QString head = address.left(comma).toLower();
    if (comma < 0 || !head.startsWith(QLatin1String("data:image/")) ||
        !head.endsWith(QLatin1String(";base64")))
        return Result<QByteArray>::failure(QStringLiteral("图片必须是内联的 data:image 地址"));
    // The abort option makes a stray character an error; by default Qt would skip it and return
    // altered bytes.
    const auto decoded = QByteArray::fromBase64Encoding(
        QStringView(address).sliced(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Result<QByteArray>::failure(QStringLiteral("图片数据不是有效的 Base64"));
    // Set only on success, and taken from the address, not the bytes: "data:image/png;base64"
    // gives "image/png".
    if (mimeType)
        *mimeType = head.mid(5).section(QLatin1Char(';'), 0, 0);
    return Result<QByteArray>::success(*decoded);
}

QByteArray PicturePainter::png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Less compression: large pictures are written noticeably faster, for a little more size.
    writer.setQuality(70);
    writer.write(image);
    return bytes;
}

QString PicturePainter::colourWords(const QImage &image) {
    // Shrinking to 576 averaged pixels keeps the count cheap and smooths away fine detail. A null
    // image stays null and ends as an empty string.
    const QImage small = image.scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    QList<std::pair<QString, int>> counts;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QString name = colourName(QColor(small.pixel(x, y)));
            auto found = std::find_if(counts.begin(), counts.end(),
                                      [&name](const auto &entry) { return entry.first == name; });
            if (found == counts.end())
                counts.append({name, 1});
            else
                ++found->second;
        }
    }
    // A stable sort leaves equal counts in the order they were first met, scanning row by row.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QStringList names;
    const int total = small.width() * small.height();
    for (const auto &[name, count] : counts) {
        // Colours covering less than a tenth are detail, not main colours.
        if (names.size() == 3 || (!names.isEmpty() && count * 10 < total))
            break;
        names.append(name);
    }
    return names.join(QStringLiteral("、"));
}
