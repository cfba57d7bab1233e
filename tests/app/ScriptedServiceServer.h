/*
 * Listens on a loopback port, gathers each connection's bytes until a whole request is there,
 * records it and answers from the script stored for its target. read() chooses between silence, a
 * flood, a trickle and a plain answer; floods and trickles go on writing from socket and timer
 * signals after read() has returned. All of it runs on the event loop, so a test has to keep
 * events running to get an answer. Scripts are found by target alone, whatever the method, and a
 * later script for the same target replaces the earlier one.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

// A tiny HTTP/1.1 server on 127.0.0.1 that gives the answers a test scripts, for the odd
// answers the real service never gives. Targets (path with query) without a script answer
// 404 with an empty body; scripted "hang" targets never answer. Every request is recorded.
class ScriptedServiceServer : public QObject {
    Q_OBJECT
public:
    // A header sent twice keeps its last value, since inserting into the hash replaces the earlier
    // one.
    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    ScriptedServiceServer() {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        });
        // No port is named, so the system picks a free one and baseUrl() reads it back.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl baseUrl() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    }

    void script(const QByteArray &target, int status, const QByteArray &body,
                const QByteArray &contentType = "application/json") {
        // The braces fill the first five members of Script in declaration order. floodBytes and
        // trickleMs stay 0, which makes read() treat this as a plain answer.
        m_scripts.insert(target, {status, body, contentType, false, {}});
    }
    void hang(const QByteArray &target) { m_scripts.insert(target, {0, {}, {}, true, {}}); }
    /// Answers `target` with 200 and `bytes` zeros, written as fast as the client takes them,
    /// with or without a Content-Length; `floodSent` counts what went out.
    void flood(const QByteArray &target, qint64 bytes, bool declareLength) {
        Script script{200, {}, "application/json", false, {}};
        // read() knows a flood by a count above 0; with 0 bytes the target gets a plain, empty
        // 200.
        script.floodBytes = bytes;
        script.declareLength = declareLength;
        m_scripts.insert(target, script);
    }
    /// Answers `target` with 200 and a declared megabyte, of which one byte goes out every
    /// `intervalMs` for as long as the client listens.
    void trickle(const QByteArray &target, int intervalMs) {
        Script script{200, {}, "application/json", false, {}};
        // The interval has to be at least 1, because 0 does not select the trickle in read().
        script.trickleMs = intervalMs;
        m_scripts.insert(target, script);
    }
    /// Answers `target` with 302 to `location`.
    void redirect(const QByteArray &target, const QByteArray &location) {
        m_scripts.insert(target, {302, {}, "text/plain", false, location});
    }

    QList<Request> requests;
    // Requests now waiting on a hanging target. It drops again when the client disconnects, so a
    // test can see that a request was given up.
    int hangingConnections = 0;
    // Body bytes written by floods and trickles together, over the server's whole life; headers
    // are not counted.
    qint64 floodSent = 0;

private:
    // read() tests hang first, then floodBytes, then trickleMs. A redirect is a plain answer whose
    // location is set.
    struct Script {
        int status = 200;
        QByteArray body;
        QByteArray contentType;
        bool hang = false;
        QByteArray location;
        qint64 floodBytes = 0;
        bool declareLength = true;
        int trickleMs = 0;
    };

    void read(QTcpSocket *socket) {
        // A request may arrive in several pieces, so the bytes are kept for each socket between
        // calls.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        // Splitting at the line feed leaves a carriage return that trimmed() removes: "GET /a?b=1
        // HTTP/1.1" yields the method GET and the target /a?b=1.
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
        // Without the header the length is 0. With the head ending at 40 and a length of 10, the
        // request is complete at 54 bytes; until then nothing is recorded and the next readyRead
        // parses it again.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        // The connection stays open after a plain answer, so the buffer has to begin at the next
        // request.
        buffer.remove(0, headEnd + 4 + length);
        requests.append(request);

        const Script script = m_scripts.value(request.target, {404, {}, "text/plain", false, {}});
        if (script.hang) {
            ++hangingConnections;
            connect(socket, &QTcpSocket::disconnected, this, [this] { --hangingConnections; });
            return;
        }
        if (script.floodBytes > 0)
            return startFlood(socket, script);
        if (script.trickleMs > 0)
            return startTrickle(socket, script);
        const QByteArray location =
            script.location.isEmpty() ? QByteArray() : "Location: " + script.location + "\r\n";
        socket->write("HTTP/1.1 " + QByteArray::number(script.status) + " Scripted\r\n" + location +
                      "Content-Type: " + script.contentType + "\r\nContent-Length: " +
                      QByteArray::number(script.body.size()) + "\r\n\r\n" + script.body);
        socket->flush();
    }

    void startFlood(QTcpSocket *socket, const Script &script) {
        // Without a declared length, the closing of the connection is what tells the client that
        // the body has ended.
        socket->write("HTTP/1.1 200 Scripted\r\nContent-Type: " + script.contentType +
                      (script.declareLength
                           ? "\r\nContent-Length: " + QByteArray::number(script.floodBytes)
                           : QByteArray("\r\nConnection: close")) +
                      "\r\n\r\n");
        // connect() stores its own copy of the lambda, so the remaining count is shared between
        // that copy and the direct call below.
        auto left = std::make_shared<qint64>(script.floodBytes);
        const auto more = [this, socket, left] {
            // A few pieces ahead of the client, never the whole body at once.
            static const QByteArray piece(256 * 1024, '0');
            // Writing pauses once 1 MiB (four pieces of 256 KiB) is waiting and resumes on
            // bytesWritten. A flood of 600 KiB goes out as 256, 256 and 88 KiB.
            while (*left > 0 && socket->bytesToWrite() < 4 * piece.size() &&
                   socket->state() == QAbstractSocket::ConnectedState) {
                const qint64 size = std::min<qint64>(*left, piece.size());
                socket->write(piece.left(size));
                *left -= size;
                floodSent += size;
            }
            // Closes only after the last piece has also left the socket's buffer.
            if (*left == 0 && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        // The first call fills the buffer; without it there would be no bytesWritten to start the
        // later rounds.
        more();
    }

    void startTrickle(QTcpSocket *socket, const Script &script) {
        socket->write("HTTP/1.1 200 Scripted\r\nContent-Type: " + script.contentType +
                      "\r\nContent-Length: 1048576\r\n\r\n");
        // The timer belongs to the socket and is deleted with it. At 100 ms a byte the declared
        // megabyte would take about 29 hours, so the client sees steady progress without an end.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->write("{");
            ++floodSent;
        });
        timer->start(script.trickleMs);
    }

    QTcpServer m_server;
    QHash<QByteArray, Script> m_scripts;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
