/*
 * Keeps each blob as a file plus a database row with its size and MIME type. A write puts the file
 * in place before the row, and a removal deletes the row before the file, so stopping halfway
 * through storing a new key or removing one leaves a file without a row rather than a row without
 * a file. File work runs on a single pool thread in the order it was queued, and its results come
 * back on the store's own thread, where the address and pin maps are used without a lock. A write
 * pins its key from start to end, which shields it from removals that respect pins.
 */
#include "BlobStore.h"

#include "BlobPreviews.h"
#include "StorageKey.h"
#include "StorageTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <filesystem>
#include <memory>

namespace {
const QString StagingFolder = QStringLiteral(".staging");

// A blob of 2048 bytes is stored as {"bytes":2048}.
QByteArray rowData(qint64 size) {
    return QJsonDocument(QJsonObject{{QStringLiteral("bytes"), double(size)}})
        .toJson(QJsonDocument::Compact);
}

QString fileFailure(const QString &action, const QString &reason) {
    return StorageTexts::fileActionFailed().arg(action, reason);
}

// Calls `done` unless the caller's context was given and has been destroyed since.
template <typename T> auto guarded(QObject *context, std::function<void(T)> done) {
    // A null QPointer alone cannot tell "no context given" from "context destroyed", so the first
    // fact is remembered separately. Without a context the call goes through. An empty `done` is
    // accepted.
    return [guard = QPointer<QObject>(context), hasContext = context != nullptr,
            done = std::move(done)](T value) {
        if (hasContext && !guard)
            return;
        if (done)
            done(std::move(value));
    };
}
} // namespace

BlobStore::BlobStore(Database *database, QString storeName, QString directory,
                     QStringList acceptedPrefixes, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_storeName(std::move(storeName))
    , m_directory(std::move(directory))
    , m_prefixes(std::move(acceptedPrefixes)) {
    // One thread makes the queue order the execution order, so a delete queued before a write of
    // the same key is over before that write starts. The comment on pins in remove() relies on
    // this.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("yunque-blobs-%1").arg(m_storeName));
}

BlobStore::~BlobStore() {
    // File jobs already queued are completed before the store goes, but the callbacks that would
    // follow them no longer run.
    m_pool.waitForDone();
}

bool BlobStore::accepts(const QString &key) const {
    const std::optional<StorageKey> parsed = StorageKey::parse(key);
    return parsed && m_prefixes.contains(parsed->prefix());
}

// Lies inside the store's directory, which keeps the rename in adopt() on one file system; a
// rename across file systems would fail.
QString BlobStore::stagingDirectory() const {
    return QDir(m_directory).filePath(StagingFolder);
}

QString BlobStore::filePath(const QString &key) const {
    const std::optional<StorageKey> parsed = StorageKey::parse(key);
    // Empty text means the key does not parse or its prefix belongs elsewhere, and callers test
    // for that. The path is put together from the parsed parts and not from the raw key.
    if (!parsed || !m_prefixes.contains(parsed->prefix()))
        return {};
    return QDir(m_directory).filePath(parsed->prefix() + QLatin1Char('/') + parsed->id());
}

QString BlobStore::invalidKeyText(const QString &key) const {
    // Cut to 64 characters so that a very long key does not fill the message.
    return StorageTexts::invalidStorageKey().arg(key.left(64));
}

template <typename T>
void BlobStore::runFileWork(std::function<Result<T>()> work, QObject *context,
                            std::function<void(Result<T>)> done) {
    // Runs `work` on the pool and delivers its result on the store's thread. The watcher is a
    // child of the store, so it is cleaned up even if its result is never delivered.
    auto *watcher = new QFutureWatcher<Result<T>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [watcher, call = guarded<Result<T>>(context, std::move(done))] {
                call(watcher->result());
                // Deleted later because this code runs inside the watcher's own signal.
                watcher->deleteLater();
            });
    // Set after the connection is made, so that even work that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(&m_pool, std::move(work)));
}

