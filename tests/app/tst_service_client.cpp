/*
 * Sends calls through ServiceClient and its transport over local HTTP and checks both what the
 * caller is told and what the server received. init() gives each test a new scripted server and a
 * client aimed at it; a test scripts a path, starts a call, runs the event loop until the callback
 * has come, and then reads the recorded requests. The cases cover the judging of answers, headers
 * and token, cancelling and lifetime, answers of extreme size or slowness, and upload and
 * download. A few tests go below the client's usual calls, to exchange() or to the transport
 * itself, to reach endings and limits that those calls do not expose.
 */
#include "AccountApi.h"
#include "NetworkTransport.h"
#include "ScriptedServiceServer.h"
#include "ServiceClient.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Runs one call and waits for its end.
template <typename T> std::optional<Result<T>> await(std::function<void(ServiceCallback<T>)> call) {
    // Stays empty if the call has not ended after 10 seconds, which is why callers check the
    // optional before they look at the result in it.
    std::optional<Result<T>> result;
    call([&result](Result<T> value) { result.emplace(std::move(value)); });
    // Waiting this way keeps the event loop running, and the callback needs that loop to be
    // delivered.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        qWarning("the call did not end in time");
    return result;
}

// Listens for TLS with a certificate made for this run, which no system trusts; an empty text
// when it listens, else why not.
QString startUntrustedTls(QSslServer &server) {
    // The folder is deleted on return, so the certificate and the key are read into memory before
    // that.
    QTemporaryDir dir;
    QProcess openssl;
    // The certificate signs itself, so no authority vouches for it. The key is written without a
    // passphrase, since it is read below without one.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                   dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    // False as well when the program is not installed or takes longer than 20 seconds.
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0)
        return QStringLiteral("openssl could not make a certificate: ") +
               QString::fromLocal8Bit(openssl.readAllStandardError());
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return QStringLiteral("the certificate was not written");
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    // The key type has to be named and must match the kind requested from openssl above.
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    server.setSslConfiguration(config);
    // No port is given, so the system picks a free one and the caller reads it from the server.
    return server.listen(QHostAddress::LocalHost) ? QString() : server.errorString();
}

} // namespace

// The request choke point over real HTTP, against a server that gives odd answers.
class ServiceClientTest : public QObject {
    Q_OBJECT

private:
    // Declared before the transport, which keeps a pointer to it and so must be destroyed first.
    QNetworkAccessManager m_network;
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ScriptedServiceServer> m_server;
    std::unique_ptr<ServiceClient> m_client;

    // The test object is the context, and it outlives every call made here.
    std::optional<Result<QJsonValue>> get(const QString &path) {
        return await<QJsonValue>([&](ServiceCallback<QJsonValue> done) {
            m_client->request(ServiceCall::get(path), this, done);
        });
    }

private slots:
    // Runs before each data row too, so recorded requests, the token and the list of failures
    // start empty each time.
    void init() {
        m_server = std::make_unique<ScriptedServiceServer>();
        const QUrl base = m_server->baseUrl();
        // The address is handed over as a function that returns its own copy, so the client does
        // not reach into the server object for it.
        m_client = std::make_unique<ServiceClient>(m_transport, [base] { return base; });
    }

    // The code in the body decides and not the HTTP status: 500 with code 20000 succeeds, while
    // 200 with code 40001 fails with its message. Where the message is missing or empty, a general
    // text takes its place.
    void judgesTheEnvelopeWhateverTheStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("text"); // the data as JSON, or the failure text

