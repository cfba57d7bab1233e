/*
 * Exercises the login and registration forms without a window: a scripted transport stands in for
 * the service, and each test builds a new client and auth store on top of it. An answer is set on
 * the transport before submit(), which returns at once; the test then spins the event loop until
 * signedIn fires or busy() drops. What the user would notice is checked at three places: the
 * recorded request body, the auth store and the list of shown toasts. Field rules are tested
 * separately through the static functions of RegisterForm, which need no client at all.
 */
#include "AuthStore.h"
#include "FakeServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "LoginForm.h"
#include "MemorySecretStore.h"
#include "RegisterForm.h"
#include "ServiceClient.h"
#include "ShownToasts.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

// The .test domain is reserved for testing, so this address can never belong to a real host.
const QUrl kBase(QStringLiteral("https://service.test"));

// The payload of a successful login or registration. It goes through answerData(), whereas the
// failure rows spell out the whole reply with its code and hand it to answer().
QJsonObject signInAnswer() {
    return QJsonDocument::fromJson(R"({"token":"token-abc","user":{"username":"lark_7"}})")
        .object();
}

} // namespace

// The password forms: every validation text, the re-check of the confirmation, the busy state
// and what success and failure show.
class SignInFormsTest : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so at the end the auth store goes before the client,
    // the secrets and the storage it was built on. Keep new members below whatever they point to.
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    // Not rebuilt by init(), so this one object serves the whole run.
    MemorySecretStore m_secrets;
    FakeServiceTransport m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<AuthStore> m_auth;

    // Reads the newest request. last() needs a non-empty list, so call this only after a submit()
    // that really sent something.
    QJsonObject lastBody() const {
        return QJsonDocument::fromJson(m_transport.requests.last().body).object();
    }