void BlobStore::write(const QString &key, QByteArray bytes, const QString &mimeType,
                      QObject *context, std::function<void(Result<QString>)> done) {
    // The caller's context is checked only inside `call`. The file and row steps below use the
    // store as context, so the pin is released even when the caller is gone by then.
    auto call = guarded<Result<QString>>(context, std::move(done));
    const QString path = filePath(key);
    if (path.isEmpty()) {
        // Delivered from the event loop, so `done` does not run before write() returns, just as
        // with a valid key.
        QTimer::singleShot(
            0, this, [call, text = invalidKeyText(key)] { call(Result<QString>::failure(text)); });
        return;
    }
    // Held until finishWrite has stored the row and told the caller, or until the file step fails.
    // No record need refer to the key during that time, so the pin is what protects it from the
    // cleanup pass.
    pin({key});
    runFileWork<qint64>(
        [path, bytes = std::move(bytes)]() -> Result<qint64> {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return Result<qint64>::failure(fileFailure(StorageTexts::writeMediaFile(), path));
            // QSaveFile writes a temporary file, flushes it to disk and renames it into place.
            QSaveFile file(path);
            // Returning without commit() discards the temporary file and leaves the previous blob
            // untouched.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return Result<qint64>::failure(
                    fileFailure(StorageTexts::writeMediaFile(), file.errorString()));
            // Copies of the bytes this write replaces go with them.
            QMutexLocker lock(&BlobPreviews::fileLock());
            // The bytes were written before the lock was taken, so only the short replacement
            // holds it. The old copies are removed after a successful commit; if it fails, they
            // still match the old blob.
            if (!file.commit())
                return Result<qint64>::failure(
                    fileFailure(StorageTexts::writeMediaFile(), file.errorString()));
            BlobPreviews::removeLocked(path);
            return Result<qint64>::success(bytes.size());
        },
        this,
        [this, key, mimeType, call](Result<qint64> written) {
            if (!written.ok()) {
                // The failing path does not reach finishWrite, which otherwise releases the pin.
                unpin({key});
                call(Result<QString>::failureOf(written));
                return;
            }
            finishWrite(key, mimeType, written.value(), nullptr, call);
        });
}

// Takes over a file that is already on disk by renaming it, so a large blob is not read into
// memory. Pin, row and error handling follow the same path as write().
void BlobStore::adopt(const QString &key, const QString &stagedPath, const QString &mimeType,
                      QObject *context, std::function<void(Result<QString>)> done) {
    auto call = guarded<Result<QString>>(context, std::move(done));
    const QString path = filePath(key);
    if (path.isEmpty()) {
        QTimer::singleShot(
            0, this, [call, text = invalidKeyText(key)] { call(Result<QString>::failure(text)); });
        return;
    }
    pin({key});
    runFileWork<qint64>(
        [path, stagedPath]() -> Result<qint64> {
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                return Result<qint64>::failure(fileFailure(StorageTexts::writeMediaFile(), path));
            // Read before the rename, since nothing is left at the staged path afterwards.
            const qint64 size = QFileInfo(stagedPath).size();
            QMutexLocker lock(&BlobPreviews::fileLock());
            std::error_code error;
            // Replaces an existing blob of the same key. The error_code form reports failure as a
            // value instead of throwing on the pool thread.
            std::filesystem::rename(QFile::encodeName(stagedPath).toStdString(),
                                    QFile::encodeName(path).toStdString(), error);
            BlobPreviews::removeLocked(path);
            if (error)
                return Result<qint64>::failure(fileFailure(
                    StorageTexts::writeMediaFile(), QString::fromStdString(error.message())));
            return Result<qint64>::success(size);
        },
        this,
        [this, key, mimeType, call](Result<qint64> moved) {
            if (!moved.ok()) {
                unpin({key});
                call(Result<QString>::failureOf(moved));
                return;
            }
            finishWrite(key, mimeType, moved.value(), nullptr, call);
        });
}

