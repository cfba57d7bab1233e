/*
 * Plays the update flow through the user interface, from the published manifest to the installer
 * call. initTestCase() builds a signed release, starts the service on it, points the environment
 * at both and loads a window with the badge, the row and the toasts. The two tests then run in
 * declaration order on that one window and host: the first accepts the intact package, the second
 * swaps the package and expects a refusal. The second relies on what the first left, as it counts
 * the installs of both.
 */
#include "AppContext.h"
#include "Host.h"
#include "MinisignTool.h"
#include "QuickItems.h"
#include "ServiceProcess.h"
#include "ShownToasts.h"
#include "ToastService.h"
#include "Updater.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Names the plugin classes so that a static build links them in; without them the Yunque imports
// in the inline QML could not be resolved.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

namespace {
// Opening with WriteOnly empties an existing file, so a second call replaces the content. The
// bytes are flushed when the QFile goes out of scope, before the caller goes on to publish or sign
// them.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// The whole update flow as a user meets it: the real host and updater against a yunque-service
// that publishes a release signed by minisign, the badge and the row in a window. The installer
// is replaced by a recorder. YUNQUE_SCREENSHOT_DIR keeps the finished download and the refusal
// of a tampered package.
class UpdateFlowPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badgeFindsTheReleaseAndTheDialogInstallsIt();
    void tamperedPackageIsRefusedInTheDialog();

private:
    // Searches anew on each call, because parts of the dialog come and go. The waits below poll it
    // until it gives a pointer, or null once the dialog has closed.
    QQuickItem *item(const QString &name) const {
        return findItem(m_window->contentItem(), name, true);
    }

    QTemporaryDir m_dir;
    QString m_releaseDir;
    QByteArray m_package;
    ServiceProcess m_service;
    // Declared before m_host, which keeps a pointer to it: members are destroyed in reverse order,
    // so the host goes first.
    QNetworkAccessManager m_network;
    std::unique_ptr<Host> m_host;
    // Paths handed to the installer, gathered across both tests and not cleared between them.
    QStringList m_installed;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};

