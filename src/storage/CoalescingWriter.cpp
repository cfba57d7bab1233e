/*
 * Holds back writes of one storage key until changes pause or a deadline passes. Each accepted
 * request replaces the pending snapshot and restarts the quiet timer, while the deadline runs on
 * from the first change; whichever fires first leads to writePending, which stops both and hands
 * the serialiser to the storage.
 */
#include "CoalescingWriter.h"

#include "StateStorage.h"

#include <algorithm>

CoalescingWriter::CoalescingWriter(StateStorage *storage, QString key, int delayMs, QObject *parent,
                                   int maxWaitMs)
    : QObject(parent)
    , m_storage(storage)
    , m_key(std::move(key))
    , m_delayMs(delayMs) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire early, which would split a burst of edits into two writes.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &CoalescingWriter::writePending);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    // With a delay of 2000 and a wait of 1000 the deadline becomes 2000, so it cannot cut the
    // quiet period short.
    m_deadline.setInterval(std::max(maxWaitMs, delayMs));
    connect(&m_deadline, &QTimer::timeout, this, &CoalescingWriter::writePending);
}

void CoalescingWriter::markLoaded(quint64 revision) {
    m_remembered = revision;
}

void CoalescingWriter::request(quint64 revision, std::function<QString()> serialize) {
    requestSnapshot(revision, [serialize = std::move(serialize)] { return serialize; });
}

void CoalescingWriter::requestSnapshot(quint64 revision, Snapshot take) {
    if (m_remembered && *m_remembered == revision) {
        return;
    }
    m_remembered = revision;
    const bool first = !m_pending;
    m_pending = std::move(take);
    if (m_delayMs <= 0)
        return writePending();
    if (first)
        m_deadline.start();
    m_timer.start();
}

void CoalescingWriter::flush() {
    if (isPending())
        writePending();
}

bool CoalescingWriter::isPending() const {
    return bool(m_pending);
}

void CoalescingWriter::writePending() {
    m_timer.stop();
    m_deadline.stop();
    // Emptied before take() runs, so a request made from inside it counts as new.
    const Snapshot take = std::exchange(m_pending, {});
    m_storage->setItemProduced(m_key, take());
}
