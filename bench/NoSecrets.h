#pragma once

#include "SecretStore.h"

// A credential store that holds nothing and accepts every write: the benchmarks sign nobody in.
class NoSecrets : public SecretStore {
public:
    void read(const QString &, QObject *, std::function<void(Result<SecretValue>)> done) override {
        done(Result<SecretValue>::success(SecretValue{}));
    }
    void write(const QString &, const QString &, QObject *,
               std::function<void(Result<void>)> done) override {
        if (done)
            done(Result<void>::success());
    }
    void remove(const QString &, QObject *, std::function<void(Result<void>)> done) override {
        if (done)
            done(Result<void>::success());
    }
};
