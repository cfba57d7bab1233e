/*
 * Runs NativeHttpClient against a scripted local server and checks the signals each HostFetch
 * emits. A Recording turns those signals into a list of event names plus the received data; the
 * tests wait with QTRY macros, which keep the event loop running, until "finished" or "failed"
 * appears. The expected order is one head, then chunks, then one end; a request stopped by the
 * gate or by a network error reports only "failed". The gate is an optional function given to the
 * client that decides on a URL.
 */
#include "HostFetch.h"
#include "NativeHttpClient.h"
#include "ScriptedHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {
// Everything one stream reported, in order.
struct Recording {
    // The lambdas hold this and have no context object, so a Recording must not be copied or moved
    // and has to outlive the last signal of its fetch. They are connected after fetch() has
    // returned, so a signal emitted inside fetch() would be missed.
    explicit Recording(HostFetch *fetch) {
        QObject::connect(fetch, &HostFetch::head,
                         [this](int s, const QString &t, const QUrl &u, const QVariantMap &h) {
                             events << "head";
                             status = s;
                             statusText = t;
                             finalUrl = u;
                             headers = h;
                         });
        QObject::connect(fetch, &HostFetch::chunk, [this](const QByteArray &bytes) {
            events << "chunk";
            chunks << bytes;
        });
        QObject::connect(fetch, &HostFetch::finished, [this] { events << "finished"; });
        QObject::connect(fetch, &HostFetch::failed, [this](const QString &e) {
            events << "failed";
            error = e;
        });
    }
    // True after either ending, so a test that expects success stops waiting on a failure too and
    // then shows the recorded events.
    bool ended() const { return events.contains("finished") || events.contains("failed"); }
    QByteArray body() const { return chunks.join(); }

    QStringList events;
    // Stays 0 until a head arrives.
    int status = 0;
    QString statusText;
    QUrl finalUrl;
    QVariantMap headers;
    QList<QByteArray> chunks;
    QString error;
};
} // namespace

class NativeHttpClientTest : public QObject {
    Q_OBJECT
private slots:
    void streamsTheBodyInChunksAfterTheHead();
    void sendsMethodHeadersAndBody();
    void followsRedirectsAndReportsTheFinalUrl();
    void errorStatusIsAnAnswerNotAFailure();
    void cancelMidStreamEndsAsCancelled();
    void refusedUrlFailsWithoutARequest();
    void redirectToAHostOutsideTheGateIsRefused();
    void unreachableHostFails();

private:
    QNetworkAccessManager m_network;
    // Shared by all tests, so what it remembers of earlier requests carries over from one test to
    // the next.
    ScriptedHttpServer m_server;
};

void NativeHttpClientTest::streamsTheBodyInChunksAfterTheHead() {
    NativeHttpClient client(&m_network);
    HostFetch *fetch = client.fetch({"GET", m_server.url("/stream"), {}, {}});
    Recording recording(fetch);
    // Becomes null when the fetch is deleted. It has to be taken before the event loop runs,
    // because the stream deletes itself after its end and the raw pointer is then invalid.
    QPointer<HostFetch> alive(fetch);
    QTRY_VERIFY(recording.ended());

    QCOMPARE(recording.events.first(), "head");
    QCOMPARE(recording.events.last(), "finished");
    QCOMPARE(recording.events.count("head"), 1);
    // Compared joined, since the network may merge or split the five parts; for the same reason
    // the count below asks for only three pieces.
    QCOMPARE(recording.body(), QByteArray("part0part1part2part3part4"));
    // The slow server's chunks arrive as separate pieces, not as one body at the end.
    QVERIFY2(recording.chunks.size() >= 3, qPrintable(recording.events.join(',')));
    QCOMPARE(recording.status, 200);
    QCOMPARE(recording.statusText, "OK");
    // The map is case-sensitive and its keys are lower-case, however the server spells the header
    // names.
    QCOMPARE(recording.headers.value("content-type").toString(), "application/octet-stream");
    QCOMPARE(recording.headers.value("x-trace").toString(), "a, b");
    QTRY_VERIFY(!alive);
}

void NativeHttpClientTest::sendsMethodHeadersAndBody() {
    NativeHttpClient client(&m_network);
    // The method is given in lower case and has to reach the server as POST.
    Recording recording(client.fetch({"post",
                                      m_server.url("/echo"),
                                      {{"X-Token", "abc"}, {"Content-Type", "application/json"}},
                                      R"({"a":1})"}));
    QTRY_VERIFY(recording.ended());
    QCOMPARE(recording.events.last(), "finished");
    // The server answers with the request as it received it, so the body of the answer shows the
    // request line, headers and payload.
    const QByteArray echoed = recording.body();
    QVERIFY2(echoed.startsWith("POST /echo HTTP/1.1"), echoed.constData());
    QVERIFY(echoed.contains("X-Token: abc\r\n"));
    QVERIFY(echoed.contains("Content-Type: application/json\r\n"));
    QVERIFY(echoed.endsWith("\r\n\r\n{\"a\":1}"));
}

