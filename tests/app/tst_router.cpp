/*
 * Tests how an address becomes a route, a title, header and sign-in flags and a page URL, and how
 * history behaves. Page registration is static and shared by all routers, so the feature pages are
 * registered once, before the first case. Each case then creates its own Router, which starts at
 * "/" with no history. Pages are compared as URLs and never loaded. A page registered by one case
 * remains for the cases after it.
 */
#include "FeaturePages.h"
#include "Router.h"

#include <QSignalSpy>
#include <QTest>

class RouterTest : public QObject {
    Q_OBJECT

private slots:
    // Has to run before the first navigation, because the expected routes and titles come from
    // these registrations.
    void initTestCase() { FeaturePages::registerAll(); }

    // Only address is input; the other columns are the expected results, which the test fetches by
    // name. An empty activeSlug means that no navigation entry is highlighted, as at home.
    void matchesRoutes_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("activeSlug");
        QTest::addColumn<bool>("gated");

        QTest::newRow("home") << "/"
                              << "home"
                              << "数据看板" << true << "" << true;
        QTest::newRow("canvas list") << "/canvas"
                                     << "canvas"
                                     << "我的画布" << true << "canvas" << true;
        // A trailing slash does not change the match.
        QTest::newRow("canvas trailing slash") << "/canvas/"
                                               << "canvas"
                                               << "我的画布" << true << "canvas" << true;
        // The query takes no part in matching: this row and the next one expect the same route.
        QTest::newRow("editor") << "/canvas/edit?id=abc"
                                << "canvasEdit"
                                << "画布编辑" << false << "canvas" << true;
        QTest::newRow("editor without query") << "/canvas/edit"
                                              << "canvasEdit"
                                              << "画布编辑" << false << "canvas" << true;
        // Header and slug follow the address and not the matched page: anything below "/canvas/"
        // hides the header and keeps "canvas" active, even when nothing is registered there. The
        // not-found page itself needs no sign-in.
        QTest::newRow("unknown below canvas hides header")
            << "/canvas/x"
            << "notFound"
            << "页面不存在" << false << "canvas" << false;
        QTest::newRow("image") << "/image"
                               << "image"
                               << "生图工作台" << true << "image" << true;
        QTest::newRow("video") << "/video"
                               << "video"
                               << "视频创作台" << true << "video" << true;
        QTest::newRow("prompts") << "/prompts"
                                 << "prompts"
                                 << "提示词库" << true << "prompts" << true;
        QTest::newRow("assets") << "/assets"
                                << "assets"
                                << "我的素材" << true << "assets" << true;
        QTest::newRow("support") << "/support"
                                 << "support"
                                 << "联系客服" << true << "support" << true;
        QTest::newRow("unknown") << "/foo"
                                 << "notFound"
                                 << "页面不存在" << true << "" << false;
        // Unlike the unknown address below canvas, this one keeps its header. The slug still comes
        // from the first path segment, "image", while "/foo" has no matching entry and gives an
        // empty one.
        QTest::newRow("unknown below a page") << "/image/extra"
                                              << "notFound"
                                              << "页面不存在" << true << "image" << false;
        // In a launch address "canvas" stands where a URL has its host, so it has to be joined
        // with "/edit" to give "/canvas/edit".
        QTest::newRow("launch scheme") << "yunque://canvas/edit?id=x"
                                       << "canvasEdit"
                                       << "画布编辑" << false << "canvas" << true;
        QTest::newRow("without leading slash") << "assets"
                                               << "assets"
                                               << "我的素材" << true << "assets" << true;
        // Matching is case-sensitive, so "Canvas" finds neither a page nor a navigation entry.
        QTest::newRow("case matters") << "/Canvas"
                                      << "notFound"
                                      << "页面不存在" << true << "" << false;
    }

    void matchesRoutes() {
        QFETCH(QString, address);
        QFETCH(QString, route);
        QFETCH(QString, title);
        QFETCH(bool, header);
        QFETCH(QString, activeSlug);
        QFETCH(bool, gated);

        // A new router for each row, so that the address of the previous row cannot influence the
        // result.
        Router router(nullptr);
        router.navigate(address);
        QCOMPARE(router.route(), route);
        QCOMPARE(router.pageTitle(), title);
        QCOMPARE(router.headerVisible(), header);
        QCOMPARE(router.activeSlug(), activeSlug);
        QCOMPARE(router.signInRequired(), gated);
        // Holds for unknown addresses too, because they get the not-found page.
        QVERIFY(router.pageUrl().isValid());
    }

    void parsesQuery() {
        Router router(nullptr);
        // Scheme and fragment are dropped. Query values are read decoded, "a%20b" as "a b", while
        // address() keeps them encoded so that it can be navigated to again.
        router.navigate("yunque://canvas/edit?id=a%20b&x=1#frag");
        QCOMPARE(router.path(), QStringLiteral("/canvas/edit"));
        QCOMPARE(router.query().value("id").toString(), QStringLiteral("a b"));
        QCOMPARE(router.query().value("x").toString(), QStringLiteral("1"));
        QCOMPARE(router.address(), QStringLiteral("/canvas/edit?id=a%20b&x=1"));
    }

    // Three navigations give "/", "/canvas" and then the editor, whose entry "/assets" replaces
    // because of the true argument. Going back therefore leads to "/canvas" and then "/", never to
    // the editor. The third back has nowhere to go and emits nothing, so changed fires five times:
    // three navigations and two steps back.
    void keepsHistory() {
        Router router(nullptr);
        QSignalSpy changed(&router, &Router::changed);
        router.navigate("/canvas");
        router.navigate("/canvas/edit?id=1");
        router.navigate("/assets", true);
        QCOMPARE(router.address(), QStringLiteral("/assets"));
        QVERIFY(router.canGoBack());
        router.back();
        QCOMPARE(router.address(), QStringLiteral("/canvas"));
        router.back();
        QCOMPARE(router.address(), QStringLiteral("/"));
        QVERIFY(!router.canGoBack());
        router.back();
        QCOMPARE(router.address(), QStringLiteral("/"));
        QCOMPARE(changed.count(), 5);
    }

    // One step back reaches "/", which shows that the repeated call added no entry.
    void navigatingToTheSameAddressIsNotAHistoryStep() {
        Router router(nullptr);
        router.navigate("/image");
        router.navigate("/image");
        router.back();
        QCOMPARE(router.address(), QStringLiteral("/"));
        QVERIFY(!router.canGoBack());
    }

    void featuresRegisterTheirPagesAndTheShellPlacesTheirParts() {
        Router router(nullptr);
        const QHash<QString, QString> pages{
            {"/", "qrc:/Yunque/Library/DashboardPage.qml"},
            {"/canvas", "qrc:/Yunque/Canvas/CanvasListPage.qml"},
            {"/canvas/edit", "qrc:/Yunque/Canvas/CanvasEditorPage.qml"},
            {"/image", "qrc:/Yunque/Generation/ImageWorkbenchPage.qml"},
            {"/video", "qrc:/Yunque/Generation/VideoWorkbenchPage.qml"},
            {"/prompts", "qrc:/Yunque/Library/PromptsPage.qml"},
            {"/assets", "qrc:/Yunque/Library/AssetsPage.qml"},
            {"/support", "qrc:/Yunque/Library/SupportPage.qml"},
            {"/foo", "qrc:/Yunque/App/NotFoundPage.qml"},
        };
        // QHash has no fixed order, so the pages are visited in any sequence and none may depend
        // on the one before.
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            router.navigate(it.key());
            QCOMPARE(router.pageUrl(), QUrl(it.value()));
        }
        QCOMPARE(router.partUrl("settingsDialog"),
                 QUrl("qrc:/Yunque/Generation/SettingsDialog.qml"));
        QCOMPARE(router.partUrl("assetPicker"), QUrl("qrc:/Yunque/Library/AssetPickerModal.qml"));
        // An unknown part gives an empty URL, unlike an unknown page, which has a fallback.
        QCOMPARE(router.partUrl("nothing"), QUrl());
    }

    // Registration has to reach routers that already exist: the router stands at "/later" as not
    // found, and registering that address alone turns it into the new page.
    void aPageRegisteredLaterShowsAtTheAddressAlreadyTaken() {
        Router router(nullptr);
        router.navigate("/later");
        QCOMPARE(router.route(), QStringLiteral("notFound"));
        // Created after the navigation, so it counts only what registration causes.
        QSignalSpy changed(&router, &Router::changed);
        Router::registerPage("/later", "later", QUrl("qrc:/Later.qml"), "稍后");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(router.route(), QStringLiteral("later"));
        QCOMPARE(router.pageTitle(), QStringLiteral("稍后"));
        QCOMPARE(router.pageUrl(), QUrl("qrc:/Later.qml"));
        // No sign-in choice was passed at registration, so requiring sign-in is the default.
        QVERIFY(router.signInRequired());
        // Another address does not concern the page on show, so no second signal is sent. The
        // title may be left out.
        Router::registerPage("/elsewhere", "elsewhere", QUrl("qrc:/Elsewhere.qml"));
        QCOMPARE(changed.count(), 1);
    }

    void listsNavigationInOrder() {
        Router router(nullptr);
        QStringList slugs;
        for (const QVariant &entry : router.navigationEntries())
            slugs << entry.toMap().value("slug").toString();
        // The order is compared too. Home and the canvas editor have pages but no entry here, and
        // neither have the pages registered in the case above.
        QCOMPARE(slugs, (QStringList{"canvas", "image", "video", "prompts", "assets", "support"}));
    }
};

QTEST_GUILESS_MAIN(RouterTest)
#include "tst_router.moc"
