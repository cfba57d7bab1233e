/*
 * Runs the account, session, upload and order stores in process and checks both what they return
 * and what they leave in the database. Before each test a new SQLite file and account store are
 * built, and the clocked stores take the time from one number that the tests move by hand, so
 * expiry is checked to the millisecond without waiting. Table tests pair a _data slot with the
 * slot of the same name; the others are sequences of store calls in which each step relies on the
 * one before.
 */
#include "AccountRules.h"
#include "AccountStore.h"
#include "ApiRouter.h"
#include "BillingCatalog.h"
#include "ContentSniffer.h"
#include "OrderStore.h"
#include "Secrets.h"
#include "ServiceDatabase.h"
#include "UploadStore.h"
#include "WechatSessions.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

namespace {

constexpr qint64 kStart = 1'750'000'000'000; // a time in 2025, past 32-bit milliseconds
// 86,400,000 ms. The 64-bit type matters in the membership test, where 2 * 30 * kDayMs is
// 5,184,000,000 and would not fit in 32 bits.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

} // namespace

// The service's own rules, reached without HTTP: account rules, hashing, tokens, points,
// QR expiry, upload checks and payments.
class ServiceRulesTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder is deleted only after the stores and
    // the database are gone.
    QTemporaryDir m_dir;
    qint64 m_now = kStart;
    // The account store is built over this database, so the database must be declared first and
    // outlive it.
    std::unique_ptr<ServiceDatabase> m_db;
    std::unique_ptr<AccountStore> m_accounts;

    // The function reads m_now at each call, so moving m_now also moves the time for stores that
    // were built earlier. Capturing the value instead would freeze it.
    Clock clock() {
        return [this] { return m_now; };
    }

    // Returns 0 when registration fails, so a test can check for an id above 0. The login checks
    // rely on the fixed password used here.
    qint64 newUser(const QString &name) {
        const Result<qint64> id = m_accounts->registerUser(name, "secret1", "secret1");
        return id.ok() ? id.value() : 0;
    }

    // Returns -1 when the query gives no row; COUNT(*) can't yield that, so a failed query is not
    // mistaken for an empty table.
    qint64 count(const char *sql) {
        Statement query(*m_db, sql);
        return query.next() ? query.integer(0) : -1;
    }

