/*
 * Turns the command line and environment into the settings of one run, or an error text when the
 * arguments don't parse or name more than one address. The data folder falls back from option to
 * environment variable to per-user default and ends up as an absolute path.
 */
#include "LaunchOptions.h"

#include "AppIdentity.h"
#include "ShellTexts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

Result<LaunchOptions> LaunchOptions::parse(const QStringList &arguments,
                                           const QProcessEnvironment &environment) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("云雀工坊 桌面版"));
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"), ShellTexts::dataDirOption(),
                                           QStringLiteral("DIR"));
    parser.addOption(dataDirOption);
    parser.addPositionalArgument(QStringLiteral("address"), ShellTexts::startAddressArgument());
    // parse() reports errors to the caller, where process() would end the program. It skips the
    // first argument as the program name.
    if (!parser.parse(arguments))
        return Result<LaunchOptions>::failure(parser.errorText());
    if (parser.positionalArguments().size() > 1)
        return Result<LaunchOptions>::failure(ShellTexts::oneStartAddressOnly());

    LaunchOptions options;
    // An option given with an empty value still counts as set, so the environment is passed over
    // and the default folder is used.
    options.dataDir = parser.isSet(dataDirOption)
                          ? parser.value(dataDirOption)
                          : environment.value(QStringLiteral("YUNQUE_DATA_DIR"));
    if (options.dataDir.isEmpty())
        options.dataDir = defaultDataDir();
    // A relative folder is resolved against the current directory: "b" in /home/u becomes
    // /home/u/b.
    options.dataDir = QDir::cleanPath(QDir(options.dataDir).absolutePath());
    if (!parser.positionalArguments().isEmpty()) {
        options.startAddress = parser.positionalArguments().constFirst();
        options.startAddressGiven = true;
    }
    options.reportFirstFrame =
        environment.value(QStringLiteral("YUNQUE_REPORT_FIRST_FRAME")) == QLatin1String("1");
    return Result<LaunchOptions>::success(options);
}

QString LaunchOptions::defaultDataDir() {
    // The generic location carries no program name, so the identifier is what separates this
    // program's data from others'.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + AppIdentity::identifier();
}
