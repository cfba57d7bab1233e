/*
 * Turns each read, write or removal into a QtKeychain job and puts it in a single queue. A job's
 * finish handler reports the outcome, schedules the job's deletion and starts the next one.
 * Callbacks are dropped when their context is gone, but the queued operation itself still runs.
 */
#include "KeychainSecretStore.h"

#include "StorageTexts.h"

#include <QCryptographicHash>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {

// What the user reads when the credential store refuses; the backend's own text is English
// and may name internals, so it is not shown.
QString failureText(QKeychain::Error error) {
    // Sorts the errors into three messages: no usable store, access refused, and everything else.
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return StorageTexts::credentialStoreUnavailable();
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return StorageTexts::credentialStoreDenied();
    default:
        return StorageTexts::credentialStoreFailed();
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString scope, QString service, QObject *parent)
    : QObject(parent)
    , m_scope(std::move(scope))
    , m_service(std::move(service)) {}

KeychainSecretStore::~KeychainSecretStore() {
    // Jobs that never started are dropped with their callbacks; a running one is deleted with
    // this object, its own parent.
    while (!m_queue.isEmpty())
        delete m_queue.dequeue().first;
}

// Keeps 16 hex digits, or 64 bits, of the path's SHA-256. The text is hashed as given, so two
// spellings of one folder give two scopes, and a change here would leave existing entries
// unreachable under their old names.
QString KeychainSecretStore::scopeForDataDir(const QString &dataDir) {
    const QByteArray digest =
        QCryptographicHash::hash(dataDir.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(16));
}

QString KeychainSecretStore::entryName(const QString &name) const {
    return m_scope + QLatin1Char('/') + name;
}

void KeychainSecretStore::read(const QString &name, QObject *context,
                               std::function<void(Result<SecretValue>)> done) {
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setKey(entryName(name));
    QPointer<QObject> guard(context);
    enqueue(job, [guard, done = std::move(done)](QKeychain::Job *finished) {
        // A null context looks the same as a destroyed one, so callers must pass a live object to
        // get an answer.
        if (!guard)
            return;
        // A missing entry is a successful read without a value, which lets callers tell "nothing
        // stored" from a store that failed.
        if (finished->error() == QKeychain::EntryNotFound)
            done(Result<SecretValue>::success(std::nullopt));
        else if (finished->error() != QKeychain::NoError)
            done(Result<SecretValue>::failure(failureText(finished->error())));
        else
            done(Result<SecretValue>::success(
                static_cast<QKeychain::ReadPasswordJob *>(finished)->textData()));
    });
}

void KeychainSecretStore::write(const QString &name, const QString &secret, QObject *context,
                                std::function<void(Result<void>)> done) {
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setKey(entryName(name));
    job->setTextData(secret);
    QPointer<QObject> guard(context);
    enqueue(job, [guard, done = std::move(done)](QKeychain::Job *finished) {
        // The callback may be left empty when the caller does not need the outcome.
        if (!guard || !done)
            return;
        done(finished->error() == QKeychain::NoError
                 ? Result<void>::success()
                 : Result<void>::failure(failureText(finished->error())));
    });
}

void KeychainSecretStore::remove(const QString &name, QObject *context,
                                 std::function<void(Result<void>)> done) {
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setKey(entryName(name));
    QPointer<QObject> guard(context);
    enqueue(job, [guard, done = std::move(done)](QKeychain::Job *finished) {
        if (!guard || !done)
            return;
        // An entry that was already absent counts as removed, so removing twice succeeds both
        // times.
        const bool gone = finished->error() == QKeychain::NoError ||
                          finished->error() == QKeychain::EntryNotFound;
        done(gone ? Result<void>::success()
                  : Result<void>::failure(failureText(finished->error())));
    });
}

void KeychainSecretStore::enqueue(QKeychain::Job *job,
                                  std::function<void(QKeychain::Job *)> finished) {
    // Never fall back to a plain-text file when no credential store is reachable.
    job->setInsecureFallback(false);
    // The finish handler still reads the error and text from the job, so its deletion is managed
    // here and not by the library.
    job->setAutoDelete(false);
    m_queue.enqueue({job, std::move(finished)});
    // While a job runs, new ones only wait; the finish handler gets to them in order.
    if (!m_running)
        startNext();
}

void KeychainSecretStore::startNext() {
    if (m_queue.isEmpty()) {
        m_running = false;
        return;
    }
    m_running = true;
    // Taken out of the queue before it starts, so the destructor's loop deletes only jobs that are
    // still waiting.
    auto [job, finished] = m_queue.dequeue();
    connect(job, &QKeychain::Job::finished, this,
            [this, finished = std::move(finished)](QKeychain::Job *done) {
                // The running flag is still set during the callback, so a request made from inside
                // it joins the end of the queue and does not start a second job alongside.
                finished(done);
                // The job is still emitting its signal here, so deletion waits for the event loop.
                done->deleteLater();
                startNext();
            });
    // Started only after the handler is connected, so the finish signal cannot be missed and leave
    // the queue stuck.
    job->start();
}
