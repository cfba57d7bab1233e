/*
 * Runs the dashboard, prompt and support pages in a real window against a live service process and
 * checks what they show. initTestCase starts the service, registers an account, makes one picture
 * and builds the window; the test functions then load their page into the window's Loader and read
 * items by object name. Expected texts are compared with the page, while rows and states are read
 * from the page's controller. All tests share the service, the window and the signed-in account,
 * so the dashboard counts depend on that first picture. After a test function, cleanup() fails it
 * if QML problems were collected meanwhile.
 */
#include "../common/QuickItems.h"
#include "../common/ServiceProcess.h"
#include "AccountApi.h"
#include "AiConfig.h"
#include "DashboardController.h"
#include "EventBus.h"
#include "ImageProtocol.h"
#include "PromptLibrary.h"
#include "PromptListController.h"
#include "QueryCache.h"
#include "ServiceClient.h"
#include "SupportController.h"
#include "Theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, and these macros reference their plugins so that the
// linker keeps them and the engine can import them.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

// Turns a callback-style call into a blocking one. `T` has to be written out by the caller,
// because it cannot be deduced from a lambda. An empty optional means that no answer came within
// 30 seconds, which differs from an answer that carries an error.
template <typename T> std::optional<T> await(std::function<void(std::function<void(T)>)> call) {
    std::optional<T> result;
    call([&result](T value) { result.emplace(std::move(value)); });
    // qWaitFor runs the event loop while it waits, so network replies can arrive and invoke the
    // callback. If the callback has already run, it returns at once.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 30000))
        qWarning("the call did not end in time");
    return result;
}

// A page as the router shows it, with the prompt dialog and the toasts on top.
const QByteArray WindowQml = R"(
import QtQuick
import QtQuick.Window
import Yunque.Ui as Ui
import Yunque.Library

Window {
    width: 1400
    height: 900
    visible: true
    color: Ui.Theme.windowBackground
    property alias source: loader.source

    Loader { id: loader; objectName: "pageLoader"; anchors.fill: parent }
    PromptSelectDialog { objectName: "promptSelect" }
    Ui.ToastHost {}
}
)";

} // namespace

// The three library pages in a window against a real yunque-service: the dashboard after the
// user made one picture, the prompt centre over the built-in packs with its picker dialog, and
// the service's support cards, in both themes, wide and narrow.
class LibraryPagesEndToEndTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    QNetworkAccessManager m_network;
    // Declared before the window so that the engine is destroyed after it; the window's QML
    // objects need their engine while they live.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Looks the item up afresh on each call, since the Loader replaces the page's items whenever
    // its source changes.
    QQuickItem *item(const QString &name) { return findItem(m_window->contentItem(), name); }
    // A missing item gives a marker such as "<heading missing>", so a comparison fails with the
    // name in its message instead of dereferencing null.
    QString text(const QString &name) {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString()
                     : QStringLiteral("<%1 missing>").arg(name);
    }
    // Loads a page through the window's `source` alias and waits up to 5 seconds for its named
    // root. Gives null on timeout, so callers check the result before they read its controller.
    QQuickItem *showPage(const QString &file, const QString &name) {
        m_window->setProperty("source", QUrl("qrc:/Yunque/Library/" + file));
        if (!QTest::qWaitFor([&] { return item(name) != nullptr; }, 5000))
            return nullptr;
        return item(name);
    }
    // Goes through both themes at both widths even when no screenshot folder is set; the variable
    // decides just whether files are written. The theme and width go into the name, as in
    // "dashboard-dark-900.png".
    void saveScreenshots(const QString &name, const std::function<bool()> &ready) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        for (const QString theme : {"light", "dark"}) {
            Theme::instance()->setMode(theme);
            for (const QSize size : {QSize(1400, 900), QSize(900, 900)}) {
                m_window->resize(size);
                // A page that is not ready costs a warning here, not a failure, and its picture is
                // still taken.
                if (!QTest::qWaitFor(ready, 5000))
                    qWarning("%s did not settle before its screenshot", qPrintable(name));
                // Colours fade between themes; let them settle.
                QTest::qWait(800);
                if (!dir.isEmpty())
                    m_window->grabWindow().save(
                        QStringLiteral("%1/%2-%3-%4.png").arg(dir, name, theme).arg(size.width()));
            }
        }
        // Back to the light theme and the wide window, so that the clicks and checks after the
        // screenshots meet the layout the test started with.
        Theme::instance()->setMode("light");
        m_window->resize(1400, 900);
    }
    // Records a generation through the service's admin endpoint.
    bool admin(const QString &username, const QString &kind, const QString &status,
               const QString &model) {
        QNetworkRequest request(m_service.url("/api/admin/generations"));
        request.setRawHeader("X-Admin-Token", ServiceProcess::kAdminToken.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply =
            m_network.post(request, QJsonDocument(QJsonObject{{"username", username},
                                                              {"kind", kind},
                                                              {"status", status},
                                                              {"model", model}})
                                        .toJson());
        // On timeout the reply is aborted. Its body then yields no success code, so the function
        // gives false.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        // deleteLater() only schedules the deletion for the event loop, so reading the reply on
        // the next line is still valid.
        reply->deleteLater();
        // Success is judged by the `code` field in the body, not by the HTTP status. A body that
        // is not a JSON object gives 0 and so counts as failure.
        return QJsonDocument::fromJson(reply->readAll()).object().value("code").toInt() == 20000;
    }
    // A failed check here returns from this helper only: the test is marked as failed, but its
    // caller goes on with the next line.
    void click(QQuickItem *target) {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, settledCentre(target));
    }

