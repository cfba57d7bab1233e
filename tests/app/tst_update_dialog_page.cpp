/*
 * Runs the real QML badge, row and dialog in a window and checks the texts and buttons that appear
 * as a fake host's requests are answered. The window, the host and its request lists are shared,
 * and the test slots run in the order they are declared, each continuing from the state the
 * previous one left. A download started in one slot is refused in the next, so the slots cannot be
 * reordered or run singly.
 */
#include "FakeUpdateHost.h"
#include "QuickItems.h"
#include "ShownToasts.h"
#include "ToastService.h"
#include "UpdateController.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins have to be imported by name, or the linker may drop them and the imports in
// the scene below would fail to load.
Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

// The badge, the row and their dialog as a user meets them, with the host's answers given by
// hand. YUNQUE_SCREENSHOT_DIR keeps pictures of the dialog mid-download and of a refused package.
class UpdateDialogPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void badgeShowsTheFindAndTheDialogDownloads();
    void refusedPackageIsSaidAndTheDialogStaysUsable();
    void rowShowsTheRunningVersion();

private:
    // Gives null when no such item is found, which the tests rely on to assert that something is
    // absent.
    QQuickItem *item(const QString &name) const {
        return findItem(m_window->contentItem(), name, true);
    }
    // Reads the controller from the badge item itself, so the tests see the same object the QML
    // uses. The badge has to exist: the lookup's result is used without a null check.
    UpdateController *badge() const {
        return findItem(m_window->contentItem(), "updateBadge")
            ->property("controller")
            .value<UpdateController *>();
    }

    // Members are destroyed in reverse order, so the host outlives the engine and the QML objects
    // it owns.
    FakeUpdateHost m_host;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