private slots:
    // Runs before each test and each data row. The objects are built from the bottom up, since
    // each constructor takes what the lines above it made.
    void init() {
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        // Assigning a new transport drops the answers and requests of the previous test; a count
        // such as requests.size() == 1 depends on that.
        m_transport = FakeServiceTransport();
        m_client = std::make_unique<ServiceClient>(m_transport, [] { return kBase; });
        m_auth = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
        // The toast service is one instance for the process, and the tests compare the complete
        // list of toasts, so leftovers would fail them.
        ToastService::instance()->clear();
    }

    void usernameRule_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("problem");
        const QString rule = QStringLiteral("用户名为3-20位字母、数字或下划线");
        QTest::newRow("empty") << ""
                               << "请输入用户名";
        QTest::newRow("two letters") << "ab" << rule;
        QTest::newRow("three letters") << "abc"
                                       << "";
        QTest::newRow("letters, digits, one underscore, 7") << "lark_07"
                                                            << "";
        // The two ends of the upper limit: 20 characters pass and 21 fail, as 3 pass and 2 fail
        // above.
        QTest::newRow("twenty") << QString(20, 'a') << "";
        QTest::newRow("twenty-one") << QString(21, 'a') << rule;
        QTest::newRow("hyphen") << "lark-07" << rule;
        QTest::newRow("space") << "lark 07" << rule;
        // Four characters are within the length limits, so only the kind of character can reject
        // this name.
        QTest::newRow("non-ASCII letters") << "云雀工坊" << rule;
        // These are letters and digits to Unicode, so a check built on QChar::isLetterOrNumber()
        // would let them through. The row pins the rule to ASCII.
        QTest::newRow("full-width digits") << "ａｂｃ１" << rule;
    }

    void usernameRule() {
        QFETCH(QString, username);
        QFETCH(QString, problem);
        QCOMPARE(RegisterForm::usernameProblem(username), problem);
    }

    void passwordRules_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("passwordProblem");
        QTest::addColumn<QString>("confirmProblem");
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "请输入密码"
                                    << "请再次输入密码";
        // The confirmation is judged by equality alone: a password that is too short but repeated
        // correctly gives one message, not two.
        QTest::newRow("five characters") << "12345"
                                         << "12345"
                                         << "密码至少6位"
                                         << "";
        QTest::newRow("six characters") << "123456"
                                        << "123456"
                                        << ""
                                        << "";
        QTest::newRow("different") << "123456"
                                   << "1234567"
                                   << ""
                                   << "两次密码不一致";
        // An empty confirmation also differs from the password, but it gets its own text instead
        // of the mismatch text.
        QTest::newRow("confirmation empty") << "123456"
                                            << ""
                                            << ""
                                            << "请再次输入密码";
    }

    void passwordRules() {
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, passwordProblem);
        QFETCH(QString, confirmProblem);
        QCOMPARE(RegisterForm::passwordProblem(password), passwordProblem);
        QCOMPARE(RegisterForm::confirmPasswordProblem(password, confirm), confirmProblem);
    }

    // The confirmation's error has to follow edits of the other field: "abcdef" matches, adding
    // "g" to the password alone breaks the match, and removing it clears the error without the
    // confirmation being touched.
    void changingThePasswordRechecksTheConfirmation() {
        RegisterForm form(*m_client, m_auth.get());
        form.setPassword("abcdef");
        QCOMPARE(form.confirmPasswordError(), QString());
        form.setConfirmPassword("abcdef");
        QCOMPARE(form.confirmPasswordError(), QString());
        form.setPassword("abcdefg");
        QCOMPARE(form.confirmPasswordError(), QStringLiteral("两次密码不一致"));
        form.setPassword("abcdef");
        QCOMPARE(form.confirmPasswordError(), QString());
    }

    // A setter validates its own field and leaves untouched ones quiet; "abc" is three characters,
    // below the six required. The refused submit() then reports the remaining fields and sends no
    // request.
    void untouchedFieldsShowNothingUntilSubmit() {
        RegisterForm form(*m_client, m_auth.get());
        form.setPassword("abc");
        QCOMPARE(form.usernameError(), QString());
        QCOMPARE(form.passwordError(), QStringLiteral("密码至少6位"));
        QCOMPARE(form.confirmPasswordError(), QString());
        QVERIFY(!form.submit());
        QCOMPARE(form.usernameError(), QStringLiteral("请输入用户名"));
        QCOMPARE(form.confirmPasswordError(), QStringLiteral("请再次输入密码"));
        QVERIFY(m_transport.requests.isEmpty());
    }

    void registrationSignsInAndGreets() {
        m_transport.answerData("POST /api/auth/register", signInAnswer());
        RegisterForm form(*m_client, m_auth.get());
        QSignalSpy signedIn(&form, &AccountForm::signedIn);
        form.setUsername("lark_7");
        // The surrounding spaces must reach the service in both password fields; trimming either
        // would change the user's password.
        form.setPassword(" secret ");
        form.setConfirmPassword(" secret ");
        QVERIFY(form.submit());
        // The answer is handled later in the event loop, so the form is still busy here and the
        // second submit() below meets that state.
        QVERIFY(form.busy());
        form.submit(); // a second press while busy sends nothing more
        QTRY_COMPARE(signedIn.count(), 1);
        QVERIFY(!form.busy());
        QCOMPARE(m_transport.requests.size(), 1);
        QCOMPARE(lastBody().value("username").toString(), QStringLiteral("lark_7"));
        QCOMPARE(lastBody().value("password").toString(), QStringLiteral(" secret "));
        QCOMPARE(lastBody().value("confirmPassword").toString(), QStringLiteral(" secret "));
        QVERIFY(m_auth->isAuthenticated());
        QCOMPARE(m_auth->token(), QStringLiteral("token-abc"));
        QCOMPARE(shownToasts(), QStringList("success: 注册成功"));
    }

    // Each row is a raw reply body, with `login` choosing the form and endpoint. A missing message
    // falls back to a general text, and a reply with data but no token counts as a failure too.
    void failuresShowTheServiceTextOrTheFallback_data() {
        QTest::addColumn<bool>("login");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("login, service text")
            << true << QByteArray(R"({"code":40001,"message":"用户名或密码错误"})")
            << "error: 用户名或密码错误";
        QTest::newRow("login, no text")
            << true << QByteArray(R"({"code":40001})") << "error: 请求失败";
        QTest::newRow("register, service text")
            << false << QByteArray(R"({"code":40002,"message":"用户名已存在"})")
            << "error: 用户名已存在";
        QTest::newRow("login, answer without a token")
            << true << QByteArray(R"({"code":20000,"data":{"user":{}}})")
            << "error: 服务返回的数据不完整";
    }

    void failuresShowTheServiceTextOrTheFallback() {
        QFETCH(bool, login);
        QFETCH(QByteArray, answer);
        QFETCH(QString, toast);
        // Held through the base class so that the form outlives its branch and the checks below
        // serve both kinds.
        std::unique_ptr<AccountForm> form;
        if (login) {
            m_transport.answer("POST /api/auth/login", answer);
            auto loginForm = std::make_unique<LoginForm>(*m_client, m_auth.get());
            loginForm->setUsername("lark");
            loginForm->setPassword("secret");
            QVERIFY(loginForm->submit());
            form = std::move(loginForm);
        } else {
            m_transport.answer("POST /api/auth/register", answer);
            auto registerForm = std::make_unique<RegisterForm>(*m_client, m_auth.get());
            registerForm->setUsername("lark");
            registerForm->setPassword("secret");
            registerForm->setConfirmPassword("secret");
            QVERIFY(registerForm->submit());
            form = std::move(registerForm);
        }
        // A failure brings no signedIn to wait for, so the end of the busy state marks the answer
        // as handled.
        QTRY_VERIFY(!form->busy());
        QCOMPARE(shownToasts(), QStringList(toast));
        QVERIFY(!m_auth->isAuthenticated());
    }

    void loginNeedsBothFieldsAndSignsIn() {
        LoginForm form(*m_client, m_auth.get());
        QVERIFY(!form.submit());
        QCOMPARE(form.usernameError(), QStringLiteral("请输入用户名"));
        QCOMPARE(form.passwordError(), QStringLiteral("请输入密码"));
        form.setUsername("lark");
        // After the refused submit() the field is checked on each change: text clears the error
        // and emptying it brings the error back.
        QCOMPARE(form.usernameError(), QString());
        form.setUsername("");
        QCOMPARE(form.usernameError(), QStringLiteral("请输入用户名"));

        m_transport.answerData("POST /api/auth/login", signInAnswer());
        form.setUsername("lark");
        form.setPassword("secret");
        QSignalSpy signedIn(&form, &AccountForm::signedIn);
        QVERIFY(form.submit());
        QTRY_COMPARE(signedIn.count(), 1);
        QCOMPARE(lastBody().value("terminal").toInt(), 1);
        QVERIFY(m_auth->isAuthenticated());
        QCOMPARE(shownToasts(), QStringList("success: 登录成功"));
    }
};

QTEST_MAIN(SignInFormsTest)
#include "tst_signin_forms.moc"
