/*
 * Fetches two texts one after the other, the list first and the set-aside text second, and hands
 * both over in a single callback. Only a failed list read goes to fail(), which arms a one-shot
 * timer that leads back into attempt().
 */
#include "StoredListReader.h"

#include "StorageTexts.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcStoredList, "yunque.storage.list")

StoredListReader::StoredListReader(StateStorage *storage, QString key, QString setAsideKey,
                                   QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_key(std::move(key))
    , m_setAsideKey(std::move(setAsideKey)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StoredListReader::attempt);
}

void StoredListReader::read(std::function<void(Texts)> done) {
    m_done = std::move(done);
    m_retryMs = kFirstRetryMs;
    attempt();
}

void StoredListReader::attempt() {
    // Passing this as the context drops the answer if the reader is destroyed while the read is
    // under way.
    m_storage->readItem(m_key, this, [this](Result<std::optional<QString>> stored) {
        if (!stored.ok())
            return fail(stored.error());
        m_storage->readItem(
            m_setAsideKey, this,
            [this, text = stored.takeValue()](Result<std::optional<QString>> aside) {
                if (!aside.ok())
                    qCWarning(lcStoredList).noquote()
                        << m_setAsideKey << "could not be read:" << aside.error();
                // The list itself was read, so an earlier failure is withdrawn before the callback
                // runs.
                if (!m_failure.isEmpty()) {
                    m_failure.clear();
                    emit failureChanged();
                }
                Texts texts{text, {}, aside.ok()};
                if (aside.ok())
                    texts.setAside = aside.value().value_or(QString());
                // The callback is moved out before it is called, so it runs at most once and may
                // itself start a new read().
                if (auto done = std::exchange(m_done, nullptr))
                    done(std::move(texts));
            });
    });
}

void StoredListReader::fail(const QString &error) {
    qCWarning(lcStoredList).noquote()
        << m_key << "could not be read, trying again in" << m_retryMs << "ms:" << error;
    const QString failure = StorageTexts::storedListUnreadable().arg(error);
    // Repeats of the same error stay silent; listeners hear only of a changed text.
    if (failure != m_failure) {
        m_failure = failure;
        emit failureChanged();
    }
    m_retry.start(m_retryMs);
    // The pauses run 1000, 2000, 4000, 8000, 16000 and then stay at 30000 ms.
    m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
}
