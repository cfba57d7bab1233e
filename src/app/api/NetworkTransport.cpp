#include "NetworkTransport.h"

#include "AppTexts.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace {

// A file name inside a quoted header parameter: quotes and line breaks percent-encoded, as
// browsers send them, so a hostile name cannot end the parameter or the header.
QByteArray quotedFileName(const QString &name) {
    QByteArray encoded = name.toUtf8();
    encoded.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return encoded;
}

// Builds the multipart form, or gives the platform's text when the file cannot be read.
QHttpMultiPart *buildForm(const TransportRequest &request, QString *errorText) {
    const UploadFile &file = *request.upload;
    auto form = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + request.uploadField +
                                                 "\"; filename=\"" + quotedFileName(file.fileName) +
                                                 "\"");
    const QString type =
        file.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : file.contentType;
    part.setRawHeader("Content-Type", type.toUtf8());
    if (file.filePath.isEmpty()) {
        part.setBody(file.bytes);
    } else {
        auto *device = new QFile(file.filePath, form.get());
        if (!device->open(QIODevice::ReadOnly)) {
            *errorText = device->errorString();
            return nullptr;
        }
        part.setBodyDevice(device);
    }
    form->append(part);
    return form.release();
}

// A multipart form of text fields and in-memory files, in the given order.
QHttpMultiPart *buildFieldForm(const QList<FormPart> &parts) {
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FormPart &field : parts) {
        QHttpPart part;
        QByteArray disposition =
            "form-data; name=\"" + quotedFileName(QString::fromUtf8(field.name)) + "\"";
        if (!field.fileName.isEmpty()) {
            disposition += "; filename=\"" + quotedFileName(field.fileName) + "\"";
            const QString type = field.contentType.isEmpty()
                                     ? QStringLiteral("application/octet-stream")
                                     : field.contentType;
            part.setRawHeader("Content-Type", type.toUtf8());
        }
        part.setRawHeader("Content-Disposition", disposition);
        part.setBody(field.value);
        form->append(part);
    }
    return form;
}

bool isSuccessStatus(const QVariant &status) {
    return status.isValid() && status.toInt() >= 200 && status.toInt() <= 299;
}

// Transport errors below 200 are failures to reach the service or to finish the exchange;
// from 200 up the service answered with an HTTP status, and its body is the answer.
bool isNetworkFailure(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The caller's side of one request. The reply's connections hold only this, so that the
// caller's callbacks are called and released by ordinary code: never destroyed inside Qt's
// teardown of the reply, never while one of them is still running further up the stack.
struct InFlight {
    struct Callbacks {
        std::function<void(TransportAnswer)> done;
        std::function<void(const QByteArray &chunk)> onData;
        ProgressCallback uploadProgress;
        ProgressCallback downloadProgress;
    };
    QPointer<QObject> context;
    std::shared_ptr<const Callbacks> callbacks;
    bool cancelled = false;
    /// Set when the answer outgrew what may be held in memory.
    bool tooLarge = false;
    /// Set when the answer was not complete by its deadline.
    bool tooSlow = false;
};

// Hands `answer` to `done` from the event loop, unless `context` is gone by then. Posted to
// the manager rather than to `context`: if the context goes first, the callback is dropped
// when the event runs, not in the middle of the context's destructor.
void finishLater(QNetworkAccessManager *manager, QObject *context,
                 std::function<void(TransportAnswer)> done, TransportAnswer answer) {
    QMetaObject::invokeMethod(
        manager,
        [guard = QPointer<QObject>(context), done = std::move(done), answer = std::move(answer)] {
            if (guard)
                done(answer);
        },
        Qt::QueuedConnection);
}

// The user's text for a transfer that failed before the service answered, or while it did.
QString failureText(QNetworkReply::NetworkError error, const QString &platformText) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return AppTexts::serviceUnreachable();
    case QNetworkReply::RemoteHostClosedError:
        return AppTexts::serviceClosedConnection();
    case QNetworkReply::HostNotFoundError:
        return AppTexts::serviceHostNotFound();
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        // Not ours (a cancel is answered as such): the transfer timeout stopped it.
        return AppTexts::serviceTimedOut();
    case QNetworkReply::SslHandshakeFailedError:
        return AppTexts::serviceCertificateInvalid();
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return AppTexts::networkDown();
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return AppTexts::serviceBadRedirect();
    default:
        return AppTexts::networkRequestFailed().arg(platformText);
    }
}

QString tooSlowText() {
    return QStringLiteral("服务响应过慢，已停止接收");
}

QString tooLargeText(qint64 limit) {
    return AppTexts::answerTooLarge().arg(limit / (1024 * 1024));
}

// Qt ends a transfer with a (0, 0) report, which would read as "nothing done".
void reportProgress(const ProgressCallback &progress, qint64 done, qint64 total) {
    if (progress && (done != 0 || total != 0))
        progress(done, total);
}

} // namespace

NetworkTransport::NetworkTransport(QNetworkAccessManager *manager)
    : m_manager(manager) {}

