/*
 * Builds and takes apart base64 data addresses by plain text search. The first comma separates
 * header from payload, and toFile relies on mimeType for the header's type.
 */
#include "DataUrl.h"

namespace DataUrl {

QString fromBytes(const QByteArray &bytes, const QString &mimeType) {
    return QStringLiteral("data:%1;base64,%2").arg(mimeType, QString::fromLatin1(bytes.toBase64()));
}

std::optional<QString> mimeType(const QString &address) {
    if (!address.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    // The 5 skips "data:"; without a comma, -1 takes the rest of the text as the header.
    const QString header = address.mid(5, comma < 0 ? -1 : comma - 5);
    const qsizetype base64 = header.indexOf(QLatin1String(";base64"));
    const QString type = base64 < 0 ? QString() : header.left(base64);
    if (type.isEmpty())
        return std::nullopt;
    return type;
}

File toFile(const QString &dataUrl, const QString &type, const QString &name) {
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    File file;
    // Without a comma the bytes stay empty, but type and name are still filled in.
    if (comma >= 0)
        file.bytes = QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
    file.mimeType = mimeType(dataUrl).value_or(type.isEmpty() ? QStringLiteral("image/png") : type);
    file.name = name.isEmpty() ? QStringLiteral("reference.png") : name;
    return file;
}

qint64 byteSize(const QString &dataUrl) {
    const qsizetype comma = dataUrl.indexOf(QLatin1Char(','));
    if (comma < 0)
        return 0;
    const QStringView payload = QStringView(dataUrl).mid(comma + 1);
    // Four characters carry three bytes and each "=" stands for one byte less: "QQ==" gives 4 * 3
    // / 4 - 2 = 1.
    qint64 size = payload.size() * 3 / 4;
    if (payload.endsWith(QLatin1String("==")))
        size -= 2;
    else if (payload.endsWith(QLatin1Char('=')))
        size -= 1;
    return std::max<qint64>(size, 0);
}

bool isPicture(const QString &address) {
    return address.startsWith(QLatin1String("data:image/"));
}

} // namespace DataUrl
