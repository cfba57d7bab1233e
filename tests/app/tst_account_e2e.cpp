/*
 * Plays one user's session in the program's real window, from registration through payments,
 * profile changes and the light theme to a change of account. The slots run in declaration order
 * and build on each other: the account registered first, its balance and its membership carry over
 * until the sign-out. initTestCase() makes sure the credential store can be written before it
 * starts the service and the window. The phone's part is played over HTTP, by requesting the
 * addresses the service prints, while the window has to find out about the result by itself.
 */
#include "AccountLogModel.h"
#include "AppWindowFixture.h"
#include "EventBus.h"
#include "Ids.h"
#include "KeychainSecretStore.h"
#include "NetworkAccess.h"
#include "PaymentController.h"
#include "Router.h"
#include "ServiceProcess.h"
#include "ShownToasts.h"
#include "UserCenter.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be imported into the executable by name, or the QML engine
// cannot load them.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

// The account area from the user's side, against a real yunque-service and the system's
// credential store: the status bar and the user centre, a package recharged and paid through
// the simulated pay address (points and the account log follow), a membership bought (the badge
// follows), sign-out (the token leaves the credential store) and another account signing in
// without a restart.
class AccountEndToEndTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed from the bottom up, so the window goes before the credential store,
    // the data folder and the service it uses.
    ServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<KeychainSecretStore> m_keychain;
    std::unique_ptr<AppWindowFixture> m_app;

    // Leans towards true: a failed read and one without an answer in 5 seconds both count as held.
    // A wait for the token to disappear therefore passes only on a successful read that finds
    // nothing.
    bool storedSecret(const QString &name) {
        QObject context;
        std::optional<bool> held;
        m_keychain->read(name, &context, [&held](Result<SecretValue> read) {
            held = !read.ok() || read.value().has_value();
        });
        // The timeout is tested first, so an optional without a value is never dereferenced.
        return !QTest::qWaitFor([&held] { return held.has_value(); }, 5000) || *held;
    }

    // Clicks the tab bar at a fraction of its width and half its height: 0.5 on a bar 300 wide
    // hits x = 150.
    void chooseTab(qreal fraction) {
        QQuickItem *tabs = m_app->item("signInTabs");
        QVERIFY(tabs);
        QTest::mouseClick(
            m_app->window, Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() * fraction, tabs->height() / 2)).toPoint());
    }

    // Needs the signed-out window and ends with the new account signed in, as registering signs in
    // by itself. A failed check leaves only this helper, and the calling slot runs on.
    void registerAccount(const QString &name) {
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        chooseTab(0.5);
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        m_app->type("registerUsername", name);
        m_app->type("registerPassword", "secret-123");
        m_app->type("registerConfirmPassword", "secret-123");
        m_app->click("registerButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->auth().isAuthenticated(), 10000);
        QTRY_VERIFY(m_app->showsItem("userButton"));
    }

    // Looks the dialog up on each call and gives null when the window has none.
    PaymentController *payment() const {
        QObject *dialog = m_app->window->findChild<QObject *>("paymentDialog");
        return dialog ? dialog->property("controller").value<PaymentController *>() : nullptr;
    }

    // What a phone that scanned a code does: GET the address, or POST a form to it.
    QByteArray open(const QString &address, const QByteArray &form = {}) {
        QNetworkRequest request{QUrl(address)};
        QNetworkReply *reply = nullptr;
        // The default argument is a null array and means GET; a form that is empty but not null
        // would still be posted.
        if (form.isNull()) {
            reply = NetworkAccess::manager()->get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            reply = NetworkAccess::manager()->post(request, form);
        }
        // An abort after 10 seconds finishes the reply, so the caller gets whatever has arrived
        // instead of waiting on.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        // Deletion waits for the event loop, so the reply can still be read on the next line.
        reply->deleteLater();
        return reply->readAll();
    }

    // Fetching the printed address is the whole payment. The dialog is not touched, so its closing
    // afterwards shows that it noticed the paid order.
    void payPrintedOrder() {
        const QString address = m_service.nextPrintedAddress("pay");
        QVERIFY(!address.isEmpty());
        QVERIFY(!open(address).isEmpty());
    }

    // Open and done sliding in, so that a click lands where the item rests.
    bool popupOpened(const QString &name) const {
        const QObject *popup = m_app->window->findChild<QObject *>(name);
        return popup && popup->property("opened").toBool();
    }

    // spendablePower wins when the user map has it, then power; with neither the balance is 0.
    double balance() const {
        const QVariantMap user = m_app->auth().userMap();
        return user.value("spendablePower", user.value("power")).toDouble();
    }

    // An item not on show gives an empty text, so a polling comparison goes on trying instead of
    // reading through a null pointer.
    QString textOf(const QString &name) const {
        QQuickItem *found = m_app->item(name);
        return found ? found->property("text").toString() : QString();
    }

private slots:
    void initTestCase() {
        m_keychain =
            std::make_unique<KeychainSecretStore>(QStringLiteral("e2e-") + Ids::randomId());
        bool written = false;
        bool answered = false;
        QObject context;
        // A trial write shows whether the store is usable. The two flags keep a refusal, which
        // skips the test, apart from silence, which fails it after 30 seconds.
        m_keychain->write("probe", "x", &context, [&](Result<void> result) {
            answered = true;
            written = result.ok();
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        // Skipping here skips the test slots as well, but cleanupTestCase() still runs and finds
        // m_app empty.
        if (!written)
            QSKIP("no unlocked credential store in this session (the test command provides one)");
        m_keychain->remove("probe", &context, {});

        QVERIFY2(m_service.start(), qPrintable(m_service.failure()));
        // Has to be set before m_app->start(), where the window's stores get the service client.
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
        // The router is shared by the whole process, so this route is already set when the window
        // loads.
        Router::instance()->navigate("/support", true);
        m_app = std::make_unique<AppWindowFixture>(m_dir.path(), m_keychain.get());
        QVERIFY(m_app->start());
    }

    void rechargeAndPay() {
        // This account stays signed in for the following slots, up to signOutAndSwitchAccounts().
        registerAccount("e2e_wren");
        QCOMPARE(textOf("userButtonName"), QStringLiteral("e2e_wren"));
        // There is no badge without a membership; buyMembership() later waits for it to appear.
        QVERIFY(!m_app->showsItem("userButtonBadge"));
        m_app->saveScreenshot("account-bar-dark");

        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        // A new account starts with 200 points, and the second account is checked against the same
        // number.
        QTRY_COMPARE(textOf("balanceText"), QStringLiteral("200"));
        QCOMPARE(textOf("drawerDisplayName"), QStringLiteral("e2e_wren"));
        m_app->saveScreenshot("account-drawer-dark");

        m_app->click("rechargeButton");
        QTRY_VERIFY(popupOpened("paymentDialog"));
        QTRY_VERIFY(!m_app->showsPopup("userCenterDrawer"));
        PaymentController *controller = payment();
        QVERIFY(controller);
        QTRY_COMPARE_WITH_TIMEOUT(controller->state(), PaymentController::State::Choosing, 10000);
        // The card clicked below has index 1, so there must be at least two packages.
        QVERIFY(controller->packages().size() >= 2);
        m_app->saveScreenshot("account-payment-choose-dark");

        m_app->click("packageCard1");
        const QString total = controller->packages().at(1).toMap().value("total").toString();
        // Takes the number before the first space: "1200 points" gives 1200. A text that does not
        // begin with a plain number gives 0 and fails the next check.
        const double points = total.section(QLatin1Char(' '), 0, 0).toDouble();
        QVERIFY(points > 0);
        m_app->click("payButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsItem("payQrPicture"), 10000);
        QTRY_COMPARE(m_app->item("payQrPicture")->property("status").toInt(), 1);
        m_app->saveScreenshot("account-payment-qr-dark");

        // Read before paying, so that the later comparison shows exactly the package's points
        // being added.
        const double before = balance();
        payPrintedOrder();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->showsPopup("paymentDialog"), 10000);
        QVERIFY(shownToasts().contains("success: 充值成功，积分已到账 🎉"));
        // Compared without waiting: by the time the dialog has closed, the user's balance must
        // already be the new one.
        QCOMPARE(balance(), before + points);
        m_app->saveScreenshot("account-after-pay-dark");

        // The account log shows the recharge.
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        QTRY_COMPARE(textOf("balanceText"), UserCenter::groupedNumber(before + points));
        m_app->click("accountLogRow");
        QTRY_VERIFY(m_app->showsPopup("accountLogDialog"));
        // The list may not exist yet while the dialog opens, so each attempt checks for it before
        // asking for its count.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->item("accountLogList") &&
                                     m_app->item("accountLogList")->property("count").toInt() > 0,
                                 10000);
        auto *log = qobject_cast<QAbstractItemModel *>(
            m_app->item("accountLogList")->property("model").value<QObject *>());
        QVERIFY(log);
        // Row 0 has to be the recharge just paid, so this also checks that the newest entry comes
        // first.
        const QModelIndex newest = log->index(0, 0);
        QCOMPARE(log->data(newest, AccountLogModel::AmountTextRole).toString(),
                 QStringLiteral("+%1 分").arg(points));
        m_app->saveScreenshot("account-log-dark");
        // Escape goes to the topmost popup: the first press closes the log, the second the drawer
        // beneath it.
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->showsPopup("accountLogDialog"));
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->showsPopup("userCenterDrawer"));
    }

    void linkWechat() {
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        m_app->click("wechatLinkRow");
        QTRY_VERIFY(m_app->showsPopup("wechatLinkDialog"));
        // The code is asked for while events run; its address is printed by then.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsItem("qrPicture"), 10000);
        m_app->saveScreenshot("account-wechat-link-dark");
        const QString scan = m_service.nextPrintedAddress("scan");
        QVERIFY(!scan.isEmpty());
        // The first request only shows the page that asks for consent; the link is made by the
        // form posted below.
        QVERIFY(open(scan).contains("确认授权"));
        // The key is the last path segment of the scanned address: ".../scan/abc" gives "abc".
        const QString key = scan.section(QLatin1Char('/'), -1);
        QVERIFY(open(m_service.url("/wechat/confirm/" + key).toString(), "openid=wx-wren")
                    .contains("已确认授权"));
        // Nothing is clicked in the window after the consent, so the dialog has to learn of it and
        // close by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->showsPopup("wechatLinkDialog"), 10000);
        QVERIFY(shownToasts().contains("success: 微信关联成功"));
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->showsPopup("userCenterDrawer"));
    }

    void nicknameAndAvatar() {
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        m_app->click("editNicknameButton");
        QTRY_VERIFY(m_app->showsItem("nicknameField"));
        // Selects the old nickname so that the typed one replaces it. The keys go straight to the
        // window, so the field must already have the focus.
        QTest::keyClick(m_app->window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : QStringLiteral("wren two"))
            QTest::keyClick(m_app->window, c.toLatin1());
        QTest::keyClick(m_app->window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shownToasts().contains("success: 昵称已更新"), 10000);
        QTRY_COMPARE(textOf("drawerDisplayName"), QStringLiteral("wren two"));
        // The handle keeps the account name; only the displayed name follows the nickname.
        QCOMPARE(textOf("drawerHandle"), QStringLiteral("@e2e_wren"));
        QCOMPARE(textOf("userButtonName"), QStringLiteral("wren two"));

        // A wide picture becomes the round avatar, stored by the service.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor("#0ea5e9"));
        const QString path = m_dir.filePath("avatar.jpg");
        QVERIFY(picture.save(path));
        auto *center = m_app->window->findChild<QObject *>("userCenterDrawer")
                           ->property("center")
                           .value<UserCenter *>();
        QVERIFY(center);
        // Starts the upload at the object behind the drawer, so choosing a file in a dialog is not
        // part of this test.
        center->uploadAvatar(path);
        QTRY_VERIFY_WITH_TIMEOUT(shownToasts().contains("success: 头像已更新"), 10000);
        // The address must be a full one at the service, which shows that the picture is no longer
        // the local file.
        QVERIFY(center->avatarUrl().startsWith(m_service.baseUrl().toString()));
        // The bar and the drawer draw the stored picture, not the pictogram.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsItem("avatarPicture"), 10000);
        m_app->saveScreenshot("account-drawer-avatar-dark");
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->showsPopup("userCenterDrawer"));
    }

    void buyMembership() {
        // Opens the dialog through the event bus instead of the drawer's recharge button, which
        // covers the second way in.
        EventBus::instance()->raise(EventBus::openWechatRecharge);
        QTRY_VERIFY(popupOpened("paymentDialog"));
        PaymentController *controller = payment();
        QTRY_COMPARE_WITH_TIMEOUT(controller->state(), PaymentController::State::Choosing, 10000);
        QVERIFY(controller->membershipVisible());
        QTRY_VERIFY(m_app->showsItem("membershipCard0"));
        // The cards take no clicks while the dialog is still busy.
        QTRY_VERIFY(!controller->busy() && m_app->item("membershipCard0")->isEnabled());
        m_app->click("membershipCard0");
        // A membership card starts the payment at once, whereas a package also needs the pay
        // button.
        QTRY_COMPARE_WITH_TIMEOUT(controller->state(), PaymentController::State::Paying, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsItem("payQrPicture"), 10000);
        // The amount line has to speak of opening a membership, which tells this order from a
        // recharge.
        QVERIFY(controller->amountLine().contains(QStringLiteral("开通「")));
        payPrintedOrder();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->showsPopup("paymentDialog"), 10000);
        QVERIFY(shownToasts().contains("success: 会员开通成功 🎉"));
        // The badge is polled for, as it may appear a little after the dialog has closed.
        QTRY_VERIFY(m_app->showsItem("userButtonBadge"));
        m_app->saveScreenshot("account-badge-dark");
    }

    void lightTheme() {
        m_app->click("themeToggle");
        // Lightness runs from 0 to 255, so a value above 128 means a light window. Polling lets a
        // gradual colour change finish.
        QTRY_COMPARE(m_app->window->property("color").value<QColor>().lightness() > 128, true);
        // The reveal's circle has grown over the whole window.
        QObject *reveal = m_app->window->findChild<QObject *>("themeReveal");
        QVERIFY(reveal);
        QTRY_VERIFY(!reveal->property("visible").toBool());
        m_app->saveScreenshot("account-bar-light");
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        m_app->saveScreenshot("account-drawer-light");
        m_app->click("rechargeButton");
        QTRY_VERIFY(popupOpened("paymentDialog"));
        QTRY_COMPARE_WITH_TIMEOUT(payment()->state(), PaymentController::State::Choosing, 10000);
        m_app->saveScreenshot("account-payment-choose-light");
        m_app->click("customAmountCard");
        // 19.4 is rounded to 19, which is below the minimum of 20, so the hint has to name both
        // numbers.
        m_app->type("customAmountField", "19.4");
        QTRY_COMPARE(textOf("customAmountHint"),
                     QStringLiteral("最低充值 20 元（当前取整后为 19 元）"));
        m_app->saveScreenshot("account-payment-custom-light");
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->showsPopup("paymentDialog"));
        // The dialog object outlives its closing, so its controller can still be asked and must be
        // back in the closed state.
        QCOMPARE(payment()->state(), PaymentController::State::Closed);
    }

    void signOutAndSwitchAccounts() {
        // Shows that the token is there before the sign-out, which gives the later check for its
        // absence a meaning.
        QVERIFY(storedSecret(AuthStore::tokenSecretName));
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        m_app->click("logoutButton");
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        QTRY_VERIFY(!m_app->showsPopup("userCenterDrawer"));
        m_app->saveScreenshot("account-signed-out");
        QVERIFY(!m_app->auth().isAuthenticated());
        QVERIFY(m_app->auth().userMap().isEmpty());
        // The removal is asynchronous, so the store is read again until the token is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!storedSecret(AuthStore::tokenSecretName), 10000);
        QVERIFY(!m_app->showsItem("userButton"));

        // Another account, in the same run.
        registerAccount("e2e_finch");
        QTRY_COMPARE(textOf("userButtonName"), QStringLiteral("e2e_finch"));
        // The first account's membership must not show for the second one, and below its balance
        // must not either.
        QVERIFY(!m_app->showsItem("userButtonBadge"));
        m_app->click("userButton");
        QTRY_VERIFY(popupOpened("userCenterDrawer"));
        QTRY_COMPARE(textOf("balanceText"), QStringLiteral("200"));
        // The new sign-in has to store a token of its own after the old one was removed.
        QVERIFY(storedSecret(AuthStore::tokenSecretName));
    }

    void cleanupTestCase() {
        if (!m_app)
            return;
        // Signing out removes the token from the system's credential store. The wait comes before
        // the reset because the removal needs the running stores and events.
        m_app->auth().logout();
        QTRY_VERIFY_WITH_TIMEOUT(!storedSecret(AuthStore::tokenSecretName), 10000);
        m_app.reset();
    }
};

// Supplies main() with the application object and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(AccountEndToEndTest)
#include "tst_account_e2e.moc"
