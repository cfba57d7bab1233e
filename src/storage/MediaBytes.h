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

/// `done` runs later on `context`'s thread.
void fetch(MediaStore *media, const QString &storageKey, const QString &address, QObject *context,
           const RemoteFetch &remote, Done done);

} // namespace MediaBytes
