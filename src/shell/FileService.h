#pragma once

#include "Result.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// Whole-file reads and crash-safe whole-file writes, done off the UI thread. Every path
// passes the path gate first, on the calling thread; a refused path touches nothing.
class FileService : public QObject {
    Q_OBJECT
public:
    using PathGate = std::function<Result<void>(const QString &path)>;

    // Without a gate every path is allowed.
    explicit FileService(PathGate gate = {}, QObject *parent = nullptr);

    // done runs on context's thread after the call returned, never if context is gone.
    void writeFile(const QString &path, const QByteArray &bytes, QObject *context,
                   std::function<void(Result<void>)> done);
    void readFile(const QString &path, QObject *context,
                  std::function<void(Result<QByteArray>)> done);

    // The blocking work: a write goes to a temporary file in the same folder, is flushed
    // and then renamed over the target, so a crash leaves the old or the new file.
    static Result<void> writeWholeFile(const QString &path, const QByteArray &bytes);
    static Result<QByteArray> readWholeFile(const QString &path);

private:
    Result<void> passGate(const QString &path) const;

    PathGate m_gate;
};
