// The stored board list ("skyboard:canvas_store") as the canvas store reads it: the envelope,
// then each project record, written back and read again.
#include "CanvasRecords.h"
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
    for (const QJsonValue &value : state->value(QStringLiteral("projects")).toArray()) {
        const auto project = CanvasProject::fromJson(value);
        if (!project.ok())
            continue;
        const auto again = CanvasProject::fromJson(project.value().toJson());
        if (!again.ok() || !(again.value() == project.value()))
            __builtin_trap();
    }
    return 0;
}
