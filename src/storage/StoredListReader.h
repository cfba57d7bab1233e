#pragma once

#include "StateStorage.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// Reads the stored text of a record list and the text set aside by earlier runs. A failed read
// of the list (a database locked past its busy timeout, an I/O error) is never taken for an
// empty list: it is reported and tried again with growing pauses until it succeeds, so a store
// never starts from nothing and writes that over what is stored.
class StoredListReader : public QObject {
    Q_OBJECT
public:
    struct Texts {
        /// The list's text; nothing when the key holds no value.
        std::optional<QString> stored;
        QString setAside;
        /// False when the set-aside text could not be read: the list is usable, but the blobs
        /// it may name are unknown, so no cleanup pass may run.
        bool setAsideRead = true;
    };

    StoredListReader(StateStorage *storage, QString key, QString setAsideKey,
                     QObject *parent = nullptr);

    /// Reads both texts and hands them to `done` once both were read.
    void read(std::function<void(Texts)> done);
    /// Why the last attempt failed; empty once a read succeeded.
    QString failure() const { return m_failure; }

    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;

signals:
    void failureChanged();

private:
    void attempt();
    void fail(const QString &error);

    StateStorage *m_storage;
    QString m_key;
    QString m_setAsideKey;
    std::function<void(Texts)> m_done;
    QString m_failure;
    QTimer m_retry;
    int m_retryMs = kFirstRetryMs;
};
