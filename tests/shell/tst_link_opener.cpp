/*
 * Checks which addresses LinkOpener passes on to QDesktopServices and which it refuses with a
 * message. A recorder is registered as the URL handler for accepted and refused schemes alike, so
 * a link let through by mistake shows up in its list and starts no program. Each row clears that
 * list, opens one address and compares the list with what was expected.
 */
#include "LinkOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QTest>
#include <QUrl>

// Receives the links QDesktopServices hands to the registered schemes instead of the system.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as "open" at registration, so it has to stay
    // a slot taking one QUrl.
    void open(const QUrl &url) { opened << url; }
};

class LinkOpenerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensOnlyWebMailAndPhoneLinks_data();
    void opensOnlyWebMailAndPhoneLinks();

private:
    LinkRecorder m_recorder;
};

void LinkOpenerTest::initTestCase() {
    for (const char *scheme :
         {"http", "https", "mailto", "tel", "file", "ftp", "javascript", "data"})
        QDesktopServices::setUrlHandler(scheme, &m_recorder, "open");
}

void LinkOpenerTest::cleanupTestCase() {
    // Has to name the same schemes as initTestCase(), or a handler stays registered.
    for (const char *scheme :
         {"http", "https", "mailto", "tel", "file", "ftp", "javascript", "data"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void LinkOpenerTest::opensOnlyWebMailAndPhoneLinks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");

    QTest::newRow("https") << "https://yunque.cn/help?a=1#b" << true;
    QTest::newRow("http") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("mail") << "mailto:support@yunque.cn" << true;
    QTest::newRow("phone") << "tel:+86-10-1234-5678" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://yunque.cn" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("ftp") << "ftp://yunque.cn/a" << false;
    QTest::newRow("relative path") << "/canvas" << false;
    // With a single slash, yunque.cn is part of the path and the URL has no host.
    QTest::newRow("scheme lookalike") << "https:/yunque.cn" << false;
    QTest::newRow("scheme only") << "https://" << false;
    QTest::newRow("mailto only") << "mailto:" << false;
    QTest::newRow("leading space") << " https://yunque.cn" << false;
    QTest::newRow("empty") << "" << false;
}

void LinkOpenerTest::opensOnlyWebMailAndPhoneLinks() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    m_recorder.opened.clear();
    const Result<void> result = LinkOpener().open(address);
    QCOMPARE(result.ok(), opens);
    if (opens) {
        // One entry is expected, so opening a link twice would fail too. The list is read without
        // running the event loop, which relies on the handler being called directly.
        QCOMPARE(m_recorder.opened, QList<QUrl>{QUrl(address)});
    } else {
        QVERIFY(m_recorder.opened.isEmpty());
        QVERIFY2(result.error().endsWith(address) && result.error().contains("http"),
                 qPrintable(result.error()));
    }
}

// QDesktopServices belongs to Qt Gui, so this test needs a GUI application object.
QTEST_MAIN(LinkOpenerTest)
#include "tst_link_opener.moc"