void BlobStore::finishWrite(const QString &key, const QString &mimeType, qint64 size,
                            QObject *context, std::function<void(Result<QString>)> done) {
    // The row is stored only after the file is in place, so a key found in the database normally
    // has its bytes on disk.
    m_database->put(m_storeName, key, {rowData(size), mimeType}, this,
                    [this, key, call = guarded<Result<QString>>(context, std::move(done))](
                        const Result<void> &stored) {
                        if (stored.ok()) {
                            call(Result<QString>::success(addressFor(key)));
                            emit written(key);
                        } else {
                            call(Result<QString>::failureOf(stored));
                        }
                        // Comes after `call`, which gives the caller the chance to pin the key or
                        // put it in a record before this protection ends.
                        unpin({key});
                    });
}

void BlobStore::read(const QString &key, QObject *context,
                     std::function<void(Result<std::optional<Blob>>)> done) {
    using ReadResult = Result<std::optional<Blob>>;
    auto call = guarded<ReadResult>(context, std::move(done));
    const QString path = filePath(key);
    if (path.isEmpty()) {
        // A key of another form was never stored here.
        QTimer::singleShot(0, this, [call] { call(ReadResult::success(std::nullopt)); });
        return;
    }
    // The row is asked first because it holds the MIME type. A key without a row counts as absent
    // even if a file lies at its path.
    m_database->get(m_storeName, key, this,
                    [this, path, call](Result<std::optional<Database::StoredValue>> row) {
                        if (!row.ok())
                            return call(ReadResult::failureOf(row));
                        if (!row.value())
                            return call(ReadResult::success(std::nullopt));
                        const QString mimeType = row.value()->mimeType;
                        // The null context is deliberate: `call` already carries the check of the
                        // caller's context.
                        runFileWork<std::optional<Blob>>(
                            [path, mimeType]() -> ReadResult {
                                QFile file(path);
                                // A missing file is an empty success, like a missing row, while a
                                // file that exists but cannot be opened is a failure. Callers can
                                // thus tell "not there" from "could not be read".
                                if (!file.exists())
                                    return ReadResult::success(std::nullopt);
                                if (!file.open(QIODevice::ReadOnly))
                                    return ReadResult::failure(fileFailure(
                                        StorageTexts::readMediaFile(), file.errorString()));
                                QByteArray bytes = file.readAll();
                                // readAll() returns whatever it got before an error, so this check
                                // is what keeps a partial blob from passing as a whole one.
                                if (file.error() != QFileDevice::NoError)
                                    return ReadResult::failure(fileFailure(
                                        StorageTexts::readMediaFile(), file.errorString()));
                                return ReadResult::success(Blob{std::move(bytes), mimeType});
                            },
                            nullptr, call);
                    });
}

void BlobStore::describe(const QStringList &keys, QObject *context,
                         std::function<void(Result<QList<Info>>)> done) {
    auto call = guarded<Result<QList<Info>>>(context, std::move(done));
    // One query fetches the types of all rows, instead of one query for each key.
    m_database->getAll(m_storeName, this, [this, keys, call](Result<Database::Entries> rows) {
        if (!rows.ok())
            return call(Result<QList<Info>>::failureOf(rows));
        QHash<QString, QString> types;
        for (const auto &[key, value] : rows.value())
            types.insert(key, value.mimeType);
        QList<Info> candidates;
        QSet<QString> seen;
        for (const QString &key : keys) {
            // Repeated keys, keys without a row and keys with no valid path are left out, and the
            // order of the input is kept. For a, b, a, c with no row for c, the candidates are a,
            // b.
            if (seen.contains(key) || !types.contains(key) || filePath(key).isEmpty())
                continue;
            seen.insert(key);
            candidates.append({key, filePath(key), types.value(key), 0});
        }
        runFileWork<QList<Info>>(
            [candidates]() mutable {
                QList<Info> present;
                for (Info &info : candidates) {
                    const QFileInfo file(info.filePath);
                    // Rows whose file has gone are dropped here, so the answer can be shorter than
                    // the candidate list.
                    if (!file.isFile())
                        continue;
                    info.bytes = file.size();
                    present.append(info);
                }
                return Result<QList<Info>>::success(present);
            },
            nullptr, call);
    });
}