        QTest::newRow("HTTP 500 with code 20000")
            << 500 << QByteArray(R"({"code":20000,"data":{"x":1}})") << true << R"({"x":1})";
        QTest::newRow("HTTP 200 with another code")
            << 200 << QByteArray(R"({"code":40001,"message":"积分不足，请充值"})") << false
            << "积分不足，请充值";
        QTest::newRow("HTTP 401 with its message")
            << 401 << QByteArray(R"({"code":40100,"message":"登录已失效"})") << false
            << "登录已失效";
        QTest::newRow("no message")
            << 200 << QByteArray(R"({"code":50000})") << false << "请求失败";
        QTest::newRow("empty message")
            << 200 << QByteArray(R"({"code":1,"message":""})") << false << "请求失败";
        // The code has to be a number; the same digits as text do not count as success.
        QTest::newRow("code as text")
            << 200 << QByteArray(R"({"code":"20000","data":1})") << false << "请求失败";
        QTest::newRow("JSON that is not an object")
            << 200 << QByteArray("[1,2]") << false << "请求失败";
        QTest::newRow("success without data")
            << 200 << QByteArray(R"({"code":20000})") << true << "null";
    }

    void judgesTheEnvelopeWhateverTheStatus() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, succeeds);
        QFETCH(QString, text);
        m_server->script("/api/thing", status, body);

        const auto result = get(QStringLiteral("/api/thing"));
        QVERIFY(result);
        QCOMPARE(result->ok(), succeeds);
        if (succeeds) {
            // An object is compared in its compact form, such as {"x":1}. Null and undefined both
            // read as "null", so a success without data may arrive as either, and anything else
            // becomes "other", which matches no row.
            const QJsonValue data = result->value();
            const QString json =
                data.isObject() ? QString::fromUtf8(
                                      QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact))
                                : (data.isNull() || data.isUndefined() ? "null" : "other");
            QCOMPARE(json, text);
        } else {
            QCOMPARE(result->error(), text);
        }
    }

    void anAnswerThatIsNotJsonFailsWithTheParserText_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("HTML page") << 200 << QByteArray("<html>gateway</html>");
        // An empty body is no JSON either, so it takes the same path as the HTML page.
        QTest::newRow("empty 502") << 502 << QByteArray();
        QTest::newRow("cut-off JSON") << 200 << QByteArray(R"({"code":20000,"da)");
    }

    void anAnswerThatIsNotJsonFailsWithTheParserText() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_server->script("/api/thing", status, body, "text/html");
        const auto result = get(QStringLiteral("/api/thing"));
        QVERIFY(result);
        QVERIFY(!result->ok());
        // The text is a fixed opening followed by the parser's own words; the size check below
        // fails if nothing follows the opening.
        QVERIFY2(result->error().startsWith(QStringLiteral("服务返回的内容无法解析：")),
                 qPrintable(result->error()));
        QVERIFY(result->error().size() > QStringLiteral("服务返回的内容无法解析：").size());
    }

    void aNetworkFailureGivesThePlatformText() {
        // Listening and closing again yields a port number on which nothing answers, so the
        // connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        ServiceClient client(m_transport, [base] { return base; });
        const auto result = await<QJsonValue>([&](ServiceCallback<QJsonValue> done) {
            client.request(ServiceCall::get(QStringLiteral("/api/user/info")), this, done);
        });
        QVERIFY(result);
        QVERIFY(!result->ok());
        QVERIFY(!result->error().isEmpty());
        // That is the general text for an answer without a message. Here no answer came, so the
        // caller has to see a different one.
        QVERIFY(result->error() != QStringLiteral("请求失败"));
        // A failure to connect is recorded like one reported by the service.
        QCOMPARE(client.recentFailures().size(), 1);
    }

    void sendsTheTokenOnlyWhenThereIsOne() {
        m_server->script("/api/user/info", 200, R"({"code":20000,"data":{}})");
        QVERIFY(get(QStringLiteral("/api/user/info")));
        // The scripted server keeps header names in lower case, so they are looked up that way
        // whatever the client wrote.
        QVERIFY(!m_server->requests.last().headers.contains("authorization"));

        m_client->setToken(QStringLiteral("tok-123"));
        QVERIFY(get(QStringLiteral("/api/user/info")));
        QCOMPARE(m_server->requests.last().headers.value("authorization"),
                 QByteArray("Bearer tok-123"));

        // An empty token stands for signed out: the header is left out altogether and not sent
        // with an empty value.
        m_client->setToken({});
        QVERIFY(get(QStringLiteral("/api/user/info")));
        QVERIFY(!m_server->requests.last().headers.contains("authorization"));
    }

    void sendsJsonWithTheMethodAndHeadersOfTheCall() {
        m_server->script("/api/user/update-field", 200, R"({"code":20000,"data":null})");
        ServiceCall call = ServiceCall::withJson("PATCH", QStringLiteral("/api/user/update-field"),
                                                 {{"field", "nickname"}, {"value", "小云"}});
        // Added to the headers that the call brings along; the checks below expect this one and
        // the JSON content type side by side.
        call.headers.append(std::pair<QByteArray, QByteArray>("X-Trace", "t1"));
        const auto result = await<QJsonValue>(
            [&](ServiceCallback<QJsonValue> done) { m_client->request(call, this, done); });
        QVERIFY(result && result->ok());
        const ScriptedServiceServer::Request &request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("PATCH"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("x-trace"), QByteArray("t1"));
        // Parsed before comparing, so the order of the keys and the spacing do not matter.
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value("field").toString(), QStringLiteral("nickname"));
        QCOMPARE(body.value("value").toString(), QStringLiteral("小云"));
    }

    void headersOfTheCallReplaceTheContentType() {
        m_server->script("/api/raw", 200, R"({"code":20000})");
        // The header name is in lower case on purpose: it has to replace the default content type
        // however it is spelled.
        ServiceCall call{
            "POST", QStringLiteral("/api/raw"), "a=1", {{"content-type", "text/plain"}}, {}};
        const auto result = await<QJsonValue>(
            [&](ServiceCallback<QJsonValue> done) { m_client->request(call, this, done); });
        QVERIFY(result && result->ok());
        QCOMPARE(m_server->requests.last().headers.value("content-type"), QByteArray("text/plain"));
    }

    void accountLogQueryHoldsOnlyTheGivenParts_data() {
        QTest::addColumn<int>("page"); // -1: not given
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("page and size")
            << 1 << 20 << "" << QByteArray("/api/user/account-log?page=1&pageSize=20");
        QTest::newRow("nothing") << -1 << -1 << "" << QByteArray("/api/user/account-log");
        // The ampersand must arrive as %26, since a bare one would end the value and start a new
        // parameter. The spaces become %20 and each Chinese character three encoded bytes.
        QTest::newRow("action only")
            << -1 << -1 << "充值 & 赠送"
            << QByteArray(
                   "/api/user/account-log?action=%E5%85%85%E5%80%BC%20%26%20%E8%B5%A0%E9%80%81");
    }

    void accountLogQueryHoldsOnlyTheGivenParts() {
        QFETCH(int, page);
        QFETCH(int, pageSize);
        QFETCH(QString, action);
        QFETCH(QByteArray, target);
        m_server->script(target, 200, R"({"code":20000,"data":{"items":[]}})");
        AccountApi api(*m_client);
        AccountLogQuery query;
        // For -1 the field is left unset, whereas the action is assigned even when empty. In both
        // cases the parameter must be missing from the target, and with nothing given the question
        // mark goes too.
        if (page >= 0)
            query.page = page;
        if (pageSize >= 0)
            query.pageSize = pageSize;
        query.action = action;
        const auto result =
            await<QList<AccountLogEntry>>([&](ServiceCallback<QList<AccountLogEntry>> done) {
                api.getAccountLogs(query, this, done);
            });
        QVERIFY(result && result->ok());
        // The raw target is compared, so the order of the parameters and their encoding count as
        // well.
        QCOMPARE(m_server->requests.last().target, target);
    }

    void cancellingEndsTheCallAsAStop() {
        m_server->hang("/api/slow");
        TransferHooks hooks;
        std::optional<Result<QJsonValue>> result;
        m_client->request(
            ServiceCall::get(QStringLiteral("/api/slow")), this,
            [&result](Result<QJsonValue> value) { result.emplace(std::move(value)); }, hooks);
        // Waits until the server holds the connection, so that the cancel meets a request under
        // way and not one still to be sent.
        QTRY_COMPARE(m_server->hangingConnections, 1);
        hooks.cancel.cancel();
        QVERIFY2(!result, "the caller hears of the stop from the event loop, not inside cancel()");
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->error(), kRequestCancelledText);
        // The connection has to close as well; otherwise the caller would have its answer while
        // the transfer went on.
        QTRY_COMPARE(m_server->hangingConnections, 0);
        // A stop that the caller asked for is not recorded as a failure.
        QVERIFY(m_client->recentFailures().isEmpty());
    }

    void aCallCancelledBeforeItStartsSendsNothing() {
        TransferHooks hooks;
        // Cancelled before the request is made. The caller still gets its callback with the usual
        // text, but the server records no request.
        hooks.cancel.cancel();
        const auto result = await<QJsonValue>([&](ServiceCallback<QJsonValue> done) {
            m_client->request(ServiceCall::get(QStringLiteral("/api/user/info")), this, done,
                              hooks);
        });
        QVERIFY(result);
        QCOMPARE(result->error(), kRequestCancelledText);
        QVERIFY(m_server->requests.isEmpty());
    }

    void aDestroyedContextAbortsTheCallSilently() {
        m_server->hang("/api/slow");
        auto context = std::make_unique<QObject>();
        bool called = false;
        m_client->request(ServiceCall::get(QStringLiteral("/api/slow")), context.get(),
                          [&called](Result<QJsonValue>) { called = true; });
        QTRY_COMPARE(m_server->hangingConnections, 1);
        // Deleting the context both aborts the transfer, seen as the closed connection, and
        // silences the callback.
        context.reset();
        QTRY_COMPARE(m_server->hangingConnections, 0);
        // Leaves time for a late callback, which would otherwise go unnoticed because the test
        // would already be over.
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // Every way a request can end, each checked for: the callback runs at most once (never
    // after the context is gone), and everything the request held is released afterwards.
    // Run under the sanitizer build, a use after free in any of these endings fails here.
    void everyEndingCallsBackOnceAndReleasesTheRequest_data() {
        // The second column is the number of callbacks expected: 0 where the context goes first, 2
        // where the callback sends a further request that is answered too, and 1 in the other
        // endings.
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("calls");
        // Each text is the row's name and also the value that the test compares in its branches,
        // so a change here has to be made there as well.
        for (const auto &[ending, calls] : std::initializer_list<std::pair<const char *, int>>{
                 {"answered", 1},
                 {"failed", 1},
                 {"cancelled before sending", 1},
                 {"cancelled while waiting", 1},
                 {"cancelled by the callback after the answer", 1},
                 {"cancelled from the stream", 1},
                 {"context gone while waiting", 0},
                 {"context deleted by the callback", 1},
                 {"client deleted by the callback", 1},
                 {"callback starts another request", 2},
                 {"callback drops the last token", 1}})
            QTest::newRow(ending) << QString::fromLatin1(ending) << calls;
    }

    void everyEndingCallsBackOnceAndReleasesTheRequest() {
        QFETCH(QString, ending);
        QFETCH(int, calls);
        m_server->script("/api/ok", 200, R"({"code":20000,"data":1})");
        m_server->script("/api/bad", 500, "not json", "text/plain");
        m_server->hang("/api/slow");

        // The context, the client and the hooks live on the heap so that the callback can delete
        // any one of them while it is running.
        auto context = std::make_unique<QObject>();
        auto client = std::make_unique<ServiceClient>(
            m_transport, [base = m_server->baseUrl()] { return base; });
        auto hooks = std::make_unique<TransferHooks>();
        // Held only by the callbacks: it expires once the request has let go of them.
        auto canary = std::make_shared<int>(0);
        // A weak pointer watches the canary without keeping it alive. It expires when the last
        // callback holding a copy is destroyed.
        const std::weak_ptr<int> released = canary;
        int called = 0;
        std::function<void(TransportAnswer)> done;
        // Captures the locals by reference but the canary by copy, so each copy of this callback
        // keeps the canary alive.
        done = [&, canary](const TransportAnswer &) {
            ++called;
            if (ending == "cancelled by the callback after the answer")
                hooks->cancel.cancel();
            else if (ending == "context deleted by the callback")
                context.reset();
            else if (ending == "client deleted by the callback")
                client.reset();
            else if (ending == "callback drops the last token")
                hooks.reset();
            else if (ending == "callback starts another request" && called == 1)
                client->exchange(ServiceCall::get(QStringLiteral("/api/ok")), context.get(),
                                 [&called, canary](const TransportAnswer &) { ++called; });
        };
        // Set before the call starts, as the hooks are passed along with it. It cancels from
        // inside the delivery of data, before the answer is complete.
        if (ending == "cancelled from the stream")
            hooks->onData = [&hooks](const QByteArray &) { hooks->cancel.cancel(); };
        if (ending == "cancelled before sending")
            hooks->cancel.cancel();

        // These two endings need a request that stays open until the test acts; the others end by
        // themselves.
        const bool waits =
            ending == "cancelled while waiting" || ending == "context gone while waiting";
        const QString path = waits                ? QStringLiteral("/api/slow")
                             : ending == "failed" ? QStringLiteral("/api/bad")
                                                  : QStringLiteral("/api/ok");
        // The callback is moved and not copied, and the local canary is dropped right after. From
        // then on the canary lives only through what the request holds.
        client->exchange(ServiceCall::get(path), context.get(), std::move(done), *hooks);
        canary.reset();
        if (waits) {
            QTRY_COMPARE(m_server->hangingConnections, 1);
            if (ending == "cancelled while waiting")
                hooks->cancel.cancel();
            else
                context.reset();
        }
        // For an expected count of 0 this passes at once, so the count is compared again after a
        // pause that would let a surplus callback show.
        QTRY_COMPARE(called, calls);
        QTRY_VERIFY2(released.expired(), "the request still holds its callbacks");
        QTest::qWait(20);
        QCOMPARE(called, calls);
    }

    // Answers a misbehaving server may give: each ends in a clear text, and what is held in
    // memory stays bounded (the server is stopped long before it has sent everything).
    void hostileAnswersEndInAClearError_data() {
        // The first column picks the branch in the test, and the second is the beginning of the
        // expected text. Only the beginning is compared, as the parser adds its own words after
        // it.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("2 GB declared") << "declared"
                                       << "服务返回的内容过大（超过 128 MB），已停止接收";
        QTest::newRow("endless body without a length")
            << "endless"
            << "服务返回的内容过大（超过 4 MB），已停止接收";
        QTest::newRow("an answer that never comes") << "stalled"
                                                    << "服务长时间没有响应，请稍后重试";
        QTest::newRow("JSON nested 100,000 deep") << "nested"
                                                  << "服务返回的内容无法解析";
        QTest::newRow("invalid UTF-8") << "utf8"
                                       << "服务返回的内容无法解析";
        QTest::newRow("nothing listening") << "refused"
                                           << "无法连接到服务，请检查网络或稍后重试";
        QTest::newRow("2 GB without a length, default cap")
            << "undeclared"
            << "服务返回的内容过大（超过 128 MB），已停止接收";
        QTest::newRow("bytes trickling in") << "trickle"
                                            << "服务响应过慢，已停止接收";
        QTest::newRow("redirect to another host with the token") << "redirect"
                                                                 << "服务返回了无效的跳转";
        QTest::newRow("https with an untrusted certificate") << "tls"
                                                             << "安全连接失败：服务的证书无效";
    }

    void hostileAnswersEndInAClearError() {
        QFETCH(QString, answer);
        QFETCH(QString, text);
        // Present in every row, though just the redirect row points at it. In the end it must have
        // received nothing.
        ScriptedServiceServer elsewhere;
        QSslServer tls;
        // The request goes straight to the transport so that single limits can be made small.
        // Where a row sets none, the defaults apply, such as the 128 MB named in the expected
        // texts.
        TransportRequest request;
        request.url = QUrl(m_server->baseUrl().toString() + "/api/thing");
        if (answer == "declared") {
            // The last argument says whether the length is announced. When it is, the size can be
            // refused from the header; when it is not, the bytes have to be counted as they
            // arrive.
            m_server->flood("/api/thing", 2LL * 1024 * 1024 * 1024, true);
        } else if (answer == "endless") {
            m_server->flood("/api/thing", 1024LL * 1024 * 1024, false);
            // 4 * 1024 * 1024 is 4194304 bytes, which the error text gives as 4 MB.
            request.maxAnswerBytes = 4 * 1024 * 1024;
        } else if (answer == "stalled") {
            m_server->hang("/api/thing");
            // Shortened to 300 ms so that the row does not have to sit out the default wait.
            request.stallTimeoutMs = 300;
        } else if (answer == "nested") {
            // The brackets are balanced, so it is the depth and not the syntax that the parser
            // turns down.
            m_server->script("/api/thing", 200, QByteArray(100000, '[') + QByteArray(100000, ']'));
        } else if (answer == "utf8") {
            // None of these three bytes can occur in UTF-8, although the JSON around them is well
            // formed.
            m_server->script("/api/thing", 200, "{\"code\":20000,\"data\":\"\xff\xfe\xfd\"}");
        } else if (answer == "undeclared") {
            m_server->flood("/api/thing", 2LL * 1024 * 1024 * 1024, false);
        } else if (answer == "trickle") {
            // Data keeps coming, so the wait for the next piece does not run out. What ends this
            // answer is the limit on its whole duration, set to 1000 ms.
            m_server->trickle("/api/thing", 20);
            request.answerDeadlineMs = 1000;
        } else if (answer == "redirect") {
            elsewhere.script("/api/thing", 200, R"({"code":20000,"data":{}})");
            m_server->redirect("/api/thing",
                               elsewhere.baseUrl().toString().toUtf8() + "/api/thing");
            // Written by hand because the request does not pass through the client, which would
            // otherwise add the token.
            request.headers.append(
                std::pair<QByteArray, QByteArray>("Authorization", "Bearer tok-secret"));
        } else if (answer == "tls") {
            // If the certificate cannot be made, the row fails with the reason instead of going on
            // to a misleading connection error.
            const QString failure = startUntrustedTls(tls);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            request.url =
                QUrl(QStringLiteral("https://127.0.0.1:%1/api/thing").arg(tls.serverPort()));
        } else {
            // The listener is destroyed at the end of this block, before the request is sent, so
            // its port no longer accepts connections.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        }
        // A timer of the UI thread keeps firing while the answer arrives: nothing waits on it.
        QTimer beat;
        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        // restart() returns the time since the last beat and begins a new count, so the largest
        // gap remains: beats at 10, 20 and 400 ms would leave 380.
        connect(&beat, &QTimer::timeout, this,
                [&] { longestGap = std::max(longestGap, sinceBeat.restart()); });
        sinceBeat.start();
        beat.start(10);
        std::optional<TransportAnswer> received;
        m_transport.send(request, this, {}, [&received](TransportAnswer value) {
            received.emplace(std::move(value));
        });
        // Longer than the default wait of the macro, as a flood may take a while on a loaded
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(received.has_value(), 20000);
        beat.stop();
        // Turns the transport's answer into the text a caller would see, so errors of the
        // connection and errors of the content are checked in one place.
        const Result<QJsonValue> result = ServiceClient::judgeEnvelope(*received);
        QVERIFY(!result.ok());
        QVERIFY2(result.error().startsWith(text), qPrintable(result.error()));
        // The server writes from this thread whenever the client's network thread has taken
        // its last piece, so it keeps sending until the abort has been handled here: 150-300 MB
        // of the 2 GB on a loaded machine. What matters is that the answer ended long before.
        QVERIFY2(m_server->floodSent < 1024LL * 1024 * 1024,
                 qPrintable(QString::number(m_server->floodSent)));
        // The timer is due every 10 ms. A gap of a second would mean that receiving or parsing had
        // held up this thread.
        QVERIFY2(longestGap < 1000,
                 qPrintable(QStringLiteral("%1 ms without a beat").arg(longestGap)));
        QVERIFY(elsewhere.requests.isEmpty());
    }

    void uploadsOneMultipartFieldNamedFile() {
        m_server->script(
            "/api/upload/file", 200,
            R"({"code":20000,"data":{"url":"/uploads/a.png","size":5,"mimetype":"image/png"}})");
        m_client->setToken(QStringLiteral("tok"));
        // Quotes and a line break in the name could end the quoted file name or the header line
        // early. They are expected as %22 and %0A, while the Chinese characters stay as plain
        // UTF-8.
        UploadFile file{QStringLiteral("我的\"图\"\n.png"),
                        QStringLiteral("image/png"),
                        QByteArray("12345"),
                        {}};
        // Starts below zero, so the check at the end passes only if progress was reported with
        // some bytes sent.
        qint64 lastDone = -1;
        TransferHooks hooks;
        hooks.uploadProgress = [&lastDone](qint64 done, qint64) { lastDone = done; };
        AccountApi api(*m_client);
        const auto result = await<UploadedFile>(
            [&](ServiceCallback<UploadedFile> done) { api.uploadFile(file, this, done, hooks); });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().url, QStringLiteral("/uploads/a.png"));
        QCOMPARE(result->value().size, 5);
        QCOMPARE(result->value().mimetype, QStringLiteral("image/png"));

        const ScriptedServiceServer::Request &request = m_server->requests.last();
        QCOMPARE(request.method, QByteArray("POST"));
        QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer tok"));
        // One such header means one part, so the file travels without any further form fields.
        QCOMPARE(request.body.count("Content-Disposition"), 1);
        QVERIFY(request.body.contains("form-data; name=\"file\"; filename=\"" +
                                      QString("我的%22图%22%0A.png").toUtf8() + "\""));
        QVERIFY(request.body.contains("Content-Type: image/png"));
        // The blank line ends the headers of the part, and the line break after the data belongs
        // to the boundary; between them the bytes must be unchanged.
        QVERIFY(request.body.contains("\r\n\r\n12345\r\n"));
        QVERIFY(lastDone > 0);
    }

    void uploadsAFileFromDisk() {
        m_server->script("/api/upload/file", 200, R"({"code":20000,"data":{"url":"u"}})");
        QTemporaryFile source;
        QVERIFY(source.open());
        source.write(QByteArray(200000, 'z'));
        // Closing writes the buffered data out, so the upload reads all 200000 bytes. The file
        // itself remains until the object is destroyed.
        source.close();
        AccountApi api(*m_client);
        const auto result = await<UploadedFile>([&](ServiceCallback<UploadedFile> done) {
            api.uploadFile(UploadFile::fromPath(source.fileName()), this, done);
        });
        QVERIFY(result && result->ok());
        // The scripted answer names no size, and a missing size is reported as -1 and not as 0,
        // which could be a real one.
        QCOMPARE(result->value().size, -1);
        QVERIFY(m_server->requests.last().body.contains(QByteArray(200000, 'z')));
    }

    void anUnreadableFileFailsWithoutSending() {
        AccountApi api(*m_client);
        const auto result = await<UploadedFile>([&](ServiceCallback<UploadedFile> done) {
            api.uploadFile(UploadFile::fromPath(QStringLiteral("/no/such/file.png")), this, done);
        });
        QVERIFY(result && !result->ok());
        QVERIFY(!result->error().isEmpty());
        // The file is found to be unreadable before anything goes out, so the server sees no
        // request, not even an empty upload.
        QVERIFY(m_server->requests.isEmpty());
    }

    void downloadsReportProgressAndKeepTheTokenAtHome() {
        m_server->script("/uploads/a.bin", 200, QByteArray(100000, 'x'),
                         "application/octet-stream");
        m_client->setToken(QStringLiteral("tok"));
        qint64 received = 0;
        TransferHooks hooks;
        hooks.downloadProgress = [&received](qint64 done, qint64) { received = done; };
        auto result = await<QByteArray>([&](ServiceCallback<QByteArray> done) {
            m_client->download(QStringLiteral("/uploads/a.bin"), this, done, hooks);
        });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().size(), 100000);
        // The last progress report has to equal the full size, so a progress display reaches its
        // end.
        QCOMPARE(received, 100000);
        QCOMPARE(m_server->requests.last().headers.value("authorization"),
                 QByteArray("Bearer tok"));

        ScriptedServiceServer elsewhere;
        elsewhere.script("/a.bin", 200, "abc", "application/octet-stream");
        result = await<QByteArray>([&](ServiceCallback<QByteArray> done) {
            // A full address is used as it stands, while a path is resolved against the service.
            // The token goes along only in the second case.
            m_client->download(elsewhere.baseUrl().toString() + "/a.bin", this, done);
        });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value(), QByteArray("abc"));
        QVERIFY(!elsewhere.requests.last().headers.contains("authorization"));

        // Nothing is scripted for this path, so the server answers 404. A download has no envelope
        // to take a message from, so the text names the HTTP status.
        result = await<QByteArray>([&](ServiceCallback<QByteArray> done) {
            m_client->download(QStringLiteral("/missing"), this, done);
        });
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error(), QStringLiteral("下载失败（HTTP 404）"));
    }

    // The same redirect is tried twice. With a token it is refused and the other server hears
    // nothing; without one it is followed, which shows that the refusal depends on the token and
    // not on redirects as such.
    void theTokenNeverFollowsARedirectElsewhere() {
        ScriptedServiceServer elsewhere;
        elsewhere.script("/api/user/info", 200, R"({"code":20000,"data":{}})");
        m_server->redirect("/api/user/info",
                           elsewhere.baseUrl().toString().toUtf8() + "/api/user/info");

        m_client->setToken(QStringLiteral("tok-secret"));
        auto result = get(QStringLiteral("/api/user/info"));
        QVERIFY(result && !result->ok());
        QVERIFY(elsewhere.requests.isEmpty());

        m_client->setToken({});
        result = get(QStringLiteral("/api/user/info"));
        QVERIFY(result && result->ok());
        QCOMPARE(elsewhere.requests.size(), 1);
    }

    void keepsTheLastFailuresWithoutSecrets() {
        m_server->script("/api/auth/wechat-qrcode-status/secret-key", 200,
                         R"({"code":40000,"message":"坏了"})");
        m_client->setToken(QStringLiteral("tok-secret"));
        AccountApi api(*m_client);
        // Makes five more failures than are kept, so the list has to drop some and stay at its
        // limit.
        for (int i = 0; i < ServiceClient::kFailuresKept + 5; ++i) {
            const auto result =
                await<WechatScanStatus>([&](ServiceCallback<WechatScanStatus> done) {
                    api.getWechatQrcodeStatus(QStringLiteral("secret-key"), this, done);
                });
            QVERIFY(result && !result->ok());
        }
        const QList<ServiceFailure> failures = m_client->recentFailures();
        QCOMPARE(failures.size(), ServiceClient::kFailuresKept);
        for (const ServiceFailure &failure : failures) {
            QCOMPARE(failure.message, QStringLiteral("坏了"));
            // HTTP reported success here; the failure lies in the envelope's code, so the record
            // has to keep both the message and the status.
            QCOMPARE(failure.httpStatus, 200);
            // The key is part of the path that was called, so the label cannot simply be that
            // path. The word searched for occurs in the token too, so this covers both.
            QVERIFY(!failure.label.contains(QStringLiteral("secret")));
        }
    }
};

QTEST_MAIN(ServiceClientTest)
#include "tst_service_client.moc"
