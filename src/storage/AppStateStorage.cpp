/*
 * Reads and writes text items in one database store and turns to the key-value store when the
 * database reports an error. Results arrive through callbacks. readItem() keeps a failed read
 * apart from a missing key, while getItem() folds both into an empty result. Writes and removals
 * give the caller no outcome; their errors go to the log.
 */
#include "AppStateStorage.h"

#include "Database.h"
#include "KeyValueStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppState, "yunque.storage.appstate")

namespace {
// The name is part of the saved data: with a different one, items stored earlier would no longer
// be found.
const QString StoreName = QStringLiteral("app_state");
const QString JsonType = QStringLiteral("application/json");

// A write that failed in the database and in the fallback is lost; the log is all that is left.
void warnIfFailed(const QString &key, const Result<void> &result) {
    if (!result.ok()) {
        qCWarning(lcAppState) << key << result.error();
    }
}
} // namespace

// Neither store is deleted here. The callbacks below use the fallback pointer directly, so that
// store has to stay alive until they have run.
AppStateStorage::AppStateStorage(Database *database, KeyValueStore *fallback, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_fallback(fallback) {}

void AppStateStorage::readItem(const QString &key, QObject *context,
                               std::function<void(Result<std::optional<QString>>)> done) {
    using Read = Result<std::optional<QString>>;
    // The callback holds this pointer instead of the storage object, because it is tied to the
    // caller's context and not to this object.
    KeyValueStore *fallback = m_fallback;
    m_database->get(StoreName, key, context,
                    [key, fallback,
                     done = std::move(done)](Result<std::optional<Database::StoredValue>> result) {
                        if (!result.ok()) {
                            qCWarning(lcAppState) << key << result.error();
                            // Writes that failed in the database went to the fallback.
                            if (std::optional<QString> written = fallback->value(key))
                                return done(Read::success(std::move(written)));
                            // The fallback has no such key either, so the database's error is
                            // passed on. An empty success would make a broken database look like a
                            // key that was never saved.
                            return done(Read::failureOf(result));
                        }
                        // Empty data counts as no item: after setItem(key, "") a read gives
                        // nullopt, not an empty string.
                        if (!result.value() || result.value()->data.isEmpty())
                            return done(Read::success(std::nullopt));
                        done(Read::success(QString::fromUtf8(result.value()->data)));
                    });
}

void AppStateStorage::getItem(const QString &key, QObject *context,
                              std::function<void(std::optional<QString>)> done) {
    readItem(key, context, [done = std::move(done)](Result<std::optional<QString>> read) {
        done(read.ok() ? read.takeValue() : std::nullopt);
    });
}

void AppStateStorage::setItem(const QString &key, const QString &value) {
    KeyValueStore *fallback = m_fallback;
    // Key and value are captured by copy, since the caller's strings may be gone by the time the
    // result arrives and the fallback write still needs them.
    m_database->put(StoreName, key, {value.toUtf8(), JsonType}, this,
                    [key, value, fallback](const Result<void> &result) {
                        if (!result.ok()) {
                            qCWarning(lcAppState) << key << result.error();
                            warnIfFailed(key, fallback->setValue(key, value));
                        }
                    });
}

void AppStateStorage::setItemProduced(const QString &key, std::function<QString()> produce) {
    KeyValueStore *fallback = m_fallback;
    // The database calls the producer, so whatever it captures must remain valid until then. The
    // text it made comes back as `produced`, which lets the fallback store that same text without
    // running the producer a second time.
    m_database->putProduced(
        StoreName, key,
        [produce = std::move(produce)] {
            return Database::StoredValue{produce().toUtf8(), JsonType};
        },
        this,
        [key, fallback](const Result<void> &result, const Database::StoredValue &produced) {
            if (!result.ok()) {
                qCWarning(lcAppState) << key << result.error();
                warnIfFailed(key, fallback->setValue(key, QString::fromUtf8(produced.data)));
            }
        });
}

void AppStateStorage::removeItem(const QString &key) {
    KeyValueStore *fallback = m_fallback;
    // While the database fails, readItem() answers from the fallback, so the key has to go from
    // there as well, or its old text would keep coming back.
    m_database->remove(StoreName, key, this, [key, fallback](const Result<void> &result) {
        if (!result.ok()) {
            qCWarning(lcAppState) << key << result.error();
            warnIfFailed(key, fallback->remove(key));
        }
    });
}