void NetworkTransport::send(const TransportRequest &request, QObject *context,
                            const TransferHooks &hooks, std::function<void(TransportAnswer)> done) {
    if (hooks.cancel.isCancelled()) {
        finishLater(m_manager, context, std::move(done),
                    {TransportAnswer::Outcome::Cancelled, 0, {}, {}});
        return;
    }

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    networkRequest.setTransferTimeout(request.stallTimeoutMs);
    for (const auto &[name, value] : request.headers) {
        networkRequest.setRawHeader(name, value);
        // A redirect must not carry the sign-in token to another host.
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                        QNetworkRequest::SameOriginRedirectPolicy);
    }

    QNetworkReply *reply = nullptr;
    if (request.upload) {
        QString errorText;
        QHttpMultiPart *form = buildForm(request, &errorText);
        if (!form) {
            finishLater(m_manager, context, std::move(done),
                        {TransportAnswer::Outcome::NetworkFailure, 0, {}, errorText});
            return;
        }
        reply = m_manager->sendCustomRequest(networkRequest, request.method, form);
        form->setParent(reply);
    } else if (!request.bodyFile.isEmpty()) {
        auto *device = new QFile(request.bodyFile);
        if (!device->open(QIODevice::ReadOnly)) {
            const QString errorText = device->errorString();
            delete device;
            finishLater(m_manager, context, std::move(done),
                        {TransportAnswer::Outcome::NetworkFailure, 0, {}, errorText});
            return;
        }
        reply = m_manager->sendCustomRequest(networkRequest, request.method, device);
        device->setParent(reply);
    } else if (!request.form.isEmpty()) {
        QHttpMultiPart *form = buildFieldForm(request.form);
        reply = m_manager->sendCustomRequest(networkRequest, request.method, form);
        form->setParent(reply);
    } else {
        reply = m_manager->sendCustomRequest(networkRequest, request.method, request.body);
    }

    auto state = std::make_shared<InFlight>();
    state->context = context;
    state->callbacks = std::make_shared<const InFlight::Callbacks>(InFlight::Callbacks{
        std::move(done), hooks.onData, hooks.uploadProgress, hooks.downloadProgress});
    if (hooks.onData) {
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] {
            // Held for the call: the callback may cancel, which finishes the reply inside it.
            const std::shared_ptr<const InFlight::Callbacks> callbacks = state->callbacks;
            if (callbacks && state->context &&
                isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
                callbacks->onData(reply->readAll());
        });
    }

    // The stall timeout never fires while bytes keep trickling in; this ends such an answer. It
    // starts with the answer's headers, so a long upload or a long wait for them is not counted.
    if (!hooks.onData && request.answerDeadlineMs > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setInterval(request.answerDeadlineMs);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
            state->tooSlow = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, deadline, [deadline] {
            if (!deadline->isActive())
                deadline->start();
        });
    }

    hooks.cancel.onCancel(reply, [reply, state] {
        state->cancelled = true;
        reply->abort();
    });
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
    if (hooks.uploadProgress)
        QObject::connect(
            reply, &QNetworkReply::uploadProgress, reply, [state](qint64 done, qint64 total) {
                if (const auto callbacks = state->callbacks; callbacks && state->context)
                    reportProgress(callbacks->uploadProgress, done, total);
            });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, state, limit = request.maxAnswerBytes](qint64 done, qint64 total) {
                         const auto callbacks = state->callbacks;
                         if (!callbacks || !state->context)
                             return;
                         // Streamed 2xx bodies leave the reply as they arrive; anything else is
                         // held.
                         const bool held =
                             !callbacks->onData || !isSuccessStatus(reply->attribute(
                                                       QNetworkRequest::HttpStatusCodeAttribute));
                         if (held && (done > limit || total > limit)) {
                             state->tooLarge = true;
                             reply->abort();
                             return;
                         }
                         reportProgress(callbacks->downloadProgress, done, total);
                     });

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [manager = m_manager, reply, state, limit = request.maxAnswerBytes] {
            reply->deleteLater();
            // Released when this handler returns, whatever happens to the reply afterwards.
            const std::shared_ptr<const InFlight::Callbacks> callbacks =
                std::exchange(state->callbacks, nullptr);
            if (!callbacks || !state->context)
                return;
            // abort() finishes the reply inside cancel(); the caller hears of it
            // from the event loop, never from inside its own cancel() call.
            if (state->cancelled) {
                finishLater(manager, state->context, callbacks->done,
                            {TransportAnswer::Outcome::Cancelled, 0, {}, {}});
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            TransportAnswer answer;
            if (state->tooLarge) {
                answer.outcome = TransportAnswer::Outcome::NetworkFailure;
                answer.errorText = tooLargeText(limit);
            } else if (state->tooSlow) {
                answer.outcome = TransportAnswer::Outcome::NetworkFailure;
                answer.errorText = tooSlowText();
            } else if (isNetworkFailure(reply->error()) || !status.isValid()) {
                answer.outcome = TransportAnswer::Outcome::NetworkFailure;
                answer.errorText = failureText(reply->error(), reply->errorString());
            } else {
                answer.outcome = TransportAnswer::Outcome::Answered;
                answer.httpStatus = status.toInt();
                answer.contentType = reply->rawHeader("Content-Type");
                answer.body = reply->readAll();
                if (callbacks->onData && isSuccessStatus(status) && !answer.body.isEmpty()) {
                    callbacks->onData(answer.body);
                    answer.body.clear();
                }
            }
            callbacks->done(answer);
        });
}