// Answers from the address cache first and asks the database only for the rest. Keys without an
// address are absent from the result rather than mapped to empty text. The check covers rows, not
// whether the files still exist.
void BlobStore::resolve(const QStringList &keys, QObject *context,
                        std::function<void(QHash<QString, QString>)> done) {
    auto call = guarded<QHash<QString, QString>>(context, std::move(done));
    QHash<QString, QString> resolved;
    QStringList unknown;
    for (const QString &key : keys) {
        // For a, b, b, c with only a cached, a is resolved at once and `unknown` becomes b, c.
        if (const QString cached = m_addresses.value(key); !cached.isEmpty())
            resolved.insert(key, cached);
        else if (accepts(key) && !unknown.contains(key))
            unknown.append(key);
    }
    if (unknown.isEmpty()) {
        // Even a fully cached answer is delivered later, so callers see the same order of events
        // in both cases.
        QTimer::singleShot(0, this, [call, resolved] { call(resolved); });
        return;
    }
    const auto finish = [this, call, resolved](const QSet<QString> &present) {
        QHash<QString, QString> addresses = resolved;
        for (const QString &key : present)
            addresses.insert(key, addressFor(key));
        call(addresses);
    };
    // A single key needs only its own row; for several, reading the store once replaces a query
    // for each.
    if (unknown.size() == 1) {
        const QString &key = unknown.constFirst();
        m_database->get(m_storeName, key, this,
                        [key, finish](Result<std::optional<Database::StoredValue>> row) {
                            // A failed query counts as "not found", because `done` has no way to
                            // carry an error. Callers such as AssetStore then keep the address
                            // they had.
                            finish(row.ok() && row.value() ? QSet<QString>{key} : QSet<QString>());
                        });
        return;
    }
    m_database->getAll(m_storeName, this, [unknown, finish](Result<Database::Entries> rows) {
        QSet<QString> present;
        if (rows.ok()) {
            const QSet<QString> wanted(unknown.begin(), unknown.end());
            for (const auto &entry : rows.value()) {
                if (wanted.contains(entry.first))
                    present.insert(entry.first);
            }
        }
        finish(present);
    });
}

// Works through the keys one at a time, each with its row and then its file. The first failure
// ends the chain: keys already removed stay removed, and later ones are not touched.
void BlobStore::remove(const QStringList &keys, QObject *context,
                       std::function<void(Result<void>)> done, Pinned pinned) {
    QStringList distinct;
    for (const QString &key : keys) {
        if (!distinct.contains(key))
            distinct.append(key);
    }
    struct Chain {
        QStringList keys;
        std::function<void(Result<void>)> done;
        std::function<void()> next;
    };
    auto chain = std::make_shared<Chain>();
    chain->keys = distinct;
    chain->done = guarded<Result<void>>(context, std::move(done));
    // A pin taken after the row was removed but before the file is deleted belongs to a write
    // that will put both back; its file work is queued after the delete would be, so skipping
    // the delete keeps the new file.
    const auto keep = [this, pinned](const QString &key) {
        return pinned == Pinned::Keep && isPinned(key);
    };
    // Stored inside the chain, so it holds only a weak pointer; the callbacks of the running step
    // keep the chain alive.
    chain->next = [this, keep, weak = std::weak_ptr<Chain>(chain)] {
        auto self = weak.lock();
        if (!self)
            return;
        // When no keys were given, or all of them are skipped as pinned, this is reached directly
        // and `done` runs before remove() returns.
        if (self->keys.isEmpty()) {
            self->done(Result<void>::success());
            return;
        }
        const QString key = self->keys.takeFirst();
        if (keep(key))
            return self->next();
        // Both directions of the address cache are dropped together, before the row goes, so a
        // resolve() from now on asks the database instead of returning an old address.
        m_keys.remove(m_addresses.take(key));
        const QString path = filePath(key);
        m_database->remove(
            m_storeName, key, this, [self, key, path, keep, this](const Result<void> &removed) {
                if (!removed.ok())
                    return self->done(removed);
                // A row whose key has no valid path has no file to delete. In this case, and when
                // the key has been pinned meanwhile, the chain moves on without emitting
                // `removed`.
                if (path.isEmpty() || keep(key))
                    return self->next();
                runFileWork<void>(
                    [path] {
                        QMutexLocker lock(&BlobPreviews::fileLock());
                        QFile file(path);
                        // A file that is already missing counts as deleted, so repeating an
                        // interrupted removal succeeds.
                        if (file.exists() && !file.remove())
                            return Result<void>::failure(
                                fileFailure(StorageTexts::deleteMediaFile(), file.errorString()));
                        // A copy that stays is a stray the cleanup pass takes later.
                        BlobPreviews::removeLocked(path);
                        return Result<void>::success();
                    },
                    nullptr,
                    [this, self, key](const Result<void> &deleted) {
                        if (!deleted.ok())
                            return self->done(deleted);
                        // The `this->` is needed because the enclosing callback's parameter is
                        // also called `removed` and hides the signal.
                        emit this->removed(key);
                        self->next();
                    });
            });
    };
    chain->next();
}

