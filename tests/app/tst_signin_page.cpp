/*
 * Drives the real application window through sign-in and the first signed-in screens, checking
 * what is shown against a live service process. One window, one data folder and one in-memory
 * secret store are set up in initTestCase and shared by the test functions, which Qt Test runs in
 * declaration order. State carries over on purpose: text typed in one test, the account registered
 * in another and the route it left are what later tests start from, so reordering them breaks
 * expectations. Around each test, init empties a list of logged warnings and cleanup fails the
 * test if any were added.
 */
#include "AppWindowFixture.h"
#include "MemorySecretStore.h"
#include "Router.h"
#include "ServiceProcess.h"
#include "ShownToasts.h"
#include "WechatQrFlow.h"

#include <QFont>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins have to be referenced from code, or the linker may drop them and
// the QML imports fail at run time.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

namespace {

// Global because a Qt message handler is a plain function with no object to carry state.
QStringList pageProblems;

// Replaces Qt's default output while installed, so a collected message becomes visible only
// through the failure text of a check that joins pageProblems.
void collectPageProblems(QtMsgType type, const QMessageLogContext &context,
                         const QString &message) {
    // Failed service calls are logged by the client on purpose.
    if (type == QtWarningMsg && QByteArray(context.category) == "yunque.service")
        return;
    // Warnings and worse are kept; a QML binding error, for example, arrives as a warning and so
    // fails the test it occurs in.
    if (type != QtDebugMsg && type != QtInfoMsg)
        pageProblems << message;
}

} // namespace

// The sign-in card and the signed-in layout in the real window against a real yunque-service:
// the gate, the tabs, the WeChat code in each of its states, registration, the announcement,
// the maintenance overlay and the settings dialog.
class SignInPageTest : public QObject {
    Q_OBJECT

private:
    ServiceProcess m_service;
    QTemporaryDir m_dir;
    MemorySecretStore m_secrets;
    // Holds a pointer to m_secrets and uses the path of m_dir, so it must go first. Being declared
    // after both ensures that, and cleanupTestCase resets it explicitly.
    std::unique_ptr<AppWindowFixture> m_app;
    QNetworkAccessManager m_network;

