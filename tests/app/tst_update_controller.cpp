/*
 * Drives the update controller through a fake host and a hand-moved clock, so checks, downloads
 * and timers happen exactly when a test says so. Requests pile up in the host's checks and
 * downloads lists, and a test answers them by index with resolve or reject, then looks at the
 * controller's state and the toasts. The tests use the controller in two ways: automatic and
 * active as the badge, where failures stay silent, or by checkNow() as the row, where the outcome
 * is reported.
 */
#include "FakeUpdateHost.h"
#include "ManualClock.h"
#include "ShownToasts.h"
#include "ToastService.h"
#include "UpdateController.h"

#include <QTest>

namespace {

// Builds the answer of a check that found something; an empty QVariant stands for nothing newer.
// The controller strips a leading "v" from the version, so "v1.0.0" is read back as "1.0.0".
QVariantMap release(const QString &version) {
    return {{"version", version}, {"currentVersion", "0.9.3"}, {"body", "修复若干问题"}};
}

// Emits one download event with its details nested under "data". Leaving data out gives an empty
// map, which is how a "Started" without a length is made.
void progress(HostReply *reply, const QString &event, const QVariantMap &data = {}) {
    emit reply->progress({{"event", event}, {"data", data}});
}

} // namespace

class UpdateControllerTest : public QObject {
    Q_OBJECT
private slots:
    // The toast service is one instance for the whole process, so toasts from an earlier test
    // would otherwise show up in this one's exact list comparisons.
    void init() { ToastService::instance()->clear(); }
    void badgeChecksAtOnceEveryFiveMinutesAndOnAttentionAfterAMinute();
    void badgeOpensTheDialogByItselfOnlyOnce();
    void badgeIgnoresFailuresAndAnswersAfterItStopped();
    void rowSaysWhatItFound_data();
    void rowSaysWhatItFound();
    void rowIgnoresPressesWhileChecking();
    void downloadFollowsTheProgressEvents();
    void progressWithoutALengthWaitsForFinished();
    void failedDownloadGoesBackToIdleWithItsText();
    void dialogCannotBeClosedWhileDownloading();
    void restartFailureIsShown();
    void outsideTheDesktopHostNothingHappens();
};

void UpdateControllerTest::badgeChecksAtOnceEveryFiveMinutesAndOnAttentionAfterAMinute() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController badge(&host, clock);
    badge.setAutomatic(true);
    badge.setActive(true);
    QCOMPARE(host.checks.size(), 1);
    clock.advance(30'000);
    badge.windowAttention(); // 30 s after the last check: no new one
    QCOMPARE(host.checks.size(), 1);
    clock.advance(31'000);
    badge.windowAttention(); // 61 s
    QCOMPARE(host.checks.size(), 2);
    // The clock stands at 61 s, so this lands on exactly 300 s. The third check proves that the
    // attention check at 61 s did not restart the timer, which would then be due only at 361 s.
    clock.advance(UpdateController::kIntervalMs - 61'000);
    QCOMPARE(host.checks.size(), 3); // the 300 s timer
    badge.setActive(false);
    // Two whole intervals and another attention event pass while inactive. Neither may start a
    // check, and no timer may be left running.
    clock.advance(UpdateController::kIntervalMs * 2);
    badge.windowAttention();
    QCOMPARE(host.checks.size(), 3);
    QCOMPARE(clock.activeTimers(), 0);
}

void UpdateControllerTest::badgeOpensTheDialogByItselfOnlyOnce() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController badge(&host, clock);
    badge.setAutomatic(true);
    badge.setActive(true);
    host.checks.at(0)->resolve(QVariant()); // nothing yet
    QVERIFY(!badge.hasUpdate());
    clock.advance(UpdateController::kIntervalMs);
    host.checks.at(1)->resolve(release("v1.0.0"));
    QVERIFY(badge.hasUpdate());
    QCOMPARE(badge.version(), QStringLiteral("1.0.0"));
    QVERIFY(badge.dialogOpen());
    badge.closeDialog();
    QVERIFY(!badge.dialogOpen());
    clock.advance(UpdateController::kIntervalMs);
    // The first find opened the dialog and the user closed it. A later find updates the version
    // but must not open it again; only openDialog() does so from here on.
    host.checks.at(2)->resolve(release("v1.0.1"));
    QCOMPARE(badge.version(), QStringLiteral("1.0.1")); // the newer find replaces the record
    QVERIFY(!badge.dialogOpen());
    clock.advance(UpdateController::kIntervalMs);
    host.checks.at(3)->resolve(QVariant());
    QCOMPARE(badge.version(), QStringLiteral("1.0.1")); // nothing found keeps it
    badge.openDialog();
    QVERIFY(badge.dialogOpen());
}

void UpdateControllerTest::badgeIgnoresFailuresAndAnswersAfterItStopped() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController badge(&host, clock);
    badge.setAutomatic(true);
    badge.setActive(true);
    // An automatic check fails without a toast, since nobody asked for it. The same rejection
    // after checkNow() is shown, as the row tests expect.
    host.checks.at(0)->reject("无法获取有效的版本信息");
    QVERIFY(shownToasts().isEmpty());
    clock.advance(UpdateController::kIntervalMs);
    badge.setActive(false);
    // Stopping may already have destroyed the pending reply, so the entry is tested before use. If
    // it is still there, its late answer must change nothing.
    if (host.checks.at(1))
        host.checks.at(1)->resolve(release("1.0.0"));
    QVERIFY(!badge.hasUpdate());
    QVERIFY(!badge.dialogOpen());
}

