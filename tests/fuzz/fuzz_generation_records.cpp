// A stored generation record, read as both workbenches read theirs, given display addresses
// and prepared for writing again.
#include "FuzzSupport.h"
#include "GenerationLogs.h"

#include <QHash>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray stored = FuzzSupport::bytes(data, size);
    // The kind is not part of the input, so the same bytes are tried as both.
    for (auto kind : {WorkbenchRecords::Kind::Image, WorkbenchRecords::Kind::Video}) {
        const auto record = WorkbenchRecords::read(kind, stored, 1765800000000);
        if (!record)
            continue;
        QHash<QString, QString> addresses;
        for (const QString &key : WorkbenchRecords::storageKeys(*record))
            addresses.insert(key, QStringLiteral("file:///blobs/") + key);
        // The results are dropped. These calls are run only to show that a record accepted by read
        // does not break them.
        WorkbenchRecords::forStorage(WorkbenchRecords::withAddresses(*record, addresses));
        WorkbenchRecords::titleOf(record->value(QStringLiteral("prompt")).toString());
    }
    return 0;
}
