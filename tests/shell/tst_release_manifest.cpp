/*
 * Tests version ordering and the reading of release manifests. The manifest rows start from one
 * valid JSON document built by a helper and change or remove a single part of it, so a refusal can
 * be traced to that part. Parsing takes the JSON bytes plus a list of platform keys and yields
 * either the filled-in manifest or an exact error text. The last test ties the keys used here to
 * the ones the build reports for itself.
 */
#include "update/ReleaseManifest.h"
#include "update/SemanticVersion.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Order matters: the key with the installer kind is tried first, the plain platform key second.
const QStringList kKeys{QStringLiteral("linux-x86_64-deb"), QStringLiteral("linux-x86_64")};

// Builds a valid manifest and lays the overrides over it: changes apply to the root, entry to the
// single platform entry stored under key. A null value removes the field instead of writing a JSON
// null, so {{"url", Null}} means a missing url. Root changes come last, so overriding "platforms"
// discards the entry built before.
QByteArray manifest(const QJsonObject &changes, const QJsonObject &entry = {},
                    const QString &key = QStringLiteral("linux-x86_64-deb")) {
    QJsonObject platformEntry{{"url", "https://cdn.yunque-media.cn/yunque_1.0.0_amd64.deb"},
                              {"signature", QString::fromLatin1(QByteArray("sig").toBase64())}};
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        if (it.value().isNull())
            platformEntry.remove(it.key());
        else
            platformEntry.insert(it.key(), it.value());
    }
    QJsonObject root{{"version", "v1.0.0"},
                     {"notes", "修复若干问题"},
                     {"pub_date", "2026-12-01T08:00:00Z"},
                     {"platforms", QJsonObject{{key, platformEntry}}}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            root.remove(it.key());
        else
            root.insert(it.key(), it.value());
    }
    return QJsonDocument(root).toJson();
}

} // namespace

class ReleaseManifestTest : public QObject {
    Q_OBJECT
private slots:
    void ordersVersionsTheSemanticWay_data();
    void ordersVersionsTheSemanticWay();
    void refusesVersionsThatDoNotParse_data();
    void refusesVersionsThatDoNotParse();
    void readsTheEntryForThisPlatform();
    void fallsBackToTheKeyWithoutInstallerKind();
    void refusesBrokenManifests_data();
    void refusesBrokenManifests();
    void targetKeysNameThisBuild();
};

void ReleaseManifestTest::ordersVersionsTheSemanticWay_data() {
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("higher");
    QTest::newRow("patch") << "0.9.3"
                           << "0.9.4";
    // Compared as text, 0.9.10 would come out higher, because '9' sorts after '1' at the second
    // number.
    QTest::newRow("numbers, not text") << "0.9.10"
                                       << "0.10.0";
    QTest::newRow("major") << "0.99.99"
                           << "1.0.0";
    QTest::newRow("leading v") << "v0.9.3"
                               << "0.9.4";
    QTest::newRow("pre-release below release") << "1.0.0-rc.1"
                                               << "1.0.0";
    // Numeric pre-release parts compare by value: 2 is below 11, although as text "11" sorts
    // before "2".
    QTest::newRow("pre-release numbers") << "1.0.0-beta.2"
                                         << "1.0.0-beta.11";
    QTest::newRow("numeric below text") << "1.0.0-1"
                                        << "1.0.0-alpha";
    QTest::newRow("shorter pre-release first") << "1.0.0-alpha"
                                               << "1.0.0-alpha.1";
    // Guards against packing the parts into one number. With weights of 1000000, 1000 and 1, the
    // lower version would give 101001999 and the higher one 1003000.
    QTest::newRow("large numbers") << "1.2.99999999"
                                   << "1.3.0";
}

void ReleaseManifestTest::ordersVersionsTheSemanticWay() {
    QFETCH(QString, lower);
    QFETCH(QString, higher);
    const auto a = SemanticVersion::parse(lower);
    const auto b = SemanticVersion::parse(higher);
    // Must hold before the dereferences below; QVERIFY leaves the test when it fails.
    QVERIFY(a && b);
    QVERIFY(*a < *b);
    // The reverse check catches a comparison that answers true both ways.
    QVERIFY(!(*b < *a));
    // Build metadata after '+' and the leading v take no part in equality.
    QVERIFY(*SemanticVersion::parse("v1.2.3+build.7") == *SemanticVersion::parse("1.2.3"));
}

