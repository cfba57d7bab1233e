#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// A per-user entry that starts the program's executable, without arguments, when the
// user signs in. Windows: a value of the current user's Run key; elsewhere: an XDG
// autostart desktop file.
class AutostartService {
public:
    // configHome replaces $XDG_CONFIG_HOME (tests); empty means the user's config folder.
    AutostartService(QString entryName, QString executablePath, QString configHome = {});

    Result<void> enable() const;
    Result<void> disable() const;
    Result<bool> isEnabled() const;

    // Windows keeps a binary value under StartupApproved\Run whose first byte is odd
    // once the user switched the entry off in the system's start-up settings.
    static bool startupApprovalAllows(const QByteArray &approval);

#ifndef Q_OS_WIN
    QString entryFilePath() const;
#endif

private:
    QString m_entryName;
    QString m_executablePath;
    QString m_configHome;
};
