/*
 * Tests the service from outside as a separate process: sends it sound and broken requests, starts
 * it with various flags, and checks statuses, JSON envelopes, files and exit codes. The call
 * helpers turn Qt's asynchronous replies into a finished Answer by running the event loop until
 * the reply is done. Tests that need no special setup share m_service, while those that need other
 * flags, a restart or the raw output start a process of their own. In the envelope, code is the
 * HTTP status times 100, so success reads 20000.
 */
#include "ServiceProcess.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QTest>

namespace {

// Waits for a reply; one that does not finish is aborted, so its status reads 0.
void finish(QNetworkReply *reply, int timeoutMs = 20000) {
    // qWaitFor keeps the event loop running while it waits; without that the network manager could
    // make no progress.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs))
        reply->abort();
}

struct Answer {
    int status = 0;
    // Empty when the body is not a JSON object, so a check of its code then reads 0 and fails.
    QJsonObject envelope;
    QByteArray body;
};

} // namespace

// yunque-service as a program: its flags, and its answers to broken, hostile and many
// simultaneous requests.
class ServiceHttpTest : public QObject {
    Q_OBJECT

private:
    ServiceProcess m_service;
    QNetworkAccessManager m_network;

    // sendCustomRequest takes the verb as text, which lets the data rows name GET, PUT, PATCH or
    // DELETE alike. The caller gets a plain value and never has to manage the reply.
    Answer call(const QByteArray &method, const QUrl &url, const QByteArray &body = {},
                const QList<std::pair<QByteArray, QByteArray>> &headers = {}) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Applied after the content type, so a header passed in can replace that default.
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        finish(reply, 20000);
        // Deletion waits for the event loop, so the reply can still be read in the lines below.
        reply->deleteLater();
        Answer answer;
        // A reply without an HTTP status has no such attribute, and the conversion then gives 0.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.envelope = QJsonDocument::fromJson(answer.body).object();
        return answer;
    }

    // Shorthand for the shared service. Tests with a service of their own pass a full QUrl to the
    // other overload.
    Answer call(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QList<std::pair<QByteArray, QByteArray>> &headers = {}) {
        return call(method, m_service.url(path), body, headers);
    }

    // Registers a new account and returns the complete Authorization value. If registration fails
    // the result is only the word Bearer and a space, so the next request fails as not signed in.
    QByteArray tokenFor(const QString &name, const ServiceProcess &service) {
        const Answer answer = call("POST", service.url("/api/auth/register"),
                                   QJsonDocument(QJsonObject{{"username", name},
                                                             {"password", "secret1"},
                                                             {"confirmPassword", "secret1"}})
                                       .toJson());
        return "Bearer " +
               answer.envelope.value("data").toObject().value("token").toString().toUtf8();
    }

