#pragma once

#include "Result.h"

#include <QString>
#include <functional>
#include <optional>

class QObject;

// Where a persisted store keeps the text of its envelope. Writes are not awaited.
class StateStorage {
public:
    virtual ~StateStorage() = default;

    // Delivers the stored text, or nothing when the key holds no value. `done` is dropped when
    // `context` is destroyed before the value arrives.
    virtual void getItem(const QString &key, QObject *context,
                         std::function<void(std::optional<QString>)> done) = 0;
    // As getItem, but a read that failed is a failure, not "no value": a store whose whole list
    // sits under one key must not take it for an empty list. Storages that cannot fail keep this.
    virtual void readItem(const QString &key, QObject *context,
                          std::function<void(Result<std::optional<QString>>)> done) {
        getItem(key, context, [done = std::move(done)](std::optional<QString> value) {
            done(Result<std::optional<QString>>::success(std::move(value)));
        });
    }
    virtual void setItem(const QString &key, const QString &value) = 0;
    // `produce` may run off the UI thread: it must only touch data it owns.
    virtual void setItemProduced(const QString &key, std::function<QString()> produce) = 0;
    virtual void removeItem(const QString &key) = 0;
};
