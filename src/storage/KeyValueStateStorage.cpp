/*
 * Passes state reads and writes straight to the key-value store on the calling thread. A read runs
 * its callback before returning, which is why the context goes unused. Failed writes and removals
 * reach the log, not the caller.
 */
#include "KeyValueStateStorage.h"

#include "KeyValueStore.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKeyValueState, "yunque.storage.state")

void KeyValueStateStorage::getItem(const QString &key, QObject *,
                                   std::function<void(std::optional<QString>)> done) {
    done(m_store->value(key));
}

void KeyValueStateStorage::setItem(const QString &key, const QString &value) {
    // Store writes are not awaited by their owners; a failure can only be logged.
    if (const Result<void> written = m_store->setValue(key, value); !written.ok()) {
        qCWarning(lcKeyValueState) << key << written.error();
    }
}

// The producer runs at once on the calling thread, so an expensive one holds up the caller.
void KeyValueStateStorage::setItemProduced(const QString &key, std::function<QString()> produce) {
    setItem(key, produce());
}

void KeyValueStateStorage::removeItem(const QString &key) {
    if (const Result<void> removed = m_store->remove(key); !removed.ok()) {
        qCWarning(lcKeyValueState) << key << removed.error();
    }
}
