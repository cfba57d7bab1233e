// A streamed chat answer cut into pieces of a size the input chooses (its first byte).
#include "EventStreamReader.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 17 + 1;
    const QByteArray body = FuzzSupport::bytes(data + 1, size - 1);
    EventStreamReader reader;
    qsizetype texts = 0;
    reader.onText = [&texts](const QString &) { ++texts; };
    for (qsizetype at = 0; at < body.size(); at += piece)
        reader.feed(body.mid(at, piece));
    reader.finish();
    // The same body in one piece reads the same. Broken UTF-8 is left out: Qt's decoder may
    // replace a broken sequence split between pieces by a different number of U+FFFD.
    if (QString::fromUtf8(body).toUtf8() != body)
        return 0;
    EventStreamReader whole;
    whole.feed(body);
    whole.finish();
    if (whole.text() != reader.text() || whole.error() != reader.error())
        __builtin_trap();
    return 0;
}
