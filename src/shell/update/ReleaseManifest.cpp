/*
 * Turns the JSON text of an update manifest into one release for one platform, or into a failure
 * carrying a message from ShellTexts. parse() works through the document in order (JSON, version,
 * date, platform entry, address, signature) and stops at the first problem, so a successful result
 * has passed all these checks. The platform keys come in as a parameter, best match first;
 * targetKeys() builds that list for the running build. The signature is decoded here but not
 * verified.
 */
#include "ReleaseManifest.h"

#include "SemanticVersion.h"
#include "ShellTexts.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// RFC 3339: a date, "T" or a space, a time with optional fractions, and a zone.
bool isRfc3339(const QString &text) {
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}[Tt ]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return false;
    // The pattern fixes the date at ten characters, so index 10 is the separator, whichever form
    // it had. After this the conversion to a date catches what the pattern lets through, such as
    // month 13.
    QString iso = text;
    iso[10] = QLatin1Char('T');
    return QDateTime::fromString(iso.toUpper(), Qt::ISODateWithMs).isValid();
}

// Qt's names for two processors are replaced by the spellings used in the manifest keys; other
// names, such as "x86_64", pass through unchanged.
QString processorName() {
    QString arch = QSysInfo::currentCpuArchitecture();
    if (arch == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (arch == QLatin1String("i386"))
        return QStringLiteral("i686");
    return arch;
}

} // namespace

QStringList ReleaseManifest::targetKeys() {
#if defined(Q_OS_WIN)
    const QString system = QStringLiteral("windows");
    const QString kind = QStringLiteral("nsis");
#else
    const QString system = QStringLiteral("linux");
    const QString kind = QStringLiteral("deb");
#endif
    // On 64-bit x86 Linux this gives "linux-x86_64-deb" and then "linux-x86_64". The order
    // matters, because parse() takes the first key it finds.
    const QString base = system + QLatin1Char('-') + processorName();
    return {base + QLatin1Char('-') + kind, base};
}

Result<ReleaseManifest> ReleaseManifest::parse(const QByteArray &json,
                                               const QStringList &targetKeys) {
    using R = Result<ReleaseManifest>;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return R::failure(ShellTexts::updateManifestUnreadable());
    const QJsonObject root = document.object();

    ReleaseManifest manifest;
    manifest.rawJson = json;
    manifest.version = root.value(QLatin1String("version")).toString();
    // A missing or non-string version has become an empty string, which fails here. The message
    // goes through QVariant so that a number in the manifest still shows up in it.
    if (!SemanticVersion::parse(manifest.version))
        return R::failure(ShellTexts::updateVersionInvalid().arg(
            root.value(QLatin1String("version")).toVariant().toString()));
    manifest.notes = root.value(QLatin1String("notes")).toString();
    const QJsonValue date = root.value(QLatin1String("pub_date"));
    // The date may be absent or null. A value of another type, such as a number, reads as an empty
    // string and is rejected.
    if (!date.isUndefined() && !date.isNull()) {
        manifest.publishedAt = date.toString();
        if (!isRfc3339(manifest.publishedAt))
            return R::failure(ShellTexts::updatePubDateInvalid().arg(date.toVariant().toString()));
    }

    const QJsonObject platforms = root.value(QLatin1String("platforms")).toObject();
    QJsonObject entry;
    for (const QString &key : targetKeys) {
        if (platforms.value(key).isObject()) {
            entry = platforms.value(key).toObject();
            break;
        }
    }
    if (entry.isEmpty()) {
        return R::failure(
            targetKeys.size() == 1
                ? ShellTexts::updateTargetMissing().arg(targetKeys.constFirst())
                : ShellTexts::updateTargetsMissing().arg(targetKeys.join(QStringLiteral("、"))));
    }
    const QString url = entry.value(QLatin1String("url")).toString();
    manifest.packageUrl = QUrl(url, QUrl::StrictMode);
    if (url.isEmpty() || !manifest.packageUrl.isValid())
        return R::failure(ShellTexts::updateUrlMissing());
    const QString signature = entry.value(QLatin1String("signature")).toString();
    if (signature.isEmpty())
        return R::failure(ShellTexts::updateSignatureMissing());
    // Without the abort option Qt skips illegal characters, and a damaged signature would decode
    // to different bytes instead of being reported here.
    const auto decoded = QByteArray::fromBase64Encoding(signature.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return R::failure(
            ShellTexts::updateSignatureMalformed().arg(ShellTexts::updateSignatureNotBase64()));
    manifest.signature = *decoded;
    return R::success(std::move(manifest));
}
