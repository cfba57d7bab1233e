/*
 * Queues credential operations as closures until release(), then runs them against the inner store
 * in the order they came. read(), write() and remove() follow one pattern: forward at once when
 * released, else hand hold() a closure with copies of their arguments. hold() decides only when
 * the closure runs whether the caller is still there to be answered.
 */
#include "DeferredSecretStore.h"

#include <QObject>
#include <QPointer>
#include <utility>

DeferredSecretStore::DeferredSecretStore(SecretStore &inner)
    : m_inner(inner) {}

DeferredSecretStore::~DeferredSecretStore() = default;

void DeferredSecretStore::hold(QObject *context,
                               std::function<void(QObject *, bool answer)> start) {
    // The guard turns null when the context is destroyed. m_unanswered then stands in as a live
    // context, and the false flag makes the closure leave out the caller's callback.
    QPointer<QObject> guard(context);
    m_held.push_back([this, guard, start = std::move(start)] {
        if (guard)
            start(guard.data(), true);
        else
            start(&m_unanswered, false);
    });
}

void DeferredSecretStore::read(const QString &name, QObject *context,
                               std::function<void(Result<SecretValue>)> done) {
    if (m_released)
        return m_inner.read(name, context, std::move(done));
    hold(context, [this, name, done = std::move(done)](QObject *on, bool answer) {
        m_inner.read(
            name, on, answer ? done : [](const Result<SecretValue> &) {});
    });
}

void DeferredSecretStore::write(const QString &name, const QString &secret, QObject *context,
                                std::function<void(Result<void>)> done) {
    if (m_released)
        return m_inner.write(name, secret, context, std::move(done));
    hold(context, [this, name, secret, done = std::move(done)](QObject *on, bool answer) {
        m_inner.write(name, secret, on, answer ? done : nullptr);
    });
}

void DeferredSecretStore::remove(const QString &name, QObject *context,
                                 std::function<void(Result<void>)> done) {
    if (m_released)
        return m_inner.remove(name, context, std::move(done));
    hold(context, [this, name, done = std::move(done)](QObject *on, bool answer) {
        m_inner.remove(name, on, answer ? done : nullptr);
    });
}

void DeferredSecretStore::release() {
    if (m_released)
        return;
    // Set before the closures run, so an operation requested from inside one goes straight to
    // m_inner instead of into a list that nobody starts again.
    m_released = true;
    // Moving the list out leaves m_held empty and the loop on a list of its own.
    const auto held = std::exchange(m_held, {});
    for (const auto &start : held)
        start();
}
