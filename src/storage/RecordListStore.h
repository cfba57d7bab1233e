#pragma once

#include "CoalescingWriter.h"

#include <QJsonArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class BlobCleanup;
class QObject;
class StateStorage;
class StoredListReader;

// What every store does that keeps one list of records under one key of the state storage:
// restore the list (a failed read is tried again, never taken for an empty list), set aside
// stored text that cannot be taken over whole under a second key before anything overwrites it,
// keep the storage keys that set-aside text names as roots of the cleanup pass, and write the
// list after changes (coalesced, with a flush at quit). The owning store keeps the records, reads
// and writes their text, and announces its own properties.
class RecordListStore {
public:
    struct Setup {
        QString key;
        QString setAsideKey;
        /// Quiet period before a change is written; 0 writes every change at once.
        int writeDelayMs = 0;
        /// The failure the cleanup pass gets while the list is not in.
        QString notLoadedText;
    };
    /// The owner's records as cleanup roots (objects the pass searches for storage keys).
    using Roots = std::function<QJsonArray()>;

    /// Adds itself to `cleanup` (when given) as a holder of roots.
    RecordListStore(StateStorage *storage, BlobCleanup *cleanup, Setup setup, Roots roots);
    ~RecordListStore();
    RecordListStore(const RecordListStore &) = delete;
    RecordListStore &operator=(const RecordListStore &) = delete;

    /// Reads the stored text and the set-aside text, trying again while reads fail, and hands
    /// `done` the stored text (nothing when the key holds no value). `failureChanged` follows
    /// restoreError().
    void restore(std::function<void()> failureChanged,
                 std::function<void(const std::optional<QString> &)> done);
    /// Why the stored list could not be read yet; empty otherwise.
    QString restoreError() const;
    /// Keeps stored text that could not be taken over whole: added to the set-aside text once and
    /// stored at once, before the list's own key is written again.
    void setAside(const QString &text);
    QString setAsideText() const { return m_setAside; }

    /// Until this is called no write goes out: it would replace the stored list.
    void setHydrated() { m_hydrated = true; }
    bool hydrated() const { return m_hydrated; }

    /// The revision that was just restored, so that asking to write it writes nothing.
    void markLoaded(quint64 revision);
    /// Asks for `revision` to be written (nothing before hydrated). `take` runs on the UI thread
    /// when the write goes out; the serialiser it returns may run elsewhere and must own its data.
    void requestWrite(quint64 revision, CoalescingWriter::Snapshot take);
    /// Writes a pending change now (at quit, before the database finishes its queue).
    void flush();
    bool hasPendingWrite() const;

private:
    StateStorage *m_storage;
    Setup m_setup;
    Roots m_roots;
    CoalescingWriter m_writer;
    std::unique_ptr<StoredListReader> m_reader;
    // Tells the cleanup pass that this store is gone.
    std::shared_ptr<RecordListStore *> m_alive;
    QString m_setAside;
    // False when the text set aside by earlier runs could not be read: the blobs it names are
    // unknown, so the cleanup pass must not run.
    bool m_setAsideKnown = true;
    bool m_hydrated = false;
};
