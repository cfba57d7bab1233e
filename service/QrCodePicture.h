#pragma once

#include <QByteArray>
#include <QString>

// A QR code as a PNG picture: black modules on white, with the standard quiet zone.
namespace QrCodePicture {

/// The PNG of `text` encoded at error-correction level M; empty when the text does not fit.
QByteArray png(const QString &text, int pixelsPerModule = 8);

} // namespace QrCodePicture
