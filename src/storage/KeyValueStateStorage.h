#pragma once

#include "StateStorage.h"

class KeyValueStore;

// Keeps envelopes in the synchronous key-value store; every call completes before it returns.
class KeyValueStateStorage : public StateStorage {
public:
    explicit KeyValueStateStorage(KeyValueStore *store)
        : m_store(store) {}

    void getItem(const QString &key, QObject *context,
                 std::function<void(std::optional<QString>)> done) override;
    void setItem(const QString &key, const QString &value) override;
    void setItemProduced(const QString &key, std::function<QString()> produce) override;
    void removeItem(const QString &key) override;

private:
    KeyValueStore *m_store;
};
