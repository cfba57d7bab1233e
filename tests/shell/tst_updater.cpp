/*
 * Publishes a manifest and a package into a folder that a yunque-service process serves, then runs
 * an Updater through check and download and compares what its callbacks report. Keys, package and
 * signature are made once in initTestCase(); init() puts a good release back before each test and
 * data row, so a test may overwrite the published files. The installer is a lambda that records
 * what it is given, so nothing is really installed. An Updater must have found a release in
 * check() before downloadAndInstall() has anything to do, so the tests use one object for both.
 */
#include "HttpAllowlist.h"
#include "MinisignTool.h"
#include "NativeHttpClient.h"
#include "ServiceProcess.h"
#include "Updater.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// Keys looked up under "platforms". The manifests made here carry only the first, except in the
// row that carries neither, whose error names both in this order.
const QStringList kKeys{QStringLiteral("linux-x86_64-deb"), QStringLiteral("linux-x86_64")};
const QString kManifestPath = QStringLiteral("/projects/yunque/releases/latest.json");

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every request with a head announcing `announced` bytes, then sends `sent` bytes and
// closes the connection (or keeps it open when keepOpen).
class LyingServer : public QObject {
public:
    LyingServer(qint64 announced, qint64 sent, bool keepOpen)
        : m_announced(announced)
        , m_sent(sent)
        , m_keepOpen(keepOpen) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
        // No port is given, so the system picks a free one and url() reads it back; url() is only
        // useful after this call.
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/pkg.deb").arg(m_server.serverPort()));
    }

private:
    void answer(QTcpSocket *socket) {
        if (!socket->readAll().contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Content-Length: " +
                      QByteArray::number(m_announced) + "\r\n\r\n");
        socket->write(QByteArray(m_sent, 'p'));
        socket->flush();
        if (!m_keepOpen)
            socket->disconnectFromHost();
    }
    QTcpServer m_server;
    qint64 m_announced;
    qint64 m_sent;
    bool m_keepOpen;
};

// What one install run reported. done stays empty when the final callback did not come in time;
// events holds a run of Progress calls as one entry, while received adds up their chunk lengths.
struct Outcome {
    std::optional<Result<void>> done;
    QStringList events;
    qint64 received = 0;
};

} // namespace

// The update flow against a yunque-service that publishes a release from a folder: the
// manifest and the package go through the native HTTP client and its allowlist, the package
// is checked with a key made by minisign.
class UpdaterTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void findsDownloadsVerifiesAndInstallsARelease();
    void sameOrOlderVersionIsNoUpdate_data();
    void sameOrOlderVersionIsNoUpdate();
    void refusesBrokenManifests_data();
    void refusesBrokenManifests();
    void tamperedPackageIsRefusedAndRemoved_data();
    void tamperedPackageIsRefusedAndRemoved();
    void refusesCutOffAndOversizedDownloads_data();
    void refusesCutOffAndOversizedDownloads();
    void packageOnAHostOutsideTheListIsNotFetched();
    void installWithoutACheckHasNothingToInstall();

private:
    void publish(const QJsonObject &manifest);
    QJsonObject releaseManifest(const QString &version, const QByteArray &signature,
                                const QString &url = QStringLiteral("yunque_1.0.0_amd64.deb"));
    std::unique_ptr<Updater> makeUpdater(const QString &currentVersion = "0.9.3");
    std::optional<UpdateInfo> checkOk(Updater &updater);
    Outcome install(Updater &updater);

    QTemporaryDir m_dir;
    QString m_releaseDir;
    MinisignKey m_key;
    MinisignKey m_otherKey;
    QByteArray m_package;
    QByteArray m_signature;
    ServiceProcess m_service;
    QNetworkAccessManager m_network;
    std::unique_ptr<NativeHttpClient> m_http;
    QStringList m_installed; // packages handed to the installer, with their bytes checked
    QList<QByteArray> m_installedBytes;
};

void UpdaterTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The updater's download folders go to a temporary folder of this test's own, so the checks
    // that none is left over do not see those of other tests running at the same time.
    QVERIFY(QDir(m_dir.path()).mkpath("tmp"));
    qputenv("TMPDIR", QFile::encodeName(m_dir.filePath("tmp")));
    QCOMPARE(QDir::tempPath(), m_dir.filePath("tmp"));
    QString failure;
    m_key = MinisignTool::generate(QDir(m_dir.path()), "release", &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_otherKey = MinisignTool::generate(QDir(m_dir.path()), "other", &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_releaseDir = m_dir.filePath("releases");
    QVERIFY(QDir().mkpath(m_releaseDir));
    m_package = QByteArray(2 * 1024 * 1024 + 17, '\0');
    // i * 17 alone would repeat every 256 bytes, and i >> 9 raises the values by one for each
    // further 512-byte block: byte 0 is 0, and byte 512 is 8704 + 1, which leaves 1 in a char.
    // Neighbouring blocks therefore differ, so a chunk lost or swapped between them shows when the
    // bytes are compared.
    for (int i = 0; i < m_package.size(); ++i)
        m_package[i] = char(i * 17 + (i >> 9));
    const QString packagePath = m_dir.filePath("yunque_1.0.0_amd64.deb");
    writeFile(packagePath, m_package);
    m_signature = MinisignTool::sign(m_key, packagePath, "yunque 1.0.0", false, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(m_service.start({"--release-dir", m_releaseDir}), qPrintable(m_service.failure()));
    m_http = std::make_unique<NativeHttpClient>(
        &m_network, [list = HttpAllowlist::forService(m_service.baseUrl())](const QUrl &url) {
            return list.check(url);
        });
}

// Runs before each data row too and undoes what the last one published. The recorded installs are
// cleared so that a count of 1 means this test's own.
void UpdaterTest::init() {
    writeFile(m_releaseDir + "/yunque_1.0.0_amd64.deb", m_package);
    publish(releaseManifest("v1.0.0", m_signature));
    m_installed.clear();
    m_installedBytes.clear();
}

void UpdaterTest::publish(const QJsonObject &manifest) {
    writeFile(m_releaseDir + "/latest.json", QJsonDocument(manifest).toJson());
}

// Fills in only the deb key. The signature field is the base64 of the whole signature text, whose
// own lines already hold base64, so the signature bytes are encoded twice. The default url is a
// bare file name, without host or folder.
QJsonObject UpdaterTest::releaseManifest(const QString &version, const QByteArray &signature,
                                         const QString &url) {
    return QJsonObject{
        {"version", version},
        {"notes", "新增更新检查\n修复若干问题"},
        {"pub_date", "2026-12-10T08:00:00+08:00"},
        {"platforms",
         QJsonObject{{"linux-x86_64-deb",
                      QJsonObject{{"url", url},
                                  {"signature", QString::fromLatin1(signature.toBase64())}}}}}};
}

// The updater gets a plain pointer to m_http and its installer captures this, so it must not
// outlive the fixture. The package is read at the moment of the handover, which records the bytes
// an installer would have seen.
std::unique_ptr<Updater> UpdaterTest::makeUpdater(const QString &currentVersion) {
    UpdaterSettings settings{m_service.url(kManifestPath), m_key.setting()};
    auto updater = std::make_unique<Updater>(settings, currentVersion, m_http.get());
    updater->setTargetKeys(kKeys);
    updater->setInstaller([this](const QString &path) {
        m_installed << path;
        m_installedBytes << readFile(path);
        return Result<void>::success();
    });
    return updater;
}

// Gives nullopt in three cases: no answer within 10 seconds, an error, and no newer release. It
// suits tests that expect an update; those that expect another outcome call check() themselves to
// tell the cases apart.
std::optional<UpdateInfo> UpdaterTest::checkOk(Updater &updater) {
    std::optional<Result<std::optional<UpdateInfo>>> found;
    updater.check(this, [&](Result<std::optional<UpdateInfo>> r) { found.emplace(r); });
    if (!QTest::qWaitFor([&] { return found.has_value(); }, 10000)) {
        qWarning("check did not answer");
        return std::nullopt;
    }
    if (!found->ok()) {
        qWarning() << "check failed:" << found->error();
        return std::nullopt;
    }
    return found->value();
}

Outcome UpdaterTest::install(Updater &updater) {
    Outcome outcome;
    updater.downloadAndInstall(
        this,
        [&](const UpdateProgress &p) {
            switch (p.kind) {
            case UpdateProgress::Kind::Started:
                outcome.events << QStringLiteral("Started:%1").arg(p.contentLength);
                break;
            case UpdateProgress::Kind::Progress:
                // The number of chunks can vary from run to run, so calls in a row count as one
                // entry and the list can be compared exactly: Started:2097169, Progress, Finished.
                if (outcome.events.isEmpty() || outcome.events.constLast() != "Progress")
                    outcome.events << QStringLiteral("Progress");
                outcome.received += p.chunkLength;
                break;
            case UpdateProgress::Kind::Finished:
                outcome.events << QStringLiteral("Finished");
                break;
            }
        },
        [&](Result<void> r) { outcome.done.emplace(r); });
    if (!QTest::qWaitFor([&] { return outcome.done.has_value(); }, 30000))
        qWarning("the download did not end");
    return outcome;
}

void UpdaterTest::findsDownloadsVerifiesAndInstallsARelease() {
    auto updater = makeUpdater();
    const std::optional<UpdateInfo> update = checkOk(*updater);
    QVERIFY(update);
    QCOMPARE(update->version, QStringLiteral("v1.0.0"));
    QCOMPARE(update->currentVersion, QStringLiteral("0.9.3"));
    QCOMPARE(update->date, QStringLiteral("2026-12-10T08:00:00+08:00"));
    QCOMPARE(update->body, QStringLiteral("新增更新检查\n修复若干问题"));
    // The manifest was stored with a bare file name, yet the updater's copy has the full address
    // of the release folder.
    QVERIFY(update->rawJson.contains(m_service.url("/projects/yunque/releases/").toString()));

    const Outcome outcome = install(*updater);
    QVERIFY(outcome.done);
    QVERIFY2(outcome.done->ok(), qPrintable(outcome.done->error()));
    QCOMPARE(outcome.events, (QStringList{QStringLiteral("Started:%1").arg(m_package.size()),
                                          "Progress", "Finished"}));
    QCOMPARE(outcome.received, m_package.size());
    QCOMPARE(m_installed.size(), 1);
    QVERIFY(m_installed.constFirst().endsWith("/yunque_1.0.0_amd64.deb"));
    QCOMPARE(m_installedBytes.constFirst(), m_package);
    // The package stays for the system installer, in a folder of this user's alone.
    QVERIFY(QFile::exists(m_installed.constFirst()));
    const QFileInfo folder(QFileInfo(m_installed.constFirst()).path());
    QCOMPARE(folder.permissions() &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
    // The package is kept after a successful install, so its folder must go here: later tests
    // demand that no update folder is left.
    QDir(folder.filePath()).removeRecursively();
}

void UpdaterTest::sameOrOlderVersionIsNoUpdate_data() {
    QTest::addColumn<QString>("published");
    QTest::addColumn<QString>("running");
    QTest::newRow("same") << "v0.9.3"
                          << "0.9.3";
    QTest::newRow("older") << "0.9.2"
                           << "0.9.3";
    // A pre-release ranks below the release with the same number, so a running 0.9.3 is not
    // offered 0.9.3-rc.1. The leading v in the first row makes no difference to the comparison.
    QTest::newRow("pre-release of the running one") << "0.9.3-rc.1"
                                                    << "0.9.3";
}

void UpdaterTest::sameOrOlderVersionIsNoUpdate() {
    QFETCH(QString, published);
    QFETCH(QString, running);
    publish(releaseManifest(published, m_signature));
    auto updater = makeUpdater(running);
    // Three layers: the outer optional says whether the check answered, the Result whether it
    // worked, and the inner optional whether there is an update. No update is a success with an
    // empty value, which checkOk() would not tell from an error.
    std::optional<Result<std::optional<UpdateInfo>>> found;
    updater->check(this, [&](Result<std::optional<UpdateInfo>> r) { found.emplace(r); });
    QTRY_VERIFY(found);
    QVERIFY2(found->ok(), qPrintable(found->error()));
    QVERIFY(!found->value());
}

void UpdaterTest::refusesBrokenManifests_data() {
    QTest::addColumn<QByteArray>("stored"); // latest.json as published; empty: none
    QTest::addColumn<QString>("error");
    QJsonObject noPlatform = releaseManifest("1.0.0", m_signature);
    noPlatform["platforms"] = QJsonObject{{"windows-x86_64-nsis", QJsonObject{{"url", "x.exe"}}}};
    QTest::newRow("not JSON") << QByteArray("<html>bad gateway</html>") << "无法获取有效的版本信息";
    QTest::newRow("no manifest published") << QByteArray() << "无法获取有效的版本信息";
    QTest::newRow("missing platform key")
        << QJsonDocument(noPlatform).toJson()
        << "版本信息的 platforms 中 linux-x86_64-deb、linux-x86_64 都没有";
    QTest::newRow("unparsable version")
        << QJsonDocument(releaseManifest("1.0", m_signature)).toJson() << "版本号无法识别：1.0";
    // This is well-formed JSON of 2097164 bytes, so broken syntax is not the reason it is refused.
    QTest::newRow("huge manifest")
        << QByteArray("{\"notes\":\"") + QByteArray(2 * 1024 * 1024, 'a') + "\"}"
        << "无法获取有效的版本信息";
}

void UpdaterTest::refusesBrokenManifests() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, error);
    if (stored.isEmpty())
        QFile::remove(m_releaseDir + "/latest.json");
    else
        writeFile(m_releaseDir + "/latest.json", stored);
    auto updater = makeUpdater();
    std::optional<Result<std::optional<UpdateInfo>>> found;
    updater->check(this, [&](Result<std::optional<UpdateInfo>> r) { found.emplace(r); });
    QTRY_VERIFY_WITH_TIMEOUT(found, 10000);
    QCOMPARE(found->error(), error);
    // Nothing was found, so there is nothing to install either.
    const Outcome outcome = install(*updater);
    // A failed check leaves the updater as if none had been made:
    // installWithoutACheckHasNothingToInstall() expects the same text.
    QCOMPARE(outcome.done->error(), QStringLiteral("没有可用的更新"));
}

void UpdaterTest::tamperedPackageIsRefusedAndRemoved_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("error");
    QTest::newRow("flipped byte") << "flip"
                                  << "安装包签名校验失败";
    QTest::newRow("signed with another key") << "other-key"
                                             << "安装包的签名来自另一把密钥，与程序内置的公钥不符";
    QTest::newRow("edited trusted comment") << "comment"
                                            << "签名的可信注释校验失败，签名文件被改动过";
    QTest::newRow("signature of the wrong length")
        << "short"
        << "签名文件格式无效：签名长度为 73 字节，应为 74 字节";
}

