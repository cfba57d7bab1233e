#pragma once

#include "StateStorage.h"

#include <QObject>

class Database;
class KeyValueStore;

// Keeps envelopes in the database store "app_state". When the database fails, each operation
// falls back to the same key in the key-value store, so a store's state survives a broken
// database file.
class AppStateStorage : public QObject, public StateStorage {
    Q_OBJECT
public:
    AppStateStorage(Database *database, KeyValueStore *fallback, QObject *parent = nullptr);

    void readItem(const QString &key, QObject *context,
                  std::function<void(Result<std::optional<QString>>)> done) override;
    void getItem(const QString &key, QObject *context,
                 std::function<void(std::optional<QString>)> done) override;
    void setItem(const QString &key, const QString &value) override;
    void setItemProduced(const QString &key, std::function<QString()> produce) override;
    void removeItem(const QString &key) override;

private:
    Database *m_database;
    KeyValueStore *m_fallback;
};
