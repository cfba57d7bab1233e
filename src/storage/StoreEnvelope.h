#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

// The text a persisted store writes under its key: {"state": <persisted fields>, "version": n}.
class StoreEnvelope {
public:
    static QString wrap(const QJsonObject &state, int version = 0);
    // The state, or nothing when the text is not a JSON object, its `version` is a number other
    // than `expectedVersion`, or its `state` is not an object. A missing or non-numeric version
    // is accepted.
    static std::optional<QJsonObject> readState(const QString &text, int expectedVersion = 0);
};
