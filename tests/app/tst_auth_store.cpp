/*
 * Checks AuthStore by building it repeatedly over the same key-value file, in-memory credential
 * store and service client, which imitates closing and reopening the program. The user and the
 * signed-in flag travel through the key-value record, the token through MemorySecretStore, and a
 * restored sign-in needs both. Requests pass through ServiceClient to FakeServiceTransport, where
 * the tests program answers and read back what was sent. Work may finish after the call that began
 * it, so results are polled or waited for, and init() resets the shared members before each
 * function and data row.
 */
#include "AuthStore.h"
#include "FakeServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "MemorySecretStore.h"
#include "ServiceClient.h"
#include "ShownToasts.h"
#include "StoreEnvelope.h"
#include "ToastService.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QUrl kBase(QStringLiteral("https://service.test"));

// Text that does not parse gives a null document and so an empty object, without an error: a typo
// in a literal shows up as missing fields in the comparison.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The sign-in state: what survives a restart and what does not, the user refresh merge, and
// a credential store that is locked or slow.
class AuthStoreTest : public QObject {
    Q_OBJECT

private:
    // One directory serves the whole run, which is why init() has to delete the settings file to
    // give each test an empty one.
    QTemporaryDir m_dir;
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    // Outlives the stores built in a test, so a token saved by one AuthStore can be found by the
    // next.
    MemorySecretStore m_secrets;
    FakeServiceTransport m_transport;
    std::unique_ptr<ServiceClient> m_client;

    // Imitates a program start: a new AuthStore reads what an earlier one left in the storage and
    // the credential store. The client is not rebuilt. Drop the earlier store first, as the
    // callers do, so that two stores do not work on the same record.
    std::unique_ptr<AuthStore> restart() {
        auto store = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
        // qWaitFor() runs the event loop while it waits, which lets an asynchronous token read
        // finish. On a timeout the store is still returned, and the caller's own checks then
        // decide.
        if (!QTest::qWaitFor([&store] { return store->hydrated(); }, 5000))
            qWarning("the store was never hydrated");
        return store;
    }

private slots:
    // Runs before each data row as well as each plain test. The values must be opened before the
    // storage that takes a pointer to them, and the transport is assigned in place so that
    // m_client and the tests use the same object.
    void init() {
        QVERIFY(m_dir.isValid());
        // On the first run there is no file yet; remove() then returns false, which is fine here.
        QFile::remove(m_dir.filePath("settings.sqlite"));
        auto opened = KeyValueStore::open(m_dir.filePath("settings.sqlite"));
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_secrets.entries.clear();
        m_secrets.locked = false;
        m_transport = FakeServiceTransport();
        m_client = std::make_unique<ServiceClient>(m_transport, [] { return kBase; });
        // The toast service is shared by the whole process. Toasts left from an earlier test would
        // break the exact list comparisons with shownToasts().
        ToastService::instance()->clear();
    }

    // The storage was built on a raw pointer to the values, so it goes first.
    void cleanup() {
        m_storage.reset();
        m_values.reset();
    }

    // Follows one sign-in through three stores: signed in, restored, and signed out again. The
    // inner block ends the first store's life before the second is built.
    void signInSurvivesARestartWithTheTokenOnlyInTheCredentialStore() {
        {
            auto store = restart();
            QVERIFY(!store->isAuthenticated());
            store->setAuth("token-abc", json(R"({"username":"lark","nickname":"云雀"})"));
            QVERIFY(store->isAuthenticated());
            QCOMPARE(m_client->hasToken(), true);
        }
        // Polled, because the token may reach the credential store after setAuth() has returned.
        QTRY_COMPARE(m_secrets.entries.value(AuthStore::tokenSecretName),
                     QStringLiteral("token-abc"));
        // Looks at the raw record, not at a store, to prove that the token is nowhere in its text.
        const QString envelope = m_values->value(AuthStore::storageKey).value_or(QString());
        QVERIFY(!envelope.contains("token-abc"));
        const auto state = StoreEnvelope::readState(envelope);
        QVERIFY(state);
        // QJsonObject::keys() is sorted, so the expected names stand in alphabetical order. A new
        // persisted field makes this fail on purpose: it has to be added here knowingly.
        QCOMPARE(state->keys(), (QStringList{"isAuthenticated", "user"}));

        auto store = restart();
        QVERIFY(store->isAuthenticated());
        QCOMPARE(store->token(), QStringLiteral("token-abc"));
        QCOMPARE(store->userMap().value("nickname").toString(), QStringLiteral("云雀"));

        store->logout();
        QVERIFY(!store->isAuthenticated());
        QVERIFY(!m_client->hasToken());
        // Signing out must delete the stored token too, and that deletion may also finish later.
        QTRY_VERIFY(!m_secrets.entries.contains(AuthStore::tokenSecretName));
        store.reset();
        QVERIFY(!restart()->isAuthenticated());
    }

