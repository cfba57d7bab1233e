/*
 * Holds state items in memory and answers before a call returns, so tests can check what was
 * written, in which order and when. Both ways of writing pass through setItem, which updates the
 * current value and adds to the log. Tests can also fill the items directly, which leaves no entry
 * in the log.
 */
#pragma once

#include "StateStorage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

// A synchronous storage that remembers every write and when it happened, and can fail reads.
class RecordingStateStorage : public StateStorage {
public:
    struct Write {
        QString key;
        QString value;
        qint64 atMs;
    };

    RecordingStateStorage() { m_clock.start(); }

    void getItem(const QString &key, QObject *,
                 std::function<void(std::optional<QString>)> done) override {
        const auto found = items.constFind(key);
        done(found == items.constEnd() ? std::nullopt : std::optional<QString>(*found));
    }
    void readItem(const QString &key, QObject *context,
                  std::function<void(Result<std::optional<QString>>)> done) override {
        // With failingReads at 2, two calls fail and the third goes on to the base class.
        if (failingReads > 0) {
            --failingReads;
            return done(Result<std::optional<QString>>::failure(QStringLiteral("磁盘 I/O 错误")));
        }
        StateStorage::readItem(key, context, std::move(done));
    }
    void setItem(const QString &key, const QString &value) override {
        items.insert(key, value);
        writes.append({key, value, m_clock.elapsed()});
    }
    void setItemProduced(const QString &key, std::function<QString()> produce) override {
        setItem(key, produce());
    }
    // Removals are not added to the write log.
    void removeItem(const QString &key) override { items.remove(key); }

    qint64 now() const { return m_clock.elapsed(); }

    QHash<QString, QString> items;
    QList<Write> writes;
    /// This many reads fail before reads work again.
    int failingReads = 0;

private:
    QElapsedTimer m_clock;
};
