/*
 * Undoes percent escapes byte by byte and converts the result to UTF-16 only at the end, since one
 * character may span several escapes: "%E4%BA%91" gives three bytes but one character.
 */
#include "PercentDecoding.h"

#include <QByteArray>

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

QString percentDecodeLossy(QStringView text) {
    static const QByteArray replacement = QStringLiteral("\uFFFD").toUtf8();
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        const int high = i + 1 < in.size() ? hexValue(in.at(i + 1)) : -1;
        const int low = i + 2 < in.size() ? hexValue(in.at(i + 2)) : -1;
        // Only the "%" is replaced, so the characters after it are still read: "%4g" becomes
        // U+FFFD followed by "4g".
        if (high < 0 || low < 0) {
            out.append(replacement);
            continue;
        }
        out.append(char(high * 16 + low));
        i += 2;
    }
    return QString::fromUtf8(out);
}