    // All rows but the last store a token, so it is the damaged record that keeps the user signed
    // out. The last row turns this round: a complete record without its token.
    void brokenOrIncompleteStateRestoresSignedOut_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("tokenStored");
        QTest::newRow("empty object") << "{}" << true;
        QTest::newRow("garbage") << "{{not json" << true;
        QTest::newRow("empty state") << R"({"state":{},"version":0})" << true;
        QTest::newRow("user without the flag")
            << R"({"state":{"user":{"username":"a"}},"version":0})" << true;
        QTest::newRow("flag without a user")
            << R"({"state":{"isAuthenticated":true,"user":null},"version":0})" << true;
        QTest::newRow("user of the wrong type")
            << R"({"state":{"isAuthenticated":true,"user":"a"},"version":0})" << true;
        QTest::newRow("complete, but no token entry")
            << R"({"state":{"isAuthenticated":true,"user":{"username":"a"}},"version":0})" << false;
    }

    void brokenOrIncompleteStateRestoresSignedOut() {
        QFETCH(QString, stored);
        QFETCH(bool, tokenStored);
        // Writes past AuthStore, since it would not produce these broken records itself.
        QVERIFY(m_values->setValue(AuthStore::storageKey, stored).ok());
        if (tokenStored)
            m_secrets.entries.insert(AuthStore::tokenSecretName, "token-abc");
        auto store = restart();
        QVERIFY(!store->isAuthenticated());
        // A token without a usable record must not be taken up, neither by the store nor by the
        // client, which would otherwise send it with requests.
        QVERIFY(store->token().isEmpty());
        QVERIFY(!m_client->hasToken());
    }

    // A locked store is a passing condition, unlike the broken records above: signed out for this
    // run, but with nothing erased.
    void lockedCredentialStoreRestoresSignedOutAndKeepsTheRecord() {
        const QString stored =
            R"({"state":{"isAuthenticated":true,"user":{"username":"a"}},"version":0})";
        QVERIFY(m_values->setValue(AuthStore::storageKey, stored).ok());
        m_secrets.entries.insert(AuthStore::tokenSecretName, "token-abc");
        m_secrets.locked = true;
        auto store = restart();
        QVERIFY(!store->isAuthenticated());
        // The user is told why the stored sign-in did not come back; the record stays for a
        // start with an unlocked store.
        QCOMPARE(shownToasts(), QStringList("warning: 无法读取保存的登录信息（" +
                                            MemorySecretStore::kLockedText + "），请重新登录"));
        // Compares the whole text, so clearing the record or rewriting it as signed out would fail
        // here.
        QCOMPARE(m_values->value(AuthStore::storageKey).value_or(QString()), stored);
        store.reset();
        m_secrets.locked = false;
        // Signing in again without setAuth() proves that both the record and the token outlived
        // the locked run.
        QVERIFY(restart()->isAuthenticated());
    }

    // The sign-in itself must not depend on saving the token: it holds in memory, and the failed
    // save is reported.
    void signingInWithALockedCredentialStoreWorksForThisRunAndSaysSo() {
        m_secrets.locked = true;
        auto store = restart();
        store->setAuth("token-abc", json(R"({"username":"a"})"));
        QVERIFY(store->isAuthenticated());
        // Polled, because the failure may be known only after setAuth() returns.
        QTRY_COMPARE(shownToasts(),
                     QStringList("warning: 登录状态无法保存到系统凭据存储（" +
                                 MemorySecretStore::kLockedText + "），下次启动需要重新登录"));
        store.reset();
        m_secrets.locked = false;
        // The credential store is unlocked by now, yet no token was ever saved in it, so the
        // restart ends signed out.
        QVERIFY(!restart()->isAuthenticated());
    }

    // A slow or locked credential store never holds the window up: after the patience the
    // sign-in card may show, and the late answer still signs in (or says why it could not)
    // unless the user signed in meanwhile.
    void slowCredentialStore_data() {
        // An empty expectedUser means signed out. The "slow" toast is expected in each row that
        // outlasts the patience, and the "unreadable" one in each row with a locked store, so the
        // late and locked row expects both, in that order.
        QTest::addColumn<bool>("answersAfterPatience");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("signInMeanwhile");
        QTest::addColumn<QString>("expectedUser");
        QTest::addColumn<QStringList>("expectedToasts");

        const QString slow =
            "info: 系统凭据存储还没有应答：读出保存的登录后会自动登录，也可以现在重新登录";
        const QString unreadable =
            "warning: 无法读取保存的登录信息（" + MemorySecretStore::kLockedText + "），请重新登录";
        QTest::newRow("answers within the patience")
            << false << false << false << "stored" << QStringList();
        QTest::newRow("answers late with the token")
            << true << false << false << "stored" << QStringList{slow};
        QTest::newRow("answers late, locked")
            << true << true << false << "" << QStringList{slow, unreadable};
        QTest::newRow("answers within the patience, locked")
            << false << true << false << "" << QStringList{unreadable};
        // The late token is dropped without a word: the typed user stays and no second toast
        // appears.
        QTest::newRow("the user signed in while it was silent")
            << true << false << true << "typed" << QStringList{slow};
    }

    void slowCredentialStore() {
        QFETCH(bool, answersAfterPatience);
        QFETCH(bool, locked);
        QFETCH(bool, signInMeanwhile);
        QFETCH(QString, expectedUser);
        QFETCH(QStringList, expectedToasts);

        QVERIFY(m_values
                    ->setValue(AuthStore::storageKey,
                               R"({"state":{"isAuthenticated":true,"user":{"username":"stored"}},)"
                               R"("version":0})")
                    .ok());
        m_secrets.entries.insert(AuthStore::tokenSecretName, "token-stored");
        m_secrets.locked = locked;
        // Has to be set before the store is built, because the constructor already starts the
        // read.
        m_secrets.holdReads = true;
        // Long enough that a busy machine answers within it, or short enough to run out.
        const int patienceMs = answersAfterPatience ? 100 : 5000;
        // Built directly, since restart() would wait for hydration and hide the state in between.
        AuthStore store(m_storage.get(), &m_secrets, *m_client, nullptr, patienceMs);
        // The two flags answer different questions: restoring() says that the token read is still
        // open, hydrated() that the window may show its state. Within the patience they are true
        // and false, after it both are true, and after the answer restoring() turns false.
        QVERIFY(store.restoring());
        QVERIFY(!store.hydrated());

        if (answersAfterPatience) {
            // The window shows the sign-in card while the store stays silent.
            QTRY_VERIFY_WITH_TIMEOUT(store.hydrated(), 2000);
            QVERIFY(store.restoring());
            QVERIFY(!store.isAuthenticated());
            // Signs in while the old read is still held, so the answer released below comes too
            // late to count.
            if (signInMeanwhile)
                store.setAuth("token-typed", json(R"({"username":"typed"})"));
        }
        m_secrets.releaseReads();
        // In the rows without a late answer, hydration comes from this answer and not from the
        // patience running out.
        QTRY_VERIFY(!store.restoring());
        QVERIFY(store.hydrated());
        // The stopped patience says nothing more.
        QTest::qWait(200);
        QCOMPARE(store.userMap().value("username").toString(), expectedUser);
        QCOMPARE(store.isAuthenticated(), !expectedUser.isEmpty());
        // Names and tokens are paired, "stored" with "token-stored" and "typed" with
        // "token-typed", so a mix of one user with the other's token would be noticed.
        QCOMPARE(store.token(), expectedUser.isEmpty() ? QString() : "token-" + expectedUser);
        QCOMPARE(shownToasts(), expectedToasts);
    }

    // The same race with the default patience and no held read. No event loop turn lies between
    // the constructor and setAuth(), so an answer delivered through the loop arrives during the
    // short wait and must not put the old user back.
    void aSignInWhileTheTokenIsReadWins() {
        QVERIFY(
            m_values
                ->setValue(
                    AuthStore::storageKey,
                    R"({"state":{"isAuthenticated":true,"user":{"username":"old"}},"version":0})")
                .ok());
        m_secrets.entries.insert(AuthStore::tokenSecretName, "token-old");
        AuthStore store(m_storage.get(), &m_secrets, *m_client);
        store.setAuth("token-new", json(R"({"username":"new"})"));
        QTest::qWait(20);
        QCOMPARE(store.token(), QStringLiteral("token-new"));
        QCOMPARE(store.userMap().value("username").toString(), QStringLiteral("new"));
    }

    // The rows fix a rule per field. Nickname, avatar, userNo and power keep their old value when
    // the answer lacks them, while membershipLevel is removed. spendablePower is taken from the
    // answer, else from the answer's power, else removed.
    void refreshMerge_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("merged");
        const QString base =
            R"({"username":"lark","nickname":"云雀","avatar":"/a.png","userNo":"U1","power":10,)"
            R"("spendablePower":8,"membershipLevel":{"name":"黄金","level":2},"isTester":false})";
        QTest::newRow("fields present replace")
            << base
            << R"({"nickname":"新名","avatar":"/b.png","userNo":"U2","power":50,"spendablePower":40,)"
               R"("billingPreference":"points","isTester":true,"membershipLevel":{"name":"钻石","level":3}})"
            << R"({"username":"lark","nickname":"新名","avatar":"/b.png","userNo":"U2","power":50,)"
               R"("spendablePower":40,"billingPreference":"points","isTester":true,)"
               R"("membershipLevel":{"name":"钻石","level":3}})";
        QTest::newRow("missing nickname keeps it; missing level clears it")
            << base << R"({"power":12,"spendablePower":11})"
            << R"({"username":"lark","nickname":"云雀","avatar":"/a.png","userNo":"U1","power":12,)"
               R"("spendablePower":11,"isTester":false})";
        // The answer has neither spendablePower nor a usable power, so the old 8 is dropped
        // although power itself stays 10.
        QTest::newRow("null counts as missing")
            << base << R"({"nickname":null,"avatar":null,"power":null,"membershipLevel":null})"
            << R"({"username":"lark","nickname":"云雀","avatar":"/a.png","userNo":"U1","power":10,)"
               R"("isTester":false})";
        // With power 70 and no spendablePower both become 70; keeping the old 8 would show a stale
        // balance.
        QTest::newRow("spendable falls back to power")
            << base << R"({"power":70,"membershipLevel":{"name":"黄金","level":2}})"
            << R"({"username":"lark","nickname":"云雀","avatar":"/a.png","userNo":"U1","power":70,)"
               R"("spendablePower":70,"membershipLevel":{"name":"黄金","level":2},"isTester":false})";
        // Also shows that 0 is a real value: spendablePower becomes 0 and does not fall back to a
        // power.
        QTest::newRow("username is never taken from the answer")
            << base << R"({"username":"other","spendablePower":0})"
            << R"({"username":"lark","nickname":"云雀","avatar":"/a.png","userNo":"U1","power":10,)"
               R"("spendablePower":0,"isTester":false})";
    }

    // The merge is static and needs no store or transport. QJsonObject comparison ignores the
    // order of keys, so the expected text may list them freely.
    void refreshMerge() {
        QFETCH(QString, current);
        QFETCH(QString, answer);
        QFETCH(QString, merged);
        QCOMPARE(AuthStore::mergeUserInfo(json(current.toUtf8()), json(answer.toUtf8())),
                 json(merged.toUtf8()));
    }

    void refreshUpdatesTheUserAndAFailureChangesNothing() {
        auto store = restart();
        store->setAuth("token-abc", json(R"({"username":"lark","nickname":"云雀"})"));
        m_transport.answerData("GET /api/user/info", json(R"({"nickname":"新名","power":5})"));
        store->refreshUserInfo();
        QTRY_COMPARE(store->userMap().value("nickname").toString(), QStringLiteral("新名"));
        // The token given to setAuth() must reach the request through the client.
        QCOMPARE(
            m_transport.requests.last().headers.contains({"Authorization", "Bearer token-abc"}),
            true);
        // Persisted, so a restart shows the refreshed user.
        QVERIFY(m_values->value(AuthStore::storageKey)->contains("新名"));

        // Replaces the answer programmed above for the same request with a failure.
        m_transport.answerFailure("GET /api/user/info", 40100, "登录已过期");
        const qsizetype requests = m_transport.requests.size();
        store->refreshUserInfo();
        // Waits until the second request was really sent; otherwise the checks below would pass
        // before anything had happened. The short wait after it leaves time for the failure to be
        // handled.
        QTRY_COMPARE(m_transport.requests.size(), requests + 1);
        QTest::qWait(20);
        // Even a failure whose text says the sign-in has expired neither signs the user out nor
        // shows a toast: a refresh is a background matter.
        QVERIFY(store->isAuthenticated());
        QCOMPARE(store->userMap().value("nickname").toString(), QStringLiteral("新名"));
        QCOMPARE(shownToasts(), QStringList());
    }

    void refreshDoesNothingWhenSignedOutAndDropsAnAnswerAfterSignOut() {
        auto store = restart();
        store->refreshUserInfo();
        // Signed out there is no token to ask with, so no request may leave at all.
        QVERIFY(m_transport.requests.isEmpty());

        store->setAuth("token-abc", json(R"({"username":"lark"})"));
        m_transport.answerData("GET /api/user/info", json(R"({"nickname":"迟到"})"));
        store->refreshUserInfo();
        // Signs out before the event loop runs again, so an answer delivered through the loop
        // finds no user to merge into.
        store->logout();
        // A fixed wait, because the test expects nothing to change and so has no condition to poll
        // for.
        QTest::qWait(20);
        QVERIFY(store->userMap().isEmpty());
        QVERIFY(!store->isAuthenticated());
    }
};

QTEST_MAIN(AuthStoreTest)
#include "tst_auth_store.moc"
