#include "CoalescingWriter.h"

#include "StateStorage.h"

#include <algorithm>

CoalescingWriter::CoalescingWriter(StateStorage *storage, QString key, int delayMs, QObject *parent,
                                   int maxWaitMs)
    : QObject(parent)
    , m_storage(storage)
    , m_key(std::move(key)) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire early, which would split a burst of edits into two writes.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(delayMs);
    connect(&m_timer, &QTimer::timeout, this, &CoalescingWriter::writePending);
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
    m_deadline.setInterval(std::max(maxWaitMs, delayMs));
    connect(&m_deadline, &QTimer::timeout, this, &CoalescingWriter::writePending);
}

void CoalescingWriter::markLoaded(quint64 revision) {
    m_remembered = revision;
}

void CoalescingWriter::request(quint64 revision, std::function<QString()> serialize) {
    if (m_remembered && *m_remembered == revision) {
        return;
    }
    m_remembered = revision;
    if (!m_pending)
        m_deadline.start();
    m_pending = std::move(serialize);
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
    std::function<QString()> serialize = std::exchange(m_pending, {});
    m_storage->setItemProduced(m_key, std::move(serialize));
}
