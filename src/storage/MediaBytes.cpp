/*
 * Finds where a piece of media lives and hands over its bytes or writes them to a file. A parsed
 * storage key wins over the address, even when both are given. save() asks the blob store just for
 * the path of a stored blob and copies that file, while other media goes through fetch() and is
 * written from memory. Both routes end in saveOffThread(), which does the disk work on the thread
 * pool and brings progress and the result back through the event loop. Both writers use QSaveFile,
 * so the target changes only at commit().
 */
#include "MediaBytes.h"

#include "DataUrl.h"
#include "MediaStore.h"
#include "StorageKey.h"
#include "StorageTexts.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

QString writeFailureText(const QString &path, const QString &reason) {
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside the path is
    // not taken for a placeholder.
    return StorageTexts::fileWriteFailed().arg(path, reason);
}

Result<void> writeBytes(const QByteArray &bytes, const QString &target) {
    QSaveFile file(target);
    // Stops at the first step that fails. Leaving without a successful commit() discards the
    // temporary file, so an existing target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Result<void>::failure(writeFailureText(target, file.errorString()));
    return Result<void>::success();
}

// Runs the blocking save on the thread pool; `progress` and `done` run on the calling thread,
// never once context is gone.
void saveOffThread(QObject *context,
                   const std::function<Result<void>(const MediaBytes::Progress &)> &work,
                   const MediaBytes::Progress &progress, MediaBytes::Saved done) {
    // As a child of the context, the watcher dies with it and `done` is then never called. The
    // save on the pool is not cancelled by this and still finishes the file. Without a context,
    // deleteLater() below is what frees the watcher.
    auto *watcher = new QFutureWatcher<Result<void>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    MediaBytes::Progress report;
    if (progress) {
        // The worker calls this for each report, so the call is queued to the watcher's thread.
        // The guard is checked again on arrival, because the watcher may go while the report is
        // waiting.
        report = [guard = QPointer<QObject>(watcher), progress](qint64 written, qint64 total) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, progress, written, total] {
                    if (guard)
                        progress(written, total);
                },
                Qt::QueuedConnection);
        };
    }
    watcher->setFuture(QtConcurrent::run([work, report] { return work(report); }));
}

} // namespace

void MediaBytes::fetch(MediaStore *media, const QString &storageKey, const QString &address,
                       QObject *context, const RemoteFetch &remote, const Done &done) {
    // A key that does not parse counts as no key, and the address is tried instead.
    if (media && StorageKey::parse(storageKey)) {
        media->storeFor(storageKey)
            .read(storageKey, context, [done](Result<std::optional<BlobStore::Blob>> blob) {
                if (!blob.ok())
                    return done(Result<QByteArray>::failureOf(blob));
                // The read itself worked but found no blob under this key, which is reported
                // differently from a read error.
                if (!blob.value())
                    return done(Result<QByteArray>::failure(StorageTexts::fileNoLongerHere()));
                done(Result<QByteArray>::success(blob.value()->bytes));
            });
        return;
    }
    if (address.startsWith(QLatin1String("data:"))) {
        const QByteArray bytes = DataUrl::toFile(address).bytes;
        // Delivered from the event loop, so that `done` does not run inside the call to fetch().
        QTimer::singleShot(0, context, [done, bytes] { done(Result<QByteArray>::success(bytes)); });
        return;
    }
    const QString scheme = QUrl(address).scheme().toLower();
    if (remote && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
        remote(address, done);
        return;
    }
    QTimer::singleShot(0, context, [done] {
        done(Result<QByteArray>::failure(StorageTexts::nothingToDownload()));
    });
}

// For a file of 600 KB (614400 bytes) the progress is 262144, 524288 and then 614400. An empty
// source skips the loop, reports nothing and still commits an empty target.
Result<void> MediaBytes::copyFile(const QString &source, const QString &target,
                                  const Progress &progress) {
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return Result<void>::failure(StorageTexts::fileNoLongerHere());
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return Result<void>::failure(writeFailureText(target, output.errorString()));
    const qint64 total = input.size();
    qint64 written = 0;
    QByteArray chunk;
    while (!input.atEnd()) {
        chunk = input.read(kChunkBytes);
        // read() gives an empty array both at the end and on failure; only error() tells them
        // apart.
        if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
            return Result<void>::failure(MediaStore::readFailureText());
        if (output.write(chunk) != chunk.size())
            return Result<void>::failure(writeFailureText(target, output.errorString()));
        written += chunk.size();
        if (progress)
            progress(written, total);
    }
    if (!output.commit())
        return Result<void>::failure(writeFailureText(target, output.errorString()));
    return Result<void>::success();
}

void MediaBytes::save(MediaStore *media, const QString &storageKey, const QString &address,
                      const QString &target, QObject *context, const RemoteFetch &remote,
                      const Progress &progress, Saved done) {
    const QPointer<QObject> guard(context);
    // A null guard could mean "destroyed" or "never given", so this is remembered separately;
    // without a context the callbacks still run.
    const bool hasContext = context != nullptr;
    auto alive = [guard, hasContext] { return !hasContext || guard; };
    if (media && StorageKey::parse(storageKey)) {
        media->storeFor(storageKey)
            .describe({storageKey}, context,
                      [guard, alive, target, progress,
                       done = std::move(done)](Result<QList<BlobStore::Info>> found) {
                          if (!alive())
                              return;
                          if (!found.ok())
                              return done(Result<void>::failureOf(found));
                          if (found.value().isEmpty())
                              return done(Result<void>::failure(StorageTexts::fileNoLongerHere()));
                          const QString source = found.value().constFirst().filePath;
                          saveOffThread(
                              guard.data(),
                              [source, target](const Progress &report) {
                                  return copyFile(source, target, report);
                              },
                              progress, done);
                      });
        return;
    }
    // Reached when there is no store or the key did not parse, so fetch() decides by the address
    // alone. A remote fetcher is given no context, which is why alive() is checked before going
    // on.
    fetch(media, storageKey, address, context, remote,
          [guard, alive, target, progress, done = std::move(done)](Result<QByteArray> bytes) {
              if (!alive())
                  return;
              if (!bytes.ok())
                  return done(Result<void>::failureOf(bytes));
              saveOffThread(
                  guard.data(),
                  [bytes = bytes.value(), target](const Progress &report) {
                      Result<void> written = writeBytes(bytes, target);
                      // The bytes are written in one go, so there is a single report, at 100%, and
                      // none after a failure.
                      if (written.ok() && report)
                          report(bytes.size(), bytes.size());
                      return written;
                  },
                  progress, done);
          });
}
