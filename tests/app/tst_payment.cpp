/*
 * Drives PaymentController without a network or real time: HeldServiceTransport keeps each request
 * until the test answers it by path, and ManualClock moves only when told to. A payment runs from
 * the two centres to an order, a prepay request for the QR code, polls for the result and a user
 * refresh. Because each step waits for its answer, the tests can look at the state between any two
 * of them and can deliver answers late, twice or not at all. The price, rate and amount rules are
 * static functions and are tested on their own.
 */
#include "AuthStore.h"
#include "HeldServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "ManualClock.h"
#include "MemorySecretStore.h"
#include "PaymentController.h"
#include "ServiceClient.h"
#include "ShownToasts.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

namespace {

const QUrl kBase(QStringLiteral("https://service.test"));
// The tests answer and count held requests by these paths, so they have to match what the client
// sends.
const QString kRechargeCenter = QStringLiteral("/api/recharge/center");
const QString kMembershipCenter = QStringLiteral("/api/membership/center");
const QString kSubmitRecharge = QStringLiteral("/api/recharge/submitRecharge");
const QString kSubmitCustom = QStringLiteral("/api/recharge/submitCustomRecharge");
const QString kSubmitMembership = QStringLiteral("/api/membership/submitOrder");
const QString kPrepay = QStringLiteral("/api/pay/prepay");
const QString kPayResult = QStringLiteral("/api/pay/getPayResult");
const QString kUserInfo = QStringLiteral("/api/user/info");

// Prices come as a number and as a string on purpose. The second package totals 3000 + 300 = 3300
// points for 30 yuan, while the cheapest, 1000 for 10, sets the rate of 100.
const QByteArray kPackages =
    R"({"rechargeRule":[)"
    R"({"id":1,"power":1000,"givePower":0,"sellPrice":10},)"
    R"({"id":2,"power":3000,"givePower":300,"sellPrice":"30.00","label":"热销"}],)"
    R"("rechargeExplain":"积分永久有效\n不可退款"})";
// Four entries of which two can be sold: one has status false and one has no level. Gold stands
// before silver, so a missing sort would show. The user already holds level 2.
const QByteArray kPlans =
    R"({"plans":[)"
    R"({"id":"p1","name":"月卡","billing":[)"
    R"({"status":true,"levelId":"l2","salesPrice":"49","level":{"name":"黄金会员","level":2}},)"
    R"({"status":false,"levelId":"l9","salesPrice":1,"level":{"name":"停售","level":9}},)"
    R"({"status":true,"levelId":"l1","salesPrice":19.9,"level":{"name":"白银会员","level":1}},)"
    R"({"status":true,"levelId":"lx","salesPrice":5}]}],)"
    R"("userSubscription":{"level":{"level":2}}})";

// The picture address lies one level down, under qrCode; an answer without it counts as an error
// even when the request succeeded.
QByteArray prepayAnswer(const QString &codeUrl) {
    return QJsonDocument(QJsonObject{{"qrCode", QJsonObject{{"code_url", codeUrl}}}})
        .toJson(QJsonDocument::Compact);
}

// Fills in just the two fields that the rate depends on.
RechargePackage package(double power, double price) {
    RechargePackage p;
    p.power = power;
    p.sellPrice = price;
    return p;
}

} // namespace

// The payment dialog's rules (points per yuan, the custom amount, membership options) and its
// flow on a hand-driven clock: order, QR code, the 2 s poll that does not wait, the 60 s limit,
// refreshing, going back, closing, and a paid order taken in exactly once.
class PaymentTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    MemorySecretStore m_secrets;
    std::unique_ptr<HeldServiceTransport> m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<AuthStore> m_auth;
    // Not rebuilt in init(), so activeTimers() counts over the whole class: a controller that left
    // a timer running would also upset the checks of later tests.
    ManualClock m_clock;

    // A controller past loading, with both centres answered.
    std::unique_ptr<PaymentController> openedController() {
        // The test still has to keep the transport, client and account alive while it uses the
        // controller. The first package is selected afterwards, so pay() can follow directly.
        auto payment = std::make_unique<PaymentController>(*m_client, m_auth.get(), m_clock);
        payment->open();
        m_transport->answerData(kRechargeCenter, kPackages);
        m_transport->answerData(kMembershipCenter, kPlans);
        return payment;
    }

    // Pays the selected package up to the shown QR code.
    void payUpToQr(PaymentController &payment, const QByteArray &order) {
        // Fits package orders only, because it answers the submitRecharge path. The dialog is busy
        // across both requests, while the state already turns to Paying when the order is
        // answered, before there is a QR code.
        payment.pay();
        QVERIFY(payment.busy());
        m_transport->answerData(kSubmitRecharge, order);
        QCOMPARE(payment.state(), PaymentController::State::Paying);
        QCOMPARE(payment.title(), QStringLiteral("微信扫码支付"));
        QVERIFY(payment.busy());
        m_transport->answerData(kPrepay, prepayAnswer("https://service.test/pay/qr/t1.png"));
        QVERIFY(!payment.busy());
        QCOMPARE(payment.qrUrl(), QStringLiteral("https://service.test/pay/qr/t1.png"));
    }

