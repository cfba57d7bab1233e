// The stored asset list ("skyboard:asset_store") as the asset store reads it: the envelope,
// then each asset record, written back and read again.
#include "AssetRecords.h"
#include "FuzzSupport.h"
#include "StoreEnvelope.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto state = StoreEnvelope::readState(QString::fromUtf8(FuzzSupport::bytes(data, size)));
    if (!state)
        return 0;
    for (const QJsonValue &value : state->value(QStringLiteral("assets")).toArray()) {
        const auto asset = AssetRecord::fromJson(value);
        if (!asset.ok())
            continue;
        const auto again = AssetRecord::fromJson(asset.value().toJson());
        if (!again.ok() || again.value().toJson() != asset.value().toJson())
            __builtin_trap();
    }
    return 0;
}
