#pragma once

#include "ServiceProcess.h"

#include <QBuffer>
#include <QHttpMultiPart>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Requests to a running yunque-service as the client sends them, for the tests of its
// generation gateway.
class GatewayCalls {
public:
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        /// The body as a JSON object (empty when it is not one).
        QJsonObject json;
    };

    explicit GatewayCalls(ServiceProcess &service)
        : m_service(service) {}

    /// Registers `name` and gives its token.
    QByteArray signUp(const QString &name) {
        const Answer answer = send("POST", "/api/auth/register", {},
                                   QJsonDocument(QJsonObject{{"username", name},
                                                             {"password", "secret1"},
                                                             {"confirmPassword", "secret1"}})
                                       .toJson());
        return answer.json["data"].toObject()["token"].toString().toUtf8();
    }

    Answer send(const QByteArray &method, const QString &path, const QByteArray &token,
                const QByteArray &body = {}, const QByteArray &contentType = "application/json") {
        QNetworkRequest request(m_service.url(path));
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        return wait(m_network.sendCustomRequest(request, method, body));
    }

    Answer post(const QString &path, const QByteArray &token, const QJsonObject &body) {
        return send("POST", path, token, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    Answer get(const QString &path, const QByteArray &token) {
        return send("GET", path, token, {}, {});
    }

    /// A multipart form: text fields, then each file as (field, file name, type, bytes).
    Answer
    postForm(const QString &path, const QByteArray &token,
             const QList<std::pair<QByteArray, QByteArray>> &fields,
             const QList<std::tuple<QByteArray, QByteArray, QByteArray, QByteArray>> &files) {
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto &[name, value] : fields) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           "form-data; name=\"" + name + "\"");
            part.setBody(value);
            form->append(part);
        }
        for (const auto &[name, fileName, type, bytes] : files) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           "form-data; name=\"" + name + "\"; filename=\"" + fileName + "\"");
            part.setHeader(QNetworkRequest::ContentTypeHeader, type);
            part.setBody(bytes);
            form->append(part);
        }
        QNetworkRequest request(m_service.url(path));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = m_network.post(request, form);
        form->setParent(reply);
        return wait(reply);
    }

    /// An admin request, with the admin token unless told otherwise.
    Answer admin(const QByteArray &method, const QString &path, const QJsonObject &body,
                 const QByteArray &adminToken = ServiceProcess::kAdminToken.toUtf8()) {
        QNetworkRequest request(m_service.url(path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!adminToken.isEmpty())
            request.setRawHeader("X-Admin-Token", adminToken);
        return wait(m_network.sendCustomRequest(request, method, QJsonDocument(body).toJson()));
    }

    /// Sets the failure switch (mode, optional status and count); gives the HTTP status.
    int setFailure(const QString &mode, int status = 0, int count = 0) {
        QJsonObject body{{"mode", mode}};
        if (status != 0)
            body.insert("status", status);
        if (count != 0)
            body.insert("count", count);
        return admin("PUT", "/api/admin/gateway-failure", body).status;
    }

    /// The account's points, as the service reports them.
    qint64 points(const QByteArray &token) {
        return get("/api/user/info", token).json["data"].toObject()["power"].toInteger();
    }

    /// A picture of the request's size and colour, as PNG bytes.
    static QByteArray png(const QImage &image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    /// Decodes PNG bytes; a null picture when they are not a PNG.
    static QImage decodePng(const QByteArray &bytes) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        reader.setDecideFormatFromContent(false);
        return reader.read();
    }

    /// The path of one of the service's own addresses.
    static QString pathOf(const QString &address) { return QUrl(address).path(); }

private:
    Answer wait(QNetworkReply *reply) {
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 60000))
            reply->abort();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.json = QJsonDocument::fromJson(answer.body).object();
        reply->deleteLater();
        return answer;
    }

    ServiceProcess &m_service;
    QNetworkAccessManager m_network;
};
