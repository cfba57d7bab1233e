/*
 * Checks how ToastService raises short messages, merges repeats, limits how many are shown and
 * removes them by timer or by hand. Tests raise toasts through the service and read the outcome
 * from its ToastModel, whose rows run from oldest to newest. Apart from the singleton check, a
 * test that raises toasts makes its own service, so no rows or timers carry over. The timing tests
 * use real timers, which fire only while qWait() or a QTRY macro runs the event loop, and their
 * waits leave a margin around the durations.
 */
#include "ToastService.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList texts(ToastService &service) {
    QStringList out;
    for (const auto &e : service.model()->entries())
        out << e.text;
    return out;
}

} // namespace

class ToastTest : public QObject {
    Q_OBJECT

private slots:
    void kindsAndRoles_data();
    void kindsAndRoles();
    void stacksUpToFiveDroppingTheOldest();
    void identicalMessageDoesNotStack();
    void sameTextOfAnotherKindStacks();
    void identicalMessageAfterTheWindowStacks();
    void reRaiseRestartsTheTimer();
    void errorsStayLongerThanOtherKinds();
    void explicitDuration();
    void dismissal();
    void oneProgramWideInstance();
};

void ToastTest::kindsAndRoles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shownAs");
    QTest::newRow("success") << "success"
                             << "success";
    QTest::newRow("error") << "error"
                           << "error";
    QTest::newRow("warning") << "warning"
                             << "warning";
    QTest::newRow("info") << "info"
                          << "info";
    // An unknown kind is stored as "info", so the model hands out only kinds it knows.
    QTest::newRow("unknown kind shows as info") << "fatal"
                                                << "info";
}

void ToastTest::kindsAndRoles() {
    QFETCH(QString, kind);
    QFETCH(QString, shownAs);

    ToastService service(nullptr);
    ToastModel *model = service.model();
    // QML delegates reach the data by these names, so renaming a role breaks them even though the
    // C++ still compiles.
    const QHash<int, QByteArray> roles = model->roleNames();
    QCOMPARE(roles.value(ToastModel::IdRole), QByteArray("id"));
    QCOMPARE(roles.value(ToastModel::KindRole), QByteArray("kind"));
    QCOMPARE(roles.value(ToastModel::TextRole), QByteArray("text"));

    // Expects one rowsInserted signal, which a model reset would not send.
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const int id = service.show(kind, QStringLiteral("图片已保存"));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->rowCount(), 1);
    const QModelIndex index = model->index(0);
    QCOMPARE(model->data(index, ToastModel::IdRole).toInt(), id);
    QCOMPARE(model->data(index, ToastModel::KindRole).toString(), shownAs);
    QCOMPARE(model->data(index, ToastModel::TextRole).toString(), QStringLiteral("图片已保存"));
    QCOMPARE(model->property("count").toInt(), 1);
}

void ToastTest::stacksUpToFiveDroppingTheOldest() {
    ToastService service(nullptr);
    QList<int> ids;
    // The texts differ so that they are not merged as repeats. Seven are raised and five fit, so 1
    // and 2 are dropped.
    for (int i = 1; i <= 7; ++i)
        ids << service.info(QStringLiteral("消息 %1").arg(i));

    QCOMPARE(service.model()->rowCount(), ToastService::kMaxVisible);
    QCOMPARE(texts(service), (QStringList{"消息 3", "消息 4", "消息 5", "消息 6", "消息 7"}));
    // Ids are not reused, even after their toasts have been dropped.
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), 7);
}

void ToastTest::identicalMessageDoesNotStack() {
    ToastService service(nullptr);
    const int first = service.error(QStringLiteral("网络连接失败"));
    const int second = service.error(QStringLiteral("网络连接失败"));
    // The repeat returns the id of the toast already shown, so a caller can still dismiss it.
    QCOMPARE(second, first);
    QCOMPARE(service.model()->rowCount(), 1);
}

// A repeat must match in both kind and text.
void ToastTest::sameTextOfAnotherKindStacks() {
    ToastService service(nullptr);
    service.error(QStringLiteral("已复制"));
    service.success(QStringLiteral("已复制"));
    QCOMPARE(service.model()->rowCount(), 2);
}

