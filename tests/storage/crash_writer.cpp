// Test helper: counts upwards and commits every number to both stores, printing each number
// once both writes are durable. The crash-safety test kills it at random moments.
#include "Database.h"
#include "KeyValueStore.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: storage_crash_writer <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    auto settings = KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite")));
    if (!settings.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(settings.error()));
        return 1;
    }
    const QString counterKey = QStringLiteral("counter");
    bool ok = false;
    qint64 counter = settings.value()->value(counterKey).value_or(QString()).toLongLong(&ok);
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    // A blob large enough that killing the process mid-write is likely.
    const QByteArray padding(64 * 1024, 'p');
    for (;;) {
        ++counter;
        const QString text = QString::number(counter);
        if (!settings.value()->setValue(counterKey, text).ok()) {
            return 1;
        }
        bool written = false;
        database.put(QStringLiteral("app_state"), counterKey, {text.toUtf8(), QString()}, &database,
                     [&written](const Result<void> &result) { written = result.ok(); });
        database.put(QStringLiteral("image_files"), counterKey, {padding, QString()});
        database.waitForIdle();
        if (!written) {
            return 1;
        }
        std::printf("%lld\n", counter);
        std::fflush(stdout);
    }
}
