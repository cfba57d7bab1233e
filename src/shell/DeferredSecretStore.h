#pragma once

#include "SecretStore.h"

#include <QObject>
#include <functional>
#include <vector>

// A credential store whose operations wait until release(): reaching the system's store loads
// its client libraries and, without a session bus, starts one, none of which the window's first
// frame needs. Held operations go on in the order they were asked for; one whose context is
// destroyed while held still goes on, unanswered, as the store itself drops the answer of a
// destroyed context. After release() every operation goes straight through.
class DeferredSecretStore : public SecretStore {
public:
    explicit DeferredSecretStore(SecretStore &inner);
    ~DeferredSecretStore() override;

    void read(const QString &name, QObject *context,
              std::function<void(Result<SecretValue>)> done) override;
    void write(const QString &name, const QString &secret, QObject *context,
               std::function<void(Result<void>)> done) override;
    void remove(const QString &name, QObject *context,
                std::function<void(Result<void>)> done) override;

    /// Starts the held operations; later calls do nothing.
    void release();
    bool released() const { return m_released; }

private:
    // Runs `start` at release() with the context, or, once that is gone, with
    // m_unanswered and without an answer.
    void hold(QObject *context, std::function<void(QObject *, bool answer)> start);

    SecretStore &m_inner;
    bool m_released = false;
    std::vector<std::function<void()>> m_held;
    QObject m_unanswered;
};
