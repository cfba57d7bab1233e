#include "NetworkTransport.h"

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

} // namespace

NetworkTransport::NetworkTransport(QNetworkAccessManager *manager)
    : m_manager(manager) {}

void NetworkTransport::send(const TransportRequest &request, QObject *context,
                            const TransferHooks &hooks, std::function<void(TransportAnswer)> done) {
    QPointer<QObject> guard(context);
    auto finishLater = [guard, done](TransportAnswer answer) {
        QTimer::singleShot(0, guard.data(), [guard, done, answer] {
            if (guard)
                done(answer);
        });
    };
    if (hooks.cancel.isCancelled()) {
        finishLater({TransportAnswer::Outcome::Cancelled, 0, {}, {}});
        return;
    }

    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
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
            finishLater({TransportAnswer::Outcome::NetworkFailure, 0, {}, errorText});
            return;
        }
        reply = m_manager->sendCustomRequest(networkRequest, request.method, form);
        form->setParent(reply);
    } else if (!request.bodyFile.isEmpty()) {
        auto *device = new QFile(request.bodyFile);
        if (!device->open(QIODevice::ReadOnly)) {
            const QString errorText = device->errorString();
            delete device;
            finishLater({TransportAnswer::Outcome::NetworkFailure, 0, {}, errorText});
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
    if (hooks.onData) {
        QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, onData = hooks.onData] {
            if (isSuccessStatus(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute)))
                onData(reply->readAll());
        });
    }

    auto cancelled = std::make_shared<bool>(false);
    hooks.cancel.onCancel(reply, [reply, cancelled] {
        *cancelled = true;
        reply->abort();
    });
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
    // Qt ends a transfer with a (0, 0) report, which would read as "nothing done".
    auto forward = [](ProgressCallback progress) {
        return [progress](qint64 done, qint64 total) {
            if (done != 0 || total != 0)
                progress(done, total);
        };
    };
    if (hooks.uploadProgress)
        QObject::connect(reply, &QNetworkReply::uploadProgress, context,
                         forward(hooks.uploadProgress));
    if (hooks.downloadProgress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, context,
                         forward(hooks.downloadProgress));

    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, guard, done, cancelled, finishLater, hooks] {
            reply->deleteLater();
            if (!guard)
                return;
            // abort() finishes the reply inside cancel(); the caller hears of it
            // from the event loop, never from inside its own cancel() call.
            if (*cancelled) {
                finishLater({TransportAnswer::Outcome::Cancelled, 0, {}, {}});
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            TransportAnswer answer;
            if (isNetworkFailure(reply->error()) || !status.isValid()) {
                answer.outcome = TransportAnswer::Outcome::NetworkFailure;
                answer.errorText = reply->errorString();
            } else {
                answer.outcome = TransportAnswer::Outcome::Answered;
                answer.httpStatus = status.toInt();
                answer.contentType = reply->rawHeader("Content-Type");
                answer.body = reply->readAll();
                if (hooks.onData && isSuccessStatus(status) && !answer.body.isEmpty()) {
                    hooks.onData(answer.body);
                    answer.body.clear();
                }
            }
            done(answer);
        });
}
