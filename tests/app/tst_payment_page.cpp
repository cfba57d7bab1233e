/*
 * Runs the real application window against a scripted local HTTP server and checks what the
 * payment dialog shows when its QR address returns a web page. Setup opens an in-memory store,
 * scripts the answers, points the application at the server and only then loads the QML. The
 * single test then walks through one payment: open, choose, pay, retry, go back, close. It sees
 * the application through named items, the controller's state and the server's list of requests.
 * Teardown destroys the window before the objects it was built on.
 */
#include "EventBus.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "NetworkAccess.h"
#include "PaymentController.h"
#include "QuickItems.h"
#include "Router.h"
#include "ScriptedServiceServer.h"
#include "ShownToasts.h"
#include "SignedInSession.h"
#include "ThemeStore.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins have to be named in the program, or the linker may drop them and
// the imports in the QML would fail at load time.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

// The payment dialog in the window against a service that answers oddly: the membership
// centre fails (its section stays hidden), and the payment QR address gives a web page instead
// of a picture: the QR area says so in words, polling stops, and "刷新二维码" asks again.
class PaymentPageTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, which matters here: storage is built on a pointer to
    // the values, and theme and session on a pointer to the storage. The server comes first and so
    // goes last.
    ScriptedServiceServer m_server;
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<SignedInSession> m_session;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Owned by the engine, so it is valid only between loading and the engine's reset.
    QQuickWindow *m_window = nullptr;

    QQuickItem *item(const QString &name) const {
        // Popups live beside the content, under the window's root item.
        QQuickItem *root = m_window->contentItem()->parentItem();
        return findVisibleItem(root ? root : m_window->contentItem(), name);
    }
    // Looks the dialog up afresh on each call and gives null while it does not exist, so a test
    // has to wait for a non-null result before reading the state.
    PaymentController *payment() const {
        QObject *dialog = m_window->findChild<QObject *>("paymentDialog");
        return dialog ? dialog->property("controller").value<PaymentController *>() : nullptr;
    }
    // Clicks the centre of the item, converted to window coordinates. If no visible item has the
    // name, the failure message shows that name and no click is sent.
    void click(const QString &name) {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(
            m_window, Qt::LeftButton, {},
            target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // Matches by prefix so that a query does not matter: "/api/pay/getPayResult" also counts
    // "/api/pay/getPayResult?orderId=77&from=recharge".
    int requestsTo(const QByteArray &prefix) const {
        return int(
            std::count_if(m_server.requests.cbegin(), m_server.requests.cend(),
                          [&](const auto &request) { return request.target.startsWith(prefix); }));
    }
    // The wait comes before the check of the directory, so a run without screenshots keeps the
    // same timing.
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        QTest::qWait(300);
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase() {
        // Installed before anything loads, so that complaints raised while the QML is being loaded
        // are collected too.
        qInstallMessageHandler(collectQmlProblems);
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_theme = std::make_unique<ThemeStore>(m_storage.get());
        m_session = std::make_unique<SignedInSession>(m_storage.get());
        const QByteArray base = m_server.baseUrl().toString().toUtf8();
        // Has to be set before the window loads, or its first requests would go to the built-in
        // address.
        qputenv("YUNQUE_CENTRAL_URL", base);
        // These numbers return as text later: sellPrice 10 becomes "¥10.00", and power 1000 plus
        // givePower 100 becomes 1100 points.
        m_server.script("/api/recharge/center", 200,
                        R"({"code":20000,"data":{"rechargeRule":[)"
                        R"({"id":1,"power":1000,"givePower":100,"sellPrice":10}]}})");
        m_server.script("/api/membership/center", 500, R"({"code":50000,"message":"维护中"})");
        m_server.script("/api/recharge/submitRecharge", 200,
                        R"({"code":20000,"data":{"orderId":77,"orderNo":"YQ-77"}})");
        m_server.script("/api/pay/prepay", 200,
                        "{\"code\":20000,\"data\":{\"qrCode\":{\"code_url\":\"" + base +
                            "/pay/qr/77.png\"}}}");
        // Status 200 makes the download itself succeed, so the failure appears only when the body
        // is decoded as a picture.
        m_server.script("/pay/qr/77.png", 200, "<html>not a picture</html>", "text/html");
        // The order stays unpaid, so polling cannot end because of a payment.
        m_server.script("/api/pay/getPayResult?orderId=77&from=recharge", 200,
                        R"({"code":20000,"data":{"payStatus":0}})");

        // Chosen before the engine exists, so the window opens on the support page; true replaces
        // the current history entry.
        Router::instance()->navigate("/support", true);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        // A QML error leaves this list empty, and constFirst() below needs at least one element.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void aQrAddressThatIsNoPictureSaysSo() {
        EventBus::instance()->raise(EventBus::openWechatRecharge);
        QTRY_VERIFY(payment());
        QTRY_COMPARE_WITH_TIMEOUT(payment()->state(), PaymentController::State::Choosing, 10000);
        QVERIFY(!item("membershipSection"));
        QVERIFY(item("packageCard0"));
        QCOMPARE(item("payButton")->property("text").toString(), QStringLiteral("微信支付 ¥10.00"));

        click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(item("payQrError"), 10000);
        QCOMPARE(item("payQrError")->property("text").toString(),
                 QStringLiteral("支付二维码无法显示，请刷新二维码或联系客服"));
        QVERIFY(!item("payQrPicture"));
        QCOMPARE(item("payAmountLine")->property("text").toString(),
                 QStringLiteral("支付 ¥10.00，到账 1100 积分"));
        saveScreenshot("payment-qr-broken");

        // No more polling for a code nobody can scan.
        const int polls = requestsTo("/api/pay/getPayResult");
        // One whole interval plus half a second: a poll that was still scheduled would arrive in
        // this time and change the count.
        QTest::qWait(PaymentController::kPollIntervalMs + 500);
        QCOMPARE(requestsTo("/api/pay/getPayResult"), polls);

        // Counted before the click, so that exactly one new prepay request is proved. The server
        // gives the same web page again, so the error has to come back.
        const int prepays = requestsTo("/api/pay/prepay");
        click("payQrRetryButton");
        QTRY_COMPARE(requestsTo("/api/pay/prepay"), prepays + 1);
        QTRY_VERIFY(item("payQrError"));

        click("payBackButton");
        QTRY_COMPARE(payment()->state(), PaymentController::State::Choosing);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_COMPARE(payment()->state(), PaymentController::State::Closed);

        // The picture's own decoding complaint is expected; nothing else may be printed.
        QStringList problems = std::exchange(qmlProblems(), {});
        // The exchange above also empties the shared list. Lines naming the QR picture are
        // dropped, and one remaining line is enough to fail.
        problems.removeIf([](const QString &line) { return line.contains("/pay/qr/77.png"); });
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void cleanupTestCase() {
        // Destroys the window and its QML objects while the session, theme and storage still
        // exist.
        m_engine.reset();
        // Close the kept-alive connections to the scripted server while both still exist, so
        // that the network thread has nothing left to report when the program ends.
        NetworkAccess::manager()->clearConnectionCache();
        QTest::qWait(100);
        qInstallMessageHandler(nullptr);
    }
};

QTEST_MAIN(PaymentPageTest)
#include "tst_payment_page.moc"
