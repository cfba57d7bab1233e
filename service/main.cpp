/*
 * Starts the service and runs it until a signal stops it. The order matters: signals are blocked
 * before any thread starts, the data directory exists before the token file is written, and the
 * port is bound before the public address is derived from it. Start-up failures end with exit code
 * 1, bad arguments with 2.
 */
#include "Secrets.h"
#include "ServiceContext.h"
#include "ServiceServer.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

void printLine(const QString &line) {
    // One lock for all callers keeps a line and its newline together when several threads print.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Generates an admin token and keeps it in a file only its owner can read, rather than in
// the log or on the screen.
bool createAdminToken(ServiceOptions &options) {
    options.adminToken = Secrets::randomToken();
    const QString path = QDir(options.dataDir).filePath(QStringLiteral("admin-token"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Restricted before the token is written. QSaveFile puts the file under its final name only at
    // commit(), so a failed write leaves an earlier token file intact.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(options.adminToken.toUtf8() + '\n');
    if (!file.commit())
        return false;
    std::fprintf(stderr, "yunque-service: admin token written to %s\n",
                 qPrintable(QDir::toNativeSeparators(path)));
    return true;
}

} // namespace

int main(int argc, char *argv[]) {
    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread,
    // including httplib's, inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Painting pictures and their text needs Qt Gui and its fonts, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    bool helpRequested = false;
    Result<ServiceOptions> parsed = ServiceOptions::parse(application.arguments(), &helpRequested);
    if (!parsed.ok()) {
        // Help arrives as a parse "error" too; the flag sends it to stdout with exit code 0.
        std::fputs(qPrintable(parsed.error() + QLatin1Char('\n')), helpRequested ? stdout : stderr);
        return helpRequested ? 0 : 2;
    }
    ServiceOptions options = parsed.takeValue();
    if (!Secrets::initialise()) {
        std::fputs("yunque-service: libsodium could not start\n", stderr);
        return 1;
    }
    if (!QDir().mkpath(options.dataDir)) {
        std::fprintf(stderr, "yunque-service: cannot create %s\n", qPrintable(options.dataDir));
        return 1;
    }
    // A token given in the options is used as it is and no file is written.
    if (options.adminToken.isEmpty() && !createAdminToken(options)) {
        std::fputs("yunque-service: cannot write the admin token file\n", stderr);
        return 1;
    }

    // Declared before the server, which refers to it, so that it is destroyed after the server.
    std::unique_ptr<ServiceContext> context;
    try {
        context = std::make_unique<ServiceContext>(options, systemClock());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "yunque-service: %s\n", error.what());
        return 1;
    }
    context->announce = printLine;
    ServiceServer server(*context);
    const int port = server.bind(options.bind, options.port);
    if (port < 0) {
        std::fprintf(stderr, "yunque-service: cannot listen on %s:%d\n", qPrintable(options.bind),
                     options.port);
        return 1;
    }
    const QString localUrl = ServiceServer::localUrl(options.bind, port);
    // The fallback uses the port bind() returned, not the requested one. It is set before run(),
    // as the QR code handlers build addresses from it.
    context->publicUrl = options.publicUrl.isEmpty() ? localUrl : options.publicUrl;

    std::thread stopper([&server, stopSignals] {
        int received = 0;
        // sigwait needs these signals blocked, which the mask set at the top of main ensures.
        sigwait(&stopSignals, &received);
        server.stop();
    });
    // Detached because without a signal sigwait never returns, and joining would then keep main
    // from ending.
    stopper.detach();

    printLine(QStringLiteral("yunque-service listening on ") + localUrl);
    return server.run() ? 0 : 1;
}
