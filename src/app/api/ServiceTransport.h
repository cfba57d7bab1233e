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

// One part of a multipart form: a text field, or a file when `fileName` is set.
struct FormPart {
    QByteArray name;
    QByteArray value;
    QString fileName;
    QString contentType;
};

// One HTTP request as the transport sends it: everything already decided by the client.
struct TransportRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// When set, the body is streamed from this file instead of `body` (large JSON bodies).
    QString bodyFile = {};
    /// When set, the request is a multipart form with this file as its field `uploadField`.
    std::optional<UploadFile> upload;
    QByteArray uploadField = "file";
    /// When not empty, the request is a multipart form of these parts, in this order.
    QList<FormPart> form = {};
    /// The largest answer held in memory; a bigger one fails the request. Bodies handed to
    /// `TransferHooks::onData` piece by piece do not count.
    qint64 maxAnswerBytes = kDefaultMaxAnswerBytes;
    /// The request fails when nothing is sent or received for this long.
    int stallTimeoutMs = kDefaultStallTimeoutMs;
    /// An answer held in memory must be complete this long after its headers came, however
    /// steadily its body trickles in; 0 for no limit. Bodies handed to `TransferHooks::onData`
    /// are exempt.
    int answerDeadlineMs = kDefaultAnswerDeadlineMs;

    /// Service answers are JSON envelopes and pictures: far below this.
    static constexpr qint64 kDefaultMaxAnswerBytes = 128LL * 1024 * 1024;
    /// Long enough for a picture painted before its answer starts.
    static constexpr int kDefaultStallTimeoutMs = 10 * 60 * 1000;
    static constexpr int kDefaultAnswerDeadlineMs = 10 * 60 * 1000;
};

// Hooks a caller may attach to one request.
struct TransferHooks {
    CancelToken cancel;
    ProgressCallback uploadProgress;
    ProgressCallback downloadProgress;
    /// When set, the body of a 2xx answer is handed over piece by piece as it arrives instead
    /// of in the answer (streams, large downloads); other answers keep their body.
    std::function<void(const QByteArray &chunk)> onData;
};

// What came back: an HTTP answer (any status), a network failure, or a cancellation.
struct TransportAnswer {
    enum class Outcome { Answered, NetworkFailure, Cancelled };
    Outcome outcome = Outcome::NetworkFailure;
    int httpStatus = 0;
    QByteArray body;
    /// The platform's text for a network failure.
    QString errorText;
    /// The answer's Content-Type header.
    QByteArray contentType = {};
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
