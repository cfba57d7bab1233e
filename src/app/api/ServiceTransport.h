#pragma once

#include "CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

class QObject;

/// Reports transfer progress: bytes done and bytes in all (-1 while unknown).
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;

// One file for a multipart upload: its bytes (or the path to read them from), name and type.
struct UploadFile {
    QString fileName;
    QString contentType;
    QByteArray bytes;
    /// When set, the bytes are streamed from this file instead of `bytes`.
    QString filePath;

    /// The file at `path`, named after it, typed from its name and contents.
    static UploadFile fromPath(const QString &path);
};

// One HTTP request as the transport sends it: everything already decided by the client.
struct TransportRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// When set, the request is a multipart form with this file as its field `uploadField`.
    std::optional<UploadFile> upload;
    QByteArray uploadField = "file";
};

// Hooks a caller may attach to one request.
struct TransferHooks {
    CancelToken cancel;
    ProgressCallback uploadProgress;
    ProgressCallback downloadProgress;
};

// What came back: an HTTP answer (any status), a network failure, or a cancellation.
struct TransportAnswer {
    enum class Outcome { Answered, NetworkFailure, Cancelled };
    Outcome outcome = Outcome::NetworkFailure;
    int httpStatus = 0;
    QByteArray body;
    /// The platform's text for a network failure.
    QString errorText;
};

// The seam in front of the network. The program uses NetworkTransport; tests substitute a
// transport that answers from fixtures.
class ServiceTransport {
public:
    virtual ~ServiceTransport() = default;

    /// Sends `request` and calls `done` exactly once, later, on `context`'s thread, unless
    /// `context` is destroyed first (the request is then aborted and `done` never runs).
    virtual void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
                      std::function<void(TransportAnswer)> done) = 0;
};
