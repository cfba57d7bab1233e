#pragma once

#include "GenerationTexts.h"

#include <QByteArray>
#include <QString>

// The texts a failed generation shows: the gateway never reveals upstream details, so every
// message passes the sanitiser, and statuses without a usable body get fixed texts.
namespace GatewayErrors {

inline const QString kFallbackText = GenerationTexts::requestFailed();
inline const QString kSanitizedText = GenerationTexts::generationFailedRetry();

/// `message` unchanged, or kSanitizedText when it names an upstream detail (provider and
/// gateway words as whole words, in any letter case) or holds something shaped like a secret
/// API key. An empty message stays empty.
QString sanitize(const QString &message);
/// The fixed text of 401/403, 402 and 429; otherwise `fallback`, "：" and the status, or just
/// `fallback` when there is no status (0).
QString statusMessage(int status, const QString &fallback);
/// The message of a failed HTTP answer: the JSON body's `msg` or `error.message`, the first 300
/// characters of another body, else the status message; always sanitised.
QString httpErrorMessage(int status, const QByteArray &body);

} // namespace GatewayErrors