void BlobStore::listKeys(QObject *context, std::function<void(Result<QStringList>)> done) {
    // Lists rows only; a file without a row does not appear.
    m_database->getAll(m_storeName, this,
                       [call = guarded<Result<QStringList>>(context, std::move(done))](
                           Result<Database::Entries> rows) {
                           if (!rows.ok())
                               return call(Result<QStringList>::failureOf(rows));
                           QStringList keys;
                           for (const auto &entry : rows.value())
                               keys.append(entry.first);
                           call(Result<QStringList>::success(keys));
                       });
}

void BlobStore::removeStrayPreviews(QObject *context, std::function<void(Result<void>)> done) {
    QStringList folders;
    for (const QString &prefix : std::as_const(m_prefixes))
        folders.append(QDir(m_directory).filePath(prefix));
    runFileWork<void>(
        [folders] {
            // Held for the whole scan, so no copy lands and no blob is replaced between listing a
            // folder and deleting from it.
            QMutexLocker lock(&BlobPreviews::fileLock());
            for (const QString &folder : folders) {
                const QDir dir(folder);
                const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
                // A copy is stray when the blob it is named after is not in the same folder.
                // "<id>.128" stays next to "<id>" and is deleted without it. A folder that does
                // not exist lists no names.
                const QSet<QString> present(names.begin(), names.end());
                for (const QString &name : names) {
                    QString blob;
                    if (!BlobPreviews::isPreviewName(name, &blob) || present.contains(blob))
                        continue;
                    if (!QFile::remove(dir.filePath(name)))
                        return Result<void>::failure(
                            fileFailure(StorageTexts::deleteMediaFile(), name));
                }
            }
            return Result<void>::success();
        },
        context, std::move(done));
}

// Pins are counted, so overlapping holders of one key do not release each other: two writes take
// the count to 2, and the key stays pinned until both have ended.
void BlobStore::pin(const QStringList &keys) {
    for (const QString &key : keys)
        ++m_pins[key];
}

void BlobStore::unpin(const QStringList &keys) {
    for (const QString &key : keys) {
        auto found = m_pins.find(key);
        // The entry is erased when its count reaches zero, so the map holds only keys in use.
        // Unpinning a key that is not pinned does nothing.
        if (found != m_pins.end() && --found.value() <= 0)
            m_pins.erase(found);
    }
}

void BlobStore::waitForFiles() {
    // Waits for the file jobs alone. Their callbacks, including the row a write stores afterwards,
    // still need the event loop.
    m_pool.waitForDone();
}

QString BlobStore::addressFor(const QString &key) {
    // The subscript creates an empty entry for a new key, which is filled in below. The reference
    // stays valid because only m_keys changes in between.
    QString &address = m_addresses[key];
    if (address.isEmpty()) {
        address = QUrl::fromLocalFile(filePath(key)).toString();
        // The reverse entry is added together with the address, and remove() drops both, so the
        // two maps keep mirroring each other.
        m_keys.insert(address, key);
    }
    return address;
}
