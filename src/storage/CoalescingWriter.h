#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class StateStorage;

// Writes a large store at most once per quiet period and never when its list did not change.
// The owning store numbers each version of its list (a revision) and asks for a write after every
// change; a burst of changes ends in one write `delayMs` after the last one, and a change never
// waits longer than `maxWaitMs`, however long the burst goes on. A delay of 0 writes every
// request at once.
class CoalescingWriter : public QObject {
    Q_OBJECT
public:
    /// Runs on the UI thread when the write goes out and returns the serialiser for the data of
    /// that moment, so that a store can keep its newest changes where they are made until then.
    using Snapshot = std::function<std::function<QString()>()>;

    CoalescingWriter(StateStorage *storage, QString key, int delayMs = 400,
                     QObject *parent = nullptr, int maxWaitMs = 1000);

    // The revision that was just restored, so that asking to write it again writes nothing.
    void markLoaded(quint64 revision);
    // `serialize` runs later and possibly off the UI thread: it must capture its own copy of the
    // data.
    void request(quint64 revision, std::function<QString()> serialize);
    // As request(), with the data taken only when the write goes out.
    void requestSnapshot(quint64 revision, Snapshot take);
    // Writes a pending request now; at quit, follow it with Database::waitForIdle().
    void flush();
    bool isPending() const;

private:
    void writePending();

    StateStorage *m_storage;
    QString m_key;
    QTimer m_timer;
    // Started by the first change of a burst.
    QTimer m_deadline;
    std::optional<quint64> m_remembered;
    Snapshot m_pending;
    int m_delayMs;
};
