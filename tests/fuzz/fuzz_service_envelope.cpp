// A service answer body judged by the one envelope reader.
#include "FuzzSupport.h"
#include "ServiceClient.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    FuzzSupport::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TransportAnswer answer;
    answer.outcome = TransportAnswer::Outcome::Answered;
    answer.httpStatus = 200;
    // Copies the input, so the answer owns its body.
    answer.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    answer.contentType = "application/json";
    const auto judged = ServiceClient::judgeEnvelope(answer);
    // The rule under test: a body that is refused must come with an error text, or the caller
    // would have nothing to show.
    if (!judged.ok() && judged.error().isEmpty())
        __builtin_trap();
    return 0;
}