void UpdateControllerTest::rowSaysWhatItFound_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("toast");
    // A toast is compared as its kind, a colon and its text. Finding nothing is reported as a
    // success.
    QTest::newRow("nothing newer") << false << ""
                                   << "success: 已是最新版本";
    QTest::newRow("failure with text") << true << "无法获取有效的版本信息"
                                       << "error: 无法获取有效的版本信息";
    // An empty error text is replaced by a general message, so the user never gets a blank toast.
    QTest::newRow("failure without text") << true << ""
                                          << "error: 检查更新失败";
}

void UpdateControllerTest::rowSaysWhatItFound() {
    QFETCH(bool, fails);
    QFETCH(QString, error);
    QFETCH(QString, toast);
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    // The running version is known before any check has been made.
    QCOMPARE(row.currentVersion(), QStringLiteral("0.9.3"));
    row.checkNow();
    QVERIFY(row.checking());
    if (fails)
        host.checks.at(0)->reject(error);
    else
        host.checks.at(0)->resolve(QVariant());
    QVERIFY(!row.checking());
    QCOMPARE(shownToasts(), QStringList{toast});
    QVERIFY(!row.dialogOpen());
}

void UpdateControllerTest::rowIgnoresPressesWhileChecking() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    row.checkNow();
    // The second press finds a check in flight and is dropped, so one request goes out. Once it is
    // answered, the next press makes a second one, even though the dialog is open.
    row.checkNow();
    QCOMPARE(host.checks.size(), 1);
    host.checks.at(0)->resolve(release("v1.0.0"));
    QVERIFY(row.dialogOpen());
    // Finding an update opens the dialog but does not start the download, and the dialog takes the
    // place of a toast.
    QCOMPARE(row.phase(), QStringLiteral("idle"));
    QVERIFY(shownToasts().isEmpty());
    row.checkNow();
    QCOMPARE(host.checks.size(), 2);
}

