/*
 * Checks restarting and exiting by running a real event loop and reading its exit code. The
 * service takes its program launcher as a function, so the tests can record or fail a launch
 * without starting a process.
 */
#include "ProcessService.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

namespace {
// Runs the application's event loop until something exits it; 99 if nothing does.
int runEventLoop(const std::function<void()> &during) {
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    fallback.start(5000);
    // Queued so that it runs inside exec(): QCoreApplication::exit() has no effect before the loop
    // has started.
    QTimer::singleShot(0, during);
    return QCoreApplication::exec();
}
} // namespace

class ProcessServiceTest : public QObject {
    Q_OBJECT
private slots:
    void restartStartsTheSameProgramWithTheSameArgumentsThenExits();
    void failedRestartKeepsRunning();
    void exitEndsTheLoopWithTheCode();
};

void ProcessServiceTest::restartStartsTheSameProgramWithTheSameArgumentsThenExits() {
    QString startedProgram;
    QStringList startedArguments;
    const ProcessService service([&](const QString &program, const QStringList &arguments) {
        startedProgram = program;
        startedArguments = arguments;
        return true;
    });
    // Starts as a failure, so a restart that was never called cannot pass.
    Result<void> restarted = Result<void>::failure("not called");
    const int code = runEventLoop([&] { restarted = service.restart(); });
    QVERIFY(restarted.ok());
    QCOMPARE(code, 0);
    QCOMPARE(startedProgram, QCoreApplication::applicationFilePath());
    // The first argument is the program itself, which the launcher receives separately.
    QCOMPARE(startedArguments, QCoreApplication::arguments().mid(1));
}

void ProcessServiceTest::failedRestartKeepsRunning() {
    const ProcessService service([](const QString &, const QStringList &) { return false; });
    Result<void> restarted = Result<void>::success();
    const int code = runEventLoop([&] {
        restarted = service.restart();
        // If the failed restart had ended the loop, its exit would come before this delayed one
        // and the code would not be 7.
        QTimer::singleShot(100, [] { QCoreApplication::exit(7); });
    });
    QCOMPARE(code, 7);
    QVERIFY(!restarted.ok());
    QCOMPARE(restarted.error(), "无法重新启动程序：" + QCoreApplication::applicationFilePath());
}

void ProcessServiceTest::exitEndsTheLoopWithTheCode() {
    const ProcessService service;
    QCOMPARE(runEventLoop([&] { service.exit(3); }), 3);
}

QTEST_GUILESS_MAIN(ProcessServiceTest)
#include "tst_process_service.moc"