private slots:
    void init() {
        // An in-memory database starts empty for each test and needs no file to be removed.
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_transport = std::make_unique<HeldServiceTransport>();
        m_client = std::make_unique<ServiceClient>(*m_transport, [] { return kBase; });
        m_auth = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
        // No wait for hydration is needed: a sign-in made while the store is still reading its
        // saved token wins over it.
        m_auth->setAuth("token-pay", QJsonObject{{"username", "lark"}, {"power", 100}});
        ToastService::instance()->clear();
    }

    // The rate is points divided by price for the cheapest package with a usable price, rounded to
    // a whole number. Where no rate can be worked out, 100 is used.
    void pointsPerYuan_data() {
        QTest::addColumn<QList<RechargePackage>>("packages");
        QTest::addColumn<int>("rate");
        QTest::newRow("10 for 1000, 30 for 3300")
            << QList{package(1000, 10), package(3300, 30)} << 100;
        // 500 / 6 = 83.3 gives 83. The better offer of 3300 / 30 = 110 is ignored, so the custom
        // amount does not profit from a discount on a larger package.
        QTest::newRow("cheapest decides") << QList{package(3300, 30), package(500, 6)} << 83;
        // 700 / 6 = 116.7 gives 117; taking the second package would give 83.
        QTest::newRow("first of equal prices") << QList{package(700, 6), package(500, 6)} << 117;
        QTest::newRow("free package") << QList{package(1000, 0)} << 100;
        QTest::newRow("no package") << QList<RechargePackage>{} << 100;
        // NaN compares false with every number and could spoil a search for the smallest price.
        // The package is passed over, which leaves 900 / 10 = 90.
        QTest::newRow("price not a number")
            << QList{package(1000, std::nan("")), package(900, 10)} << 90;
        // A rate of 0 / 10 would credit nothing, so the fallback applies here too.
        QTest::newRow("no points") << QList{package(0, 10)} << 100;
    }
    void pointsPerYuan() {
        QFETCH(QList<RechargePackage>, packages);
        QFETCH(int, rate);
        QCOMPARE(PaymentController::pointsPerYuan(packages), rate);
    }

    // Rounding comes before the limits of 20 and 10000: 19.5 becomes 20 and is accepted, 19.4
    // becomes 19 and is refused.
    void customAmount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("hint");
        QTest::newRow("empty") << "" << false << "金额四舍五入取整（如 59.9 → 60），最低 20 元";
        QTest::newRow("spaces") << "  " << false << "金额四舍五入取整（如 59.9 → 60），最低 20 元";
        QTest::newRow("19.5 rounds up") << "19.5" << true << "实付 ¥20.00，到账 2000 积分";
        QTest::newRow("19.4 rounds down")
            << "19.4" << false << "最低充值 20 元（当前取整后为 19 元）";
        QTest::newRow("0") << "0" << false << "最低充值 20 元（当前取整后为 0 元）";
        QTest::newRow("59.9") << "59.9" << true << "实付 ¥60.00，到账 6000 积分";
        QTest::newRow("largest") << "10000" << true << "实付 ¥10000.00，到账 1000000 积分";
        // Becomes 10001 after rounding and is over the limit.
        QTest::newRow("above the largest") << "10000.6" << false << "单次最多充值 10000 元";
        // The hint speaks of 0 and not of -50, so a negative amount is raised to zero before it is
        // shown.
        QTest::newRow("negative") << "-50" << false << "最低充值 20 元（当前取整后为 0 元）";
    }
    void customAmount() {
        QFETCH(QString, typed);
        QFETCH(bool, valid);
        QFETCH(QString, hint);
        QCOMPARE(PaymentController::customAmount(typed).valid, valid);
        // The rate is passed in, here 100, so 59.9 reads as 60 yuan and 60 x 100 = 6000 points.
        QCOMPARE(PaymentController::customHint(typed, 100), hint);
    }

    void membershipOptionsAreOnSaleEntriesByLevel() {
        const MembershipCenter center =
            BillingApi::membershipCenterFromJson(QJsonDocument::fromJson(kPlans).object());
        const QList<MembershipOption> options = PaymentController::membershipOptions(center);
        // Dropped are the entry with status false and the one without a level.
        QCOMPARE(options.size(), 2);
        QCOMPARE(options.at(0).levelName, QStringLiteral("白银会员"));
        QCOMPARE(options.at(0).price, 19.9);
        QCOMPARE(options.at(1).levelName, QStringLiteral("黄金会员"));
        QCOMPARE(options.at(1).price, 49.0);
        // The plan's name is copied into each option, since the flat list no longer shows which
        // plan an entry came from.
        QCOMPARE(options.at(1).planName, QStringLiteral("月卡"));
    }

    void openingLoadsBothCentres() {
        auto payment = std::make_unique<PaymentController>(*m_client, m_auth.get(), m_clock);
        payment->open();
        QCOMPARE(payment->state(), PaymentController::State::Loading);
        QCOMPARE(payment->title(), QStringLiteral("会员开通 · 积分充值"));
        m_transport->answerData(kRechargeCenter, kPackages);
        // One answer is not enough: the dialog leaves Loading when both centres have answered.
        QCOMPARE(payment->state(), PaymentController::State::Loading);
        m_transport->answerData(kMembershipCenter, kPlans);
        QCOMPARE(payment->state(), PaymentController::State::Choosing);

        QCOMPARE(payment->rate(), 100);
        QVERIFY(payment->membershipVisible());
        const QVariantList packages = payment->packages();
        QCOMPARE(packages.size(), 2);
        // The first package is selected in advance, so the pay button works at once with its
        // price.
        QCOMPARE(packages.at(0).toMap().value("selected").toBool(), true);
        QCOMPARE(packages.at(1).toMap().value("total").toString(), QStringLiteral("3300 积分"));
        QCOMPARE(packages.at(1).toMap().value("give").toString(), QStringLiteral("含赠送 300"));
        QCOMPARE(packages.at(1).toMap().value("price").toString(), QStringLiteral("¥30.00"));
        QCOMPARE(payment->payButtonText(), QStringLiteral("微信支付 ¥10.00"));
        QVERIFY(payment->payEnabled());
        QCOMPARE(payment->rechargeExplain(), QStringLiteral("积分永久有效\n不可退款"));

        // Index 1 is gold because the options are sorted by level, although the answer lists it
        // first.
        const QVariantMap gold = payment->membershipOptionList().at(1).toMap();
        QCOMPARE(gold.value("border").toString(), QStringLiteral("#a855f7"));
        QCOMPARE(gold.value("glyph").toString(), QStringLiteral("💎"));

        // Choosing the custom amount takes the selection from the packages, and without a valid
        // amount the button is disabled.
        payment->chooseCustom();
        QCOMPARE(payment->payButtonText(), QStringLiteral("请输入有效金额"));
        QVERIFY(!payment->payEnabled());
        payment->setCustomText("88.5");
        // 88.5 is rounded to 89, and the button shows what will really be charged.
        QCOMPARE(payment->payButtonText(), QStringLiteral("微信支付 ¥89.00"));
        QVERIFY(payment->payEnabled());
        QCOMPARE(payment->packages().at(0).toMap().value("selected").toBool(), false);
    }

    // A failure counts as an answer too, so the dialog does not stay in Loading. The failed
    // packages are reported in a toast; the failed membership centre just hides its section.
    void failedCentresLeaveTheCustomAmount() {
        auto payment = std::make_unique<PaymentController>(*m_client, m_auth.get(), m_clock);
        payment->open();
        m_transport->fail(kRechargeCenter, "服务繁忙");
        m_transport->fail(kMembershipCenter, "服务繁忙");
        QCOMPARE(payment->state(), PaymentController::State::Choosing);
        QCOMPARE(shownToasts(), QStringList("error: 加载充值套餐失败"));
        QVERIFY(!payment->membershipVisible());
        QVERIFY(payment->packages().isEmpty());
        // With no packages to work it out from, the rate is the fallback of 100, which keeps the
        // custom amount usable.
        QCOMPARE(payment->rate(), 100);
        QCOMPARE(payment->payButtonText(), QStringLiteral("请选择套餐"));
        QVERIFY(!payment->payEnabled());
    }

    void brokenPackagesAreLeftOut() {
        auto payment = std::make_unique<PaymentController>(*m_client, m_auth.get(), m_clock);
        payment->open();
        // Each of the first five entries is broken in its own way: negative points, negative
        // price, a price that is no number, points far out of range, and no object at all. Only id
        // 5 is left, and it gives 600 / 6 = 100.
        m_transport->answerData(kRechargeCenter, R"({"rechargeRule":[)"
                                                 R"({"id":1,"power":-500,"sellPrice":5},)"
                                                 R"({"id":2,"power":100,"sellPrice":-1},)"
                                                 R"({"id":3,"power":100,"sellPrice":"免费"},)"
                                                 R"({"id":4,"power":1e300,"sellPrice":1},)"
                                                 R"("not an object",)"
                                                 R"({"id":5,"power":600,"sellPrice":6}]})");
        // An empty membership answer must not disturb the packages.
        m_transport->answerData(kMembershipCenter, "null");
        QCOMPARE(payment->packages().size(), 1);
        QCOMPARE(payment->rate(), 100);
        QCOMPARE(payment->payButtonText(), QStringLiteral("微信支付 ¥6.00"));
    }

    void aPaidOrderIsTakenInOnce() {
        auto payment = openedController();
        // Watches for the request to close, which has to come once and not before the account is
        // refreshed.
        QSignalSpy closing(payment.get(), &PaymentController::closeRequested);
        payment->selectPackage(1);
        payUpToQr(*payment, R"({"orderId":42,"orderNo":"YQ-42"})");
        QCOMPARE(payment->orderNo(), QStringLiteral("YQ-42"));
        // No orderAmount: the package's own price.
        QCOMPARE(payment->amountLine(), QStringLiteral("支付 ¥30.00，到账 3300 积分"));

        m_clock.advance(2000);
        QCOMPARE(m_transport->waiting(kPayResult), 1);
        // Unpaid by both fields, so polling goes on.
        m_transport->answerData(kPayResult, R"({"payStatus":0,"payState":0})");
        m_clock.advance(2000);
        // A failed poll says nothing about the payment: the order stays open and no toast appears.
        m_transport->fail(kPayResult, "网络繁忙");
        QCOMPARE(payment->state(), PaymentController::State::Paying);

        // Two polls overlap; both say paid (by payState alone): one refresh, one toast.
        m_clock.advance(4000);
        // Four seconds cover two poll ticks, and the second is sent although the first has no
        // answer yet.
        QCOMPARE(m_transport->waiting(kPayResult), 2);
        m_transport->answerData(kPayResult, R"({"payStatus":0,"payState":1})");
        m_transport->answerData(kPayResult, R"({"payStatus":1,"payState":1})");
        // The second paid answer must not start another refresh; otherwise the toast and the
        // closing would come twice as well.
        QCOMPARE(m_transport->waiting(kUserInfo), 1);
        // Success is announced after the refresh, so the user sees the new balance when the dialog
        // says the points have arrived.
        QVERIFY(shownToasts().isEmpty());
        QCOMPARE(closing.count(), 0);
        m_transport->answerData(kUserInfo, R"({"username":"lark","power":3400})");
        // The answer has no spendablePower, so the account's merge takes it from power.
        QCOMPARE(m_auth->userMap().value("spendablePower").toInt(), 3400);
        QCOMPARE(shownToasts(), QStringList("success: 充值成功，积分已到账 🎉"));
        QCOMPARE(closing.count(), 1);
        // Nothing may be left running after success, or polls for a finished order would go on.
        QCOMPARE(m_clock.activeTimers(), 0);
        m_clock.advance(10000);
        QCOMPARE(m_transport->waiting(kPayResult), 0);
    }

    void anUnpaidOrderExpiresAndRefreshes() {
        auto payment = openedController();
        payUpToQr(*payment, R"({"orderId":"o-7","orderNo":"YQ-7","orderAmount":"10.00"})");

        m_clock.advance(PaymentController::kQrLifetimeMs);
        QCOMPARE(payment->state(), PaymentController::State::Expired);
        // 60 s at one poll every 2 s makes 30, so the poll due at the very end is still sent.
        QCOMPARE(m_transport->waiting(kPayResult), 30);
        // Empties the queue, so that a new entry after the next advance could only come from a
        // poll that was not stopped.
        while (m_transport->waiting(kPayResult) > 0)
            m_transport->answerData(kPayResult, R"({"payStatus":0})");
        m_clock.advance(10000);
        QCOMPARE(m_transport->waiting(kPayResult), 0);
        // Counts everything held, not just prepay requests. The one request more after refreshQr()
        // is then the new prepay.
        const int prepays = int(m_transport->held.size());

        payment->refreshQr();
        QCOMPARE(payment->state(), PaymentController::State::Paying);
        QVERIFY(payment->busy());
        QCOMPARE(int(m_transport->held.size()), prepays + 1);
        // Refreshing asks for a new code for the same order. A second order could be paid as well
        // as the first.
        QVERIFY(m_transport->held.last().body.contains("\"orderId\":\"o-7\""));
        QVERIFY(m_transport->held.last().body.contains("\"from\":\"recharge\""));
        m_transport->fail(kPrepay, QStringLiteral("订单已关闭"));
        // QR trouble is shown in place of the code, where the user can try again, and not as a
        // toast.
        QCOMPARE(payment->qrError(), QStringLiteral("订单已关闭"));
        QVERIFY(shownToasts().isEmpty());

        payment->refreshQr();
        // The request succeeds but brings no picture address. That is treated as an error, and no
        // poll starts without a code to scan.
        m_transport->answerData(kPrepay, R"({"qrCode":{}})");
        QCOMPARE(payment->qrError(), QStringLiteral("未获取到支付二维码，请重试或联系客服"));
        QCOMPARE(m_clock.activeTimers(), 0);

        payment->refreshQr();
        m_transport->answerData(kPrepay, prepayAnswer("https://service.test/pay/qr/t2.png"));
        // A good code clears the earlier error and starts the poll again.
        QCOMPARE(payment->qrError(), QString());
        m_clock.advance(2000);
        QCOMPARE(m_transport->waiting(kPayResult), 1);

        // The picture does not load: a clear text and no more polling.
        payment->qrPictureFailed();
        QVERIFY(payment->qrError().contains(QStringLiteral("无法显示")));
        QCOMPARE(m_clock.activeTimers(), 0);
    }

    void backAndCloseStopThePoll() {
        auto payment = openedController();
        payUpToQr(*payment, R"({"orderId":5,"orderNo":"YQ-5"})");
        // Leaves one poll unanswered, to be answered after the order has been given up.
        m_clock.advance(2000);
        payment->back();
        QCOMPARE(payment->state(), PaymentController::State::Choosing);
        // Going back forgets the order but keeps the chosen package, as the button text shows.
        QCOMPARE(payment->orderNo(), QString());
        QCOMPARE(payment->payButtonText(), QStringLiteral("微信支付 ¥10.00"));
        QCOMPARE(m_clock.activeTimers(), 0);
        // A paid answer for the forgotten order changes nothing.
        m_transport->answerData(kPayResult, R"({"payStatus":1})");
        QCOMPARE(m_transport->waiting(kUserInfo), 0);

        payUpToQr(*payment, R"({"orderId":6,"orderNo":"YQ-6"})");
        m_clock.advance(2000);
        // Takes the same late answer as above, this time against a closed dialog.
        payment->close();
        QCOMPARE(payment->state(), PaymentController::State::Closed);
        QCOMPARE(m_clock.activeTimers(), 0);
        // Closing also empties the loaded packages, so old prices are not kept for the next
        // opening.
        QVERIFY(payment->packages().isEmpty());
        m_transport->answerData(kPayResult, R"({"payStatus":1})");
        QCOMPARE(m_transport->waiting(kUserInfo), 0);
        QVERIFY(shownToasts().isEmpty());
    }

    void customRechargeSendsTheRoundedAmount() {
        auto payment = openedController();
        payment->chooseCustom();
        payment->setCustomText("59.9");
        payment->pay();
        // The service gets the rounded 60 and not the typed 59.9, the same figure the dialog
        // showed.
        QVERIFY(m_transport->held.last().body.contains("\"amount\":60"));
        // Custom amounts have their own submit path, so payUpToQr() cannot be used here.
        m_transport->answerData(kSubmitCustom,
                                R"({"orderId":9,"orderNo":"YQ-9","orderAmount":60})");
        QCOMPARE(payment->amountLine(), QStringLiteral("支付 ¥60.00，到账 6000 积分"));
    }

    // Holds whole envelopes with their code, so failures of the service and unusable data under a
    // success code go through the same test.
    void orderFailures_data() {
        QTest::addColumn<QByteArray>("envelope");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << QByteArray(R"({"code":40000,"message":"充值已关闭"})")
                                 << "充值已关闭";
        // The client's own text for a failure without message.
        QTest::newRow("no text") << QByteArray(R"({"code":40000})") << "请求失败";
        // The code reports success, but without an order id nothing can be paid or polled.
        QTest::newRow("no order id")
            << QByteArray(R"({"code":20000,"data":{"orderNo":"x"}})") << "服务返回的数据不完整";
        // An amount below zero is refused before any QR code is asked for.
        QTest::newRow("negative amount")
            << QByteArray(R"({"code":20000,"data":{"orderId":1,"orderAmount":-10}})")
            << "订单金额异常，请联系客服";
    }
    void orderFailures() {
        QFETCH(QByteArray, envelope);
        QFETCH(QString, text);
        auto payment = openedController();
        payment->pay();
        m_transport->answer(kSubmitRecharge, envelope);
        QCOMPARE(shownToasts(), QStringList("error: " + text));
        // After each failure the dialog is back where it was: the user can pay again, and no
        // prepay went out for an order that does not exist.
        QVERIFY(!payment->busy());
        QCOMPARE(payment->state(), PaymentController::State::Choosing);
        QVERIFY(payment->payEnabled());
        QCOMPARE(m_transport->waiting(kPrepay), 0);
    }

    // The levels are compared before anything is sent. The user holds level 2, so silver at level
    // 1 is refused and gold at level 2 is allowed.
    void aLowerLevelCannotBeBought() {
        auto payment = openedController();
        QSignalSpy refused(payment.get(), &PaymentController::cannotBuy);
        const int sent = int(m_transport->held.size());
        payment->chooseOption(0);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(),
                 QStringLiteral("您当前已是更高等级会员，无法重复购买「白银会员」。"));
        // The refusal is decided locally; the count shows that no request left.
        QCOMPARE(int(m_transport->held.size()), sent);

        // The same level may be bought again; the order has no amount, so the option's price.
        payment->chooseOption(1);
        QCOMPARE(refused.count(), 1);
        QVERIFY(payment->busy());
        // Busy covers both kinds of order, and this flag tells them apart: a membership order must
        // not look like a recharge in progress.
        QVERIFY(!payment->submittingRecharge());
        QVERIFY(m_transport->held.last().body.contains("\"levelId\":\"l2\""));
        m_transport->answerData(kSubmitMembership, R"({"orderId":11,"orderNo":"YQ-11"})");
        // Prepay and poll are shared with recharges; the "from" field tells the service which kind
        // of order it is.
        QVERIFY(m_transport->held.last().body.contains("\"from\":\"membership\""));
        m_transport->answerData(kPrepay, prepayAnswer("https://service.test/q.png"));
        QCOMPARE(payment->amountLine(), QStringLiteral("支付 ¥49.00，开通「黄金会员」"));
        m_clock.advance(2000);
        m_transport->answerData(kPayResult, R"({"payStatus":1})");
        m_transport->answerData(kUserInfo, R"({"membershipLevel":{"name":"黄金会员","level":2}})");
        // The success text depends on the kind of order as well, and it too comes after the user
        // refresh.
        QCOMPARE(shownToasts(), QStringList("success: 会员开通成功 🎉"));
    }
};

QTEST_MAIN(PaymentTest)
#include "tst_payment.moc"
