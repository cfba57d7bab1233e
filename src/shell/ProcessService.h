#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>
#include <functional>

// Ends the program, or replaces it with a fresh instance of the same executable.
class ProcessService {
public:
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // Without a launcher a detached process is started.
    explicit ProcessService(Launcher launcher = {});

    // Starts the own executable with the same launch arguments, then exits with 0. When the
    // new instance cannot be started the program keeps running and the failure is returned.
    Result<void> restart() const;
    void exit(int code) const;

private:
    Launcher m_launcher;
};
