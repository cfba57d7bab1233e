// Cold start to first frame and idle resident memory of the real program.
// Run under an X server: xvfb-run -a build/bench/startup_bench build/src/shell/yunque
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench <path to yunque> [runs]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(5, atoi(argv[2])) : 7;

    QList<double> firstFrameMs;
    QList<qint64> idleKiB;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dataDir;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YUNQUE_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {QStringLiteral("--data-dir"), dataDir.path()});
        bool seen = false;
        while (!seen && clock.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            seen = process.readAllStandardOutput().contains("first-frame");
        }
        const double elapsed = clock.nsecsElapsed() / 1e6;
        if (!seen) {
            std::fprintf(stderr, "run %d: no first frame (%s)\n", run,
                         process.readAllStandardError().constData());
            process.kill();
            process.waitForFinished();
            return 1;
        }
        firstFrameMs << elapsed;
        QThread::sleep(3);
        idleKiB << residentKiB(process.processId());
        process.kill();
        process.waitForFinished();
    }
    std::sort(firstFrameMs.begin(), firstFrameMs.end());
    std::sort(idleKiB.begin(), idleKiB.end());
    QTextStream out(stdout);
    out << "runs: " << runs << "\n";
    out << "cold start to first frame, median: " << firstFrameMs[runs / 2] << " ms (min "
        << firstFrameMs.first() << ", max " << firstFrameMs.last() << ")\n";
    out << "idle resident memory, median: " << idleKiB[runs / 2] / 1024.0 << " MiB\n";
    return 0;
}
