/*
 * Drives WechatQrFlow through a ServiceClient and an AuthStore while the transport holds requests
 * until a test answers them and the clock moves only when a test advances it. init() rebuilds the
 * storage, transport, client and auth store before each test, and startedFlow() takes a run to the
 * point where its code has arrived. From there a test advances time to make polls, answers or
 * fails them, and reads the state, texts, toasts and token. Order matters: a status request exists
 * only once the clock has passed a poll interval, so its answer has to come after an advance.
 */
#include "AuthStore.h"
#include "HeldServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "ManualClock.h"
#include "MemorySecretStore.h"
#include "ServiceClient.h"
#include "ShownToasts.h"
#include "WechatQrFlow.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

const QUrl kBase(QStringLiteral("https://service.test"));

const QString kCode = QStringLiteral("/api/auth/wechat-qrcode");
// The key from the code answer is appended to this prefix, as in `kStatus + "k1"`. Tests that pass
// the bare prefix mean the status requests of whatever key.
const QString kStatus = QStringLiteral("/api/auth/wechat-qrcode-status/");
const QString kBindStatus = QStringLiteral("/api/auth/wechat-qrcode-bind-status/");

} // namespace

// The WeChat QR flow as a state machine on a hand-driven clock: every state of the table, the
// 2 s poll that does not wait, expiry, and answers that arrive after the run ended.
class WechatQrFlowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    MemorySecretStore m_secrets;
    std::unique_ptr<HeldServiceTransport> m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<AuthStore> m_auth;
    // init() does not replace the clock, so its time runs on from test to test. Tests rely only on
    // how far they advance it, and the checks for no active timers need earlier flows to have left
    // none behind.
    ManualClock m_clock;

    // Returns a flow whose code answer, with key k1 and the given lifetime, has been delivered.
    // The clock has not moved by then, so polling and expiry are both counted from the return of
    // this call.
    std::unique_ptr<WechatQrFlow> startedFlow(WechatQrFlow::Variant variant, int expireSeconds) {
        auto flow = std::make_unique<WechatQrFlow>(*m_client, m_auth.get(), m_clock);
        flow->setVariant(variant);
        flow->start();
        // QCOMPARE leaves the enclosing function with a bare `return;` on failure, which does not
        // compile in a function that returns a pointer. The lambda gives it a void function to
        // leave; a failure is still recorded, but the helper runs on.
        [&] { QCOMPARE(flow->state(), WechatQrFlow::State::Loading); }();
        const QJsonObject code{{"url", "https://service.test/qr/k1.png"},
                               {"key", "k1"},
                               {"expire_seconds", expireSeconds}};
        m_transport->answerData(kCode, QJsonDocument(code).toJson(QJsonDocument::Compact));
        return flow;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so requests held for one
    // case are not there for the next.
    void init() {
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_transport = std::make_unique<HeldServiceTransport>();
        m_client = std::make_unique<ServiceClient>(*m_transport, [] { return kBase; });
        m_auth = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
        // The toast service is one instance for the whole process; without this, toasts of an
        // earlier test would show up in the exact list comparisons.
        ToastService::instance()->clear();
    }

    void scanThenConfirmSignsIn() {
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 60);
        QSignalSpy finished(flow.get(), &WechatQrFlow::finished);
        QCOMPARE(flow->state(), WechatQrFlow::State::Waiting);
        QCOMPARE(flow->qrUrl(), QStringLiteral("https://service.test/qr/k1.png"));
        QCOMPARE(flow->statusText(), QStringLiteral("请用微信扫一扫上方二维码"));
        QCOMPARE(flow->hintText(), QStringLiteral("扫码后按公众号提示点击「确认授权」即可登录"));
        QCOMPARE(flow->pictureDescription(), QStringLiteral("微信登录二维码"));

        m_clock.advance(2000);
        QCOMPARE(m_transport->waiting(kStatus + "k1"), 1);
        m_transport->answerData(kStatus, R"({"is_scan":false,"is_processing":false})");
        QCOMPARE(flow->state(), WechatQrFlow::State::Waiting);

        // Scanned but not yet confirmed: the after-scan text, and the poll goes on.
        m_clock.advance(2000);
        m_transport->answerData(kStatus, R"({"is_scan":true,"is_processing":true})");
        QCOMPARE(flow->state(), WechatQrFlow::State::Scanned);
        QCOMPARE(flow->statusText(), QStringLiteral("已扫码，请在微信中点击「确认授权」完成登录"));
        QCOMPARE(flow->hintText(), QString());
        m_clock.advance(2000);
        // The end of processing alone does not complete the run: with no token in the answer the
        // flow stays in Scanned and must go on polling.
        m_transport->answerData(kStatus, R"({"is_scan":true,"is_processing":false})");
        QCOMPARE(flow->state(), WechatQrFlow::State::Scanned);

        m_clock.advance(2000);
        m_transport->answerData(kStatus,
                                R"({"is_scan":true,"token":"token-wx","user":{"username":"wx"}})");
        QCOMPARE(flow->state(), WechatQrFlow::State::Done);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_auth->token(), QStringLiteral("token-wx"));
        QCOMPARE(shownToasts(), QStringList("success: 登录成功"));
        // Neither the poll nor the expiry timer may outlive a completed run.
        QCOMPARE(m_clock.activeTimers(), 0);
    }

    void thePollDoesNotWaitAndActsOnSuccessOnce() {
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 60);
        QSignalSpy finished(flow.get(), &WechatQrFlow::finished);
        // Polls fall due at 2, 4 and 6 s. None has been answered, yet all three are sent, so
        // several answers of one run can arrive after each other.
        m_clock.advance(6000);
        QCOMPARE(m_transport->waiting(kStatus), 3);
        const char *success = R"({"is_scan":true,"token":"token-wx","user":{"username":"wx"}})";
        m_transport->answerData(kStatus, success);
        // The first success ended the run. A second success must not sign in or emit finished
        // again, and the late error must not turn Done into Expired or add a toast.
        m_transport->answerData(kStatus, success);
        m_transport->answerData(kStatus, R"({"error":"二维码已过期，请刷新"})");
        QCOMPARE(finished.count(), 1);
        QCOMPARE(flow->state(), WechatQrFlow::State::Done);
        QCOMPARE(shownToasts(), QStringList("success: 登录成功"));
    }

    void expiresAfterItsOwnSecondsAndStopsPolling() {
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 30);
        m_clock.advance(29'999);
        QCOMPARE(flow->state(), WechatQrFlow::State::Waiting);
        const int polls = m_transport->waiting(kStatus);
        // One poll every 2 s from 2 s to 28 s makes 14. A fifteenth would fall due at 30 s, the
        // same moment as expiry, and the count below shows that it must not be sent.
        QCOMPARE(polls, 14);
        m_clock.advance(1);
        QCOMPARE(flow->state(), WechatQrFlow::State::Expired);
        m_clock.advance(10'000);
        QCOMPARE(m_transport->waiting(kStatus), polls);
        // "刷新二维码" asks for a new code.
        flow->start();
        QCOMPARE(flow->state(), WechatQrFlow::State::Loading);
        QCOMPARE(flow->qrUrl(), QString());
        QCOMPARE(m_transport->waiting(kCode), 1);
    }

    // Each row is the reply to the first poll. With `fails` the answer is the message of a failed
    // request, otherwise it is the JSON body of a successful one.
    void statusOutcomes_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<WechatQrFlow::State>("state");
        QTest::addColumn<QStringList>("toasts");
        // This message speaks of neither a timeout nor expiry, so it is the error field itself
        // that ends the run, and its text is shown as a toast.
        QTest::newRow("error field")
            << false << R"({"error":"二维码无效，请刷新"})" << WechatQrFlow::State::Expired
            << QStringList("error: 二维码无效，请刷新");
        // A failed poll ends the run only if its message speaks of a timeout or of expiry, and
        // then without a toast. Another failure, such as the network row below, leaves the run
        // waiting for the next poll.
        QTest::newRow("failure mentioning a timeout")
            << true << "请求超时" << WechatQrFlow::State::Expired << QStringList();
        QTest::newRow("failure mentioning expiry")
            << true << "登录已过期" << WechatQrFlow::State::Expired << QStringList();
        QTest::newRow("other failure is ignored")
            << true << "网络错误" << WechatQrFlow::State::Waiting << QStringList();
        QTest::newRow("scan without a token")
            << false << R"({"is_scan":true})" << WechatQrFlow::State::Scanned << QStringList();
        // A token counts only together with is_scan; without the flag the answer changes nothing
        // and nobody is signed in.
        QTest::newRow("token without the scan flag")
            << false << R"({"token":"t","user":{"username":"wx"}})" << WechatQrFlow::State::Waiting
            << QStringList();
    }

    void statusOutcomes() {
        QFETCH(bool, fails);
        QFETCH(QString, answer);
        QFETCH(WechatQrFlow::State, state);
        QFETCH(QStringList, toasts);
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 60);
        m_clock.advance(2000);
        if (fails)
            m_transport->fail(kStatus, answer);
        else
            m_transport->answerData(kStatus, answer.toUtf8());
        QCOMPARE(flow->state(), state);
        QCOMPARE(shownToasts(), toasts);
        QVERIFY(!m_auth->isAuthenticated());
        // The first poll has been answered, so the count after another 2 s shows whether the run
        // lives on: one new request in Waiting or Scanned, none after Expired.
        const bool ended = state == WechatQrFlow::State::Expired;
        m_clock.advance(2000);
        QCOMPARE(m_transport->waiting(kStatus), ended ? 0 : 1);
    }

    void codeRequestFailureOffersRetry() {
        WechatQrFlow flow(*m_client, m_auth.get(), m_clock);
        flow.start();
        m_transport->fail(kCode, "二维码请求过多，请稍后再试");
        QCOMPARE(flow.state(), WechatQrFlow::State::NoCode);
        QCOMPARE(flow.qrUrl(), QString());
        QCOMPARE(shownToasts(), QStringList("error: 二维码请求过多，请稍后再试"));
        // Without a code there is no key to ask about, so even five poll intervals must pass
        // without a status request.
        m_clock.advance(10'000);
        QCOMPARE(m_transport->waiting(kStatus), 0);
        flow.start(); // "重新获取"
        QCOMPARE(flow.state(), WechatQrFlow::State::Loading);
        QCOMPARE(m_transport->waiting(kCode), 1);
    }

    void answersAfterCancellingAreIgnored() {
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 60);
        // Leaves two polls, from 2 s and 4 s, unanswered at the moment of cancelling.
        m_clock.advance(4000);
        flow->cancel();
        m_transport->answerData(kStatus,
                                R"({"is_scan":true,"token":"token-wx","user":{"username":"wx"}})");
        m_transport->answerData(kStatus, R"({"error":"x"})");
        // Cancelling does not move the flow to another state; it only cuts the run off from its
        // answers and timers.
        QCOMPARE(flow->state(), WechatQrFlow::State::Waiting);
        QVERIFY(!m_auth->isAuthenticated());
        QCOMPARE(shownToasts(), QStringList());
        m_clock.advance(10'000);
        QCOMPARE(m_transport->waiting(kStatus), 0);
    }

    void aNewRunIgnoresTheOldRunsAnswers() {
        WechatQrFlow flow(*m_client, m_auth.get(), m_clock);
        flow.start();
        flow.start();
        // Two code requests are held, and this answer belongs to the first run. Were it accepted,
        // the state would leave Loading and the flow would show the old picture.
        m_transport->answerData(kCode, R"({"url":"old.png","key":"old"})");
        QCOMPARE(flow.state(), WechatQrFlow::State::Loading);
        m_transport->answerData(kCode, R"({"url":"new.png","key":"new"})");
        QCOMPARE(flow.qrUrl(), QStringLiteral("new.png"));
        // Without expire_seconds the code lasts 60 s.
        m_clock.advance(59'999);
        QCOMPARE(flow.state(), WechatQrFlow::State::Waiting);
        m_clock.advance(1);
        QCOMPARE(flow.state(), WechatQrFlow::State::Expired);
    }

    void destroyingTheFlowStopsItsRun() {
        auto flow = startedFlow(WechatQrFlow::Variant::SignIn, 60);
        m_clock.advance(2000);
        flow.reset();
        // Lets the event loop run, so that work queued by the destruction is done before the
        // answer comes in for a flow that no longer exists.
        QTest::qWait(10);
        m_transport->answerData(kStatus, R"({"error":"x"})");
        QCOMPARE(m_clock.activeTimers(), 0);
        QCOMPARE(shownToasts(), QStringList());
    }

    void linkingVariant() {
        // Linking needs an account that is already signed in. Its token must still be the same at
        // the end, since this variant adds WeChat to the account and does not sign in anew.
        m_auth->setAuth("token-abc", QJsonObject{{"username", "lark"}});
        auto flow = startedFlow(WechatQrFlow::Variant::Link, 60);
        QSignalSpy finished(flow.get(), &WechatQrFlow::finished);
        QCOMPARE(flow->pictureDescription(), QStringLiteral("微信关联二维码"));
        QCOMPARE(flow->statusText(), QStringLiteral("用微信扫一扫，把微信关联到当前账号"));
        QCOMPARE(flow->hintText(), QStringLiteral("扫码后按公众号提示点击「确认授权」即可"));
        m_clock.advance(2000);
        QCOMPARE(m_transport->waiting(kBindStatus + "k1"), 1);
        m_transport->answerData(kBindStatus, R"({"is_scan":true,"is_processing":true})");
        QCOMPARE(flow->statusText(), QStringLiteral("已扫码，请在微信中点击「确认授权」完成关联"));
        m_clock.advance(2000);
        // Here `success` completes the run, where signing in needs a token.
        m_transport->answerData(kBindStatus, R"({"is_scan":true,"success":true})");
        QCOMPARE(flow->state(), WechatQrFlow::State::Done);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(shownToasts(), QStringList("success: 微信关联成功"));
        // The linked account is fetched again.
        QCOMPARE(m_transport->waiting("/api/user/info"), 1);
        QCOMPARE(m_auth->token(), QStringLiteral("token-abc"));
    }
};

QTEST_MAIN(WechatQrFlowTest)
#include "tst_wechat_qr_flow.moc"
