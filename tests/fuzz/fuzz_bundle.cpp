// A board bundle from an unknown source: read and staged, then the staging folder emptied.
#include "CanvasBundle.h"
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
// Made once at start-up and shared by all inputs, which use the same two paths in it one after
// another.
QTemporaryDir *workDir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    workDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString path = workDir->filePath(QStringLiteral("input.zip"));
    const QString staging = workDir->filePath(QStringLiteral("staging"));
    {
        // The block closes the file, so its buffered bytes are written out before the bundle is
        // read from the path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QDir().mkpath(staging);
    CanvasBundle::Limits limits;
    // Small limits keep each input quick; the checks are the same.
    limits.maxEntryBytes = 4 * 1024 * 1024;
    limits.maxTotalBytes = 16 * 1024 * 1024;
    limits.maxManifestBytes = 4 * 1024 * 1024;
    limits.maxEntries = 1000;
    limits.reserveBytes = 0;
    // Always reports 2^40 bytes (1 TiB) free, so the result depends on the input and not on the
    // disk of the machine.
    limits.availableBytes = [](const QString &) { return qint64(1) << 40; };
    const auto plan = CanvasBundle::read(path, staging, limits);
    // The keys are dropped; the call only has to get through whatever project the input produced.
    if (plan.ok())
        for (const QJsonObject &project : plan.value().projects)
            CanvasBundle::storageKeysOf(project);
    // The next input must not find entries staged by this one.
    QDir(staging).removeRecursively();
    return 0;
}
