// Cold start to first frame and idle resident memory of the real program.
// Run under an X server: xvfb-run -a build/bench/startup_bench build/src/shell/yunque
// With --trace the program also reports the steps of its start, and the median time of each
// step since the process was started is printed, with what came after the first frame.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <chrono>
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

qint64 monotonicMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename T> T median(QList<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The steps the program reported, in the order of their first appearance, each with its time
// since the process was started in every run that reported it.
struct StepTimes {
    QStringList order;
    QMap<QString, QList<double>> msSinceStart;

    void read(const QByteArray &output, qint64 startedUs) {
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            if (fields.size() != 3 || fields[0] != "start-step")
                continue;
            const QString step = QString::fromUtf8(fields[2]);
            if (!order.contains(step))
                order << step;
            msSinceStart[step] << (fields[1].toLongLong() - startedUs) / 1000.0;
        }
    }

    void print(QTextStream &out) const {
        QStringList sorted = order;
        std::stable_sort(sorted.begin(), sorted.end(), [this](const QString &a, const QString &b) {
            return median(msSinceStart[a]) < median(msSinceStart[b]);
        });
        out << "steps (median ms since the process was started, and since the step before):\n";
        double before = 0;
        for (const QString &step : sorted) {
            const double at = median(msSinceStart[step]);
            out << "  " << qSetFieldWidth(16) << Qt::left << step << qSetFieldWidth(0) << Qt::right
                << qSetFieldWidth(8) << QString::number(at, 'f', 1) << qSetFieldWidth(0) << "  +"
                << QString::number(at - before, 'f', 1) << "\n";
            before = at;
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool trace = arguments.removeAll(QStringLiteral("--trace")) > 0;
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: startup_bench [--trace] <path to yunque> [runs]\n");
        return 2;
    }
    const QString program = arguments.at(0);
    const int runs = arguments.size() > 1 ? std::max(5, arguments.at(1).toInt()) : 7;

    QList<double> firstFrameMs;
    QList<qint64> idleKiB;
    StepTimes steps;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dataDir;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("YUNQUE_REPORT_FIRST_FRAME"), QStringLiteral("1"));
        if (trace)
            env.insert(QStringLiteral("YUNQUE_TRACE_START"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        const qint64 startedUs = monotonicMicroseconds();
        process.start(program, {QStringLiteral("--data-dir"), dataDir.path()});
        // Starts with a line break so that the plain "first-frame" line is found as a whole line.
        QByteArray output = "\n";
        bool seen = false;
        while (!seen && clock.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            output += process.readAllStandardOutput();
            seen = output.contains("\nfirst-frame\n");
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
        output += process.readAllStandardOutput();
        steps.read(output, startedUs);
        process.kill();
        process.waitForFinished();
    }
    QTextStream out(stdout);
    std::sort(firstFrameMs.begin(), firstFrameMs.end());
    out << "runs: " << runs << "\n";
    out << "cold start to first frame, median: " << median(firstFrameMs) << " ms (min "
        << firstFrameMs.first() << ", max " << firstFrameMs.last() << ")\n";
    out << "idle resident memory, median: " << median(idleKiB) / 1024.0 << " MiB\n";
    if (trace)
        steps.print(out);
    return 0;
}
