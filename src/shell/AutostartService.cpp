/*
 * Adds, removes and queries the entry that starts the program at sign-in, with one set of method
 * bodies for Windows and one for the other platforms. On Windows isEnabled() combines two registry
 * keys: the Run value written here and the system's own record of whether the user switched it
 * off. Elsewhere the three methods share the path from entryFilePath() and leave the file's
 * content and its interpretation to XdgAutostartEntry. No state is cached between calls, so
 * isEnabled() reports what the system holds at that moment.
 */
#include "AutostartService.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <QSettings>
#include <qt_windows.h>
#else
#include "ShellTexts.h"
#include "XdgAutostartEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#endif

AutostartService::AutostartService(QString entryName, QString executablePath, QString configHome)
    : m_entryName(std::move(entryName))
    , m_executablePath(std::move(executablePath))
    , m_configHome(std::move(configHome)) {}

bool AutostartService::startupApprovalAllows(const QByteArray &approval) {
    // An empty value means there is no record of a choice, which counts as allowed. Otherwise the
    // lowest bit of the first byte decides: 0x02 & 1 is 0, allowed; 0x03 & 1 is 1, switched off.
    return approval.isEmpty() || (static_cast<unsigned char>(approval.at(0)) & 1) == 0;
}

#ifdef Q_OS_WIN

namespace {
const wchar_t approvedRunKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

QString runKey() {
    return QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// QSettings hands binary registry values back as text, so read this one directly.
QByteArray readStartupApproval(const QString &name) {
    const auto valueName = reinterpret_cast<const wchar_t *>(name.utf16());
    DWORD size = 0;
    // The first call passes no buffer and only asks for the size. A missing value, or one that is
    // not binary, ends here with an empty array, which startupApprovalAllows() takes as allowed.
    if (RegGetValueW(HKEY_CURRENT_USER, approvedRunKey, valueName, RRF_RT_REG_BINARY, nullptr,
                     nullptr, &size) != ERROR_SUCCESS)
        return {};
    QByteArray data(qsizetype(size), '\0');
    if (RegGetValueW(HKEY_CURRENT_USER, approvedRunKey, valueName, RRF_RT_REG_BINARY, nullptr,
                     data.data(), &size) != ERROR_SUCCESS)
        return {};
    // The second call stores the number of bytes it really copied in size.
    data.truncate(qsizetype(size));
    return data;
}
} // namespace

Result<void> AutostartService::enable() const {
    QSettings run(runKey(), QSettings::NativeFormat);
    // The quotes keep a path with spaces together as one program name on the command line.
    run.setValue(m_entryName,
                 QLatin1Char('"') + QDir::toNativeSeparators(m_executablePath) + QLatin1Char('"'));
    // Writes the pending change now, so that status() below reports on this very write.
    run.sync();
    if (run.status() != QSettings::NoError)
        return Result<void>::failure(ShellTexts::autostartWriteFailed());
    return Result<void>::success();
}

Result<void> AutostartService::disable() const {
    QSettings run(runKey(), QSettings::NativeFormat);
    run.remove(m_entryName);
    run.sync();
    if (run.status() != QSettings::NoError)
        return Result<void>::failure(ShellTexts::autostartRemoveFailed());
    return Result<void>::success();
}

Result<bool> AutostartService::isEnabled() const {
    const QSettings run(runKey(), QSettings::NativeFormat);
    if (!run.contains(m_entryName))
        return Result<bool>::success(false);
    return Result<bool>::success(startupApprovalAllows(readStartupApproval(m_entryName)));
}

#else

QString AutostartService::entryFilePath() const {
    const QString configHome =
        m_configHome.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            : m_configHome;
    return configHome + QStringLiteral("/autostart/") + m_entryName + QStringLiteral(".desktop");
}

Result<void> AutostartService::enable() const {
    const QString path = entryFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Result<void>::failure(
            ShellTexts::autostartFolderFailed().arg(QFileInfo(path).absolutePath()));
    // QSaveFile fills a temporary file and replaces the entry only in commit(), so a failed write
    // leaves an existing entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(XdgAutostartEntry::compose(m_entryName, m_executablePath)) < 0 || !file.commit())
        return Result<void>::failure(
            ShellTexts::autostartEntryWriteFailed().arg(path, file.errorString()));
    return Result<void>::success();
}

Result<void> AutostartService::disable() const {
    QFile file(entryFilePath());
    // An entry that is already gone counts as success, so disabling twice is fine.
    if (file.exists() && !file.remove())
        return Result<void>::failure(
            ShellTexts::autostartEntryRemoveFailed().arg(file.fileName(), file.errorString()));
    return Result<void>::success();
}

Result<bool> AutostartService::isEnabled() const {
    QFile file(entryFilePath());
    if (!file.exists())
        return Result<bool>::success(false);
    // An entry that exists but cannot be read is reported as an error, not as switched off.
    if (!file.open(QIODevice::ReadOnly))
        return Result<bool>::failure(
            ShellTexts::autostartEntryReadFailed().arg(file.fileName(), file.errorString()));
    return Result<bool>::success(XdgAutostartEntry::isEnabled(file.readAll()));
}

#endif
