#include "AppWindowFixture.h"
#include "Ids.h"
#include "KeychainSecretStore.h"
#include "LaunchAddressImport.h"
#include "Router.h"
#include "ServiceProcess.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_CanvasPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

// From the user's side, with the system's credential store and a real yunque-service: register,
// sign out, sign in with the password, quit, start again still signed in, sign out, start again
// signed out. Neither the token nor an API key ever reaches a file of the data folder.
class SignInEndToEndTest : public QObject {
    Q_OBJECT

private:
    ServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<KeychainSecretStore> m_keychain;
    std::unique_ptr<AppWindowFixture> m_app;
    const QString m_apiKey = QStringLiteral("sk-e2e-") + Ids::randomId();

    void chooseTab(qreal fraction) {
        QQuickItem *tabs = m_app->item("signInTabs");
        QVERIFY(tabs);
        QTest::mouseClick(
            m_app->window, Qt::LeftButton, {},
            tabs->mapToScene(QPointF(tabs->width() * fraction, tabs->height() / 2)).toPoint());
    }

    // Every file below the data folder that holds `secret`, in any of the encodings it could
    // have been written in.
    QStringList filesHolding(const QString &secret) const {
        QStringList found;
        QDirIterator files(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()),
                                   secret.size() * 2);
            if (bytes.contains(secret.toUtf8()) || bytes.contains(utf16))
                found << file.fileName();
        }
        return found;
    }

    // Whether the credential store holds an entry `name` (a failed read counts as holding one).
    bool storedSecret(const QString &name) {
        QObject context;
        std::optional<bool> held;
        m_keychain->read(name, &context, [&held](Result<SecretValue> read) {
            held = !read.ok() || read.value().has_value();
        });
        return !QTest::qWaitFor([&held] { return held.has_value(); }, 5000) || *held;
    }

    bool restart() {
        m_app->stop();
        return m_app->start();
    }

private slots:
    void initTestCase() {
        m_keychain =
            std::make_unique<KeychainSecretStore>(QStringLiteral("e2e-") + Ids::randomId());
        bool written = false;
        bool answered = false;
        QObject context;
        m_keychain->write("probe", "x", &context, [&](Result<void> result) {
            answered = true;
            written = result.ok();
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 30000);
        if (!written)
            QSKIP("no unlocked credential store in this session (the test command provides one)");
        m_keychain->remove("probe", &context, {});

        QVERIFY2(m_service.start(), qPrintable(m_service.failure()));
        qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
        Router::instance()->navigate("/support", true);
        m_app = std::make_unique<AppWindowFixture>(m_dir.path(), m_keychain.get());
        QVERIFY(m_app->start());
    }

    void registerSignInRestartSignOut() {
        QTRY_VERIFY(m_app->showsItem("signInCard"));

        // Register.
        chooseTab(0.5);
        QTRY_VERIFY(m_app->showsItem("registerUsername"));
        m_app->type("registerUsername", "e2e_lark");
        m_app->type("registerPassword", "secret-123");
        m_app->type("registerConfirmPassword", "secret-123");
        m_app->click("registerButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_app->auth().isAuthenticated(), 10000);
        QTRY_VERIFY(m_app->showsItem("nav-support"));

        // Sign out, then in again with the password.
        m_app->auth().logout();
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        QTRY_VERIFY(m_app->showsItem("loginUsername"));
        m_app->type("loginUsername", "e2e_lark");
        m_app->type("loginPassword", "secret-123");
        QTest::keyClick(m_app->window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(m_app->auth().isAuthenticated(), 10000);
        const QString token = m_app->auth().token();
        QVERIFY(!token.isEmpty());
        QTRY_VERIFY(m_app->showsItem("nav-support"));

        // A key given on the start address, as the shell passes it on.
        const LaunchAddressImport launch = LaunchAddressImport::split(
            "/support?baseUrl=https%3A%2F%2Frelay.example&apiKey=" + m_apiKey);
        QCOMPARE(launch.address, QStringLiteral("/support"));
        m_app->config().importDirectConnection(launch.settings);

        // Quit and start again: still signed in, the same token, the key back on its channel.
        QVERIFY(restart());
        QVERIFY(m_app->auth().isAuthenticated());
        QCOMPARE(m_app->auth().token(), token);
        QCOMPARE(m_app->auth().userMap().value("username").toString(), QStringLiteral("e2e_lark"));
        QTRY_VERIFY(m_app->showsItem("nav-support"));
        QVERIFY(!m_app->showsItem("signInCard"));
        QTRY_COMPARE(m_app->config().config().channels.first().apiKey, m_apiKey);

        QCOMPARE(filesHolding(token), QStringList());
        QCOMPARE(filesHolding(m_apiKey), QStringList());

        // Sign out: the next start shows the card.
        m_app->auth().logout();
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        QVERIFY(restart());
        QVERIFY(!m_app->auth().isAuthenticated());
        QTRY_VERIFY(m_app->showsItem("signInCard"));
        QCOMPARE(filesHolding(token), QStringList());
    }

    void cleanupTestCase() {
        if (!m_app)
            return;
        // Leave nothing behind in the session's credential store, once the keys are back.
        QTRY_COMPARE(m_app->config().config().channels.first().apiKey, m_apiKey);
        AiConfig withoutKeys = m_app->config().config();
        withoutKeys.apiKey.clear();
        for (ModelChannel &channel : withoutKeys.channels)
            channel.apiKey.clear();
        m_app->config().setConfig(withoutKeys);
        for (const QString &name :
             {ConfigStore::legacyKeySecretName, ConfigStore::channelKeySecretName("default"),
              AuthStore::tokenSecretName})
            QTRY_VERIFY_WITH_TIMEOUT(!storedSecret(name), 10000);
        m_app.reset();
    }
};

QTEST_MAIN(SignInEndToEndTest)
#include "tst_signin_e2e.moc"
