// The picture size reader on a data address holding the input, as an imported record would
// carry it.
#include "FuzzSupport.h"
#include "ImageMetaReader.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString address = QStringLiteral("data:image/png;base64,") +
                            QString::fromLatin1(FuzzSupport::bytes(data, size).toBase64());
    QFuture<QSize> natural = ImageMetaReader::loadLocal(address);
    natural.waitForFinished();
    return 0;
}
