/*
 * Gathers each connection's bytes until a whole request is there, then writes the answer chosen by
 * its path. Everything runs on signals and timers in the owner's thread, so a test must keep its
 * event loop turning to get a reply. Connections are not closed from this side.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// A tiny HTTP/1.1 server on 127.0.0.1 for the native client's tests:
//   /stream    200, chunked body "part0".."part4", one chunk every 30 ms
//   /hang      200, chunked, one chunk "first" and then nothing, connection kept open
//   /redirect  302 to /stream
//   /redirect-away  302 to /stream on "localhost" (another host name for the same server)
//   /missing   404 with a short body
//   /echo      200, the request's method, headers and body as the body
// The last request's head and body are kept for inspection.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    ScriptedHttpServer() {
        // One signal may stand for several waiting connections, hence the loop.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { onReadyRead(socket); });
        });
        // With no port given the system picks a free one, which url() reads back.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    QByteArray lastHead;
    QByteArray lastBody;
    int hangingConnections = 0; // /hang requests whose connection is still open

private:
    // A request may arrive in pieces. Until the head and the full body are there, this returns and
    // leaves the bytes in the buffer for the next call.
    void onReadyRead(QTcpSocket *socket) {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        // Stays 0 for requests without a Content-Length, which then end at the blank line. The
        // name and colon take 15 characters, and trimmed() drops the "\r" left by splitting at
        // "\n".
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return;
        lastHead = head;
        lastBody = buffer.mid(headEnd + 4, length);
        // Lets the next request on the same connection start from an empty buffer.
        buffer.clear();
        // "GET /stream HTTP/1.1" gives "/stream". A line without a second word gives an empty path
        // and so the 500 answer.
        const QByteArray path = head.split(' ').value(1);
        answer(socket, path);
    }

    void answer(QTcpSocket *socket, const QByteArray &path) {
        if (path == "/redirect") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: /stream\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/redirect-away") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: http://localhost:" +
                          QByteArray::number(m_server.serverPort()) +
                          "/stream\r\nContent-Length: 0\r\n\r\n");
        } else if (path == "/missing") {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
                          "9\r\n\r\nno such x");
        } else if (path == "/echo") {
            const QByteArray body = lastHead + "\r\n\r\n" + lastBody;
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\n\r\n" + body);
        } else if (path == "/stream" || path == "/hang") {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-Trace: a\r\n"
                "X-Trace: b\r\nTransfer-Encoding: chunked\r\n\r\n");
            if (path == "/hang") {
                ++hangingConnections;
                connect(socket, &QTcpSocket::disconnected, this, [this] { --hangingConnections; });
                writeChunk(socket, "first");
            } else {
                streamChunks(socket, 0);
            }
        } else {
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        }
    }

    // Sends one chunk and schedules the next; after index 4 the zero-length chunk ends the body.
    void streamChunks(QTcpSocket *socket, int index) {
        if (index == 5) {
            socket->write("0\r\n\r\n");
            return;
        }
        writeChunk(socket, "part" + QByteArray::number(index));
        // With the socket as context, the timer does nothing once the socket is destroyed.
        QTimer::singleShot(30, socket, [this, socket, index] { streamChunks(socket, index + 1); });
    }

    // Chunk sizes are hexadecimal: "part0" goes out as "5", the data and a line end each. Flushing
    // sends each chunk now instead of letting it wait for the event loop.
    static void writeChunk(QTcpSocket *socket, const QByteArray &data) {
        socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        socket->flush();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
