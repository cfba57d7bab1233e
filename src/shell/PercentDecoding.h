#pragma once

#include <QString>
#include <QStringView>

// Decodes %XX escapes as UTF-8. A "%" that is not followed by two hex digits, and any
// byte sequence that is not valid UTF-8, becomes U+FFFD instead of failing the decode.
QString percentDecodeLossy(QStringView text);
