/*
 * Turns a failed gateway answer into one text fit for the user. httpErrorMessage first builds a
 * fallback from the status, then looks for something better in the body, and passes what it took
 * from the body through sanitize. A match there replaces the whole message, not just the offending
 * word. The functions share only constants and two patterns built on first use.
 */
#include "GatewayErrors.h"

#include "GenerationTexts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// \b is ASCII-only here, as in the gateway's own rule: Chinese text around a word is a boundary,
// while "ModelNameError" is one word and passes.
const QRegularExpression &upstreamWords() {
    static const QRegularExpression words(
        QStringLiteral("\\b(?:upstream|gateway|api[ _-]?key|provider|openai|rada|seedance|"
                       "anthropic|gemini|stability|fal|replicate|model[ _-]?name|"
                       "internal[ _-]?server|backend|proxy)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return words;
}

// Unanchored and case-sensitive, so a key is found anywhere in a message; "sk-" followed by fewer
// than ten letters or digits passes.
const QRegularExpression &secretKeyShape() {
    static const QRegularExpression shape(QStringLiteral("sk-[A-Za-z0-9]{10,}"));
    return shape;
}

// The body's `msg`, else its `error.message`; empty when neither is a non-empty text.
QString messageOf(const QJsonObject &body) {
    QString msg = body.value(QLatin1String("msg")).toString();
    if (!msg.isEmpty())
        return msg;
    return body.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
}

constexpr int kBodyExcerptLength = 300;

} // namespace

namespace GatewayErrors {

QString sanitize(const QString &message) {
    if (message.isEmpty())
        return message;
    if (upstreamWords().match(message).hasMatch() || secretKeyShape().match(message).hasMatch())
        return kSanitizedText;
    return message;
}

QString statusMessage(int status, const QString &fallback) {
    switch (status) {
    case 401:
    case 403:
        return GenerationTexts::gatewayUnauthorized();
    case 402:
        return GenerationTexts::gatewayInsufficientPoints();
    case 429:
        return GenerationTexts::gatewayRateLimited();
    // Zero means there is no status, so no number is appended; 500 would give the fallback
    // followed by "：500".
    case 0:
        return fallback;
    default:
        return fallback + QStringLiteral("：") + QString::number(status);
    }
}

QString httpErrorMessage(int status, const QByteArray &body) {
    QString fallback = statusMessage(status, kFallbackText);
    if (body.isEmpty())
        return fallback;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON never reaches the excerpt branch: a body such as {} or [] has no message and
    // yields the status text instead of raw JSON.
    if (error.error == QJsonParseError::NoError && !document.isNull()) {
        const QString message = document.isObject() ? messageOf(document.object()) : QString();
        return sanitize(message.isEmpty() ? fallback : message);
    }
    const QString excerpt = sanitize(QString::fromUtf8(body).left(kBodyExcerptLength));
    return excerpt.isEmpty() ? fallback : excerpt;
}

} // namespace GatewayErrors
