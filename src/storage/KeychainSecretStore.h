#pragma once

#include "SecretStore.h"

#include <QObject>
#include <QQueue>
#include <functional>

namespace QKeychain {
class Job;
}

// SecretStore on the system's credential store through QtKeychain (Secret Service on Linux,
// Credential Manager on Windows, Keychain on macOS). Entries are filed under `service` and
// named "<scope>/<name>", so that two data folders never share a sign-in. There is no
// fallback to a file: without a credential store every operation fails.
class KeychainSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    static inline const QString kService = QStringLiteral("cn.yunque.canvas");

    explicit KeychainSecretStore(QString scope, QString service = kService,
                                 QObject *parent = nullptr);
    ~KeychainSecretStore() override;

    /// A scope that names one data folder without spelling out its path.
    static QString scopeForDataDir(const QString &dataDir);

    void read(const QString &name, QObject *context,
              std::function<void(Result<SecretValue>)> done) override;
    void write(const QString &name, const QString &secret, QObject *context,
               std::function<void(Result<void>)> done) override;
    void remove(const QString &name, QObject *context,
                std::function<void(Result<void>)> done) override;

private:
    // Jobs run one after another, so a write followed by a remove of the same entry can never
    // end in the wrong order.
    void enqueue(QKeychain::Job *job, std::function<void(QKeychain::Job *)> finished);
    void startNext();
    QString entryName(const QString &name) const;

    QString m_scope;
    QString m_service;
    QQueue<std::pair<QKeychain::Job *, std::function<void(QKeychain::Job *)>>> m_queue;
    bool m_running = false;
};