private slots:
    void initTestCase() {
        // Installed before any QML is loaded, so that problems from creating the window are
        // collected too.
        qInstallMessageHandler(collectQmlProblems);
        QVERIFY2(m_service.start({"--image-task-pixels", "100000000"}),
                 qPrintable(m_service.failure()));
        // Set before this function first asks for the ServiceClient instance, so the address is in
        // the environment by then.
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
        ServiceClient &client = ServiceClient::instance();
        AccountApi accounts(client);
        const auto signedIn = await<Result<SignInAnswer>>([&](auto done) {
            accounts.registerAccount("lark_painter", "secret1", "secret1", this, done);
        });
        // The first operand covers the timeout: an empty optional must not be dereferenced to ask
        // for ok().
        QVERIFY(signedIn && signedIn->ok());
        // From here on the shared client acts as lark_painter, whose figures the dashboard test
        // expects.
        client.setToken(signedIn->value().token);

        // One picture, as the workbench would ask for it.
        ImageProtocol protocol(client, nullptr);
        AiConfig config = AiDefaults::config();
        config.model.clear();
        config.size = "1024x1024";
        // This has to succeed before the tests run: the dashboard's count of 1, its rank and its
        // 100.0% rate all come from this picture.
        const auto pictures = await<Result<QList<GeneratedImage>>>(
            [&](auto done) { protocol.requestGeneration(config, "晨雾中的湖面", {}, this, done); });
        QVERIFY(pictures);
        QVERIFY2(pictures->ok(), qPrintable(pictures->error()));

        m_engine = std::make_unique<QQmlApplicationEngine>();
        // Lets the engine find the modules compiled into the resources.
        m_engine->addImportPath("qrc:/");
        QQmlComponent component(m_engine.get());
        // The QML comes from memory, so the URL names no real file; it serves as the base for
        // relative addresses and as the name in error messages.
        component.setData(WindowQml, QUrl("qrc:/tst_library_pages_e2e/Window.qml"));
        // The cast gives null both when creation fails and when the root is not a window; the next
        // check then prints the component's errors.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString() + qmlProblems().join('\n')));
        // Mouse events and window grabs need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase() {
        // The window goes first, while the engine its objects belong to still exists.
        m_window.reset();
        m_engine.reset();
    }

    void cleanup() {
        // Takes the list and leaves an empty one in a single step, so one test's problems are not
        // blamed on the next. Problems left over from initTestCase show up after the first test.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void dashboardShowsTheGeneration() {
        QQuickItem *page = showPage("DashboardPage.qml", "dashboardPage");
        QVERIFY(page);
        auto *controller = page->property("controller").value<DashboardController *>();
        QVERIFY(controller->active());
        // The figures arrive asynchronously. The plain comparisons below do not wait, so they
        // depend on this one.
        QTRY_COMPARE_WITH_TIMEOUT(controller->state(), QStringLiteral("ready"), 10000);
        QCOMPARE(text("heading"), QStringLiteral("平台数据看板"));
        QVERIFY(!text("updatedAt").isEmpty());
        QCOMPARE(text("todayCountValue"), QStringLiteral("1"));
        QCOMPARE(text("myRankValue"), QStringLiteral("#1"));
        QCOMPARE(text("expiryValue"), QStringLiteral("无会员"));
        QCOMPARE(text("imageLineTotal"), QStringLiteral("1"));
        QCOMPARE(text("videoLineTotal"), QStringLiteral("0"));
        // One picture asked for and one succeeded, hence 100.0%.
        QCOMPARE(controller->overview().value("image").toMap().value("rate").toString(),
                 QStringLiteral("100.0%"));
        QCOMPARE(text("myQueueTitle"), QStringLiteral("你当前没有排队任务"));
        QVERIFY(item("queueEmpty")->isVisible());
        QCOMPARE(controller->todayTop()->rowCount(), 1);
        QCOMPARE(controller->todayTop()->row(0).value("figures").toString(),
                 QStringLiteral("0视频 · 1图片"));
        QCOMPARE(controller->todayTop()->row(0).value("total").toString(),
                 QStringLiteral("共 1 条"));
        QCOMPARE(controller->todayTop()->row(0).value("rankMark").toString(),
                 QStringLiteral("🥇"));
        QCOMPARE(controller->allTimeTop()->rowCount(), 1);
        QVERIFY(!item("todayEmpty")->isVisible());
        // Points: the 200 of a new account less what the picture cost.
        QVERIFY(controller->mine().value("points").toString().toInt() < 200);

        // Two other users generate and this one waits behind them.
        AccountApi accounts(ServiceClient::instance());
        // Their tokens are not passed to setToken(), and the queue texts below are still those of
        // lark_painter.
        for (const QString name : {"river_01", "stone_02"}) {
            const auto other = await<Result<SignInAnswer>>([&](auto done) {
                accounts.registerAccount(name, "secret1", "secret1", this, done);
            });
            QVERIFY(other && other->ok());
        }
        // The order of these records matters. river_01 is being processed, stone_02 queues first
        // and lark_painter second, which gives "2nd place, 1 ahead" and a badge of 1 running and 2
        // queued.
        QVERIFY(admin("river_01", "video", "processing", "videos-fast"));
        QVERIFY(admin("stone_02", "image", "queued", "br-gpt-image-2"));
        QVERIFY(admin("lark_painter", "video", "queued", "uu-Seedance-2.0"));
        // Two finished pictures bring river_01 into today's ranking beside lark_painter with one.
        // stone_02 has only a queued job and gets no row, so two rows are expected.
        QVERIFY(admin("river_01", "image", "success", ""));
        QVERIFY(admin("river_01", "image", "success", ""));
        controller->refresh();
        // Waits for the refreshed data; the three rows are the processing job and the two queued
        // ones, not the finished pictures.
        QTRY_COMPARE(controller->queueRows()->rowCount(), 3);
        QCOMPARE(text("myQueueTitle"), QStringLiteral("你排第 2 位"));
        QCOMPARE(text("myQueueDetail"), QStringLiteral("前面还有 1 个"));
        QCOMPARE(controller->queueBadge(), QStringLiteral("⚡ 1 生成中 · 2 排队"));
        QCOMPARE(controller->queueRows()->row(0).value("marker").toString(), QStringLiteral("⚡"));
        QCOMPARE(controller->queueRows()->row(0).value("modelLabel").toString(),
                 QStringLiteral("fast 480P"));
        // Row 2 is lark_painter's own job, the last one queued.
        QCOMPARE(controller->queueRows()->row(2).value("modelLabel").toString(),
                 QStringLiteral("sd2.0 720P"));
        QCOMPARE(controller->todayTop()->rowCount(), 2);
        QCOMPARE(controller->todayTop()->row(0).value("rankMark").toString(),
                 QStringLiteral("🥇"));
        QCOMPARE(controller->todayTop()->row(1).value("rankMark").toString(),
                 QStringLiteral("🥈"));

        saveScreenshots("dashboard", [&] { return controller->state() == "ready"; });

        // The user's figures lead to the user centre.
        QSignalSpy raised(EventBus::instance(), &EventBus::raised);
        click(item("myOverview"));
        QCOMPARE(raised.size(), 1);
        QCOMPARE(raised.first().first().toString(), QStringLiteral("open-user-center"));
    }

    void promptCentreSearchesAndPicks() {
        // The profile's prompt folder holds one good pack and one broken file.
        QTemporaryDir profile;
        const QDir folder(profile.path());
        QFile good(folder.filePath("我的包.json"));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(R"({"category": "我的收藏", "items": [
            {"title": "自备提示词", "prompt": "一只在窗台晒太阳的橘猫", "tags": ["猫"]}]})");
        good.close();
        QFile broken(folder.filePath("坏掉的.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The text stops after the colon, so it cannot be parsed as JSON.
        broken.write("{\"category\": ");
        broken.close();
        // Set before the page is opened, so that the page's list includes this folder's packs and
        // problems.
        PromptLibrary::instance()->setUserFolder(profile.path());

        QQuickItem *page = showPage("PromptsPage.qml", "promptsPage");
        QVERIFY(page);
        auto *controller = page->property("controller").value<PromptListController *>();
        QTRY_VERIFY(controller->started());
        // A lower bound, so that adding built-in prompts does not break the test; the summary text
        // below is compared with the actual total.
        QVERIFY(controller->total() >= 150);
        QCOMPARE(text("summary"), QStringLiteral("共 %1 条提示词，按标题、标签与分类快速查找灵感。")
                                      .arg(controller->total()));
        QTRY_VERIFY(item("prompt-builtin-photography-01"));
        QCOMPARE(text("statusLine"), QStringLiteral("继续向下滚动加载更多"));
        QVERIFY(item("packProblems")->isVisible());
        // Just the broken file is reported, by name, and the good pack beside it still supplies
        // its category.
        QCOMPARE(controller->problems().size(), 1);
        QVERIFY(controller->problems().first().startsWith(QStringLiteral("坏掉的.json：")));
        QVERIFY(controller->categoryOptions().contains(QStringLiteral("我的收藏")));
        saveScreenshots("prompts", [&] { return controller->started(); });

        // The cover opens the details; its copy button copies the whole prompt.
        click(findItem(item("prompt-builtin-photography-01"), "promptCover"));
        // The dialogs are fetched as plain objects through findChild(), while item() searches the
        // window's visual items.
        QObject *details = m_window->findChild<QObject *>("promptDetails");
        QTRY_VERIFY(details->property("opened").toBool());
        QCOMPARE(details->property("title").toString(), QStringLiteral("晨雾湖面人像"));
        // Index 0 has to be the card that was clicked, so the built-in photography prompt is
        // expected to lead the unfiltered list.
        QCOMPARE(text("detailsPrompt"), controller->promptText(0));
        QTest::qWait(300);
        if (!qEnvironmentVariableIsEmpty("YUNQUE_SCREENSHOT_DIR"))
            m_window->grabWindow().save(qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR") +
                                        "/prompt-details.png");
        click(item("detailsCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), controller->promptText(0));
        QMetaObject::invokeMethod(details, "close");
        // Waits until the dialog is gone, so that the next click reaches the category row and not
        // the dialog.
        QTRY_VERIFY(!details->property("visible").toBool());

        click(item("categoryRow-室内"));
        // Unlike the overall total, this number is exact: changing the prompts of this category
        // means changing it too.
        QTRY_COMPARE(controller->total(), 16);
        QTRY_COMPARE(text("statusLine"), QStringLiteral("已经到底了"));
        click(item("categoryRow-全部"));
        QTRY_VERIFY(controller->total() >= 150);

        QObject *dialog = m_window->findChild<QObject *>("promptSelect");
        QVERIFY(dialog);
        // The dialog is held as a QObject, so its signal is named by string rather than by member
        // pointer.
        QSignalSpy selected(dialog, SIGNAL(select(QString)));
        QMetaObject::invokeMethod(dialog, "open");
        auto *picker = dialog->property("controller").value<PromptListController *>();
        QTRY_VERIFY(picker->started());
        // The keyword goes to the dialog's own controller; the last check of this test confirms
        // that the page's keyword stayed empty.
        picker->setKeyword("浮世绘");
        QTRY_COMPARE(picker->total(), 1);
        QTRY_VERIFY(item("pick-builtin-illustration-08"));
        QTest::qWait(300);
        const QString screenshotDir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!screenshotDir.isEmpty())
            m_window->grabWindow().save(screenshotDir + "/prompt-select-dialog.png");
        click(findItem(item("pick-builtin-illustration-08"), "promptAction"));
        QCOMPARE(selected.size(), 1);
        QVERIFY(selected.first().first().toString().contains(QStringLiteral("浮世绘")));
        // Nothing here closes the dialog: picking a prompt has to do that.
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // Each list keeps its own filters.
        QCOMPARE(controller->keyword(), QString());
    }

    void supportShowsTheServiceCards() {
        QQuickItem *page = showPage("SupportPage.qml", "supportPage");
        QVERIFY(page);
        auto *controller = page->property("controller").value<SupportController *>();
        QTRY_VERIFY_WITH_TIMEOUT(!controller->loading(), 10000);
        QVERIFY(controller->contacts()->rowCount() > 0);
        QVERIFY(!item("supportEmpty")->isVisible());
        // The identifier is read from the service's answer, so the test does not fix which cards
        // the service offers.
        const QString firstId = controller->contacts()->row(0).value("contactId").toString();
        QQuickItem *card = item("contact-" + firstId);
        QVERIFY(card);
        QQuickItem *picture = findItem(card, "contactPicture");
        // Waits for the download as well: a ready list of contacts does not mean that its pictures
        // have loaded.
        QTRY_COMPARE_WITH_TIMEOUT(picture->property("status").toInt(), 1 /* Image.Ready */, 10000);
        saveScreenshots("support", [&] { return !controller->loading(); });

        // A picture that does not load says so; a card without one shows its texts only.
        QueryCache::instance()->setData(
            SupportController::kKey,
            QJsonArray{
                // These cards are put straight into the cache under the controller's key, and the
                // page has to follow the cache without a new request.
                QJsonObject{{"id", "lost"},
                            {"title", "失效的二维码"},
                            {"image", "http://127.0.0.1:9/missing.png"}},
                QJsonObject{{"id", "mail"}, {"title", "邮件"}, {"desc", "help@example.com"}}});
        QTRY_VERIFY(item("contact-lost"));
        QTRY_VERIFY_WITH_TIMEOUT(findItem(item("contact-lost"), "pictureFailed")->isVisible(),
                                 10000);
        // The picture's parent is checked, so the whole frame has to be hidden and not just an
        // empty picture within it.
        QVERIFY(!findItem(item("contact-mail"), "contactPicture")->parentItem()->isVisible());
        // The failed picture's own warning is expected.
        qmlProblems().removeIf([](const QString &line) {
            return line.contains("missing.png") || line.contains("Connection refused");
        });
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + "/support-broken-picture.png");
    }
};

// Supplies main() with an application object and its event loop. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(LibraryPagesEndToEndTest)
#include "tst_library_pages_e2e.moc"