void UpdateDialogPageTest::initTestCase() {
    // Installed before the scene loads, so that warnings raised while loading are collected too;
    // the last slot requires the collection to be empty.
    qInstallMessageHandler(collectQmlProblems);
    m_engine.addImportPath("qrc:/");
    m_engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Yunque.Ui as Ui
        import Yunque.App
        ApplicationWindow {
            width: 1000; height: 640; visible: true
            color: Ui.Theme.windowBackground
            Row {
                x: 600; y: 16; spacing: 12
                UpdateBadge {}
            }
            UpdateRow { x: 20; y: 16; width: 360 }
            Ui.ToastHost {}
        })");
    // loadData() reports a QML error only by leaving no root object, so this is where a broken
    // scene is noticed.
    QVERIFY(!m_engine.rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void UpdateDialogPageTest::badgeShowsTheFindAndTheDialogDownloads() {
    // A count of one also shows that the row, which is in the same window, does not check by
    // itself.
    QCOMPARE(m_host.checks.size(), 1); // the badge checked at once
    QVERIFY(!item("updateBadgeButton"));
    m_host.checks.at(0)->resolve(QVariantMap{
        {"version", "v1.0.0"},
        {"currentVersion", "0.9.3"},
        {"body",
         "新增：画布支持分组导出\n修复：视频节点在暗色主题下的边框\n修复：若干稳定性问题"}});
    // The find reaches the screen through bindings and the dialog's opening, which may need the
    // event loop, so these lookups are retried.
    QTRY_VERIFY(item("updateBadgeButton"));
    QTRY_VERIFY(item("updateDialogVersion"));
    QCOMPARE(item("updateDialogVersion")->property("text").toString(),
             QStringLiteral("新版本 <b>v1.0.0</b>"));
    QVERIFY(item("updateDialogNotes")->property("text").toString().contains("分组导出"));
    QCOMPARE(item("updateDownloadButton")->property("text").toString(), QStringLiteral("立即更新"));
    QVERIFY(!item("updateProgressBar"));

    // Emits the button's signal directly, with no mouse event or position involved. The call is
    // synchronous here, so the download can be counted on the next line.
    QMetaObject::invokeMethod(item("updateDownloadButton"), "clicked");
    QCOMPARE(m_host.downloads.size(), 1);
    HostReply *download = m_host.downloads.at(0);
    emit download->progress({{"event", "Started"}, {"data", QVariantMap{{"contentLength", 1000}}}});
    // 420 of the announced 1000 bytes gives the 42% expected below.
    emit download->progress({{"event", "Progress"}, {"data", QVariantMap{{"chunkLength", 420}}}});
    QTRY_COMPARE(item("updateProgressText")->property("text").toString(), QStringLiteral("42%"));
    QCOMPARE(item("updateDownloadButton")->property("text").toString(), QStringLiteral("下载中…"));
    QTest::qWait(300);
    saveScreenshot(m_window, "update-dialog-downloading");
    // Escape does not close it while downloading.
    item("updateDownloadButton")->forceActiveFocus();
    // Focus was moved into the dialog first, so the key is delivered there and is not lost
    // elsewhere in the window.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(badge()->dialogOpen());
    QVERIFY(item("updateDialogVersion"));
}

void UpdateDialogPageTest::refusedPackageIsSaidAndTheDialogStaysUsable() {
    // This is the download the previous slot left at 420 bytes. The 580 below complete the 1000,
    // and the package is refused only after that, so a full transfer must not count as success.
    HostReply *download = m_host.downloads.at(0);
    emit download->progress({{"event", "Progress"}, {"data", QVariantMap{{"chunkLength", 580}}}});
    emit download->progress({{"event", "Finished"}, {"data", QVariantMap()}});
    download->reject(QStringLiteral("安装包签名校验失败"));
    QTRY_COMPARE(shownToasts(), QStringList{"error: 安装包签名校验失败"});
    QTRY_COMPARE(item("updateDownloadButton")->property("text").toString(),
                 QStringLiteral("立即更新"));
    QTest::qWait(300);
    saveScreenshot(m_window, "update-refused-package");
    QVERIFY(!item("updateDoneText"));
    // Pressed again, it downloads again; this time it succeeds.
    QMetaObject::invokeMethod(item("updateDownloadButton"), "clicked");
    QCOMPARE(m_host.downloads.size(), 2);
    // Resolving without a single progress event is enough to reach the finished state.
    m_host.downloads.at(1)->resolve(QVariant());
    QTRY_VERIFY(item("updateDoneText"));
    QCOMPARE(item("updateDoneText")->property("text").toString(),
             QStringLiteral("下载完成，重启应用后生效。"));
    QVERIFY(item("updateRestartButton"));
    QMetaObject::invokeMethod(item("updateRestartButton"), "clicked");
    QCOMPARE(m_host.restarts, 1);
    // The same key press that was refused during the download now closes the dialog, since nothing
    // is running any more.
    item("updateRestartButton")->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!badge()->dialogOpen());
    QVERIFY(item("updateBadgeButton")); // the badge stays
}

void UpdateDialogPageTest::rowShowsTheRunningVersion() {
    QCOMPARE(item("updateRowVersion")->property("text").toString(), QStringLiteral("v0.9.3"));
    // Removes the refusal toast of the previous slot, which would otherwise spoil the exact
    // comparison below.
    ToastService::instance()->clear();
    QMetaObject::invokeMethod(item("updateCheckButton"), "clicked");
    // The badge's first check is at index 0, so the row's request is at index 1.
    QCOMPARE(m_host.checks.size(), 2);
    m_host.checks.at(1)->resolve(QVariant());
    QTRY_COMPARE(shownToasts(), QStringList{"success: 已是最新版本"});
    // Covers the whole run, not just this slot: any QML problem collected since the window was
    // loaded fails here.
    QVERIFY2(qmlProblems().isEmpty(), qPrintable(qmlProblems().join('\n')));
}

QTEST_MAIN(UpdateDialogPageTest)
#include "tst_update_dialog_page.moc"
