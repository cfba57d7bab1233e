/*
 * Drives a running yunque-service over HTTP and compares status codes, error texts and point
 * balances with fixed expectations. One service process serves the whole run, and tests stay apart
 * by signing up a fresh account wherever points or the request rate matter. The failure switch
 * belongs to the service, not to an account, so cleanup() turns it off after each test function
 * and data row, failed ones included. The balances follow from the start arguments in
 * initTestCase(), so a change there means working the numbers out again.
 */
#include "GatewayCalls.h"

namespace {

const QJsonObject kPicture{
    {"model", "rada-gpt-i2i"}, {"prompt", "雨中的街灯"}, {"size", "512x512"}};

QJsonObject chat(bool stream) {
    return {{"model", "gpt-5.5"},
            {"stream", stream},
            {"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "你好"}}}}};
}

QJsonObject video(const QString &requestId) {
    return {
        {"requestId", requestId},
        {"payload",
         QJsonObject{{"model", "rada-seedance-2-fast"},
                     {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "风中的麦田"}}}},
                     {"ratio", "16:9"},
                     {"resolution", "480p"},
                     {"duration", 4}}}};
}

// Reads error.message, where the /gw/v1 routes put their text; the video route has it at the top
// level. A missing error object gives an empty string, so the comparison simply fails.
QString errorMessage(const GatewayCalls::Answer &answer) {
    return answer.json["error"].toObject()["message"].toString();
}

} // namespace

// What the gateway of yunque-service refuses and how it fails on purpose: sign-in, points,
// the per-account rate, and each mode of the failure switch.
class GatewayLimitsTest : public QObject {
    Q_OBJECT

private:
    // Declared before m_calls, which is built from it: members are constructed in this order and
    // destroyed in reverse.
    ServiceProcess m_service;
    GatewayCalls m_calls{m_service};
    int m_users = 0;

    // Returns the token of a new account. The counter is raised before use, so names start at
    // limit_1 and do not repeat, and the newest account can be found again as limit_ plus m_users.
    QByteArray newUser() { return m_calls.signUp(QStringLiteral("limit_%1").arg(++m_users)); }

    QJsonObject videoQuery(const QString &id, const QByteArray &token) {
        return m_calls.get("/api/video/query/" + id, token).json["data"].toObject();
    }

private slots:
    void initTestCase() {
        // 25 points pay for two pictures but not three, and a rate of 4 lets a test reach the
        // limit with five requests. The 300 ms durations also set the lower bound for the waits in
        // the tests of tasks that never end. A failure here makes Qt Test skip the test functions.
        QVERIFY2(
            m_service.start({"--initial-points", "25", "--gateway-rate", "4", "--image-task-ms",
                             "300", "--video-phase-ms", "300", "--chat-delay-ms", "0"}),
            qPrintable(m_service.failure()));
    }

    void cleanup() { QCOMPARE(m_calls.setFailure("off"), 200); }

