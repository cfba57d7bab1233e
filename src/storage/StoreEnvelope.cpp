/*
 * Turns a state object into compact JSON text with a version beside it, and unpacks such text
 * again only after checking its shape.
 */
#include "StoreEnvelope.h"

#include <QJsonDocument>

QString StoreEnvelope::wrap(const QJsonObject &state, int version) {
    const QJsonObject envelope{{QStringLiteral("state"), state},
                               {QStringLiteral("version"), version}};
    return QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> StoreEnvelope::readState(const QString &text, int expectedVersion) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, so this one test covers broken, empty and
    // array input alike.
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject envelope = document.object();
    const QJsonValue version = envelope.value(QStringLiteral("version"));
    // With 0 expected, a stored 1 is refused.
    if (version.isDouble() && version.toDouble() != expectedVersion) {
        return std::nullopt;
    }
    const QJsonValue state = envelope.value(QStringLiteral("state"));
    if (!state.isObject()) {
        return std::nullopt;
    }
    return state.toObject();
}
