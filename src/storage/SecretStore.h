#pragma once

#include "Result.h"

#include <QString>
#include <functional>
#include <optional>

class QObject;

/// A stored secret, or nothing when no entry of that name exists.
using SecretValue = std::optional<QString>;

// The operating system's credential store, reduced to named text secrets. Secrets (the sign-in
// token, API keys) go here and never into a file. Every operation answers later, on the
// caller's thread, unless `context` is destroyed first; operations of one store complete in
// the order they were started.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    /// Delivers the secret, nothing when there is no entry, or the store's failure text (a
    /// locked or missing credential store).
    virtual void read(const QString &name, QObject *context,
                      std::function<void(Result<SecretValue>)> done) = 0;
    virtual void write(const QString &name, const QString &secret, QObject *context,
                       std::function<void(Result<void>)> done) = 0;
    /// Removing an entry that does not exist succeeds.
    virtual void remove(const QString &name, QObject *context,
                        std::function<void(Result<void>)> done) = 0;
};
