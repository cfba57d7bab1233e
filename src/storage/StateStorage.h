#pragma once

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
    virtual void setItem(const QString &key, const QString &value) = 0;
    // `produce` may run off the UI thread: it must only touch data it owns.
    virtual void setItemProduced(const QString &key, std::function<QString()> produce) = 0;
    virtual void removeItem(const QString &key) = 0;
};