void ToastTest::identicalMessageAfterTheWindowStacks() {
    ToastService service(nullptr);
    // The wait of 120 ms outlasts the 50 ms window but not the 3000 ms an info toast stays. Two
    // rows therefore show that the window decides about merging, not whether the first toast is
    // still visible.
    service.setDedupeWindow(50);
    const int first = service.info(QStringLiteral("已同步"));
    QTest::qWait(120);
    const int second = service.info(QStringLiteral("已同步"));
    QVERIFY(second != first);
    QCOMPARE(service.model()->rowCount(), 2);
}

void ToastTest::reRaiseRestartsTheTimer() {
    ToastService service(nullptr);
    // Wide enough that the second call, 1000 ms later, still counts as a repeat. It restarts the
    // 1500 ms, moving the end from 1500 to about 2500 ms, and the check comes at about 2000 ms.
    service.setDedupeWindow(5000);
    service.info(QStringLiteral("正在上传"), 1500);
    QTest::qWait(1000);
    service.info(QStringLiteral("正在上传"), 1500);
    QTest::qWait(1000);
    // Without the refresh it would have gone 500 ms ago.
    QCOMPARE(service.model()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.model()->rowCount(), 0, 3000);
}

void ToastTest::errorsStayLongerThanOtherKinds() {
    QCOMPARE(ToastService::defaultDuration(QStringLiteral("success")), 3000);
    QCOMPARE(ToastService::defaultDuration(QStringLiteral("info")), 3000);
    QCOMPARE(ToastService::defaultDuration(QStringLiteral("warning")), 3000);
    QCOMPARE(ToastService::defaultDuration(QStringLiteral("error")), 4500);

    ToastService service(nullptr);
    service.error(QStringLiteral("生成失败"));
    service.success(QStringLiteral("已保存"));
    QCOMPARE(service.model()->rowCount(), 2);

    // The success toast ends at 3000 ms and the error at 4500 ms. The 4400 ms limit falls between
    // them, and the macro returns as soon as one row is left.
    QTRY_COMPARE_WITH_TIMEOUT(service.model()->rowCount(), 1, 4400);
    QCOMPARE(texts(service), QStringList{"生成失败"});
    QTRY_COMPARE_WITH_TIMEOUT(service.model()->rowCount(), 0, 4000);
}

void ToastTest::explicitDuration() {
    ToastService service(nullptr);
    service.warning(QStringLiteral("额度即将用完"), 50);
    QCOMPARE(service.model()->rowCount(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(service.model()->rowCount(), 0, 2000);
}

void ToastTest::dismissal() {
    ToastService service(nullptr);
    // The short 100 ms life matters further down: this timer would be due during the 200 ms wait,
    // after the toast has been dismissed by hand.
    const int a = service.info(QStringLiteral("甲"), 100);
    const int b = service.info(QStringLiteral("乙"));
    service.info(QStringLiteral("丙"));

    service.dismiss(b);
    QCOMPARE(texts(service), (QStringList{"甲", "丙"}));
    // Dismissing an id twice, or one that was never given out, changes nothing.
    service.dismiss(b);
    service.dismiss(12345);
    QCOMPARE(service.model()->rowCount(), 2);

    // A toast dismissed by hand must not take another one with it when its timer would have fired.
    service.dismiss(a);
    QTest::qWait(200);
    QCOMPARE(texts(service), QStringList{"丙"});

    service.clear();
    QCOMPARE(service.model()->rowCount(), 0);
    // The same text can be raised again right after being dismissed.
    service.info(QStringLiteral("丙"));
    QCOMPARE(service.model()->rowCount(), 1);
}

void ToastTest::oneProgramWideInstance() {
    QJSEngine engine;
    // create() is the factory the QML engine calls for a singleton. It must hand out the object
    // C++ code gets from instance(), or messages raised from C++ would not reach the QML view.
    ToastService *fromQml = ToastService::create(nullptr, &engine);
    QCOMPARE(fromQml, ToastService::instance());
    // Without C++ ownership the JavaScript engine could garbage-collect the shared object while
    // C++ still uses it.
    QCOMPARE(QJSEngine::objectOwnership(fromQml), QJSEngine::CppOwnership);
}

QTEST_MAIN(ToastTest)
#include "tst_toast.moc"
