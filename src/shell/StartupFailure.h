#pragma once

#include <QString>

// What the process prints on its error stream and the code it ends with.
struct ProcessExit {
    QString errorLine;
    int exitCode;
};

// Building the application context failed: one line on the error stream, exit code 101.
ProcessExit contextFailureExit(const QString &reason);
