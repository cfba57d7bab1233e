#pragma once

#include "CancelToken.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The requests in flight, by the node each one writes into (its target): the node the run
// started from (origin), the node that shows its "停止" (running node) and the run's cancel
// token. A target taken by another run cancels the older run's token first, so two runs never
// write into one node.
class RunRegistry {
public:
    struct Entry {
        QString origin;
        QString running;
        CancelToken cancel;
        /// Tells runs apart (tokens compare by nothing).
        quint64 run = 0;
    };

    /// Registers `target` for the run of `entry`; another run holding it is cancelled.
    void add(const QString &target, const Entry &entry);
    /// Unregisters `target` when it still belongs to `run`.
    void remove(const QString &target, quint64 run);
    /// True while `target` belongs to `run`.
    bool holds(const QString &target, quint64 run) const;
    std::optional<Entry> entry(const QString &target) const;
    /// Cancels and removes every entry shown on `running`; their targets and origins.
    QSet<QString> stop(const QString &running);
    /// Cancels and removes every entry.
    void cancelAll();
    bool isEmpty() const { return m_entries.isEmpty(); }
    QList<QString> targets() const { return m_entries.keys(); }

private:
    QHash<QString, Entry> m_entries;
};

namespace RunCancellation {
/// A failure that stands for a stop: the cancelled-request text or an abort.
bool isCancellation(const QString &message);
} // namespace RunCancellation
