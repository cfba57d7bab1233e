#pragma once

#include "SecretStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <utility>

// A SecretStore in memory for tests: answers on the next turn of the event loop, in order.
// `locked` makes every operation fail as a locked credential store does; `holdReads` keeps
// reads unanswered (a slow store, or one waiting for the user to unlock it) until
// releaseReads().
class MemorySecretStore : public SecretStore {
public:
    static inline const QString kLockedText = QStringLiteral("系统凭据存储拒绝访问，可能尚未解锁");

    QHash<QString, QString> entries;
    bool locked = false;
    bool holdReads = false;
    int reads = 0;

    void read(const QString &name, QObject *context,
              std::function<void(Result<SecretValue>)> done) override {
        ++reads;
        QPointer<QObject> guard(context);
        auto answer = [this, name, guard, done] {
            const Result<SecretValue> result =
                locked
                    ? Result<SecretValue>::failure(kLockedText)
                    : Result<SecretValue>::success(
                          entries.contains(name) ? SecretValue(entries.value(name)) : std::nullopt);
            later(guard, [done, result] { done(result); });
        };
        if (holdReads)
            m_heldReads.append(answer);
        else
            answer();
    }

    /// Answers the held reads from the entries and lock state of now.
    void releaseReads() {
        holdReads = false;
        const auto held = std::exchange(m_heldReads, {});
        for (const auto &answer : held)
            answer();
    }

    void write(const QString &name, const QString &secret, QObject *context,
               std::function<void(Result<void>)> done) override {
        if (!locked)
            entries.insert(name, secret);
        const Result<void> result =
            locked ? Result<void>::failure(kLockedText) : Result<void>::success();
        later(context, [done, result] {
            if (done)
                done(result);
        });
    }

    void remove(const QString &name, QObject *context,
                std::function<void(Result<void>)> done) override {
        if (!locked)
            entries.remove(name);
        const Result<void> result =
            locked ? Result<void>::failure(kLockedText) : Result<void>::success();
        later(context, [done, result] {
            if (done)
                done(result);
        });
    }

private:
    QList<std::function<void()>> m_heldReads;

    static void later(QObject *context, std::function<void()> action) {
        QPointer<QObject> guard(context);
        QTimer::singleShot(0, context, [guard, action] {
            if (guard)
                action();
        });
    }
};
