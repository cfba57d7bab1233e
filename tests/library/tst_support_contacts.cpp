/*
 * Drives the support page's controller against a fake transport with prepared answers, so no
 * network is needed. Each test sets an answer, makes the page active and waits for loading to end,
 * then reads the cards from the controller's contact model. The number of recorded requests shows
 * when the controller asks again and when it stays quiet. Every test and data row gets a new
 * client, cache and controller from init, while the transport is shared.
 */
#include "../common/FakeServiceTransport.h"
#include "QueryCache.h"
#include "ServiceClient.h"
#include "SupportController.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Method and path together form the key under which the fake transport is given its answer.
const QString kContacts = QStringLiteral("GET /api/ai-models/support-contact");

// Ids are numbers taken from the growing list, so the first contact gets 1 and the second 2. The
// picture path is relative, which lets the tests see it completed with the service's address.
QJsonObject contacts(const QStringList &titles) {
    QJsonArray items;
    for (const QString &title : titles)
        items.append(QJsonObject{{"id", items.size() + 1},
                                 {"title", title},
                                 {"desc", "工作日 9:00-18:00\n周末休息"},
                                 {"image", "static/qr.png"}});
    return {{"items", items}, {"updatedAt", "2026-12-01T00:00:00Z"}};
}

} // namespace

// The support page's cards: picture addresses, asking on every showing and on focus, and
// every failure giving no cards.
class SupportContactsTest : public QObject {
    Q_OBJECT

    FakeServiceTransport m_transport;
    // Members are destroyed in reverse order, so the controller goes before the cache and the
    // client it was given.
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<QueryCache> m_cache;
    std::unique_ptr<SupportController> m_controller;

    QString title(int row) const {
        return m_controller->contacts()->row(row).value("title").toString();
    }

private slots:
    // Qt Test calls this before every test function and every data row. Clearing the recorded
    // requests makes each test count from zero.
    void init() {
        m_transport.requests.clear();
        m_client =
            std::make_unique<ServiceClient>(m_transport, [] { return QUrl("http://svc.test"); });
        m_cache = std::make_unique<QueryCache>();
        m_controller = std::make_unique<SupportController>(*m_client, m_cache.get());
    }

    void pictureAddresses_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("address");
        QTest::newRow("absolute") << "https://cdn.test/q.png"
                                  << "https://cdn.test/q.png";
        // The scheme is recognised whatever its case, and the address is passed on unchanged
        // rather than in lower case.
        QTest::newRow("capital scheme") << "HTTPS://cdn.test/q.png"
                                        << "HTTPS://cdn.test/q.png";
        QTest::newRow("plain http") << "http://cdn.test/q.png"
                                    << "http://cdn.test/q.png";
        QTest::newRow("data address") << "data:image/png;base64,AAAA"
                                      << "data:image/png;base64,AAAA";
        QTest::newRow("relative") << "static/q.png"
                                  << "http://svc.test/base/static/q.png";
        QTest::newRow("leading slash") << "/static/q.png"
                                       << "http://svc.test/base/static/q.png";
        // Only one leading slash is removed, so the second survives after the base's own slash.
        QTest::newRow("two slashes kept") << "//static/q.png"
                                          << "http://svc.test/base//static/q.png";
        // No picture must stay empty; joining it would give the bare base address, which is not a
        // picture.
        QTest::newRow("no picture") << ""
                                    << "";
    }
    void pictureAddresses() {
        QFETCH(QString, image);
        QFETCH(QString, address);
        QCOMPARE(SupportController::pictureUrl(image, QUrl("http://svc.test/base/")), address);
    }

    void asksOnEveryShowingAndOnFocus() {
        m_transport.answerData(kContacts, contacts({"官方微信群", "客服企业微信"}));
        // Loading is already true before the page is first shown, so an empty list is not mistaken
        // for a final answer.
        QVERIFY(m_controller->loading());
        m_controller->setActive(true);
        QTRY_VERIFY(!m_controller->loading());
        QCOMPARE(m_controller->contacts()->rowCount(), 2);
        QCOMPARE(title(0), QStringLiteral("官方微信群"));
        const QVariantMap first = m_controller->contacts()->row(0);
        // The service sent the id as a number; the card holds it as text.
        QCOMPARE(first.value("contactId").toString(), QStringLiteral("1"));
        QCOMPARE(first.value("desc").toString(), QStringLiteral("工作日 9:00-18:00\n周末休息"));
        QCOMPARE(first.value("imageUrl").toString(),
                 QStringLiteral("http://svc.test/static/qr.png"));

        // The window regains focus while the page is open: the new list replaces the cards.
        m_transport.answerData(kContacts, contacts({"售后客服"}));
        m_controller->windowActivated();
        // One row, not three: the new answer replaces the two earlier cards instead of being added
        // to them.
        QTRY_COMPARE(m_controller->contacts()->rowCount(), 1);
        QCOMPARE(title(0), QStringLiteral("售后客服"));
        QCOMPARE(m_transport.requests.size(), 2);

        // Hidden: focus asks nothing; shown again: asked again.
        m_controller->setActive(false);
        m_controller->windowActivated();
        // A request that must not happen cannot be waited for, so the event loop runs briefly to
        // give a wrong one time to show up.
        QTest::qWait(20);
        QCOMPARE(m_transport.requests.size(), 2);
        m_controller->setActive(true);
        // Showing the page asks again even though an earlier answer is already at hand.
        QTRY_COMPARE(m_transport.requests.size(), 3);
    }

    // Three of the four rows come with HTTP status 200, so the status alone cannot decide: the
    // body's code, the type of the list and the JSON itself count too.
    void failuresGiveNoCards_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("envelope error") << QByteArray(R"({"code":50000,"message":"x"})") << 200;
        QTest::newRow("no list") << QByteArray(R"({"code":20000,"data":{"items":"none"}})") << 200;
        QTest::newRow("server error") << QByteArray("oops") << 500;
        QTest::newRow("broken json") << QByteArray("{") << 200;
    }
    void failuresGiveNoCards() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        m_transport.answer(kContacts, body, status);
        m_controller->setActive(true);
        // The list is empty before any answer as well, so the row count means something only once
        // loading has ended.
        QTRY_VERIFY(!m_controller->loading());
        QCOMPARE(m_controller->contacts()->rowCount(), 0);
    }

    // A contact with neither picture nor description still becomes a card, and an id that is
    // already text is kept as it is.
    void anEntryWithoutPictureKeepsItsTexts() {
        m_transport.answerData(
            kContacts,
            QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "mail"}, {"title", "邮件"}}}}});
        m_controller->setActive(true);
        QTRY_COMPARE(m_controller->contacts()->rowCount(), 1);
        QCOMPARE(m_controller->contacts()->row(0).value("imageUrl").toString(), QString());
        QCOMPARE(m_controller->contacts()->row(0).value("contactId").toString(),
                 QStringLiteral("mail"));
    }
};

QTEST_MAIN(SupportContactsTest)
#include "tst_support_contacts.moc"