void ReleaseManifestTest::refusesVersionsThatDoNotParse_data() {
    QTest::addColumn<QString>("text");
    // Covers too few and too many parts, leading zeros (also in a numeric pre-release part), an
    // empty pre-release, a doubled or capital v, and stray text. The full-width digits are digits
    // in Unicode but not in ASCII, and the last major number is too large for 64 bits.
    for (const char *text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "vv1.2.3", "V1.2.3",
          "1.2.x", "latest", "1.2.3 beta", "１.２.３", "99999999999999999999.0.0"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

void ReleaseManifestTest::refusesVersionsThatDoNotParse() {
    QFETCH(QString, text);
    QVERIFY(!SemanticVersion::parse(text));
}

void ReleaseManifestTest::readsTheEntryForThisPlatform() {
    const Result<ReleaseManifest> parsed = ReleaseManifest::parse(manifest({}), kKeys);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    QCOMPARE(parsed.value().version, QStringLiteral("v1.0.0"));
    QCOMPARE(parsed.value().notes, QStringLiteral("修复若干问题"));
    QCOMPARE(parsed.value().publishedAt, QStringLiteral("2026-12-01T08:00:00Z"));
    QCOMPARE(parsed.value().packageUrl, QUrl("https://cdn.yunque-media.cn/yunque_1.0.0_amd64.deb"));
    // The helper stores the base64 form of "sig", so this shows that parsing hands out the decoded
    // bytes.
    QCOMPARE(parsed.value().signature, QByteArray("sig"));
    // The raw text must be the input, byte for byte. Building the manifest a second time gives the
    // same bytes because QJsonObject keeps its keys sorted.
    QCOMPARE(parsed.value().rawJson, manifest({}));
}

void ReleaseManifestTest::fallsBackToTheKeyWithoutInstallerKind() {
    // This manifest holds just the plain key, so the first entry of kKeys finds nothing and the
    // second must match.
    const Result<ReleaseManifest> parsed =
        ReleaseManifest::parse(manifest({}, {}, "linux-x86_64"), kKeys);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
}

void ReleaseManifestTest::refusesBrokenManifests_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("error");
    const QString unreadable = QStringLiteral("无法获取有效的版本信息");
    QTest::newRow("not JSON") << QByteArray("<html>Not Found</html>") << kKeys << unreadable;
    // Forty bytes end before the root object is closed.
    QTest::newRow("cut JSON") << manifest({}).left(40) << kKeys << unreadable;
    // Valid JSON, but the root has to be an object.
    QTest::newRow("array") << QByteArray("[1,2]") << kKeys << unreadable;
    QTest::newRow("empty") << QByteArray() << kKeys << unreadable;
    QTest::newRow("version missing")
        << manifest({{"version", QJsonValue::Null}}) << kKeys << "版本号无法识别：";
    QTest::newRow("version unparsable")
        << manifest({{"version", "1.0"}}) << kKeys << "版本号无法识别：1.0";
    // A number is refused as a version, yet the message still shows its value.
    QTest::newRow("version a number") << manifest({{"version", 2}}) << kKeys << "版本号无法识别：2";
    QTest::newRow("bad pub_date") << manifest({{"pub_date", "yesterday"}}) << kKeys
                                  << "发布时间（pub_date）无效：yesterday";
    // The format is right but February has no 30th, so the date itself has to be checked, not just
    // its shape.
    QTest::newRow("impossible pub_date")
        << manifest({{"pub_date", "2026-02-30T08:00:00Z"}}) << kKeys
        << "发布时间（pub_date）无效：2026-02-30T08:00:00Z";
    QTest::newRow("no platform key")
        << manifest({}, {}, "windows-x86_64-nsis") << kKeys
        << "版本信息的 platforms 中 linux-x86_64-deb、linux-x86_64 都没有";
    // With a single key tried the message is worded differently from the row above, which lists
    // both keys.
    QTest::newRow("no platform key, one tried")
        << manifest({}, {}, "windows-x86_64-nsis") << QStringList{"linux-x86_64-deb"}
        << "版本信息的 platforms 中没有 linux-x86_64-deb";
    QTest::newRow("no platforms")
        << manifest({{"platforms", QJsonValue::Null}}) << kKeys
        << "版本信息的 platforms 中 linux-x86_64-deb、linux-x86_64 都没有";
    QTest::newRow("no url") << manifest({}, {{"url", QJsonValue::Null}}) << kKeys
                            << "版本信息缺少安装包地址（url）";
    QTest::newRow("no signature") << manifest({}, {{"signature", QJsonValue::Null}}) << kKeys
                                  << "版本信息缺少签名（signature）";
    // A lenient base64 decoder would skip the three characters and return empty bytes; here the
    // text has to be reported as invalid.
    QTest::newRow("signature not base64") << manifest({}, {{"signature", "%%%"}}) << kKeys
                                          << "签名文件格式无效：签名不是有效的 base64 文本";
}

void ReleaseManifestTest::refusesBrokenManifests() {
    QFETCH(QByteArray, json);
    QFETCH(QStringList, keys);
    QFETCH(QString, error);
    QCOMPARE(ReleaseManifest::parse(json, keys).error(), error);
}

void ReleaseManifestTest::targetKeysNameThisBuild() {
    const QStringList keys = ReleaseManifest::targetKeys();
    QCOMPARE(keys.size(), 2);
    // The specific key is the general one plus a dash and the installer kind, as in linux-x86_64
    // and linux-x86_64-deb. This form is checked on all platforms, the exact names just on 64-bit
    // x86 Linux.
    QVERIFY(keys.at(0).startsWith(keys.at(1) + "-"));
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
    QCOMPARE(keys, kKeys);
#endif
}

QTEST_GUILESS_MAIN(ReleaseManifestTest)
#include "tst_release_manifest.moc"
