/*
 * Keeps a memory copy of the kv table beside its SQLite connection. Opening creates the table if
 * needed and loads every row; lookups then use only the copy, while writes go to SQLite first and
 * to the copy after success. Rows changed by another process after opening are therefore not seen.
 */
#include "KeyValueStore.h"

#include "SqliteConnection.h"
#include "StorageTexts.h"

#include <sqlite3.h>

namespace {
// Another process of the program may hold the file briefly; wait that long before failing.
constexpr int BusyTimeoutMs = 2000;

QString openFailure(const QString &reason) {
    return StorageTexts::settingsOpenFailed().arg(reason);
}

QString writeFailure(const QString &reason) {
    return StorageTexts::settingsWriteFailed().arg(reason);
}
} // namespace

Result<std::unique_ptr<KeyValueStore>> KeyValueStore::open(const QString &filePath) {
    using OpenResult = Result<std::unique_ptr<KeyValueStore>>;
    auto opened = SqliteConnection::open(filePath, BusyTimeoutMs);
    if (!opened.ok()) {
        return OpenResult::failure(openFailure(opened.error()));
    }
    // The connection is owned here from now on, so an early return below destroys it.
    std::unique_ptr<SqliteConnection> connection = opened.takeValue();
    const Result<void> created = connection->execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"));
    if (!created.ok()) {
        return OpenResult::failure(openFailure(created.error()));
    }

    QHash<QString, QString> values;
    SqliteStatement select(*connection, QStringLiteral("SELECT key, value FROM kv"));
    if (!select.isValid()) {
        return OpenResult::failure(openFailure(connection->lastError()));
    }
    int rc = SQLITE_ROW;
    // The last step code is kept after the loop, because both the end of the rows and an error
    // stop it.
    while ((rc = select.step()) == SQLITE_ROW) {
        values.insert(select.columnText(0), select.columnText(1));
    }
    // An error midway fails the whole open; otherwise a partly filled copy would make stored keys
    // look absent.
    if (rc != SQLITE_DONE) {
        return OpenResult::failure(openFailure(connection->lastError()));
    }
    return OpenResult::success(std::unique_ptr<KeyValueStore>(
        new KeyValueStore(std::move(connection), std::move(values))));
}

KeyValueStore::KeyValueStore(std::unique_ptr<SqliteConnection> connection,
                             QHash<QString, QString> values)
    : m_connection(std::move(connection))
    , m_values(std::move(values)) {}

// Defined here because the header only declares SqliteConnection, and destroying the pointer needs
// the complete type.
KeyValueStore::~KeyValueStore() = default;

// An absent key gives nullopt, while a stored empty string comes back as a value.
std::optional<QString> KeyValueStore::value(const QString &key) const {
    const auto found = m_values.constFind(key);
    if (found == m_values.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

Result<void> KeyValueStore::setValue(const QString &key, const QString &value) {
    // One statement covers new and existing keys: setting "theme" to "light" and then to "dark"
    // leaves a single row holding "dark".
    SqliteStatement upsert(
        *m_connection, QStringLiteral("INSERT INTO kv (key, value) VALUES (?1, ?2) "
                                      "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
    if (!upsert.isValid()) {
        return Result<void>::failure(writeFailure(m_connection->lastError()));
    }
    upsert.bindText(1, key);
    upsert.bindText(2, value);
    if (upsert.step() != SQLITE_DONE) {
        return Result<void>::failure(writeFailure(m_connection->lastError()));
    }
    // Reached only after SQLite has accepted the row, so a failed write leaves the previous value
    // visible to readers.
    m_values.insert(key, value);
    return Result<void>::success();
}

Result<void> KeyValueStore::remove(const QString &key) {
    SqliteStatement erase(*m_connection, QStringLiteral("DELETE FROM kv WHERE key = ?1"));
    if (!erase.isValid()) {
        return Result<void>::failure(writeFailure(m_connection->lastError()));
    }
    erase.bindText(1, key);
    // Deleting a key that has no row also ends in SQLITE_DONE, so removing an absent key succeeds.
    if (erase.step() != SQLITE_DONE) {
        return Result<void>::failure(writeFailure(m_connection->lastError()));
    }
    m_values.remove(key);
    return Result<void>::success();
}

// The order is that of the hash and must not be relied on.
QStringList KeyValueStore::keys() const {
    return m_values.keys();
}