    void signInIsRequired_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QByteArray>("token");
        // True where the error text is the top-level "message" of the answer, false where it is
        // error.message.
        QTest::addColumn<bool>("envelope");
        for (const QByteArray &token : {QByteArray(), QByteArray("made-up-token")}) {
            const char *who = token.isEmpty() ? "no token" : "bad token";
            QTest::addRow("generations, %s", who)
                << QByteArray("POST") << "/gw/v1/images/generations" << kPicture << token << false;
            QTest::addRow("chat, %s", who)
                << QByteArray("POST") << "/gw/v1/chat/completions" << chat(true) << token << false;
            QTest::addRow("task, %s", who)
                << QByteArray("GET") << "/gw/v1/images/task/abc" << QJsonObject() << token << false;
            QTest::addRow("result, %s", who)
                << QByteArray("GET") << "/gw/v1/images/result?clientId=a" << QJsonObject() << token
                << false;
            QTest::addRow("works, %s", who) << QByteArray("POST") << "/gw/v1/works/upload"
                                            << QJsonObject{{"dataUrl", "x"}} << token << false;
            QTest::addRow("video, %s", who)
                << QByteArray("POST") << "/api/video/submit" << video("a") << token << true;
        }
    }

    void signInIsRequired() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(QByteArray, token);
        QFETCH(bool, envelope);
        const GatewayCalls::Answer answer = m_calls.send(
            method, path, token, method == "GET" ? QByteArray() : QJsonDocument(body).toJson());
        QCOMPARE(answer.status, 401);
        const QString message = envelope ? answer.json["message"].toString() : errorMessage(answer);
        QCOMPARE(message, QStringLiteral("登录已失效，请重新登录"));
    }

    void generationsCostTheirPriceUntilPointsRunOut() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.points(token), 25);
        QJsonObject two = kPicture;
        // The price grows with n: 25 - 2 * 10 = 5, then a chat takes 2 and leaves 3.
        two.insert("n", 2);
        QCOMPARE(m_calls.post("/gw/v1/images/generations", token, two).status, 200);
        QCOMPARE(m_calls.points(token), 5);
        QCOMPARE(m_calls.post("/gw/v1/chat/completions", token, chat(false)).status, 200);
        QCOMPARE(m_calls.points(token), 3);

        // With 3 points left both a picture and a video are refused, and neither refusal may touch
        // the balance. These are the third and fourth posts of this account, which still fits the
        // rate of 4; a further one could answer 429 instead of 402.
        const GatewayCalls::Answer picture =
            m_calls.post("/gw/v1/images/generations", token, kPicture);
        QCOMPARE(picture.status, 402);
        QCOMPARE(errorMessage(picture), QStringLiteral("积分不足，请充值或开通会员"));
        const GatewayCalls::Answer film = m_calls.post("/api/video/submit", token, video("v1"));
        QCOMPARE(film.status, 402);
        // The video route repeats the status in its body as a longer code: 402 becomes 40200, and
        // 502 becomes 50200.
        QCOMPARE(film.json["code"].toInt(), 40200);
        QCOMPARE(m_calls.points(token), 3);
    }

    void aFloodFromOneAccountIsSlowedDown() {
        // The four accepted chats cost 8 of the 25 points, so 17 are left and the fifth is refused
        // for its rate, not for lack of points.
        const QByteArray flooder = newUser();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(m_calls.post("/gw/v1/chat/completions", flooder, chat(false)).status, 200);
        const GatewayCalls::Answer refused =
            m_calls.post("/gw/v1/chat/completions", flooder, chat(false));
        QCOMPARE(refused.status, 429);
        QCOMPARE(errorMessage(refused), QStringLiteral("请求过于频繁，请稍后再试"));
        // Polling is not counted, and other accounts are not slowed.
        QCOMPARE(m_calls.get("/gw/v1/images/result?clientId=x", flooder).status, 200);
        QCOMPARE(m_calls.post("/gw/v1/chat/completions", newUser(), chat(false)).status, 200);
    }

    void immediateFailures_data() {
        QTest::addColumn<QString>("mode");
        // 0 leaves the choice to the mode: upstream-error and non-json then answer 502, and
        // empty-body 503. With 200 given instead, an error body or an empty one arrives under a
        // successful status.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expectedStatus");
        // An empty contentType means the header is not compared; an empty bodyStart, by contrast,
        // demands an empty body.
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("bodyStart");
        QTest::newRow("upstream error")
            << "upstream-error" << 0 << 502 << QByteArray("application/json") << "{\"error\":";
        QTest::newRow("upstream error inside 200")
            << "upstream-error" << 200 << 200 << QByteArray("application/json") << "{\"error\":";
        QTest::newRow("not JSON") << "non-json" << 0 << 502 << QByteArray("text/html") << "<html>";
        QTest::newRow("empty body") << "empty-body" << 0 << 503 << QByteArray() << "";
        QTest::newRow("empty 200") << "empty-body" << 200 << 200 << QByteArray() << "";
    }

    void immediateFailures() {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(int, expectedStatus);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, bodyStart);
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure(mode, status), 200);
        // The switch is set once for both paths, so it has to stay on when no count is given. The
        // chat asks for a stream and still gets the plain failure answer.
        for (const QString path : {"/gw/v1/images/generations", "/gw/v1/chat/completions"}) {
            const GatewayCalls::Answer answer =
                m_calls.post(path, token, path.contains("chat") ? chat(true) : kPicture);
            QCOMPARE(answer.status, expectedStatus);
            if (!contentType.isEmpty())
                QVERIFY2(answer.contentType.startsWith(contentType),
                         answer.contentType.constData());
            if (bodyStart.isEmpty())
                QVERIFY2(answer.body.isEmpty(), answer.body.constData());
            else
                QVERIFY2(answer.body.startsWith(bodyStart.toUtf8()), answer.body.constData());
            if (mode == QLatin1String("upstream-error"))
                QVERIFY(errorMessage(answer).contains(QLatin1String("Upstream provider")));
        }
        // Refused before anything was charged.
        QCOMPARE(m_calls.points(token), 25);
    }

    void switchCountsDown() {
        const QByteArray token = newUser();
        // The last argument limits the switch to one request: the first picture gets 502, and the
        // second goes through without the switch being turned off.
        QCOMPARE(m_calls.setFailure("non-json", 0, 1), 200);
        QCOMPARE(m_calls.post("/gw/v1/images/generations", token, kPicture).status, 502);
        QCOMPARE(m_calls.post("/gw/v1/images/generations", token, kPicture).status, 200);
    }

    void failedPictureTaskIsRefunded() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure("task-fails"), 200);
        const GatewayCalls::Answer started =
            m_calls.post("/gw/v1/images/generations", token, kPicture);
        const QString id = started.json["taskId"].toString();
        QVERIFY2(!id.isEmpty(), started.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_calls.get("/gw/v1/images/task/" + id, token).json["status"].toString(),
            QStringLiteral("failed"), 10000);
        QVERIFY(m_calls.get("/gw/v1/images/task/" + id, token)
                    .json["error"]
                    .toString()
                    .contains(QLatin1String("upstream")));
        // A picture costs 10, so 25 here means that the price has been given back by the time the
        // task reads as failed.
        QCOMPARE(m_calls.points(token), 25);
    }

    void pictureTaskCanNeverEnd() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure("task-never-ends"), 200);
        const QString id =
            m_calls.post("/gw/v1/images/generations", token, kPicture).json["taskId"].toString();
        QVERIFY(!id.isEmpty());
        // One second is more than three times the 300 ms set for picture tasks, so an ordinary
        // task would have ended by now.
        QTest::qWait(1000);
        QCOMPARE(m_calls.get("/gw/v1/images/task/" + id, token).json["status"].toString(),
                 QStringLiteral("running"));
    }

    void chatStreamBreaksOff() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure("task-fails"), 200);
        const GatewayCalls::Answer answer =
            m_calls.post("/gw/v1/chat/completions", token, chat(true));
        // The status is 200 although the answer fails: the break shows only in the body, as an
        // error event and a missing [DONE]. The balance stays at 25, so a broken stream costs
        // nothing.
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.contains("\"delta\""));
        QVERIFY(answer.body.contains("data: {\"error\":{\"message\":\"upstream provider"));
        QVERIFY(!answer.body.contains("[DONE]"));
        QCOMPARE(m_calls.points(token), 25);
    }

    void chatStreamCanStall() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure("task-never-ends"), 200);
        QNetworkAccessManager network;
        QNetworkRequest request(m_service.url("/gw/v1/chat/completions"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = network.post(request, QJsonDocument(chat(true)).toJson());
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
        QTRY_VERIFY_WITH_TIMEOUT(received.contains("\"delta\""), 10000);
        // The chat delay is 0 in this run, so a stream still open after 1.5 seconds is held by the
        // mode and not by slow output.
        QTest::qWait(1500);
        QVERIFY(!reply->isFinished());
        QVERIFY(!received.contains("[DONE]"));
        reply->abort();
        reply->deleteLater();
    }

    void videoTasksFailOrHang_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("fails") << "task-fails";
        QTest::newRow("never ends") << "task-never-ends";
    }

    void videoTasksFailOrHang() {
        QFETCH(QString, mode);
        const QByteArray token = newUser();
        // The points go to the account that newUser() has just made, found by its number, so no
        // other account may be signed up in between. They keep the submit from being refused for
        // lack of points, which would leave no task to watch.
        QCOMPARE(
            m_calls
                .admin("POST", "/api/admin/points",
                       {{"username", QStringLiteral("limit_%1").arg(m_users)}, {"amount", 100}})
                .status,
            200);
        QCOMPARE(m_calls.setFailure(mode), 200);
        const GatewayCalls::Answer submitted =
            m_calls.post("/api/video/submit", token, video(mode));
        const QString id = submitted.json["data"].toObject()["taskId"].toString();
        QVERIFY2(!id.isEmpty(), submitted.body.constData());
        if (mode == QLatin1String("task-fails")) {
            QTRY_COMPARE_WITH_TIMEOUT(videoQuery(id, token)["phase"].toString(),
                                      QStringLiteral("failed"), 10000);
            QVERIFY(!videoQuery(id, token)["errorText"].toString().isEmpty());
        } else {
            // 1.5 seconds is five phase lengths of 300 ms, yet the task must still be generating.
            QTest::qWait(1500);
            QCOMPARE(videoQuery(id, token)["phase"].toString(), QStringLiteral("generating"));
        }
    }

    // Here the submit itself is refused, unlike with task-fails, where it returns a task id and
    // the failure shows up later in the query.
    void videoSubmitFailsWithAnUpstreamError() {
        const QByteArray token = newUser();
        QCOMPARE(m_calls.setFailure("upstream-error"), 200);
        const GatewayCalls::Answer answer = m_calls.post("/api/video/submit", token, video("u1"));
        QCOMPARE(answer.status, 502);
        QCOMPARE(answer.json["code"].toInt(), 50200);
        QVERIFY(answer.json["message"].toString().contains(QLatin1String("Upstream provider")));
    }

    void switchIsForTheAdminOnly_data() {
        QTest::addColumn<QByteArray>("adminToken");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        const QByteArray admin = ServiceProcess::kAdminToken.toUtf8();
        // Each row has one fault only: the first body is valid and lacks just the token, while the
        // others carry the admin token and one bad value. So 401 and 400 cannot stem from the same
        // cause.
        QTest::newRow("no admin token") << QByteArray() << QJsonObject{{"mode", "off"}} << 401;
        QTest::newRow("unknown mode") << admin << QJsonObject{{"mode", "explode"}} << 400;
        QTest::newRow("status out of range")
            << admin << QJsonObject{{"mode", "non-json"}, {"status", 99}} << 400;
        QTest::newRow("negative count")
            << admin << QJsonObject{{"mode", "non-json"}, {"count", -1}} << 400;
    }

    void switchIsForTheAdminOnly() {
        QFETCH(QByteArray, adminToken);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QCOMPARE(m_calls.admin("PUT", "/api/admin/gateway-failure", body, adminToken).status,
                 status);
    }
};

QTEST_MAIN(GatewayLimitsTest)
#include "tst_gateway_limits.moc"
