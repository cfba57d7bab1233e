/*
 * Keeps one entry per target node and uses the run number to tell whether a target still belongs
 * to the caller. Each path that cancels changes the hash first and cancels afterwards, because a
 * cancelled run may call back at once and must find the registry already up to date.
 */
#include "RunRegistry.h"

#include "Result.h"

void RunRegistry::add(const QString &target, const Entry &entry) {
    // Copied before insert() overwrites it, as its token is still needed afterwards.
    const std::optional<Entry> older = this->entry(target);
    m_entries.insert(target, entry);
    // Cancelling may end the older run at once, which unregisters its own targets.
    if (older && older->run != entry.run)
        older->cancel.cancel();
}

// A late call from a replaced run carries the old run number and so leaves the newer entry in
// place.
void RunRegistry::remove(const QString &target, quint64 run) {
    const auto found = m_entries.constFind(target);
    if (found != m_entries.cend() && found->run == run)
        m_entries.erase(found);
}

bool RunRegistry::holds(const QString &target, quint64 run) const {
    const auto found = m_entries.constFind(target);
    return found != m_entries.cend() && found->run == run;
}

std::optional<RunRegistry::Entry> RunRegistry::entry(const QString &target) const {
    const auto found = m_entries.constFind(target);
    if (found == m_entries.cend())
        return std::nullopt;
    return *found;
}

QSet<QString> RunRegistry::stop(const QString &running) {
    QSet<QString> nodes;
    QList<CancelToken> stopped;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->running != running) {
            ++it;
            continue;
        }
        stopped.append(it->cancel);
        // Entries may share an origin, or have the target itself as origin; the set holds each id
        // once.
        nodes.insert(it.key());
        nodes.insert(it->origin);
        it = m_entries.erase(it);
    }
    // Cancelled runs may end at once and call back into the registry.
    for (const CancelToken &cancel : stopped)
        cancel.cancel();
    return nodes;
}

void RunRegistry::cancelAll() {
    // Moving the entries out first keeps callbacks from altering the hash being walked.
    const QHash<QString, Entry> entries = std::exchange(m_entries, {});
    for (const Entry &entry : entries)
        entry.cancel.cancel();
}

namespace RunCancellation {
bool isCancellation(const QString &message) {
    return message == kRequestCancelledText ||
           message.contains(QLatin1String("abort"), Qt::CaseInsensitive);
}
} // namespace RunCancellation
