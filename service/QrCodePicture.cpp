/*
 * Encodes a text with libqrencode and paints its modules onto a white grey-scale image, which is
 * then written as PNG into memory.
 */
#include "QrCodePicture.h"

#include <QBuffer>
#include <QImage>
#include <memory>
#include <qrencode.h>

namespace {

constexpr int kQuietZoneModules = 4;

} // namespace

QByteArray QrCodePicture::png(const QString &text, int pixelsPerModule) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    // The quiet zone lies on both sides: a 21-module code becomes 29 modules, so 232 pixels at 8
    // per module.
    const int modules = code->width + 2 * kQuietZoneModules;
    QImage image(modules * pixelsPerModule, modules * pixelsPerModule, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each byte says whether the module is dark.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < pixelsPerModule; ++dy) {
                // Image rows can be padded, so each is reached through scanLine().
                uchar *line = image.scanLine((y + kQuietZoneModules) * pixelsPerModule + dy);
                std::fill_n(line + (x + kQuietZoneModules) * pixelsPerModule, pixelsPerModule, 0);
            }
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
