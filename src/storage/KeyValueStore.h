#pragma once

#include "Result.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class SqliteConnection;

// The synchronous key-value store for settings and sign-in data: one SQLite file read whole at
// open; every write is committed before it returns, so a killed process keeps the last write.
class KeyValueStore : public QObject {
    Q_OBJECT
public:
    static Result<std::unique_ptr<KeyValueStore>> open(const QString &filePath);
    ~KeyValueStore() override;

    std::optional<QString> value(const QString &key) const;
    Result<void> setValue(const QString &key, const QString &value);
    Result<void> remove(const QString &key);
    QStringList keys() const;

private:
    KeyValueStore(std::unique_ptr<SqliteConnection> connection, QHash<QString, QString> values);

    std::unique_ptr<SqliteConnection> m_connection;
    QHash<QString, QString> m_values;
};
