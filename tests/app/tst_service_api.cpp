/*
 * Tests the endpoint wrappers over a fake transport: the request each one sends and how it reads
 * the answer. A test scripts answers by request line, calls a wrapper through await, which turns
 * its callback into a value, and then checks the result or the recorded request. Two error styles
 * are covered. Notices and support contacts turn a failure into an empty or disabled value, while
 * account, billing and catalogue calls give a Result that may hold an error. Transport and client
 * are new for each test.
 */
#include "AccountApi.h"
#include "BillingApi.h"
#include "CatalogApi.h"
#include "FakeServiceTransport.h"
#include "NoticeApi.h"
#include "ServiceAddress.h"
#include "SupportApi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>

namespace {

// Used both as the client's address and to shorten recorded requests in lastLine(), so the two
// always agree.
const QUrl kBase(QStringLiteral("https://service.test"));

// Text that is not a JSON object gives an empty object, not an error.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

// Runs the event loop until the callback arrives, for at most five seconds, and also accepts a
// callback made during the call itself. An empty return means that no answer came, so callers
// verify the result before looking inside. emplace fills the outer optional even if the value is
// itself an empty optional, which keeps "answered with nothing" apart from "not answered".
template <typename T> std::optional<T> await(std::function<void(std::function<void(T)>)> call) {
    std::optional<T> result;
    call([&result](T value) { result.emplace(std::move(value)); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 5000))
        qWarning("the call did not end in time");
    return result;
}

} // namespace

// The endpoint wrappers: what they send, and how they shape what comes back. The service is
// replaced by fixtures.
class ServiceApiTest : public QObject {
    Q_OBJECT

private:
    // The client is built on this transport; declared after it, the client is destroyed first.
    std::unique_ptr<FakeServiceTransport> m_transport;
    std::unique_ptr<ServiceClient> m_client;

    // Needs at least one recorded request. A body that is not a JSON object reads as an empty one.
    QJsonObject lastBody() const {
        return QJsonDocument::fromJson(m_transport->requests.last().body).object();
    }
    // Method, path and query without the base address, for example "GET
    // /api/ai-models/client-config".
    QString lastLine() const {
        return m_transport->requestLine(m_transport->requests.size() - 1, kBase);
    }

private slots:
    // Runs before every test and every data row, so neither scripted answers nor recorded requests
    // carry over.
    void init() {
        m_transport = std::make_unique<FakeServiceTransport>();
        m_client = std::make_unique<ServiceClient>(*m_transport, [] { return kBase; });
    }

    // An announcement is shown only if it has an id and is not switched off. Each other row, from
    // a missing id to a lost connection, has to end as "nothing to show".
    void announcementNeverFails_data() {
        QTest::addColumn<QByteArray>("answer"); // an envelope, or empty for a network failure
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::newRow("complete")
            << QByteArray(
                   R"({"code":20000,"data":{"id":7,"title":"新功能","content":"第一行\n第二行","isActive":true}})")
            << true << "7"
            << "新功能"
            << "第一行\n第二行";
        // A missing isActive counts as active, and missing texts become empty.
        QTest::newRow("id only") << QByteArray(R"({"code":20000,"data":{"id":"a1"}})") << true
                                 << "a1"
                                 << ""
                                 << "";
        QTest::newRow("inactive") << QByteArray(
                                         R"({"code":20000,"data":{"id":"a1","isActive":false}})")
                                  << false << ""
                                  << ""
                                  << "";
        QTest::newRow("without id")
            << QByteArray(R"({"code":20000,"data":{"title":"x"}})") << false << ""
            << ""
            << "";
        QTest::newRow("no announcement")
            << QByteArray(R"({"code":20000,"data":null})") << false << ""
            << ""
            << "";
        // The transport delivers this answer normally; it is the envelope code, other than 20000,
        // that makes it a failure.
        QTest::newRow("envelope failure")
            << QByteArray(R"({"code":50000,"message":"x"})") << false << ""
            << ""
            << "";
        QTest::newRow("network failure") << QByteArray() << false << ""
                                         << ""
                                         << "";
    }

