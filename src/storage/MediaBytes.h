#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <functional>

class MediaStore;
class QObject;

// The bytes behind a piece of media, for saving it as a file: the blob of its storage key, the
// payload of a data address, or what `remote` fetches for an http(s) address. Any other address
// (a file path from a record, say) is refused rather than read.
namespace MediaBytes {

using Done = std::function<void(Result<QByteArray>)>;
using RemoteFetch = std::function<void(const QString &address, Done done)>;
using Saved = std::function<void(Result<void>)>;
/// Bytes written so far and the total (0 while unknown).
using Progress = std::function<void(qint64 written, qint64 total)>;

/// `done` runs later on `context`'s thread.
void fetch(MediaStore *media, const QString &storageKey, const QString &address, QObject *context,
           const RemoteFetch &remote, const Done &done);

/// Saves the media as the file `target`: a stored blob is copied from its file in chunks off the
/// window's thread, never held whole in memory; other media is fetched as above and then
/// written. The target is written under a temporary name and renamed, so a failure leaves no
/// half file. `progress` and `done` run later on `context`'s thread, never once it is gone.
void save(MediaStore *media, const QString &storageKey, const QString &address,
          const QString &target, QObject *context, const RemoteFetch &remote,
          const Progress &progress, Saved done);

/// The blocking part: copies `source` to `target` through a temporary file, reporting after
/// each chunk.
Result<void> copyFile(const QString &source, const QString &target, const Progress &progress);

} // namespace MediaBytes
