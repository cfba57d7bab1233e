#include "RunRegistry.h"

#include "Result.h"

void RunRegistry::add(const QString &target, const Entry &entry) {
    const auto found = m_entries.constFind(target);
    if (found != m_entries.cend() && found->run != entry.run)
        found->cancel.cancel();
    m_entries.insert(target, entry);
}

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
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->running != running) {
            ++it;
            continue;
        }
        it->cancel.cancel();
        nodes.insert(it.key());
        nodes.insert(it->origin);
        it = m_entries.erase(it);
    }
    return nodes;
}

void RunRegistry::cancelAll() {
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