void UpdaterTest::tamperedPackageIsRefusedAndRemoved() {
    QFETCH(QString, change);
    QFETCH(QString, error);
    QByteArray package = m_package;
    QByteArray signature = m_signature;
    if (change == "flip") {
        package[package.size() / 2] = char(package[package.size() / 2] ^ 0x10);
    } else if (change == "other-key") {
        // This signature is correct for the package but made with the other key, so the error must
        // name the key and not a damaged package.
        const QString path = m_dir.filePath("yunque_1.0.0_amd64.deb");
        QString failure;
        signature = MinisignTool::sign(m_otherKey, path, "yunque 1.0.0", false, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else if (change == "comment") {
        // The signature over the package still fits; it is the second signature, which also covers
        // the trusted comment, that reveals this edit.
        signature.replace("trusted comment: yunque 1.0.0", "trusted comment: yunque 9.9.9");
    } else if (change == "short") {
        // The second line of the text holds the base64 of 74 bytes: 2 for the algorithm, 8 for the
        // key id and 64 for the signature. Cutting the decoded bytes to 73 and encoding them again
        // keeps the base64 valid, so the length is what gets refused.
        QList<QByteArray> lines = signature.split('\n');
        lines[1] = QByteArray::fromBase64(lines[1]).left(73).toBase64();
        signature = lines.join('\n');
    }
    writeFile(m_releaseDir + "/yunque_1.0.0_amd64.deb", package);
    publish(releaseManifest("1.0.0", signature));
    auto updater = makeUpdater();
    // The check succeeds in each row although the release is bad, so the refusal has to come from
    // downloadAndInstall().
    QVERIFY(checkOk(*updater));
    const Outcome outcome = install(*updater);
    QVERIFY(outcome.done);
    QCOMPARE(outcome.done->error(), error);
    QVERIFY(m_installed.isEmpty());
    // The whole download arrived before the check refused it, and nothing of it is left.
    QCOMPARE(outcome.events.constLast(), QStringLiteral("Finished"));
    QVERIFY(QDir::temp().entryList({"yunque-update-*"}, QDir::Dirs).isEmpty());
}

void UpdaterTest::refusesCutOffAndOversizedDownloads_data() {
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<bool>("keepOpen");
    QTest::addColumn<QString>("error");
    QTest::newRow("cut off") << qint64(100000) << qint64(30000) << false
                             << "安装包下载不完整：收到 30000 字节，应有 100000 字节";
    // 10 GB is 20 times the limit of 512 MB. The connection stays open after 1000 bytes, so the
    // updater has to stop by itself and cannot wait for the connection to end. The cast makes the
    // multiplication 64-bit; in int it would overflow.
    QTest::newRow("10 GB announced") << qint64(10) * 1024 * 1024 * 1024 << qint64(1000) << true
                                     << "安装包超过 512 MB，已停止下载";
}

void UpdaterTest::refusesCutOffAndOversizedDownloads() {
    QFETCH(qint64, announced);
    QFETCH(qint64, sent);
    QFETCH(bool, keepOpen);
    QFETCH(QString, error);
    LyingServer server(announced, sent, keepOpen);
    publish(releaseManifest("1.0.0", m_signature, server.url().toString()));
    // The lying server is on the same loopback host but another port, so it needs its own entry.
    NativeHttpClient http(&m_network);
    Updater updater({m_service.url(kManifestPath), m_key.setting()}, "0.9.3", &http);
    updater.setTargetKeys(kKeys);
    bool installed = false;
    updater.setInstaller([&](const QString &) {
        installed = true;
        return Result<void>::success();
    });
    QVERIFY(checkOk(updater));
    const Outcome outcome = install(updater);
    QVERIFY(outcome.done);
    QVERIFY(!outcome.done->ok());
    QCOMPARE(outcome.done->error(), error);
    // Finished marks a complete download, not an accepted package: it is missing here, while the
    // tampered packages above did report it.
    QVERIFY(!outcome.events.contains("Finished"));
    QVERIFY(!installed);
    QVERIFY(QDir::temp().entryList({"yunque-update-*"}, QDir::Dirs).isEmpty());
}

void UpdaterTest::packageOnAHostOutsideTheListIsNotFetched() {
    // This server keeps its word, 10 bytes announced and 10 sent, so the refusal comes from the
    // allowlist in m_http. Not even Started may be reported. The check still passes, because the
    // manifest itself comes from the service.
    LyingServer server(10, 10, false);
    publish(releaseManifest("1.0.0", m_signature, server.url().toString()));
    auto updater = makeUpdater();
    QVERIFY(checkOk(*updater));
    const Outcome outcome = install(*updater);
    QCOMPARE(outcome.done->error(), "不允许访问的网址：" + server.url().toString());
    QVERIFY(outcome.events.isEmpty());
}

void UpdaterTest::installWithoutACheckHasNothingToInstall() {
    auto updater = makeUpdater();
    const Outcome outcome = install(*updater);
    QCOMPARE(outcome.done->error(), QStringLiteral("没有可用的更新"));
}

QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_updater.moc"
