/*
 * Checks which URLs an HttpAllowlist built from one service address lets through. forService()
 * takes the service's base URL, check() judges one QUrl, and its result is either ok or carries an
 * error text. Qt Test runs the _data slot first and then the slot of the same name once per row,
 * so a new case needs only a new row. Two further slots fix the wording of a refusal and the
 * matching of a service address that has a port.
 */
#include "HttpAllowlist.h"

#include <QTest>

class HttpAllowlistTest : public QObject {
    Q_OBJECT
private slots:
    void allowsOnlyListedSchemesAndHosts_data();
    void allowsOnlyListedSchemesAndHosts();
    void refusalNamesTheUrl();
    void pinsTheLocalServicePort();
};

void HttpAllowlistTest::allowsOnlyListedSchemesAndHosts_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("api over https") << "https://api.yunque.cn/api/user" << true;
    // The list is built from an https address, yet plain http passes for the service's own host.
    // The storage host further down is refused over http.
    QTest::newRow("api over http") << "http://api.yunque.cn/files/a.png" << true;
    QTest::newRow("api host in capitals") << "https://API.Yunque.CN/x" << true;
    QTest::newRow("api without path") << "https://api.yunque.cn" << true;
    QTest::newRow("alibaba bucket") << "https://b.oss-cn-hangzhou.aliyuncs.com/a.png" << true;
    QTest::newRow("tencent bucket") << "https://b-1.cos.ap-shanghai.myqcloud.com/v.mp4" << true;
    QTest::newRow("volcano storage") << "https://tos-cn.volces.com/x" << true;
    // This domain passes both bare and with a label in front, unlike aliyuncs.com and yunque-ai.cn
    // below, which need a label.
    QTest::newRow("media bare domain") << "https://yunque-media.cn/v.mp4" << true;
    QTest::newRow("media subdomain") << "https://cdn.yunque-media.cn/v.mp4" << true;
    QTest::newRow("relay host") << "https://relay.yunque-ai.cn/v1/x" << true;
    QTest::newRow("relay subdomain") << "https://img.yunque-ai.cn/x.png" << true;

    QTest::newRow("other host") << "https://evil.example/a.png" << false;
    QTest::newRow("storage over http") << "http://b.oss-cn-hangzhou.aliyuncs.com/a.png" << false;
    QTest::newRow("wildcard's bare domain") << "https://aliyuncs.com/a.png" << false;
    QTest::newRow("relay bare domain") << "https://yunque-ai.cn/x" << false;
    // evilaliyuncs.com ends in "aliyuncs.com" but not in ".aliyuncs.com", so a suffix match has to
    // include the dot.
    QTest::newRow("domain as suffix of a name") << "https://evilaliyuncs.com/a.png" << false;
    QTest::newRow("allowed name as a label") << "https://aliyuncs.com.evil.example/a" << false;
    QTest::newRow("api name as a label") << "https://api.yunque.cn.evil.example/" << false;
    QTest::newRow("userinfo naming the api") << "https://api.yunque.cn@evil.example/" << false;
    // The host is the listed one here, so the user name alone is the ground for refusal.
    QTest::newRow("userinfo before the api") << "https://evil.example@api.yunque.cn/" << false;
    QTest::newRow("password before storage") << "https://u:p@cdn.yunque-media.cn/v.mp4" << false;
    QTest::newRow("ftp") << "ftp://api.yunque.cn/a" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("data") << "data:text/plain,hi" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("api on another port") << "https://api.yunque.cn:8443/x" << false;
    QTest::newRow("storage on another port") << "https://cdn.yunque-media.cn:444/x" << false;
    QTest::newRow("no host") << "https:///a.png" << false;
    QTest::newRow("not an address") << "不是网址" << false;
    QTest::newRow("empty") << "" << false;
}

void HttpAllowlistTest::allowsOnlyListedSchemesAndHosts() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const HttpAllowlist list = HttpAllowlist::forService(QUrl("https://api.yunque.cn"));
    QCOMPARE(list.check(QUrl(url)).ok(), allowed);
}

void HttpAllowlistTest::refusalNamesTheUrl() {
    const HttpAllowlist list = HttpAllowlist::forService(QUrl("https://api.yunque.cn"));
    const Result<void> checked = list.check(QUrl("https://evil.example/a.png"));
    QCOMPARE(checked.error(), QStringLiteral("不允许访问的网址：https://evil.example/a.png"));
}

void HttpAllowlistTest::pinsTheLocalServicePort() {
    // The port given here becomes part of the rule: 8791 fails, and so does a URL without a port,
    // which means 80 for http. localhost fails because the host is compared by name, not by the
    // address it resolves to.
    const HttpAllowlist list = HttpAllowlist::forService(QUrl("http://127.0.0.1:8790"));
    QVERIFY(list.check(QUrl("http://127.0.0.1:8790/api/user")).ok());
    QVERIFY(!list.check(QUrl("http://127.0.0.1:8791/api/user")).ok());
    QVERIFY(!list.check(QUrl("http://127.0.0.1/api/user")).ok());
    QVERIFY(!list.check(QUrl("http://localhost:8790/api/user")).ok());
}

QTEST_GUILESS_MAIN(HttpAllowlistTest)
#include "tst_http_allowlist.moc"