    // Sends one request and waits up to 10 seconds for its end. The HTTP status is not looked at:
    // a refused or timed-out call shows up later, when the screen that depends on it does not
    // appear.
    QByteArray send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                    bool admin = false) {
        QNetworkRequest request(m_service.url(path));
        if (admin)
            request.setRawHeader("X-Admin-Token", ServiceProcess::kAdminToken.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        // The spy is connected before the event loop runs again, so the finished signal cannot
        // slip by between sending and waiting.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    }

    // Looks the flow up afresh on each call instead of keeping a pointer. Null until the WeChat
    // tab has been created, which wechatCodeInEachState relies on.
    QObject *qrFlow() const {
        QQuickItem *square = m_app->item("qrSquare");
        return square ? square->parentItem()->findChild<WechatQrFlow *>() : nullptr;
    }

    // Turns the enum value into its key, such as "Waiting", so a failed comparison prints a
    // readable state. Without a flow the string is null and equals no state name, so a
    // QTRY_COMPARE simply keeps polling until the flow exists.
    QString flowState() const {
        QObject *flow = qrFlow();
        return flow ? QString::fromLatin1(QMetaEnum::fromType<WechatQrFlow::State>().valueToKey(
                          int(flow->property("state").value<WechatQrFlow::State>())))
                    : QString();
    }

    void restartService() {
        m_service.stop();
        QVERIFY2(m_service.start(), qPrintable(m_service.failure()));
        // Exported again after the start so that the variable matches the address this run of the
        // service reports.
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
    }

private slots:
    // The order matters: the handler comes first to catch messages from loading the window, and
    // the service must be up and its address in the environment before the window starts.
    void initTestCase() {
        qInstallMessageHandler(collectPageProblems);
        QVERIFY2(m_service.start(), qPrintable(m_service.failure()));
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
        Router::instance()->navigate("/", true);
        m_app = std::make_unique<AppWindowFixture>(m_dir.path(), &m_secrets);
        QVERIFY2(m_app->start(), qPrintable(pageProblems.join('\n')));
    }

    // Runs before each test function but after initTestCase, so messages from startup are dropped
    // here and are reported only if the window fails to start.
    void init() { pageProblems.clear(); }
    void cleanup() { QVERIFY2(pageProblems.isEmpty(), qPrintable(pageProblems.join('\n'))); }

    // Needs a signed-out start, which the new, empty data folder and secret store give. An unknown
    // address is the exception to the gate: "/foo" shows the not-found page in place of the card.
    void signedOutEveryPageButNotFoundShowsOnlyTheCard() {
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        QVERIFY(!m_app->showsItem("nav-canvas"));
        QVERIFY(!m_app->showsItem("pageLoader"));
        m_app->saveScreenshot("signin-login-dark");

        Router::instance()->navigate("/foo");
        QTRY_VERIFY(m_app->showsItem("notFoundPage"));
        QVERIFY(!m_app->showsItem("signInCard"));
        Router::instance()->navigate("/support");
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        Router::instance()->navigate("/", true);
    }

    // The "ab" typed here stays in the register form and becomes the start of the user name in
    // registrationShowsTheRequestedPageAndTheAnnouncement.
    void tabsAreCreatedOnFirstShowAndKeptAlive() {
        QVERIFY(!m_app->item("tab-register"));
        m_app->click("signInTabs"); // the segment under the centre is "注册"
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        // Two characters, one short of the minimum of three, while both password fields stay
        // empty: one click therefore brings up three different messages.
        m_app->type("registerUsername", "ab");
        m_app->click("registerButton");
        QTRY_COMPARE(m_app->item("registerUsername")->property("errorText").toString(),
                     QStringLiteral("用户名为3-20位字母、数字或下划线"));
        QCOMPARE(m_app->item("registerPassword")->property("errorText").toString(),
                 QStringLiteral("请输入密码"));
        QCOMPARE(m_app->item("registerConfirmPassword")->property("errorText").toString(),
                 QStringLiteral("请再次输入密码"));
        m_app->saveScreenshot("signin-register-errors-dark");

        // Back to "登录" and forth again: the register form kept what was typed.
        QQuickItem *tabs = m_app->item("signInTabs");
        // 20 pixels from the left edge falls in the first segment; half the width falls in the
        // middle one.
        QTest::mouseClick(m_app->window, Qt::LeftButton, {},
                          tabs->mapToScene(QPointF(20, tabs->height() / 2)).toPoint());
        QTRY_VERIFY(m_app->showsItem("loginUsername"));
        QTest::mouseClick(
            m_app->window, Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() / 2, tabs->height() / 2)).toPoint());
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        QCOMPARE(m_app->item("registerUsername")->property("text").toString(),
                 QStringLiteral("ab"));
    }

    // Switching tabs neither resizes the card nor moves the tabs under the pointer, and the
    // password mask is text-sized rather than a row of full-width circles.
    void theCardKeepsItsSizeAcrossTabs() {
        QQuickItem *tabs = m_app->item("signInTabs");
        QQuickItem *panel = m_app->item("signInPanel");
        QVERIFY(tabs && panel);
        const auto clickSegment = [&](qreal x) {
            QTest::mouseClick(m_app->window, Qt::LeftButton, {},
                              tabs->mapToScene(QPointF(x, tabs->height() / 2)).toPoint());
        };
        clickSegment(tabs->width() / 2);
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        // The form may be visible before the layout has settled, so give it a moment before
        // measuring.
        QTest::qWait(50);
        // Measured on the register form, with its three fields, and compared on the login form,
        // with two. A card sized by its current content would differ in height and, if centred,
        // move the tabs.
        const QPointF tabsAt = tabs->mapToScene(QPointF(0, 0));
        const qreal height = panel->height();
        clickSegment(20);
        QTRY_VERIFY(m_app->showsItem("loginUsername"));
        QTest::qWait(50);
        QCOMPARE(tabs->mapToScene(QPointF(0, 0)), tabsAt);
        QCOMPARE(panel->height(), height);

        m_app->type("loginPassword", "secret12");
        QQuickItem *field = m_app->item("loginPassword");
        QQuickItem *input = nullptr;
        // The text input's class is private to Qt Quick, so it is recognised by class name among
        // the field's descendants.
        for (QQuickItem *child : field->findChildren<QQuickItem *>()) {
            if (child->inherits("QQuickTextInput"))
                input = child;
        }
        QVERIFY(input);
        // The mask shows one character for each one typed, and "secret12" has eight. The width per
        // dot below divides by the same eight, so change them together.
        QCOMPARE(input->property("displayText").toString().size(), 8);
        // A full-width circle takes a whole em per character.
        const qreal perDot = input->property("contentWidth").toReal() / 8;
        // At a pixel size of 14, for example, each dot must stay under 9.8, where a full-width
        // circle would take 14. A font sized in points reports -1 here and fails the check.
        const qreal fontSize = input->property("font").value<QFont>().pixelSize();
        QVERIFY2(perDot < fontSize * 0.7, qPrintable(QString::number(perDot)));
        m_app->saveScreenshot("signin-password-dark");
    }

    // Walks one flow through Waiting, Scanned, Expired, NoCode and back to Waiting, by acting on
    // the service rather than by setting the state.
    void wechatCodeInEachState() {
        QQuickItem *tabs = m_app->item("signInTabs");
        // Holds only while no earlier test has opened the third tab, since tabs are created on
        // first show and then kept.
        QVERIFY(!qrFlow());
        QTest::mouseClick(
            m_app->window, Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() - 20, tabs->height() / 2)).toPoint());
        QTRY_VERIFY(m_app->showsItem("qrSquare"));
        QTRY_COMPARE(flowState(), QStringLiteral("Waiting"));
        QTRY_VERIFY(m_app->item("qrPicture")->property("status").toInt() == 1); // Image.Ready
        QCOMPARE(m_app->item("qrStatusText")->property("text").toString(),
                 QStringLiteral("请用微信扫一扫上方二维码"));
        m_app->saveScreenshot("signin-wechat-waiting-dark");

        // Open the code's address as the phone would.
        const QString scan = m_service.nextPrintedAddress("scan");
        QVERIFY(!scan.isEmpty());
        QNetworkReply *opened = m_network.get(QNetworkRequest(QUrl(scan)));
        QSignalSpy(opened, &QNetworkReply::finished).wait(10000);
        opened->deleteLater();
        // The window learns of the scan only through the service, so this waits longer than the
        // default five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(flowState(), QStringLiteral("Scanned"), 8000);
        QCOMPARE(m_app->item("qrStatusText")->property("text").toString(),
                 QStringLiteral("已扫码，请在微信中点击「确认授权」完成登录"));
        m_app->saveScreenshot("signin-wechat-scanned-dark");

        // A restarted service no longer knows the code: the answer's error ends the run.
        ToastService::instance()->clear();
        // The toasts were cleared just before, so the exact comparison below proves that the
        // restart produced one message and no other.
        restartService();
        QTRY_COMPARE_WITH_TIMEOUT(flowState(), QStringLiteral("Expired"), 8000);
        QVERIFY(m_app->showsItem("qrExpiredOverlay"));
        QCOMPARE(shownToasts(), QStringList("error: 二维码无效，请刷新"));
        m_app->saveScreenshot("signin-wechat-expired-dark");

        // No service at all: no code, and "重新获取".
        m_service.stop();
        m_app->click("qrRefreshButton");
        QTRY_COMPARE_WITH_TIMEOUT(flowState(), QStringLiteral("NoCode"), 10000);
        QVERIFY(m_app->showsItem("qrRetryButton"));
        m_app->saveScreenshot("signin-wechat-no-code-dark");

        // The service must be back before the click, and it stays up for the tests that follow.
        restartService();
        m_app->click("qrRetryButton");
        QTRY_COMPARE_WITH_TIMEOUT(flowState(), QStringLiteral("Waiting"), 8000);
        ToastService::instance()->clear();
    }

    void registrationShowsTheRequestedPageAndTheAnnouncement() {
        // Published before registering, so that it is already there when the signed-in layout
        // first appears.
        send("PUT", "/api/admin/announcement",
             QJsonDocument(QJsonObject{{"title", "新版本上线"},
                                       {"content", "画布支持视频节点。\n欢迎体验！"}})
                 .toJson(),
             true);
        Router::instance()->navigate("/support", true);
        QQuickItem *tabs = m_app->item("signInTabs");
        QTest::mouseClick(
            m_app->window, Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() / 2, tabs->height() / 2)).toPoint());
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        // The result, "ablark_07", has nine characters and meets the 3 to 20 rule. Run without the
        // earlier tab test, the name would be "lark_07" and the comparison below would fail.
        m_app->type("registerUsername", "lark_07"); // appended to "ab"
        m_app->type("registerPassword", "secret1");
        m_app->type("registerConfirmPassword", "secret1");
        QTest::keyClick(m_app->window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->auth().isAuthenticated(), 10000);
        QCOMPARE(m_app->auth().userMap().value("username").toString(), QStringLiteral("ablark_07"));
        QTRY_VERIFY(m_app->showsItem("nav-support"));
        QVERIFY(!m_app->showsItem("signInCard"));
        QCOMPARE(Router::instance()->path(), QStringLiteral("/support"));
        QVERIFY(shownToasts().contains("success: 注册成功"));

        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsPopup("announcementDialog"), 10000);
        QCOMPARE(m_app->item("announcementContent")->property("text").toString(),
                 QStringLiteral("画布支持视频节点。\n欢迎体验！"));
        QTest::qWait(300);
        m_app->saveScreenshot("announcement-dark");
        m_app->click("dontShowTodayCheck");
        m_app->click("announcementAcknowledge");
        QTRY_VERIFY(!m_app->showsPopup("announcementDialog"));
        // The dismissal is stored as JSON text. The id the service gave the announcement is not
        // known here, so it is read back from the record itself.
        const QString record =
            m_app->values().value(AnnouncementController::dismissalKey).value_or(QString());
        QVERIFY(AnnouncementController::dismissedToday(
            record, QJsonDocument::fromJson(record.toUtf8()).object().value("id").toString(),
            QDate::currentDate()));
    }

    // Needs the session left by the registration test.
    void settingsDialogOffersTheCataloguesModels() {
        // The catalogue was fetched when the token was set.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->config().config().configVersion > 0, 10000);
        // Opened with true, the dialog ends in the toast asking to continue the request; opened
        // from the header further down, shouldPromptContinue() is false.
        m_app->config().openConfigDialog(true);
        QTRY_VERIFY(m_app->showsPopup("settingsDialog"));
        QVERIFY(m_app->showsItem("savePathSection"));
        QCOMPARE(m_app->item("savePathText")->property("text").toString(),
                 QStringLiteral("（未设置，每次另存时弹窗选择）"));
        QTest::qWait(300);
        m_app->saveScreenshot("settings-dialog-dark");

        // Gives the picker's popup as a plain QObject, so its state can be read by property name;
        // null if the picker is not there.
        const auto popupOf = [this](const char *picker) {
            QQuickItem *item = m_app->item(picker);
            return item ? item->property("popup").value<QObject *>() : nullptr;
        };
        QObject *textPopup = popupOf("picker-textModel");
        QObject *imagePopup = popupOf("picker-imageModel");
        QVERIFY(textPopup && imagePopup);
        m_app->click("picker-textModel");
        QTRY_VERIFY(textPopup->property("opened").toBool());
        m_app->saveScreenshot("settings-dialog-picker-dark");

        // Only one picker is open at a time, however it is opened.
        QMetaObject::invokeMethod(imagePopup, "open");
        // `opened` turns true once the popup is fully open, while `visible` stays true until it
        // has finished closing, hence a different property for each direction.
        QTRY_VERIFY(imagePopup->property("opened").toBool());
        QTRY_VERIFY(!textPopup->property("visible").toBool());
        QMetaObject::invokeMethod(imagePopup, "close");
        QTRY_VERIFY(!imagePopup->property("visible").toBool());
        QVERIFY(m_app->showsPopup("settingsDialog"));

        // Choosing with the keyboard writes the default at once.
        m_app->click("picker-imageModel");
        QTRY_VERIFY(imagePopup->property("opened").toBool());
        // At least two models are needed: the choice starts at index 0, and one press of Down
        // followed by Return must land on index 1.
        const QStringList offered = m_app->config().config().imageModels;
        QVERIFY(offered.size() > 1);
        QCOMPARE(m_app->config().config().imageModel, offered.at(0));
        QTest::keyClick(m_app->window, Qt::Key_Down);
        QTest::keyClick(m_app->window, Qt::Key_Return);
        QTRY_VERIFY(!imagePopup->property("visible").toBool());
        // Checked before the dialog's done button is clicked, which shows that the choice does not
        // wait for it.
        QCOMPARE(m_app->config().config().imageModel, offered.at(1));

        ToastService::instance()->clear();
        m_app->click("settingsDoneButton");
        QTRY_VERIFY(!m_app->config().isConfigOpen());
        QCOMPARE(shownToasts(), QStringList("success: 配置已保存，请继续刚才的请求"));

        // The header's "配置" opens it too; Escape just closes it.
        QTRY_VERIFY(!m_app->showsPopup("settingsDialog"));
        m_app->click("configButton");
        QTRY_VERIFY(m_app->showsPopup("settingsDialog"));
        QVERIFY(m_app->config().isConfigOpen());
        QVERIFY(!m_app->config().shouldPromptContinue());
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        QTRY_VERIFY(!m_app->config().isConfigOpen());
        QTRY_VERIFY(!m_app->showsPopup("settingsDialog"));
    }

    // Expects to be signed in and on "/support", both left by the registration test.
    void maintenanceCoversEverything() {
        send("PUT", "/api/admin/maintenance",
             QJsonDocument(QJsonObject{{"enabled", true}, {"title", ""}, {"content", ""}}).toJson(),
             true);
        // A new sign-in mounts the layout again, which asks at once.
        const QString token = m_app->auth().token();
        // Copied before logout, because the session is put back from these two values without
        // going through the form.
        const QJsonObject user = *m_app->auth().user();
        m_app->auth().logout();
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        m_app->auth().setAuth(token, user);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->showsPopup("maintenanceOverlay"), 10000);
        // The title was sent empty, so what shows is the default one.
        QCOMPARE(m_app->item("maintenanceTitle")->property("text").toString(),
                 QStringLiteral("系统维护中"));
        // Neither Escape nor a click on the navigation may get past the overlay: the route has to
        // stay "/support" and the overlay open.
        QTest::keyClick(m_app->window, Qt::Key_Escape);
        m_app->click("nav-canvas");
        QCOMPARE(Router::instance()->path(), QStringLiteral("/support"));
        QVERIFY(m_app->showsPopup("maintenanceOverlay"));
        QTest::qWait(300);
        m_app->saveScreenshot("maintenance-dark");
        send("PUT", "/api/admin/maintenance", R"({"enabled":false})", true);
    }

    void cleanupTestCase() {
        m_app.reset();
        // Restores Qt's own handler before static objects are destroyed; a message logged after
        // that would otherwise be appended to a list that no longer exists.
        qInstallMessageHandler(nullptr);
    }
};

QTEST_MAIN(SignInPageTest)
#include "tst_signin_page.moc"