private slots:
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.failure())); }

    // The rows cover bodies that do not parse, fields of the wrong type, and unknown paths or
    // methods. Where a message is given it also pins which field the service blames.
    void brokenRequestsGetAnEnvelope_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: any

        QTest::newRow("malformed JSON")
            << QByteArray("POST") << "/api/auth/login" << QByteArray("{bad") << 400 << "";
        QTest::newRow("JSON array")
            << QByteArray("POST") << "/api/auth/login" << QByteArray("[1]") << 400 << "";
        QTest::newRow("empty body")
            << QByteArray("POST") << "/api/auth/register" << QByteArray() << 400 << "";
        QTest::newRow("number as name")
            << QByteArray("POST") << "/api/auth/login"
            << QByteArray(R"({"username":5,"password":"secret1"})") << 400 << "参数错误：username";
        QTest::newRow("text as terminal")
            << QByteArray("POST") << "/api/auth/register"
            << QByteArray(
                   R"({"username":"abc","password":"secret1","confirmPassword":"secret1","terminal":"pc"})")
            << 400 << "参数错误：terminal";
        QTest::newRow("null password")
            << QByteArray("POST") << "/api/auth/register"
            << QByteArray(R"({"username":"abc","password":null,"confirmPassword":"x"})") << 400
            << "参数错误：password";
        QTest::newRow("unknown path")
            << QByteArray("GET") << "/api/nothing" << QByteArray() << 404 << "接口不存在";
        // The path exists for POST, so the answer is 405 and not the 404 of an unknown path.
        QTest::newRow("wrong method") << QByteArray("DELETE") << "/api/auth/login" << QByteArray()
                                      << 405 << "不支持该请求方法";
        QTest::newRow("no token") << QByteArray("GET") << "/api/user/info" << QByteArray() << 401
                                  << "登录已失效，请重新登录";
        QTest::newRow("bad expiry")
            << QByteArray("GET") << "/api/auth/wechat-qrcode?expire_seconds=soon" << QByteArray()
            << 400 << "";
        // The encoded slash keeps the two dots from being resolved as a path step before sending.
        // Decoded by the service, the name would point one folder above uploads.
        QTest::newRow("path out of uploads")
            << QByteArray("GET") << "/uploads/..%2Fservice.sqlite" << QByteArray() << 404 << "";
        QTest::newRow("unknown QR key")
            << QByteArray("GET") << "/wechat/qrcode/nope.png" << QByteArray() << 404 << "";
    }

    void brokenRequestsGetAnEnvelope() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Answer answer = call(method, path, body);
        QCOMPARE(answer.status, status);
        // For example, 404 must come with code 40400.
        QCOMPARE(answer.envelope.value("code").toInt(), status * 100);
        QVERIFY(!answer.envelope.value("message").toString().isEmpty());
        if (!message.isEmpty())
            QCOMPARE(answer.envelope.value("message").toString(), message);
    }

    // These rows are sent with a valid token, so a refusal comes from the request's content and
    // not from a missing login.
    void wrongTypesInSignedInRequestsGetAnEnvelope_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("package id as object")
            << QByteArray("POST") << "/api/recharge/submitRecharge"
            << QByteArray(R"({"id":{},"payType":1})");
        QTest::newRow("amount as text")
            << QByteArray("POST") << "/api/recharge/submitCustomRecharge"
            << QByteArray(R"({"amount":"50","payType":1})");
        QTest::newRow("another pay type") << QByteArray("POST") << "/api/recharge/submitRecharge"
                                          << QByteArray(R"({"id":1,"payType":2})");
        QTest::newRow("level as text")
            << QByteArray("POST") << "/api/membership/submitOrder"
            << QByteArray(R"({"planId":"monthly","levelId":"x","payType":1})");
        // The types are right here but the order does not exist, which is why the test accepts 404
        // beside 400.
        QTest::newRow("order of nobody") << QByteArray("POST") << "/api/pay/prepay"
                                         << QByteArray(R"({"orderId":"zzz","payType":1})");
        QTest::newRow("field value as number") << QByteArray("PATCH") << "/api/user/update-field"
                                               << QByteArray(R"({"field":"nickname","value":3})");
        QTest::newRow("page as word")
            << QByteArray("GET") << "/api/user/account-log?page=first" << QByteArray();
        // The call helper labels this body as JSON, so there is no multipart boundary to split it
        // by.
        QTest::newRow("upload without form")
            << QByteArray("POST") << "/api/upload/file" << QByteArray("not a form");
    }

    void wrongTypesInSignedInRequestsGetAnEnvelope() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // The function runs once for each row. Being static, the token is fetched in the first run
        // only, and the name is not registered again.
        static const QByteArray token = tokenFor("typed_user", m_service);
        const Answer answer = call(method, path, body, {{"Authorization", token}});
        QVERIFY2(answer.status == 400 || answer.status == 404, answer.body.constData());
        QCOMPARE(answer.envelope.value("code").toInt(), answer.status * 100);
    }

    // Checks three limits with a file limit of 1 MB: the whole form, the single file and the JSON
    // body. Each request is built to cross just the limit it is meant for.
    void oversizedBodiesAreRefused() {
        ServiceProcess small;
        QVERIFY2(small.start({"--upload-limit-mb", "1"}), qPrintable(small.failure()));

        // Beyond the form limit: read, dropped and refused.
        const Answer huge = call("POST", small.url("/api/auth/login"), QByteArray(3 << 20, 'a'));
        // The body of 3 << 20 bytes is 3145728, about three times the file limit. The client must
        // still receive a full answer, not a dropped connection.
        QCOMPARE(huge.status, 413);
        QCOMPARE(huge.envelope.value("code").toInt(), 41300);

        // Within the form limit but above the file limit.
        QNetworkRequest request(small.url("/api/upload/file"));
        // The account is made on the service that gets the upload, since a token of the shared one
        // comes from another process.
        request.setRawHeader("Authorization", tokenFor("big_1", small));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=XYZ");
        // 1100 * 1024 is 1126400 bytes, a little above the 1048576 of one MiB. The PNG signature
        // in front agrees with the declared type, which leaves size as the reason to refuse.
        const QByteArray file = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(1100 * 1024, 'x');
        // The boundary must match the one in the header, with two dashes before it and two more
        // after the last one. The blank line ends the part's headers; without it the file bytes
        // would be read as headers.
        const QByteArray form = "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; "
                                "filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
                                file + "\r\n--XYZ--\r\n";
        QNetworkReply *reply = m_network.post(request, form);
        finish(reply, 20000);
        reply->deleteLater();
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object()["message"].toString(),
                 QStringLiteral("文件超过大小上限"));

        // A JSON body far larger than any request needs.
        const Answer big = call("POST", small.url("/api/auth/login"),
                                "{\"username\":\"" + QByteArray(600 * 1024, 'a') + "\"}");
        // 600 * 1024 is 614400 bytes, below the 1 MB allowed for a file, so JSON bodies have a
        // tighter limit than uploads.
        QCOMPARE(big.status, 413);
        // Refusing all three must not have brought the process down.
        QCOMPARE(small.process().state(), QProcess::Running);
    }

    void adminEndpointsNeedTheToken_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<int>("status");
        // A missing, a wrong and a shortened token get the same status, so the answer does not
        // tell how close a guess was.
        QTest::newRow("none") << QByteArray() << 401;
        QTest::newRow("wrong") << QByteArray("test-admin-tokem") << 401;
        QTest::newRow("prefix") << QByteArray("test-admin") << 401;
        QTest::newRow("right") << ServiceProcess::kAdminToken.toUtf8() << 200;
    }

    void adminEndpointsNeedTheToken() {
        QFETCH(QByteArray, token);
        QList<std::pair<QByteArray, QByteArray>> headers;
        // For the first row the header is left out altogether, not sent empty.
        if (!token.isEmpty())
            headers.append({"X-Admin-Token", token});
        // Sends false so that the accepted row does not leave the shared service in maintenance
        // for the tests after it.
        const Answer answer =
            call("PUT", "/api/admin/maintenance", R"({"enabled":false})", headers);
        // QTEST compares with the status column of the current row, which is why that column is
        // not fetched above.
        QTEST(answer.status, "status");
    }

    // Reaches the service through an address of this machine that is not loopback, so the request
    // looks to it as if it came over the network.
    void simulatedStepsAndAdminAnswerOnlyOnThisMachine() {
        QHostAddress outside;
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
                outside = address;
                break;
            }
        }
        if (outside.isNull())
            QSKIP("this machine has no address besides loopback");
        ServiceProcess open;
        QVERIFY2(open.start({"--bind", "0.0.0.0"}), qPrintable(open.failure()));
        const QString base =
            QStringLiteral("http://%1:%2").arg(outside.toString()).arg(open.baseUrl().port());
        // The token is the right one, so 403 can only come from where the request arrives.
        const Answer admin =
            call("PUT", QUrl(base + "/api/admin/maintenance"), R"({"enabled":true})",
                 {{"X-Admin-Token", ServiceProcess::kAdminToken.toUtf8()}});
        QCOMPARE(admin.status, 403);
        QCOMPARE(call("GET", QUrl(base + "/wechat/scan/abc")).status, 403);
        QCOMPARE(call("GET", QUrl(base + "/pay/simulate/abc")).status, 403);
        // An ordinary endpoint answers on the same address, which shows that the refusals above
        // are not a connection problem.
        QCOMPARE(call("GET", QUrl(base + "/api/ai-models/maintenance")).status, 200);
        const Answer local = call("PUT", open.url("/api/admin/maintenance"), R"({"enabled":false})",
                                  {{"X-Admin-Token", ServiceProcess::kAdminToken.toUtf8()}});
        QCOMPARE(local.status, 200);
    }

    // All 60 requests are handed over before any is waited for, 20 of each kind. Qt limits the
    // connections to one host and queues the rest, so the service sees a steady crowd.
    void answersManyClientsAtOnce() {
        constexpr int kRequests = 60;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < kRequests; ++i) {
            QNetworkRequest request;
            QByteArray body;
            // Remainder 0 registers an account, with i keeping the names apart: crowd_0, crowd_3,
            // crowd_6. The other two kinds need no body.
            switch (i % 3) {
            case 0:
                request.setUrl(m_service.url("/api/auth/register"));
                body = QJsonDocument(QJsonObject{{"username", QStringLiteral("crowd_%1").arg(i)},
                                                 {"password", "secret1"},
                                                 {"confirmPassword", "secret1"}})
                           .toJson();
                break;
            case 1:
                request.setUrl(m_service.url("/api/ai-models/client-config?appKey=x"));
                break;
            default:
                request.setUrl(m_service.url("/api/auth/wechat-qrcode"));
                break;
            }
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            // An empty body stands for a GET here, so a new kind of POST must fill it in.
            replies.append(body.isEmpty() ? m_network.get(request) : m_network.post(request, body));
        }
        // One shared deadline of 60 seconds covers the whole batch, and a single stuck reply fails
        // the test.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.cbegin(), replies.cend(),
                                             [](QNetworkReply *r) { return r->isFinished(); }),
                                 60000);
        for (QNetworkReply *reply : replies) {
            QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object()["code"].toInt(), 20000);
            reply->deleteLater();
        }
        QCOMPARE(m_service.process().state(), QProcess::Running);
    }

    // The same ServiceProcess object is stopped and started again, so the second run must find the
    // account the first one stored.
    void keepsItsDataAcrossRestarts() {
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.failure()));
        QNetworkRequest request(service.url("/api/auth/register"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.post(
            request, R"({"username":"stays","password":"secret1","confirmPassword":"secret1"})");
        finish(reply, 10000);
        reply->deleteLater();
        service.stop();
        // A crash does not count as a normal exit, so this also checks that stopping lets the
        // service end in order.
        QCOMPARE(service.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(service.start(), qPrintable(service.failure()));
        // The address is asked for again after the restart, as the port may have changed.
        const Answer login = call("POST", service.url("/api/auth/login"),
                                  R"({"username":"stays","password":"secret1","terminal":1})");
        QCOMPARE(login.envelope.value("code").toInt(), 20000);
    }

    // Runs the program directly without an admin token flag, which makes it generate one, and
    // keeps its raw output for the checks at the end.
    void writesAGeneratedAdminTokenToAPrivateFile() {
        QTemporaryDir data;
        QProcess process;
        // Port 0 lets the system pick a free port, so parallel runs do not collide.
        process.start(YUNQUE_SERVICE_BINARY, {"--port", "0", "--data-dir", data.path()});
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                process.waitForReadyRead(50);
                // Output is gathered across reads because the awaited words may arrive in two
                // pieces.
                output += process.readAllStandardOutput();
                return output.contains("listening on");
            },
            20000));
        const QString tokenFile = data.filePath("admin-token");
        QFile file(tokenFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Trimming drops a line end, so the length check and the search in the output use the bare
        // token.
        const QByteArray token = file.readAll().trimmed();
        QVERIFY(token.size() >= 32);
        // Keeps only the read bits of group and others and expects none: mode 0600 passes, 0640
        // fails.
        QCOMPARE(QFileInfo(tokenFile).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        process.terminate();
        QVERIFY(process.waitForFinished(5000));
        // Collected after the process has ended, so that output written during shutdown is
        // searched as well. The file's name may appear there, but the token itself may not.
        output += process.readAllStandardOutput() + process.readAllStandardError();
        QVERIFY(!output.contains(token));
        QVERIFY(output.contains("admin-token"));
    }

    // Exit code 2 marks a flag the program refuses. 70000 is above the highest port, 65535, and
    // bind takes a numeric address, so a host name is turned down.
    void documentsAndChecksItsFlags_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("unknown flag") << QStringList{"--colour"} << 2;
        QTest::newRow("port as word") << QStringList{"--port", "eighty"} << 2;
        QTest::newRow("port too large") << QStringList{"--port", "70000"} << 2;
        QTest::newRow("bind to a name") << QStringList{"--bind", "localhost"} << 2;
        QTest::newRow("short admin token") << QStringList{"--admin-token", "abc"} << 2;
        QTest::newRow("negative points") << QStringList{"--initial-points", "-1"} << 2;
        QTest::newRow("zero upload limit") << QStringList{"--upload-limit-mb", "0"} << 2;
    }

    void documentsAndChecksItsFlags() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess process;
        process.start(YUNQUE_SERVICE_BINARY, arguments);
        // The program has to end by itself. If it accepted a bad flag and began to serve, this
        // wait would run out after 10 seconds and fail.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), exitCode);
        if (exitCode == 0) {
            const QByteArray help = process.readAllStandardOutput();
            for (const char *flag : {"--bind", "--port", "--data-dir", "--admin-token",
                                     "--initial-points", "--upload-limit-mb", "--help"})
                QVERIFY2(help.contains(flag), flag);
        } else {
            // Errors belong on standard error, while the help text is read from standard output.
            QVERIFY(!process.readAllStandardError().isEmpty());
        }
    }
};

// As the class is defined in a source file, its moc output is included right after this line and
// supplies the meta-object QTest runs from.
QTEST_MAIN(ServiceHttpTest)
#include "tst_service_http.moc"
