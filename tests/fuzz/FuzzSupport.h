#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

// What every fuzz target shares: one application object for Qt's plug-ins and thread pool, and
// the input as a byte array that does not copy it.
namespace FuzzSupport {

inline void startApplication(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    // Qt's own warnings about broken input would drown the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace FuzzSupport