void UpdateControllerTest::downloadFollowsTheProgressEvents() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    // Without a found update there is nothing to fetch, so no request reaches the host.
    row.download(); // nothing found yet
    QCOMPARE(host.downloads.size(), 0);
    row.checkNow();
    host.checks.at(0)->resolve(release("v1.0.0"));
    row.download();
    row.download(); // ignored while downloading
    QCOMPARE(host.downloads.size(), 1);
    HostReply *reply = host.downloads.at(0);
    QCOMPARE(row.phase(), QStringLiteral("downloading"));
    progress(reply, "Started", {{"contentLength", 1000}});
    // Chunks are added up and measured against contentLength: 333 of 1000 gives 33. The next chunk
    // brings the sum to 1005, and the percentage must still read 100.
    progress(reply, "Progress", {{"chunkLength", 333}});
    QCOMPARE(row.percent(), 33);
    progress(reply, "Progress", {{"chunkLength", 672}}); // past the announced total
    QCOMPARE(row.percent(), 100);
    progress(reply, "Finished");
    // The phase is expected to be "done" once the reply itself resolves. A "Finished" event is not
    // enough, because a download can still be refused after it.
    reply->resolve(QVariant());
    QCOMPARE(row.phase(), QStringLiteral("done"));
    QCOMPARE(row.percent(), 100);
    row.restart();
    QCOMPARE(host.restarts, 1);
    QVERIFY(shownToasts().isEmpty());
}

void UpdateControllerTest::progressWithoutALengthWaitsForFinished() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    row.checkNow();
    host.checks.at(0)->resolve(release("v1.0.0"));
    row.download();
    HostReply *reply = host.downloads.at(0);
    progress(reply, "Started");
    // With no total announced there is nothing to divide by, so 5000 received bytes still read as
    // 0. "Finished" then moves the figure straight to 100.
    progress(reply, "Progress", {{"chunkLength", 5000}});
    QCOMPARE(row.percent(), 0);
    progress(reply, "Finished");
    QCOMPARE(row.percent(), 100);
}

void UpdateControllerTest::failedDownloadGoesBackToIdleWithItsText() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    row.checkNow();
    host.checks.at(0)->resolve(release("v1.0.0"));
    row.download();
    host.downloads.at(0)->reject("安装包签名校验失败");
    QCOMPARE(row.phase(), QStringLiteral("idle"));
    QCOMPARE(shownToasts(), QStringList{"error: 安装包签名校验失败"});
    // The found update survives the failure, so a retry needs no new check.
    row.download(); // can be pressed again
    QCOMPARE(host.downloads.size(), 2);
    // A null error text also gets the general message. It is the last toast because the first
    // failure's toast is still in the list.
    host.downloads.at(1)->reject(QString());
    QCOMPARE(shownToasts().constLast(), QStringLiteral("error: 更新下载失败"));
}

void UpdateControllerTest::dialogCannotBeClosedWhileDownloading() {
    FakeUpdateHost host;
    ManualClock clock;
    UpdateController row(&host, clock);
    row.checkNow();
    host.checks.at(0)->resolve(release("v1.0.0"));
    row.download();
    // The request to close is ignored while downloading, not remembered: after the download
    // resolves, the dialog is still open until closeDialog() is called again.
    row.closeDialog();
    QVERIFY(row.dialogOpen());
    host.downloads.at(0)->resolve(QVariant());
    row.closeDialog();
    QVERIFY(!row.dialogOpen());
    // Closing keeps the update and the finished download.
    QVERIFY(row.hasUpdate());
    QCOMPARE(row.phase(), QStringLiteral("done"));
}

void UpdateControllerTest::restartFailureIsShown() {
    FakeUpdateHost host;
    host.restartError = QStringLiteral("无法重新启动程序：找不到程序");
    ManualClock clock;
    UpdateController row(&host, clock);
    // restart() goes to the host without a prior check or download, so this test can reach the
    // failure directly.
    row.restart();
    QCOMPARE(shownToasts(), QStringList{"error: 无法重新启动程序：找不到程序"});
}

void UpdateControllerTest::outsideTheDesktopHostNothingHappens() {
    FakeUpdateHost host;
    host.desktop = false;
    ManualClock clock;
    UpdateController badge(&host, clock);
    // Automatic checks and a manual one are both tried, and neither may reach the host. The
    // version expected here, 0.4.0, differs from the 0.9.3 that the desktop host reports, so it
    // has to come from elsewhere.
    badge.setAutomatic(true);
    badge.setActive(true);
    badge.checkNow();
    QVERIFY(!badge.available());
    QVERIFY(host.checks.isEmpty());
    QCOMPARE(badge.currentVersion(), QStringLiteral("0.4.0"));
}

QTEST_MAIN(UpdateControllerTest)
#include "tst_update_controller.moc"
