#pragma once

#include "StateStorage.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

// A synchronous storage that remembers every write and when it happened.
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
    void setItem(const QString &key, const QString &value) override {
        items.insert(key, value);
        writes.append({key, value, m_clock.elapsed()});
    }
    void setItemProduced(const QString &key, std::function<QString()> produce) override {
        setItem(key, produce());
    }
    void removeItem(const QString &key) override { items.remove(key); }

    qint64 now() const { return m_clock.elapsed(); }

    QHash<QString, QString> items;
    QList<Write> writes;

private:
    QElapsedTimer m_clock;
};
