#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A tiny HTTP/1.1 server on 127.0.0.1 that gives the answers a test scripts, for the odd
// answers the real service never gives. Targets (path with query) without a script answer
// 404 with an empty body; scripted "hang" targets never answer. Every request is recorded.
class ScriptedServiceServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    ScriptedServiceServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl baseUrl() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }

    void script(const QByteArray &target, int status, const QByteArray &body,
                const QByteArray &contentType = "application/json") {
        m_scripts.insert(target, {status, body, contentType, false, {}});
    }
    void hang(const QByteArray &target) { m_scripts.insert(target, {0, {}, {}, true, {}}); }
    /// Answers `target` with 302 to `location`.
    void redirect(const QByteArray &target, const QByteArray &location) {
        m_scripts.insert(target, {302, {}, "text/plain", false, location});
    }

    QList<Request> requests;
    int hangingConnections = 0;

private:
    struct Script {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        bool hang = false;
        QByteArray location;
    };

    void read(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);

        const Script script = m_scripts.value(request.target, {404, {}, "text/plain", false, {}});
        if (script.hang) {
            ++hangingConnections;
            connect(socket, &QTcpSocket::disconnected, this, [this] { --hangingConnections; });
            return;
        }
        const QByteArray location =
            script.location.isEmpty() ? QByteArray() : "Location: " + script.location + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n" + location +
                      "Content-Type: " + script.contentType + "\r\nContent-Length: " +
                      QByteArray::number(script.body.size()) + "\r\n\r\n" + script.body);
        socket->flush();
    }

    QTcpServer m_server;
    QHash<QByteArray, Script> m_scripts;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
