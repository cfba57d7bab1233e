/*
 * Ends or restarts the program through QCoreApplication::exit, which only tells the event loop to
 * return, so control still comes back to the caller.
 */
#include "ProcessService.h"

#include "ShellTexts.h"

#include <QCoreApplication>
#include <QProcess>

ProcessService::ProcessService(Launcher launcher)
    : m_launcher(std::move(launcher)) {
    if (!m_launcher)
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

Result<void> ProcessService::restart() const {
    const QString program = QCoreApplication::applicationFilePath();
    // The first argument is the program's own name, which the launcher receives separately, so it
    // is dropped here.
    if (!m_launcher(program, QCoreApplication::arguments().mid(1)))
        return Result<void>::failure(ShellTexts::restartFailed().arg(program));
    QCoreApplication::exit(0);
    return Result<void>::success();
}

void ProcessService::exit(int code) const {
    QCoreApplication::exit(code);
}
