/*
 * Checks the settings the program is built with, the thread they are built on, and the text and
 * exit code produced when building fails. The build runs for real, once directly and once through
 * the startup thread; failures are provoked with a builder that returns an error and with a stack
 * too small for any thread. No window is opened.
 */
#include "AppContext.h"
#include "HttpAllowlist.h"
#include "StackThread.h"
#include "StartupFailure.h"
#include "update/MinisignVerifier.h"

#include <QRegularExpression>
#include <QTest>
#include <QThread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

namespace {
// The stack the calling thread really got from the system, where it can be asked.
size_t systemStackSizeOfCurrentThread() {
#ifdef Q_OS_LINUX
    // Asks the running thread itself, so the answer is what the system granted and not what was
    // requested. The size stays 0 if the query fails.
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
#else
    // 0 means "can't be asked here"; the test compares this value only on Linux.
    return 0;
#endif
}
} // namespace

class AppContextTest : public QObject {
    Q_OBJECT
private slots:
    void buildsTheProgramConfiguration();
    void buildsOnAThreadWithAnEightMebibyteStack();
    void passesABuildFailureThrough();
    void reportsAThreadThatCannotBeCreated();
    void mapsAContextFailureToExitCode101_data();
    void mapsAContextFailureToExitCode101();
};

void AppContextTest::buildsTheProgramConfiguration() {
    const Result<AppContext> built = AppContext::build();
    QVERIFY2(built.ok(), qPrintable(built.error()));
    const AppConfig &config = built.value().config();
    QCOMPARE(config.productName, QStringLiteral("云雀工坊"));
    QCOMPARE(config.description, QStringLiteral("云雀工坊 桌面版"));
    QCOMPARE(config.version, QStringLiteral("0.9.3"));
    QCOMPARE(config.identifier, QStringLiteral("cn.yunque.canvas"));

    QCOMPARE(config.windows.size(), 1);
    // The lookup gives a pointer that is null for an unknown label, as "settings" shows below.
    const WindowSettings *main = config.window("main");
    QVERIFY(main);
    QCOMPARE(main->startPage, QStringLiteral("index.html"));
    QCOMPARE(main->title, QStringLiteral("云雀工坊"));
    QCOMPARE(main->size, QSize(1400, 900));
    QVERIFY(!main->centered);
    QVERIFY(main->createdAtStart && main->visible && main->focused);
    QVERIFY(main->resizable && main->maximizable && main->minimizable && main->closable &&
            main->decorations);
    QVERIFY(!main->fullScreen && !main->maximized && !main->transparent && !main->alwaysOnTop);
    QVERIFY(!config.window("settings"));

    QCOMPARE(config.updater.manifestUrl.scheme(), QStringLiteral("https"));
    QCOMPARE(config.updater.manifestUrl.path(),
             QStringLiteral("/projects/yunque/releases/latest.json"));
    // A brace would mean that a placeholder in the address was left unfilled.
    QVERIFY(!config.updater.manifestUrl.toString().contains('{'));
    // The update address must also pass the allowlist made for the service, or the program would
    // refuse its own update check.
    QVERIFY(HttpAllowlist::forService(QUrl("https://api.yunque.cn"))
                .check(config.updater.manifestUrl)
                .ok());
    // The setting is base64 text, and 152 is a multiple of 4 as padded base64 requires. Parsing it
    // below proves that it is a usable key.
    QCOMPARE(config.updater.publicKey.size(), 152);
    const Result<MinisignVerifier> key =
        MinisignVerifier::fromPublicKey(config.updater.publicKey.toLatin1());
    QVERIFY2(key.ok(), qPrintable(key.error()));

    // The start page is the page the table serves for the home route.
    const auto start = built.value().resources().resolve(QLatin1Char('/') + main->startPage);
    QVERIFY(start);
    QCOMPARE(start->entry.target, QStringLiteral("/"));
}

void AppContextTest::buildsOnAThreadWithAnEightMebibyteStack() {
    QThread *builderThread = nullptr;
    uint requestedStack = 0;
    size_t systemStack = 0;
    // The function runs on the new thread but writes to this test's locals. That works because the
    // call returns the build's result, so the thread's work is finished before the locals are
    // read.
    const Result<AppContext> built = AppContext::buildOnStartupThread([&] {
        builderThread = QThread::currentThread();
        requestedStack = QThread::currentThread()->stackSize();
        systemStack = systemStackSizeOfCurrentThread();
        return AppContext::build();
    });
    QVERIFY2(built.ok(), qPrintable(built.error()));
    QVERIFY(builderThread);
    QVERIFY(builderThread != QThread::currentThread());
    // 8 * 1024 * 1024 bytes. Qt reports only the requested size, so on Linux the size the system
    // really gave is compared as well.
    QCOMPARE(requestedStack, 8388608u);
#ifdef Q_OS_LINUX
    QCOMPARE(systemStack, size_t(8388608));
#endif
    QCOMPARE(built.value().config().version, QStringLiteral("0.9.3"));
}

// The error text must come back from the other thread unchanged, since it ends up in the line
// shown to the user.
void AppContextTest::passesABuildFailureThrough() {
    const Result<AppContext> built = AppContext::buildOnStartupThread(
        [] { return Result<AppContext>::failure("无法读取内置文件 :/icons/x.png"); });
    QVERIFY(!built.ok());
    QCOMPARE(built.error(), QStringLiteral("无法读取内置文件 :/icons/x.png"));
}

void AppContextTest::reportsAThreadThatCannotBeCreated() {
    // A stack below the system minimum makes thread creation fail.
    QTest::ignoreMessage(
        QtCriticalMsg, QRegularExpression("QThread::start: Thread (stack size|creation) error.*"));
    bool ran = false;
    // One byte is far too little, and in whole MiB it reads as 0 in the message. The function must
    // not run at all then, not even on the calling thread.
    const Result<void> result = runOnThreadWithStack(1, [&] { ran = true; });
    QVERIFY(!result.ok());
    QVERIFY(!ran);
    QCOMPARE(result.error(), QStringLiteral("unable to create thread with 0MiB stack"));

    bool ranWithEnoughStack = false;
    // The same call with the real startup size works, so the failure above came from the stack
    // size alone.
    QVERIFY(runOnThreadWithStack(AppContext::startupStackSize, [&] {
                ranWithEnoughStack = true;
            }).ok());
    QVERIFY(ranWithEnoughStack);
}

// The reason is appended unchanged after a fixed prefix, whether it comes from the thread or from
// a missing file.
void AppContextTest::mapsAContextFailureToExitCode101_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("line");

    QTest::newRow("thread")
        << "unable to create thread with 8MiB stack"
        << "error while running 云雀工坊: application context failed during creation: "
           "unable to create thread with 8MiB stack";
    QTest::newRow("missing file") << "无法读取内置文件 :/icons/logo.png：No such file"
                                  << "error while running 云雀工坊: application context failed "
                                     "during creation: 无法读取内置文件 "
                                     ":/icons/logo.png：No such file";
}

void AppContextTest::mapsAContextFailureToExitCode101() {
    QFETCH(QString, reason);
    QFETCH(QString, line);
    const ProcessExit exit = contextFailureExit(reason);
    QCOMPARE(exit.errorLine, line);
    QCOMPARE(exit.exitCode, 101);
    // The message has to stay on a single line.
    QVERIFY(!exit.errorLine.contains(QLatin1Char('\n')));
}

// Uses a core application without a GUI, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(AppContextTest)
#include "tst_app_context.moc"