private slots:
    // Qt Test runs this once before the first test, and a failure here keeps the tests from
    // running at all.
    void initTestCase() { QVERIFY(Secrets::initialise()); }

    // Runs before every test and, for table tests, before every row, so no row sees another's
    // data. The store goes before the database it uses, and the database before its file, because
    // an open file can't be removed on every platform. The final 200 is the balance a new user
    // starts with, which the points and payment tests count on.
    void init() {
        m_now = kStart;
        m_accounts.reset();
        m_db.reset();
        QFile::remove(m_dir.filePath("service.sqlite"));
        m_db = std::make_unique<ServiceDatabase>(m_dir.filePath("service.sqlite"));
        m_accounts = std::make_unique<AccountStore>(*m_db, clock(), 200);
    }

    // An empty problem means the name is accepted. Lengths 2, 3, 20 and 21 pin both ends of the
    // range. The Chinese and full-width rows are letters and digits to Unicode, so a check built
    // on Unicode character classes would wrongly accept them.
    void usernames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        const QString rule = QStringLiteral("用户名为3-20位字母、数字或下划线");
        QTest::newRow("two letters") << "ab" << rule;
        QTest::newRow("seven with underscore") << "ab_12cd"
                                               << "";
        QTest::newRow("three") << "abc"
                               << "";
        QTest::newRow("twenty") << QString(20, 'a') << "";
        QTest::newRow("twenty-one") << QString(21, 'a') << rule;
        QTest::newRow("hyphen") << "ab-cd" << rule;
        QTest::newRow("space") << "ab cd" << rule;
        QTest::newRow("non-ASCII letters") << "小云小云" << rule;
        QTest::newRow("full-width digits") << "ab１２" << rule;
        // An empty name gets its own message, not the length rule.
        QTest::newRow("empty") << ""
                               << "请输入用户名";
    }

    void usernames() {
        QFETCH(QString, name);
        // value_or turns "no problem" into an empty string, so one comparison serves accepted and
        // refused rows alike.
        QTEST(AccountRules::checkUsername(name).value_or(QString()), "problem");
    }

    void passwords_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("problem");
        QTest::newRow("five") << "12345"
                              << "密码至少6位";
        QTest::newRow("six") << "123456"
                             << "";
        QTest::newRow("empty") << ""
                               << "请输入密码";
        // The password is not trimmed: six spaces count as six characters and pass.
        QTest::newRow("spaces count") << "      "
                                      << "";
    }

    void passwords() {
        QFETCH(QString, password);
        QTEST(AccountRules::checkPassword(password).value_or(QString()), "problem");
    }

    // Hashing the same password twice must give different strings, because each hash carries its
    // own random salt. Stored hashes therefore can't be compared with each other; only
    // verifyPassword can tell whether a password fits. Text that is not a hash, or is empty, gives
    // false.
    void passwordsAreHashedWithSaltedArgon2() {
        const std::optional<QString> first = Secrets::hashPassword("correct horse");
        const std::optional<QString> second = Secrets::hashPassword("correct horse");
        QVERIFY(first && second);
        QVERIFY(first->startsWith("$argon2id$"));
        QVERIFY(!first->contains("correct"));
        QVERIFY(*first != *second);
        QVERIFY(Secrets::verifyPassword("correct horse", *first));
        QVERIFY(!Secrets::verifyPassword("correct horsE", *first));
        QVERIFY(!Secrets::verifyPassword("correct horse", "not a hash"));
        QVERIFY(!Secrets::verifyPassword("correct horse", ""));
    }

    void registrationStoresNoPasswordInClear() {
        QVERIFY(newUser("alice") > 0);
        Statement query(*m_db, "SELECT password_hash FROM users WHERE username = 'alice'");
        QVERIFY(query.next());
        QVERIFY(query.text(0).startsWith("$argon2id$"));
        // Login ignores the case of the name, so registration must as well: below, "Alice"
        // collides with "alice". Otherwise one login name could fit two accounts.
        QVERIFY(m_accounts->verifyLogin("ALICE", "secret1").ok());
        // A wrong password and an unknown name give the same text, so the reply doesn't tell
        // whether the name exists.
        QCOMPARE(m_accounts->verifyLogin("alice", "secret2").error(),
                 QStringLiteral("用户名或密码错误"));
        QCOMPARE(m_accounts->verifyLogin("nobody", "secret1").error(),
                 QStringLiteral("用户名或密码错误"));
        QCOMPARE(m_accounts->registerUser("Alice", "secret1", "secret1").error(),
                 QStringLiteral("用户名已被注册"));
        QCOMPARE(m_accounts->registerUser("bob", "secret1", "secret2").error(),
                 QStringLiteral("两次密码不一致"));
    }

    void tokensAreStoredHashedAndExpire() {
        const qint64 id = newUser("alice");
        const QString token = m_accounts->issueToken(id, 1);
        QVERIFY(token.size() >= 40);
        {
            // The inner block destroys the statement before the store uses the same database
            // again.
            Statement query(*m_db, "SELECT token_hash, terminal FROM tokens");
            QVERIFY(query.next());
            QVERIFY(query.text(0) != token);
            // The table holds the hash, so a token handed to the client can't be read back from
            // the database.
            QCOMPARE(query.text(0), Secrets::tokenHash(token));
            QCOMPARE(query.integer(1), 1);
        }
        QCOMPARE(m_accounts->authenticate(token), id);
        QVERIFY(!m_accounts->authenticate(token + "x"));
        QVERIFY(!m_accounts->authenticate(Secrets::randomToken()));
        QVERIFY(!m_accounts->authenticate({}));
        // The lifetime is half open: a token works up to kTokenLifetimeMs - 1 after issue and
        // fails at exactly kTokenLifetimeMs. The successful check one millisecond before the end
        // also shows that using a token does not extend it.
        m_now += AccountStore::kTokenLifetimeMs - 1;
        QCOMPARE(m_accounts->authenticate(token), id);
        m_now += 1;
        QVERIFY(!m_accounts->authenticate(token));
    }

    // A refused change must leave both the balance and the log untouched. With 200 points, -201 is
    // refused and -200 is allowed and ends at exactly 0.
    void pointsNeverGoNegative() {
        const qint64 id = newUser("alice");
        // Counted after registration, so whatever registration itself logs doesn't affect the
        // comparison.
        const qint64 logs = count("SELECT COUNT(*) FROM account_logs");
        const Result<qint64> tooMuch =
            m_accounts->changePoints(id, -201, LedgerKinds::consumption("图片生成"));
        QCOMPARE(tooMuch.error(), QStringLiteral("积分不足"));
        QCOMPARE(m_accounts->user(id)->power, 200);
        QCOMPARE(count("SELECT COUNT(*) FROM account_logs"), logs);

        const Result<qint64> all =
            m_accounts->changePoints(id, -200, LedgerKinds::consumption("图片生成"));
        QVERIFY(all.ok());
        QCOMPARE(all.value(), 0);
        const QJsonObject log = m_accounts->accountLog(id, 1, 20, "consume");
        // Only the accepted change appears; the refused -201 left no entry.
        QCOMPARE(log.value("total").toInt(), 1);
        const QJsonObject entry = log.value("items").toArray().first().toObject();
        QCOMPARE(entry.value("amount").toInt(), -200);
        QCOMPARE(entry.value("consumeSourceDesc").toString(), QStringLiteral("图片生成"));
    }

    void balanceArithmetic_data() {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<qint64>("after"); // -1: refused
        QTest::newRow("credit") << qint64(10) << qint64(5) << qint64(15);
        QTest::newRow("to zero") << qint64(10) << qint64(-10) << qint64(0);
        QTest::newRow("below zero") << qint64(10) << qint64(-11) << qint64(-1);
        // Adding 1 to the largest value is signed overflow, which is undefined in C++, so it has
        // to be caught before the addition.
        QTest::newRow("overflow") << std::numeric_limits<qint64>::max() << qint64(1) << qint64(-1);
        // The smallest value has no positive counterpart, so a check that negates the delta would
        // itself overflow.
        QTest::newRow("minimum delta")
            << qint64(0) << std::numeric_limits<qint64>::min() << qint64(-1);
    }

    void balanceArithmetic() {
        QFETCH(qint64, balance);
        QFETCH(qint64, delta);
        // -1 can stand for "refused" because an accepted balance is never below zero.
        QTEST(AccountRules::balanceAfter(balance, delta).value_or(-1), "after");
    }

    void pointsPerYuan_data() {
        using Packages = QList<BillingCatalog::RechargePackage>;
        QTest::addColumn<Packages>("packages");
        QTest::addColumn<qint64>("rate");
        // Prices are in hundredths of a yuan, so 1000 is 10 yuan. The cheapest package sets the
        // rate: 1000 / 10 = 100, not the 3300 / 30 = 110 of the larger one.
        QTest::newRow("10 yuan for 1000, 30 for 3300")
            << Packages{{1, 1000, 0, 1000, {}}, {2, 3300, 0, 3000, {}}} << qint64(100);
        // A price of 0 can't be divided by, so the rate falls back to 100, as it does for an empty
        // list.
        QTest::newRow("free package") << Packages{{1, 500, 0, 0, {}}} << qint64(100);
        // 500 / 6 is 83.3 and gives 83, while 700 / 6 in the tie row is 116.7 and gives 117: the
        // rate is rounded to the nearest whole number.
        QTest::newRow("6 yuan for 500") << Packages{{1, 500, 0, 600, {}}} << qint64(83);
        QTest::newRow("none") << Packages{} << qint64(100);
        // With equal prices the earlier package wins; the second one would give 83.
        QTest::newRow("cheapest first on ties")
            << Packages{{1, 700, 0, 600, {}}, {2, 500, 0, 600, {}}} << qint64(117);
    }

    void pointsPerYuan() {
        QFETCH(QList<BillingCatalog::RechargePackage>, packages);
        QTEST(BillingCatalog::pointsPerYuan(packages), "rate");
    }

    // Whole yuan from 20 to 10000 are accepted, both ends included.
    void customAmounts_data() {
        QTest::addColumn<double>("yuan");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("19") << 19.0 << false;
        QTest::newRow("20") << 20.0 << true;
        QTest::newRow("10000") << 10000.0 << true;
        QTest::newRow("10001") << 10001.0 << false;
        QTest::newRow("fraction") << 20.5 << false;
        // Every ordered comparison with NaN is false, so a check that only asks "below 20 or above
        // 10000" would let it through.
        QTest::newRow("not a number") << std::nan("") << false;
    }

    void customAmounts() {
        QFETCH(double, yuan);
        // The function returns a problem, so having no value means the amount is accepted.
        QTEST(!BillingCatalog::checkCustomAmount(yuan).has_value(), "accepted");
    }

    // Follows a code from waiting through scanned and confirmed to collected, then tests expiry
    // and the limit on open codes. The steps share one session store, so the limit check at the
    // end depends on the earlier codes having stopped counting.
    void wechatCodesExpireAndAreCollectedOnce() {
        // At most 3 codes may be open at once.
        WechatSessions sessions(clock(), 3);
        const QString key = *sessions.create(30);
        QCOMPARE(sessions.state(key), WechatSessions::State::Waiting);
        QCOMPARE(sessions.state("unknown"), WechatSessions::State::Missing);
        QVERIFY(sessions.markScanned(key));
        QCOMPARE(sessions.state(key), WechatSessions::State::Scanned);
        // A scan alone is not enough: nothing can be collected before the code is confirmed.
        QVERIFY(!sessions.collect(key));
        QVERIFY(sessions.confirm(key, "wx-1"));
        // The first confirmation stands; a second one can't swap in another user.
        QVERIFY(!sessions.confirm(key, "wx-2"));
        QCOMPARE(sessions.collect(key).value_or(QString()), QStringLiteral("wx-1"));
        QVERIFY(!sessions.collect(key));

        const QString late = *sessions.create(30);
        // 30 seconds are 30000 ms: at 29999 the code still waits, and one millisecond later it has
        // expired and can be neither scanned nor confirmed.
        m_now += 29999;
        QCOMPARE(sessions.state(late), WechatSessions::State::Waiting);
        m_now += 1;
        QCOMPARE(sessions.state(late), WechatSessions::State::Expired);
        QVERIFY(!sessions.markScanned(late));
        QVERIFY(!sessions.confirm(late, "wx-1"));

        // All three fit because the collected code and the expired one no longer take up a place.
        // The fourth is refused until 60 seconds pass and the three expire.
        QVERIFY(sessions.create(60) && sessions.create(60) && sessions.create(60));
        QVERIFY(!sessions.create(60));
        m_now += 60000;
        QVERIFY(sessions.create(60));
    }

    // Zero and negative requests mean the default of 60 seconds, small positive values are kept,
    // and 86400 is cut to the maximum of 600.
    void wechatExpiryIsBounded_data() {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("seconds");
        QTest::newRow("default") << 0 << 60;
        QTest::newRow("negative") << -5 << 60;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("too long") << 86400 << 600;
    }

    void wechatExpiryIsBounded() {
        QFETCH(int, requested);
        QTEST(WechatSessions::clampExpiry(requested), "seconds");
    }

    void contentIsSniffed_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("type"); // empty: refused
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n....") << "image/png";
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0") << "image/jpeg";
        QTest::newRow("gif") << QByteArray("GIF89a") << "image/gif";
        // The explicit length keeps the zero bytes; without it the array would end after "RIFF".
        // WebP and WAV share that start and differ only in the four bytes at offset 8.
        QTest::newRow("webp") << QByteArray("RIFF\0\0\0\0WEBPVP8 ", 16) << "image/webp";
        QTest::newRow("wav") << QByteArray("RIFF\0\0\0\0WAVEfmt ", 16) << "audio/wav";
        // The literal is split because "f" is a hex digit and would otherwise be read as part of
        // the \x18 escape. The brand after "ftyp" separates video from audio in the next row.
        QTest::newRow("mp4") << QByteArray("\0\0\0\x18"
                                           "ftypisom",
                                           12)
                             << "video/mp4";
        QTest::newRow("m4a") << QByteArray("\0\0\0\x18"
                                           "ftypM4A ",
                                           12)
                             << "audio/mp4";
        QTest::newRow("mp3") << QByteArray("ID3\x04") << "audio/mpeg";
        QTest::newRow("webm") << QByteArray("\x1A\x45\xDF\xA3") << "video/webm";
        QTest::newRow("html") << QByteArray("<html><script>") << "";
        QTest::newRow("svg") << QByteArray("<svg xmlns=") << "";
        QTest::newRow("empty") << QByteArray() << "";
        // Too short to hold the type at offset 8, so it must be refused without reading past the
        // end.
        QTest::newRow("short riff") << QByteArray("RIFF") << "";
    }

    void contentIsSniffed() {
        QFETCH(QByteArray, head);
        const auto type = ContentSniffer::sniff(head);
        QTEST(type ? type->mimeType : QString(), "type");
    }

    // Only the kind before the slash has to match, so a JPEG claim passes for a PNG. Case and
    // parameters are ignored, and an empty or octet-stream type claims nothing that could
    // disagree.
    void declaredTypesMustAgree_data() {
        QTest::addColumn<QString>("declared");
        QTest::addColumn<bool>("agrees");
        QTest::newRow("same") << "image/png" << true;
        QTest::newRow("same kind") << "image/jpeg" << true;
        QTest::newRow("with parameters") << "Image/PNG; charset=x" << true;
        QTest::newRow("unknown") << "application/octet-stream" << true;
        QTest::newRow("none") << "" << true;
        QTest::newRow("other kind") << "video/mp4" << false;
        QTest::newRow("html") << "text/html" << false;
    }

    void declaredTypesMustAgree() {
        QFETCH(QString, declared);
        QTEST(ContentSniffer::agrees(declared, {"image/png", "png"}), "agrees");
    }

    void uploadsNeverUseTheGivenName() {
        const qint64 id = newUser("alice");
        QTemporaryDir root;
        const QString folder = root.filePath("uploads");
        // The last argument is the size limit in bytes; the PNG below has 8 + 100 = 108.
        UploadStore uploads(*m_db, folder, clock(), 1000);
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(100, 'x');
        const Result<StoredUpload> stored = uploads.store(id, "../../evil.png", "image/png", png);
        QVERIFY(stored.ok());
        QVERIFY(UploadStore::isWellFormedName(stored.value().name));
        QVERIFY(!stored.value().name.contains("evil"));
        // Exactly one file exists in the folder, under the generated name the store returned.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{stored.value().name});
        QVERIFY(!QFile::exists(root.filePath("evil.png")));
        QCOMPARE(uploads.find(stored.value().name)->mimeType, QStringLiteral("image/png"));

        // Names that leave the folder, contain a slash, lack a stem or have a foreign extension
        // are not looked up as uploads.
        for (const char *name :
             {"../service.sqlite", "a/b.png", "", ".png", "AAAAAAAAAAAAAAAAAAAAA.exe"})
            QVERIFY2(!uploads.find(name), name);
        // These bytes are not an image either, so the size message shows that size is checked
        // before content.
        QCOMPARE(uploads.store(id, "a.png", "image/png", QByteArray(1001, 'x')).error(),
                 QStringLiteral("文件超过大小上限"));
        QCOMPARE(uploads.store(id, "a.png", "video/mp4", png).error(),
                 QStringLiteral("文件内容与声明的类型不符"));
        // With no declared type there is nothing to disagree with, so the refusal comes from the
        // content itself.
        QCOMPARE(uploads.store(id, "a.html", "", "<html>").error(),
                 QStringLiteral("不支持的文件类型"));
    }

    void aPaymentCreditsOnce() {
        const qint64 id = newUser("alice");
        OrderStore orders(*m_db, *m_accounts, clock());
        // 1000 points plus a bonus of 100 for 10 yuan, so one payment adds 1100.
        const BillingCatalog::RechargePackage package{9, 1000, 100, 1000, {}};
        const OrderRow order = orders.createRecharge(id, package).value();
        const QString ticket = orders.createTicket(order.id);
        QVERIFY(orders.pay(ticket).ok());
        // Paying again succeeds but adds nothing, so a repeated request is harmless. The next line
        // does the same with a new ticket: the credit is tied to the order, not to the ticket.
        QVERIFY(orders.pay(ticket).ok());
        QVERIFY(orders.pay(orders.createTicket(order.id)).ok());
        QCOMPARE(m_accounts->user(id)->power, 200 + 1100);
        QCOMPARE(m_accounts->accountLog(id, 1, 20, "recharge").value("total").toInt(), 1);
        QVERIFY(orders.order(order.id, id)->paid);
        // The lookup also takes the owner's id, so another user can't see the order.
        QVERIFY(!orders.order(order.id, id + 1));
        QCOMPARE(orders.pay("no-such-ticket").error(), QStringLiteral("支付二维码无效"));
    }

    void membershipExtendsTheSameLevel() {
        const qint64 id = newUser("alice");
        OrderStore orders(*m_db, *m_accounts, clock());
        const auto choice = BillingCatalog::planPrice("monthly", 12);
        QVERIFY(choice);
        // The clock stands still between the two payments, so the expected 60 days prove that the
        // second period starts where the first ends. Counting from the time of payment would give
        // only 30.
        for (int i = 0; i < 2; ++i) {
            const OrderRow order =
                orders.createMembership(id, choice->first, choice->second).value();
            QVERIFY(orders.pay(orders.createTicket(order.id)).ok());
        }
        const UserRow user = *m_accounts->user(id);
        QCOMPARE(user.activeLevel(m_now), 2);
        QCOMPARE(user.membershipExpireMs, kStart + 2 * 30 * kDayMs);
        const auto lower = BillingCatalog::planPrice("monthly", 11);
        // A lower level can't be bought while a higher one is active.
        QVERIFY(!orders.createMembership(id, lower->first, lower->second).ok());
        // At the exact expiry time the level is already 0, and the lower plan becomes available.
        m_now = user.membershipExpireMs;
        QCOMPARE(m_accounts->user(id)->activeLevel(m_now), 0);
        QVERIFY(orders.createMembership(id, lower->first, lower->second).ok());
    }

    void loopbackPeers_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("IPv4") << "127.0.0.1" << true;
        QTest::newRow("IPv4 other") << "127.3.2.1" << true;
        QTest::newRow("IPv6") << "::1" << true;
        QTest::newRow("mapped") << "::ffff:127.0.0.1" << true;
        QTest::newRow("LAN") << "192.168.1.20" << false;
        QTest::newRow("looks alike") << "1127.0.0.1" << false;
        QTest::newRow("mapped LAN") << "::ffff:10.0.0.1" << false;
    }

    void loopbackPeers() {
        QFETCH(QString, address);
        QTEST(ApiRouter::isLoopback(address.toStdString()), "loopback");
    }
};

// The class is defined in a .cpp file, so its moc output has to be included below for the slots to
// be found.
QTEST_MAIN(ServiceRulesTest)
#include "tst_service_rules.moc"