    void announcementNeverFails() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, shown);
        // With no answer scripted, the request fails in the transport, which stands for the
        // network failure.
        if (!answer.isEmpty())
            m_transport->answer("GET /api/announcement/current", answer);
        NoticeApi api(*m_client);
        const auto result = await<std::optional<Announcement>>(
            [&](auto done) { api.getCurrentAnnouncement(this, done); });
        // The outer optional says that the callback came, the inner one whether there is an
        // announcement.
        QVERIFY(result);
        QCOMPARE(result->has_value(), shown);
        // The fields exist only when there is an announcement; an empty optional must not be
        // dereferenced.
        if (shown) {
            QTEST((*result)->id, "id");
            QTEST((*result)->title, "title");
            QTEST((*result)->content, "content");
            QVERIFY((*result)->isActive);
        }
    }

    // Anything but a clear "enabled": true reads as no maintenance, so a service that cannot be
    // reached does not announce maintenance by itself.
    void maintenanceNeverFails_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("updatedAt");
        QTest::newRow("on")
            << QByteArray(
                   R"({"code":20000,"data":{"enabled":true,"title":"维护","content":"c","updatedAt":"2025-01-01"}})")
            << true << "维护"
            << "2025-01-01";
        QTest::newRow("empty") << QByteArray(R"({"code":20000,"data":{}})") << false << ""
                               << "";
        // Shows that a failed envelope gives the same default values as an empty answer, with no
        // error for the caller to handle.
        QTest::newRow("failure") << QByteArray(R"({"code":1})") << false << ""
                                 << "";
        QTest::newRow("network failure") << QByteArray() << false << ""
                                         << "";
    }

    void maintenanceNeverFails() {
        QFETCH(QByteArray, answer);
        if (!answer.isEmpty())
            m_transport->answer("GET /api/ai-models/maintenance", answer);
        NoticeApi api(*m_client);
        const auto result =
            await<MaintenanceNotice>([&](auto done) { api.getDesktopMaintenance(this, done); });
        QVERIFY(result);
        QTEST(result->enabled, "enabled");
        QTEST(result->title, "title");
        QTEST(result->updatedAt, "updatedAt");
    }

    void supportContactsNeverFail() {
        SupportApi api(*m_client);
        // The second element, 5, is not an object. It is skipped, and the valid contact before it
        // is kept, which leaves a list of one.
        m_transport->answerData(
            "GET /api/ai-models/support-contact",
            json(
                R"({"items":[{"id":1,"title":"客服","desc":"a\nb","image":"/q.png"},5],"updatedAt":"u"})"));
        auto result =
            await<SupportContacts>([&](auto done) { api.getSupportContacts(this, done); });
        QVERIFY(result);
        QCOMPARE(result->items.size(), 1);
        QCOMPARE(result->items[0].id.toInt(), 1);
        QCOMPARE(result->items[0].desc, QStringLiteral("a\nb"));
        QCOMPARE(result->items[0].image, QStringLiteral("/q.png"));
        QCOMPARE(result->updatedAt, QStringLiteral("u"));

        // A string where the list should be gives an empty list. The new answer takes the place of
        // the one scripted above for the same request.
        m_transport->answerData("GET /api/ai-models/support-contact", json(R"({"items":"none"})"));
        result = await<SupportContacts>([&](auto done) { api.getSupportContacts(this, done); });
        QVERIFY(result && result->items.isEmpty());

        // Here the service itself reports a failure, and the caller again gets an empty list.
        m_transport->answerFailure("GET /api/ai-models/support-contact", 50000, "x");
        result = await<SupportContacts>([&](auto done) { api.getSupportContacts(this, done); });
        QVERIFY(result && result->items.isEmpty());
    }

    // Both sign-in and registration have to send terminal 1. The whole body is compared, so an
    // additional or missing field fails as well.
    void signInSendsTheDesktopTerminal() {
        m_transport->answerData("POST /api/auth/login",
                                json(R"({"token":"t1","user":{"username":"alice"}})"));
        m_transport->answerData("POST /api/auth/register",
                                json(R"({"token":"t2","user":{"username":"bob"}})"));
        AccountApi api(*m_client);
        // The spaces around the password are part of it and have to arrive unchanged.
        auto result = await<Result<SignInAnswer>>(
            [&](auto done) { api.login("alice", " pass word ", this, done); });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().token, QStringLiteral("t1"));
        QCOMPARE(result->value().user.value("username").toString(), QStringLiteral("alice"));
        QCOMPARE(lastBody(), json(R"({"username":"alice","password":" pass word ","terminal":1})"));

        result = await<Result<SignInAnswer>>(
            [&](auto done) { api.registerAccount("bob", "secret1", "secret2", this, done); });
        QVERIFY(result && result->ok());
        QCOMPARE(
            lastBody(),
            json(
                R"({"username":"bob","password":"secret1","confirmPassword":"secret2","terminal":1})"));
    }

    // These answers arrive in a successful envelope, so only the check of their content can refuse
    // them. An empty token is as bad as none, and a user given as plain text does not count as an
    // object.
    void aSignInAnswerWithoutTokenOrUserFails_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("no token") << QByteArray(R"({"user":{}})");
        QTest::newRow("empty token") << QByteArray(R"({"token":"","user":{}})");
        QTest::newRow("user not an object") << QByteArray(R"({"token":"t","user":"alice"})");
    }

    void aSignInAnswerWithoutTokenOrUserFails() {
        QFETCH(QByteArray, data);
        m_transport->answerData("POST /api/auth/login", QJsonDocument::fromJson(data).object());
        AccountApi api(*m_client);
        const auto result =
            await<Result<SignInAnswer>>([&](auto done) { api.login("a", "b", this, done); });
        QVERIFY(result && !result->ok());
        // The message is the shared constant, because the service sent no error text of its own.
        QCOMPARE(result->error(), kIncompleteAnswerText);
    }

    // The status calls reuse the key from the first answer. It holds a slash on purpose: "k/1" has
    // to be sent as "k%2F1", or it would become two path segments and match no scripted answer.
    void wechatCodesAndTheirStatus() {
        m_transport->answerData("GET /api/auth/wechat-qrcode?expire_seconds=60",
                                json(R"({"url":"/qr.png","key":"k/1"})"));
        AccountApi api(*m_client);
        const auto code =
            await<Result<WechatQrcode>>([&](auto done) { api.getWechatQrcode(60, this, done); });
        QVERIFY(code && code->ok());
        QCOMPARE(code->value().key, QStringLiteral("k/1"));
        // The answer names no lifetime, so the 60 comes from the value that was asked for.
        QCOMPARE(code->value().expireSeconds, 60);

        m_transport->answerData("GET /api/auth/wechat-qrcode-status/k%2F1",
                                json(R"({"is_scan":true})"));
        const auto status = await<Result<WechatScanStatus>>(
            [&](auto done) { api.getWechatQrcodeStatus(code->value().key, this, done); });
        QVERIFY(status && status->ok());
        QVERIFY(status->value().isScan);
        // A scan alone does not sign in; the answer has no token yet.
        QVERIFY(!status->value().signedIn());

        // Linking an account asks a different address, and its answer reports success where
        // signing in brings a token.
        m_transport->answerData("GET /api/auth/wechat-qrcode-bind-status/k%2F1",
                                json(R"({"is_scan":true,"success":true})"));
        const auto bind = await<Result<WechatScanStatus>>(
            [&](auto done) { api.getWechatQrcodeBindStatus(code->value().key, this, done); });
        QVERIFY(bind && bind->ok() && bind->value().linked());
    }

    // Both outcomes need the scan: signedIn also needs a token, and linked also needs success. The
    // rows with a token or success but no is_scan check that neither is accepted alone. A scan
    // still being processed is neither outcome.
    void scanStatusTellsEachOutcome_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("error");
        QTest::newRow("waiting") << QByteArray(R"({"is_scan":false})") << false << false << "";
        QTest::newRow("scanned, no token")
            << QByteArray(R"({"is_scan":true,"is_processing":true})") << false << false << "";
        QTest::newRow("signed in")
            << QByteArray(R"({"is_scan":true,"token":"t","user":{}})") << true << false << "";
        QTest::newRow("token before scan")
            << QByteArray(R"({"token":"t","user":{}})") << false << false << "";
        QTest::newRow("linked") << QByteArray(R"({"is_scan":true,"success":true})") << false << true
                                << "";
        QTest::newRow("success without scan")
            << QByteArray(R"({"success":true})") << false << false << "";
        QTest::newRow("error") << QByteArray(R"({"error":"二维码已过期"})") << false << false
                               << "二维码已过期";
    }

    void scanStatusTellsEachOutcome() {
        QFETCH(QByteArray, data);
        const WechatScanStatus status =
            WechatScanStatus::fromJson(QJsonDocument::fromJson(data).object());
        QTEST(status.signedIn(), "signedIn");
        QTEST(status.linked(), "linked");
        // A missing error compares as empty text, which is what the rows without an error expect.
        QTEST(status.error.value_or(QString()), "error");
    }

    // Uses the static readers directly, so no request is made. Amounts may come as numbers or as
    // text: "100" reads as 100.0 and "10.00" as 10.0.
    void billingAnswersAreRead() {
        const RechargeCenter recharge = BillingApi::rechargeCenterFromJson(json(
            R"({"rechargeRule":[{"id":1,"power":1000,"givePower":"100","sellPrice":"10.00","label":"热"},{"id":"b","sellPrice":"free"}]})"));
        QCOMPARE(recharge.rechargeRule.size(), 2);
        QCOMPARE(recharge.rechargeRule[0].sellPrice, 10.0);
        QCOMPARE(recharge.rechargeRule[0].givePower, 100.0);
        // A price that cannot be read becomes NaN, not 0, so it cannot pass for a free package.
        // NaN is unequal even to itself, so isnan is needed here.
        QVERIFY(std::isnan(recharge.rechargeRule[1].sellPrice));
        // Ids may be numbers or text and keep their kind.
        QCOMPARE(recharge.rechargeRule[1].id.toString(), QStringLiteral("b"));
        // The answer has no rechargeStatus, and a missing one means open; only an explicit false,
        // as below, closes recharging.
        QVERIFY(recharge.rechargeStatus);
        QVERIFY(!BillingApi::rechargeCenterFromJson(json(R"({"rechargeStatus":false})"))
                     .rechargeStatus);

        // The first billing has a level and a price given as text; the second has neither and
        // stays in the list with an empty level, which has to be tested before it is read. The
        // user's level "2" is text and becomes the number 2.
        const MembershipCenter membership = BillingApi::membershipCenterFromJson(json(
            R"({"plans":[{"id":"m","name":"月度","billing":[{"status":true,"level":{"name":"高级","level":2},"levelId":12,"salesPrice":"59.00"},{"status":false}]}],"userSubscription":{"level":{"level":"2"}}})"));
        QCOMPARE(membership.plans.size(), 1);
        QCOMPARE(membership.plans[0].billing.size(), 2);
        QCOMPARE(membership.plans[0].billing[0].level->level, 2);
        QCOMPARE(membership.plans[0].billing[0].salesPrice, 59.0);
        QVERIFY(!membership.plans[0].billing[1].level);
        QCOMPARE(membership.currentLevel, 2);
        QVERIFY(membership.membershipStatus);
        // Level text that is not a number gives 0.
        QCOMPARE(BillingApi::membershipCenterFromJson(
                     json(R"({"userSubscription":{"level":{"level":"vip"}}})"))
                     .currentLevel,
                 0);
    }

    // Follows one order through its three calls: the order id from the first answer goes into the
    // prepay body and into the query of the result request. The membership origin is sent as
    // "membership" in both.
    void ordersAndPaymentSendWechatPay() {
        m_transport->answerData("POST /api/membership/submitOrder",
                                json(R"({"orderId":"o1","orderNo":"N1"})"));
        m_transport->answerData("POST /api/pay/prepay", json(R"({"qrCode":{}})"));
        m_transport->answerData("GET /api/pay/getPayResult?orderId=o1&from=membership",
                                json(R"({"payStatus":0,"payState":1})"));
        BillingApi api(*m_client);

        const auto order = await<Result<PaymentOrder>>(
            [&](auto done) { api.submitMembershipOrder("monthly", 12, this, done); });
        QVERIFY(order && order->ok());
        // The answer names no amount, which reads as 0.
        QCOMPARE(order->value().orderAmount, 0.0);
        QCOMPARE(lastBody(), json(R"({"planId":"monthly","levelId":12,"payType":1})"));

        const auto prepay = await<Result<QString>>([&](auto done) {
            api.prepayOrder(order->value().orderId, OrderOrigin::Membership, this, done);
        });
        QVERIFY(prepay && prepay->ok());
        // A prepay answer without a code address is still a success with an empty text, so a
        // caller has to check for that before showing a QR code.
        QVERIFY(prepay->value().isEmpty());
        QCOMPARE(lastBody(), json(R"({"orderId":"o1","payType":1,"from":"membership"})"));

        const auto paid = await<Result<PayResult>>([&](auto done) {
            api.getRechargePayResult(order->value().orderId, OrderOrigin::Membership, this, done);
        });
        QVERIFY(paid && paid->ok());
        // payState 1 is enough to count as paid, even though payStatus is 0 in the same answer.
        QVERIFY(paid->value().paid);
    }

    void catalogueAsksWithTheClientId() {
        // The two answers differ only in the query, so the content that comes back shows whether
        // the client id was sent.
        m_transport->answerData("GET /api/ai-models/client-config?appKey=yunque-desktop",
                                json(R"({"llm":[{"model":"gpt-5.5"}]})"));
        // An array where an object belongs. It reads as an empty object and the call still
        // succeeds.
        m_transport->answerData("GET /api/ai-models/client-config", QJsonArray{1});
        CatalogApi api(*m_client);
        auto result = await<Result<QJsonObject>>(
            [&](auto done) { api.getClientModelConfig(CatalogApi::kClientId, this, done); });
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().value("llm").toArray().size(), 1);

        // An empty client id leaves the query out altogether instead of sending an empty appKey,
        // as the recorded request line confirms below.
        result = await<Result<QJsonObject>>(
            [&](auto done) { api.getClientModelConfig({}, this, done); });
        QVERIFY(result && result->ok());
        QVERIFY(result->value().isEmpty());
        QCOMPARE(lastLine(), QStringLiteral("GET /api/ai-models/client-config"));
    }

    // Paths are joined to the service address. Complete http, https and data addresses pass
    // through unchanged, and an empty address stays empty instead of becoming the service's root.
    void resolvesServicePicturePaths_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("absolute path") << "/uploads/a.png"
                                       << "https://service.test/uploads/a.png";
        QTest::newRow("relative path") << "uploads/a.png"
                                       << "https://service.test/uploads/a.png";
        // By the general URL rules "uploads" would be a host name here. The service means a path,
        // so the leading slashes count as one.
        QTest::newRow("two slashes") << "//uploads/a.png"
                                     << "https://service.test/uploads/a.png";
        QTest::newRow("https") << "https://cdn.test/a.png"
                               << "https://cdn.test/a.png";
        // The scheme is recognised in any case, but the address is handed back exactly as written.
        QTest::newRow("capital scheme") << "HTTPS://cdn.test/a.png"
                                        << "HTTPS://cdn.test/a.png";
        QTest::newRow("http") << "http://cdn.test/a.png"
                              << "http://cdn.test/a.png";
        QTest::newRow("data") << "data:image/png;base64,AA"
                              << "data:image/png;base64,AA";
        QTest::newRow("empty") << ""
                               << "";
    }

    void resolvesServicePicturePaths() {
        QFETCH(QString, address);
        // The base ends in a slash here, and the results still have a single slash at the joint.
        QTEST(ServiceAddress::resolveAvatarUrl(address, QUrl("https://service.test/")), "resolved");
    }

    void theEnvironmentOverridesTheBuiltInAddress() {
        // Surrounding spaces and the closing slash are removed, so that paths beginning with a
        // slash can be appended.
        qputenv("YUNQUE_CENTRAL_URL", " http://127.0.0.1:9999/ ");
        QCOMPARE(ServiceAddress::baseUrl(), QUrl("http://127.0.0.1:9999"));
        // Removed before the built-in address is read, since the variable would take precedence.
        qunsetenv("YUNQUE_CENTRAL_URL");
        // Checks only the form, so the built-in address can change without touching this test. The
        // prefix "http" accepts https as well.
        QVERIFY(ServiceAddress::baseUrl().scheme().startsWith(QLatin1String("http")));
        QVERIFY(!ServiceAddress::baseUrl().toString().endsWith(QLatin1Char('/')));
    }
};

QTEST_MAIN(ServiceApiTest)
#include "tst_service_api.moc"
