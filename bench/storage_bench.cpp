// Time the UI thread spends per write to each store (the time per iteration), and how long
// 1,000 database writes take until they are durable (durable_ms_total).
#include "Database.h"
#include "KeyValueStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr int Writes = 1000;

// The JSON wrapped around the padding is 34 ASCII characters, so `bytes` sets the padding and not
// the total: 200 gives 234 characters, and the same number of bytes in UTF-8.
QString envelopeOfSize(int bytes) {
    return QStringLiteral(R"({"state":{"theme":"%1"},"version":0})").arg(QString(bytes, u'x'));
}

void keyValueWrite(benchmark::State &state) {
    QTemporaryDir dir;
    auto store = KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite"))).takeValue();
    const QString value = envelopeOfSize(200);
    int i = 0;
    for (auto _ : state) {
        // The counter wraps at 20 keys, so 1,000 iterations write each key 50 times and all but
        // the first 20 writes replace a value from the same run.
        if (!store->setValue(QStringLiteral("key-%1").arg(i++ % 20), value).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
}

void databaseWrite(benchmark::State &state) {
    QTemporaryDir dir;
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    const QByteArray value = envelopeOfSize(state.range(0)).toUtf8();
    QElapsedTimer untilDurable;
    untilDurable.start();
    int i = 0;
    for (auto _ : state) {
        database.put(QStringLiteral("app_state"), QStringLiteral("key-%1").arg(i++ % 20),
                     {value, QStringLiteral("application/json")});
    }
    // Waits after the measured loop, so the time per iteration covers only handing over the write,
    // while `untilDurable` spans both the loop and this wait.
    database.waitForIdle();
    state.counters["durable_ms_total"] = double(untilDurable.nsecsElapsed()) / 1e6;
}
} // namespace

BENCHMARK(keyValueWrite)->Iterations(Writes)->Unit(benchmark::kMicrosecond);
// The fixed iteration count keeps `durable_ms_total` a figure for 1,000 writes at either padding
// size.
BENCHMARK(databaseWrite)
    ->Arg(200)
    ->Arg(256 * 1024)
    ->Iterations(Writes)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