void NativeHttpClientTest::followsRedirectsAndReportsTheFinalUrl() {
    NativeHttpClient client(&m_network);
    Recording recording(client.fetch({"GET", m_server.url("/redirect"), {}, {}}));
    QTRY_VERIFY(recording.ended());
    // The redirect's own response is not reported; the single head belongs to the final answer.
    QCOMPARE(recording.events.count("head"), 1);
    QCOMPARE(recording.status, 200);
    QCOMPARE(recording.finalUrl, m_server.url("/stream"));
    QCOMPARE(recording.body(), QByteArray("part0part1part2part3part4"));
    QCOMPARE(recording.events.last(), "finished");
}

void NativeHttpClientTest::errorStatusIsAnAnswerNotAFailure() {
    NativeHttpClient client(&m_network);
    Recording recording(client.fetch({"GET", m_server.url("/missing"), {}, {}}));
    QTRY_VERIFY(recording.ended());
    // QNetworkReply reports a 404 as an error, so the client has to tell an HTTP status apart from
    // a failed transfer and still deliver head and body.
    QCOMPARE(recording.events.last(), "finished");
    QCOMPARE(recording.status, 404);
    QCOMPARE(recording.statusText, "Not Found");
    QCOMPARE(recording.body(), QByteArray("no such x"));
}

void NativeHttpClientTest::cancelMidStreamEndsAsCancelled() {
    NativeHttpClient client(&m_network);
    HostFetch *fetch = client.fetch({"GET", m_server.url("/hang"), {}, {}});
    // Taken now: the stream deletes itself once the events after its end have run.
    QPointer<HostFetch> alive(fetch);
    Recording recording(fetch);
    // Waits for the first bytes, so that the cancel hits a stream already under way and not one
    // still connecting.
    QTRY_COMPARE(recording.body(), QByteArray("first"));
    QCOMPARE(m_server.hangingConnections, 1);

    fetch->cancel();
    // Read without running the event loop, so cancel() has to emit the failure before it returns.
    QCOMPARE(recording.events.last(), "failed");
    QCOMPARE(recording.error, "请求已取消");
    QCOMPARE(recording.events.count("failed"), 1);
    QVERIFY(!recording.events.contains("finished"));
    // The connection is dropped, not left to run on.
    QTRY_COMPARE(m_server.hangingConnections, 0);

    // A second cancel on a stream that has not been deleted yet changes nothing.
    if (alive)
        fetch->cancel();
    QCOMPARE(recording.events.count("failed"), 1);
}

void NativeHttpClientTest::refusedUrlFailsWithoutARequest() {
    // Collects each URL the gate is asked about; exactly one entry is expected below.
    QList<QUrl> asked;
    NativeHttpClient client(&m_network, [&](const QUrl &url) {
        asked << url;
        return Result<void>::failure("url not allowed on the configured scope: " + url.toString());
    });
    // The server is shared, so the head of an earlier request has to go before its absence can
    // prove anything.
    m_server.lastHead.clear();
    const QUrl url = m_server.url("/stream");
    HostFetch *fetch = client.fetch({"GET", url, {}, {}});
    Recording recording(fetch);
    // Connected after fetch() returned and still told.
    QTRY_VERIFY(recording.ended());
    // The whole list is compared: no head and no chunk may come before the failure.
    QCOMPARE(recording.events, QStringList{"failed"});
    QCOMPARE(recording.error, "url not allowed on the configured scope: " + url.toString());
    QCOMPARE(asked, QList<QUrl>{url});
    // Gives a request sent by mistake time to reach the server before the check.
    QTest::qWait(50);
    QVERIFY(m_server.lastHead.isEmpty());
}

void NativeHttpClientTest::redirectToAHostOutsideTheGateIsRefused() {
    // Only 127.0.0.1 is allowed; the redirect names the same server as "localhost".
    NativeHttpClient client(&m_network, [](const QUrl &url) {
        return url.host() == "127.0.0.1" ? Result<void>::success()
                                         : Result<void>::failure("refused " + url.toString());
    });
    Recording followed(client.fetch({"GET", m_server.url("/redirect"), {}, {}}));
    QTRY_VERIFY(followed.ended());
    QCOMPARE(followed.events.last(), "finished");

    Recording recording(client.fetch({"GET", m_server.url("/redirect-away"), {}, {}}));
    QTRY_VERIFY(recording.ended());
    // The first request passed the gate and was answered, yet the redirect response is not
    // reported as a head.
    QCOMPARE(recording.events, QStringList{"failed"});
    QCOMPARE(recording.error,
             "refused http://localhost:" + QString::number(m_server.url("").port()) + "/stream");
    // The last request the server saw is still the first hop, so the redirected one was not sent.
    QVERIFY(m_server.lastHead.contains("GET /redirect-away"));
}

void NativeHttpClientTest::unreachableHostFails() {
    // Listening without a port number lets the system pick a free one. After close() nothing
    // listens there, so the connection is refused at once and the test needs no fixed port.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    NativeHttpClient client(&m_network);
    Recording recording(
        client.fetch({"GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), {}, {}}));
    QTRY_VERIFY(recording.ended());
    QCOMPARE(recording.events, QStringList{"failed"});
    // Only the prefix is fixed; the rest of the message is left open.
    QVERIFY2(recording.error.startsWith("网络请求失败："), qPrintable(recording.error));
}

QTEST_GUILESS_MAIN(NativeHttpClientTest)
#include "tst_native_http_client.moc"
