/*
 * Turns the command line into a checked ServiceOptions, or into one message saying why it cannot.
 * parse() declares the options with their defaults as text, lets QCommandLineParser split the
 * arguments, then converts and checks the values one after another, returning at the first bad
 * one. Defaults take the same path as typed values. A request for help also comes back as a
 * failure, told apart by the helpRequested flag.
 */
#include "ServiceOptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QUrl>
#include <utility>

// Names the folder without creating it; the ServiceDatabase constructor does that when it opens
// the file inside.
QString ServiceOptions::defaultDataDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("cn.yunque.canvas-service"));
}

// `arguments` must start with the program name, which the parser skips. `helpRequested` must not
// be null: it is written on every call, first to false so that an old value cannot linger.
Result<ServiceOptions> ServiceOptions::parse(const QStringList &arguments, bool *helpRequested) {
    *helpRequested = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("yunque-service: the local stand-in for the 云雀工坊 online service."));
    // Declared by hand because parse() leaves help to the caller, unlike process(), which would
    // print it and end the program.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 picks a free one "
                                                       "(default 8790)."),
                                        QStringLiteral("port"), QStringLiteral("8790"));
    // Has no default value here, so isSet() below decides between the given folder and
    // defaultDataDir(), which the help text shows.
    const QCommandLineOption dataOption(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder for the database and uploads (default %1).").arg(defaultDataDir()),
        QStringLiteral("dir"));
    // Has no default either: a missing option leaves the token empty.
    const QCommandLineOption adminOption(
        QStringLiteral("admin-token"),
        QStringLiteral("Token the admin endpoints require in X-Admin-Token; without it one is "
                       "generated and written to <data dir>/admin-token."),
        QStringLiteral("token"));
    const QCommandLineOption pointsOption(QStringLiteral("initial-points"),
                                          QStringLiteral("Points granted to new accounts "
                                                         "(default 200)."),
                                          QStringLiteral("points"), QStringLiteral("200"));
    const QCommandLineOption uploadOption(QStringLiteral("upload-limit-mb"),
                                          QStringLiteral("Largest upload in MiB (default 50)."),
                                          QStringLiteral("mib"), QStringLiteral("50"));
    const QCommandLineOption publicOption(
        QStringLiteral("public-url"),
        QStringLiteral("Address clients reach the service at, used in QR codes and upload "
                       "addresses (default http://<bind>:<port>)."),
        QStringLiteral("url"));
    const QCommandLineOption taskPixelsOption(
        QStringLiteral("image-task-pixels"),
        QStringLiteral("Picture requests painting more pixels than this answer with a task to "
                       "poll; 0 makes every request a task (default 4194304)."),
        QStringLiteral("pixels"), QStringLiteral("4194304"));
    const QCommandLineOption taskMsOption(QStringLiteral("image-task-ms"),
                                          QStringLiteral("Least time a picture task takes, in "
                                                         "milliseconds (default 3000)."),
                                          QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption phaseOption(QStringLiteral("video-phase-ms"),
                                         QStringLiteral("Time a video task spends queued, and "
                                                        "again generating, in milliseconds "
                                                        "(default 4000)."),
                                         QStringLiteral("ms"), QStringLiteral("4000"));
    const QCommandLineOption chatDelayOption(QStringLiteral("chat-delay-ms"),
                                             QStringLiteral("Pause between the pieces of a "
                                                            "streamed chat answer (default 40)."),
                                             QStringLiteral("ms"), QStringLiteral("40"));
    const QCommandLineOption rateOption(QStringLiteral("gateway-rate"),
                                        QStringLiteral("Most generation requests one account may "
                                                       "send within a minute (default 30)."),
                                        QStringLiteral("count"), QStringLiteral("30"));
    const QCommandLineOption releaseOption(
        QStringLiteral("release-dir"),
        QStringLiteral("Folder holding a release manifest latest.json and its signed packages, "
                       "served under /projects/yunque/releases/; a relative package url in the "
                       "manifest is served from the folder."),
        QStringLiteral("dir"));
    // An option missing from this list is unknown to the parser: passing it is an error and
    // reading it yields an empty text. A new option has to be added here as well as declared
    // above.
    parser.addOptions({helpOption, bindOption, portOption, dataOption, adminOption, pointsOption,
                       uploadOption, publicOption, taskPixelsOption, taskMsOption, phaseOption,
                       chatDelayOption, rateOption, releaseOption});

    // parse() reports unknown options and missing values instead of exiting. This comes before the
    // help check, so --help next to an unknown option gives the error.
    if (!parser.parse(arguments))
        return Result<ServiceOptions>::failure(parser.errorText());
    if (parser.isSet(helpOption)) {
        *helpRequested = true;
        // The help text travels as the failure's message; the flag tells the caller that nothing
        // went wrong.
        return Result<ServiceOptions>::failure(parser.helpText());
    }
    // Checked after help, so --help with a stray word still shows the help.
    if (!parser.positionalArguments().isEmpty())
        return Result<ServiceOptions>::failure(
            QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first()));

    ServiceOptions options;
    options.bind = parser.value(bindOption);
    // QHostAddress parses literal addresses and looks nothing up, so a host name such as localhost
    // is refused too.
    if (QHostAddress(options.bind).isNull())
        return Result<ServiceOptions>::failure(
            QStringLiteral("--bind needs an IP address, not %1").arg(options.bind));
    // Shared by the conversions below; each one overwrites it, so it has to be tested before the
    // next.
    bool ok = false;
    // toInt() gives 0 for text that is no number, and 0 is a valid port here, so the range alone
    // would let "abc" through.
    options.port = parser.value(portOption).toInt(&ok);
    if (!ok || options.port < 0 || options.port > 65535)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--port needs a number from 0 to 65535"));
    options.dataDir = parser.isSet(dataOption) ? parser.value(dataOption) : defaultDataDir();
    options.adminToken = parser.value(adminOption);
    // The length counts only when the option was given: without it the empty token passes, while
    // an explicit empty one is refused.
    if (parser.isSet(adminOption) && options.adminToken.size() < 8)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--admin-token needs at least 8 characters"));
    // The upper bound keeps the starting balance far below the limits of a 64-bit integer.
    options.initialPoints = parser.value(pointsOption).toLongLong(&ok);
    if (!ok || options.initialPoints < 0 || options.initialPoints > 1000000000)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--initial-points needs a number from 0 to 1000000000"));
    // Held in 64 bits because the largest value, 4096 MiB, is 4294967296 bytes and would overflow
    // a 32-bit int in the multiplication below. The default of 50 gives 52428800.
    const qint64 megabytes = parser.value(uploadOption).toLongLong(&ok);
    if (!ok || megabytes < 1 || megabytes > 4096)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--upload-limit-mb needs a number from 1 to 4096"));
    options.uploadLimitBytes = megabytes * 1024 * 1024;
    options.publicUrl = parser.value(publicOption);
    // Paths are appended with their own leading slash, as the release routes do, so every trailing
    // one is dropped, however many there are.
    while (options.publicUrl.endsWith(QLatin1Char('/')))
        options.publicUrl.chop(1);
    // An empty address means none was given and is accepted as such.
    if (!options.publicUrl.isEmpty()) {
        // Strict mode rejects malformed text that the tolerant mode would try to repair. QUrl
        // lower-cases the scheme, so "HTTPS" passes the comparison.
        const QUrl url(options.publicUrl, QUrl::StrictMode);
        if (!url.isValid() ||
            (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return Result<ServiceOptions>::failure(
                QStringLiteral("--public-url needs an http or https address"));
    }
    // Has no upper bound; 0 is allowed, as its help text gives it a meaning.
    options.imageTaskPixels = parser.value(taskPixelsOption).toLongLong(&ok);
    if (!ok || options.imageTaskPixels < 0)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--image-task-pixels needs a number of 0 or more"));
    // One hour, 3600000 ms, the limit for each of the three waits below.
    constexpr int kLongestWaitMs = 3600 * 1000;
    // Pairs each option with the address of the member it fills, so that one body converts, checks
    // and reports all three. The members must share one type, or the braced list would not
    // compile. To add another wait, add a pair.
    for (const auto &[option, target] : {std::pair{&taskMsOption, &options.imageTaskMs},
                                         std::pair{&phaseOption, &options.videoPhaseMs},
                                         std::pair{&chatDelayOption, &options.chatPieceDelayMs}}) {
        *target = parser.value(*option).toInt(&ok);
        // The value is already stored when it is checked, which does no harm: on failure `options`
        // is dropped and only the message is returned.
        if (!ok || *target < 0 || *target > kLongestWaitMs)
            return Result<ServiceOptions>::failure(
                QStringLiteral("--%1 needs a number from 0 to %2")
                    .arg(option->names().constFirst())
                    .arg(kLongestWaitMs));
    }
    // Empty means no releases are served, since addReleaseRoutes() then adds no routes. A folder
    // that is named must exist at start, though its manifest is not looked for here.
    options.releaseDir = parser.value(releaseOption);
    if (!options.releaseDir.isEmpty() && !QDir(options.releaseDir).exists())
        return Result<ServiceOptions>::failure(
            QStringLiteral("--release-dir names a folder that does not exist: %1")
                .arg(options.releaseDir));
    // At least 1, because a RateLimiter with a limit of 0 would refuse every request: its empty
    // queue already counts as full.
    options.gatewayRequestsPerMinute = parser.value(rateOption).toInt(&ok);
    if (!ok || options.gatewayRequestsPerMinute < 1)
        return Result<ServiceOptions>::failure(
            QStringLiteral("--gateway-rate needs a number of 1 or more"));
    return Result<ServiceOptions>::success(options);
}
