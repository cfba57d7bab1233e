#pragma once

#include "Result.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the command line and environment ask of this run: where the profile lives and which
// address the window opens at.
struct LaunchOptions {
    QString dataDir;
    QString startAddress = QStringLiteral("/");
    // False when the command line named no address and startAddress is the default.
    bool startAddressGiven = false;
    bool reportFirstFrame = false;

    /// Parses `yunque [--data-dir DIR] [address]`; YUNQUE_DATA_DIR comes from the
    /// environment, the command line wins.
    static Result<LaunchOptions> parse(const QStringList &arguments,
                                       const QProcessEnvironment &environment);
    /// The per-user data folder named after the program's identifier.
    static QString defaultDataDir();
};