void UpdateFlowPageTest::initTestCase() {
    // Installed before the engine exists, so that problems from loading the QML are collected too.
    // The last test checks the collection.
    qInstallMessageHandler(collectQmlProblems);
    QVERIFY(m_dir.isValid());
    QString failure;
    const MinisignKey key = MinisignTool::generate(QDir(m_dir.path()), "release", &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_releaseDir = m_dir.filePath("releases");
    QVERIFY(QDir().mkpath(m_releaseDir));
    m_package = QByteArray(3 * 1024 * 1024, 'y');
    const QString package = m_releaseDir + "/yunque_1.0.0_amd64.deb";
    writeFile(package, m_package);
    const QByteArray signature = MinisignTool::sign(key, package, "yunque 1.0.0", false, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The url is a bare file name, as the package lies beside latest.json and the address is
    // completed from the manifest's own. The signature field holds the whole minisign text,
    // wrapped in base64 once more.
    const QJsonObject manifest{
        {"version", "v1.0.0"},
        {"notes", "新增：自动更新\n修复：若干稳定性问题"},
        {"pub_date", "2026-12-10T08:00:00Z"},
        {"platforms",
         QJsonObject{{"linux-x86_64-deb",
                      QJsonObject{{"url", "yunque_1.0.0_amd64.deb"},
                                  {"signature", QString::fromLatin1(signature.toBase64())}}}}}};
    writeFile(m_releaseDir + "/latest.json", QJsonDocument(manifest).toJson());
    QVERIFY2(m_service.start({"--release-dir", m_releaseDir}), qPrintable(m_service.failure()));

    // The environment is complete before AppContext::build() runs. HOME and the config directory
    // point into the temporary folder, which keeps the user's own settings out of the test.
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    qputenv("YUNQUE_CENTRAL_URL", m_service.baseUrl().toString().toUtf8());
    qputenv("YUNQUE_UPDATE_MANIFEST_URL",
            m_service.url("/projects/yunque/releases/latest.json").toString().toUtf8());
    qputenv("YUNQUE_UPDATE_PUBLIC_KEY", key.setting().toUtf8());
    const Result<AppContext> context = AppContext::build();
    QVERIFY(context.ok());
    m_host = std::make_unique<Host>(context.value(), &m_network);
    // Fixes the key to the one the manifest offers, whatever platform the test runs on.
    m_host->updater().setTargetKeys({"linux-x86_64-deb"});
    m_host->updater().setInstaller([this](const QString &path) {
        m_installed << path;
        // Nothing consumes the package here, so the recorder deletes the folder it was downloaded
        // into.
        QDir(QFileInfo(path).path()).removeRecursively();
        return Result<void>::success();
    });

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath("qrc:/");
    // The row spans x 20 to 380 and the badge starts at 600, so the two do not overlap in the
    // screenshots.
    m_engine->loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Yunque.Ui as Ui
        import Yunque.App
        ApplicationWindow {
            width: 1000; height: 640; visible: true
            color: Ui.Theme.windowBackground
            Row {
                x: 600; y: 16
                UpdateBadge {}
            }
            UpdateRow { x: 20; y: 16; width: 360 }
            Ui.ToastHost {}
        })");
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void UpdateFlowPageTest::badgeFindsTheReleaseAndTheDialogInstallsIt() {
    // No check is started here: the badge has to appear by itself.
    QTRY_VERIFY_WITH_TIMEOUT(item("updateBadgeButton"), 10000);
    QTRY_VERIFY(item("updateDialogVersion"));
    QCOMPARE(item("updateDialogVersion")->property("text").toString(),
             QStringLiteral("新版本 <b>v1.0.0</b>"));
    // Emits the button's signal directly, so the test does not depend on where the button lies.
    QMetaObject::invokeMethod(item("updateDownloadButton"), "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(item("updateDoneText"), 20000);
    QCOMPARE(item("updateProgressText")->property("text").toString(), QStringLiteral("100%"));
    QCOMPARE(m_installed.size(), 1);
    QVERIFY(m_installed.constFirst().endsWith("/yunque_1.0.0_amd64.deb"));
    QVERIFY(shownToasts().isEmpty());
    QTest::qWait(300);
    saveScreenshot(m_window, "update-flow-done");
    // Key events go to the item with active focus, so focus is put inside the dialog before Escape
    // is sent.
    item("updateRestartButton")->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!item("updateDoneText"));
}

void UpdateFlowPageTest::tamperedPackageIsRefusedInTheDialog() {
    QByteArray tampered = m_package;
    // Changes one byte, at 3145728 / 3 = 1048576, from 'y' to 'z'. The size stays the same and the
    // manifest keeps the old signature, so only the signature check can notice.
    tampered[tampered.size() / 3] = 'z';
    writeFile(m_releaseDir + "/yunque_1.0.0_amd64.deb", tampered);
    // The comparison below expects exactly one toast, so earlier ones must be gone.
    ToastService::instance()->clear();
    QMetaObject::invokeMethod(item("updateCheckButton"), "clicked");
    QTRY_VERIFY_WITH_TIMEOUT(item("updateDownloadButton"), 10000);
    QMetaObject::invokeMethod(item("updateDownloadButton"), "clicked");
    QTRY_COMPARE_WITH_TIMEOUT(shownToasts(), QStringList{"error: 安装包签名校验失败"}, 20000);
    QCOMPARE(m_installed.size(), 1); // only the genuine package of the first test
    // After the refusal the button offers the update again, so the user can retry.
    QTRY_COMPARE(item("updateDownloadButton")->property("text").toString(),
                 QStringLiteral("立即更新"));
    QTest::qWait(300);
    saveScreenshot(m_window, "update-flow-tampered-package");
    QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n')));
}

QTEST_MAIN(UpdateFlowPageTest)
#include "tst_update_flow_page.moc"
