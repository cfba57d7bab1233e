/*
 * Checks MinisignVerifier against signatures made at run time for a generated package.
 * initTestCase() creates two keys, writes the package and signs it in three ways; Qt Test runs it
 * before any _data slot, so the rows can be built from those members. The tampering rows change
 * one thing in the package or the signature text and name the exact error, which shows which check
 * refused it. Files and in-memory bytes go through the same cases and have to agree.
 */
#include "MinisignTool.h"
#include "update/MinisignVerifier.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Closing happens when the QFile goes out of scope, so the data is on disk once this returns. A
// failing QVERIFY leaves only this helper; the failure is recorded, but the caller runs on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray replaceLine(const QByteArray &text, int index, const QByteArray &line) {
    QList<QByteArray> lines = text.split('\n');
    lines[index] = line;
    return lines.join('\n');
}

} // namespace

// Signatures made by minisign itself, checked against the package and the key.
class MinisignVerifierTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void acceptsRealSignaturesInBothForms_data();
    void acceptsRealSignaturesInBothForms();
    void refusesEveryTampering_data();
    void refusesEveryTampering();
    void refusesBrokenPublicKeys_data();
    void refusesBrokenPublicKeys();

private:
    QTemporaryDir m_dir;
    // The verifiers are built from this key's public half, so its signatures are the ones expected
    // to pass.
    MinisignKey m_key;
    MinisignKey m_otherKey;
    QString m_package;
    // The same content as the file at m_package, for verifyBytes() and as the base of the altered
    // packages.
    QByteArray m_bytes;
    QByteArray m_signature;       // prehashed ("ED")
    QByteArray m_legacySignature; // "Ed"
    QByteArray m_otherSignature;  // the same package, signed with the other key
};

void MinisignVerifierTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QString failure;
    m_key = MinisignTool::generate(QDir(m_dir.path()), "release", &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_otherKey = MinisignTool::generate(QDir(m_dir.path()), "other", &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // 307200 bytes of repeatable filler. The product alone would repeat every 256 bytes; the
    // shifted index changes the pattern every 128 bytes. Byte 0 is 0, while byte 256 is 0 ^ 2 = 2.
    m_bytes = QByteArray(300 * 1024, '\0');
    for (int i = 0; i < m_bytes.size(); ++i)
        m_bytes[i] = char((i * 131) ^ (i >> 7));
    m_package = m_dir.filePath("yunque_1.0.0_amd64.deb");
    writeFile(m_package, m_bytes);
    m_signature = MinisignTool::sign(m_key, m_package, "timestamp:1 file:yunque_1.0.0_amd64.deb",
                                     false, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_legacySignature = MinisignTool::sign(m_key, m_package, "legacy", true, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    m_otherSignature = MinisignTool::sign(m_otherKey, m_package, "other", false, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The decoded signature record starts with two algorithm bytes. Checking them here makes sure
    // the tool really produced both forms; otherwise the legacy rows would only repeat the
    // prehashed ones.
    const auto algorithm = [](const QByteArray &signature) {
        return QByteArray::fromBase64(signature.split('\n').value(1)).left(2);
    };
    QCOMPARE(algorithm(m_signature), QByteArray("ED"));
    QCOMPARE(algorithm(m_legacySignature), QByteArray("Ed"));
}

void MinisignVerifierTest::acceptsRealSignaturesInBothForms_data() {
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<int>("keyForm"); // 0: setting (base64 of the text), 1: text, 2: key line
    QTest::newRow("prehashed, setting") << false << 0;
    QTest::newRow("prehashed, key text") << false << 1;
    QTest::newRow("prehashed, key line") << false << 2;
    QTest::newRow("legacy, setting") << true << 0;
}

void MinisignVerifierTest::acceptsRealSignaturesInBothForms() {
    QFETCH(bool, legacy);
    QFETCH(int, keyForm);
    // The key line is the second line of the public text, after its comment.
    const QByteArray key = keyForm == 0   ? m_key.setting().toLatin1()
                           : keyForm == 1 ? m_key.publicText()
                                          : m_key.publicText().split('\n').value(1);
    const Result<MinisignVerifier> verifier = MinisignVerifier::fromPublicKey(key);
    QVERIFY2(verifier.ok(), qPrintable(verifier.error()));
    const QByteArray signature = legacy ? m_legacySignature : m_signature;
    const Result<void> file = verifier.value().verifyFile(m_package, signature);
    QVERIFY2(file.ok(), qPrintable(file.error()));
    QVERIFY(verifier.value().verifyBytes(m_bytes, signature).ok());
}

void MinisignVerifierTest::refusesEveryTampering_data() {
    QTest::addColumn<QByteArray>("package"); // empty: the signed bytes
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QString>("error");

    QByteArray flipped = m_bytes;
    // Flips the lowest bit of one byte near the start. The next case flips the top bit of the very
    // last byte, which goes unnoticed if reading stops early.
    flipped[1000] = char(flipped[1000] ^ 0x01);
    QByteArray lastFlipped = m_bytes;
    lastFlipped[lastFlipped.size() - 1] = char(lastFlipped.back() ^ 0x80);
    const QString invalid = QStringLiteral("安装包签名校验失败");
    QTest::newRow("flipped byte") << flipped << m_signature << invalid;
    QTest::newRow("flipped last byte") << lastFlipped << m_signature << invalid;
    QTest::newRow("flipped byte, legacy") << flipped << m_legacySignature << invalid;
    QTest::newRow("package cut short")
        << m_bytes.left(m_bytes.size() - 1) << m_signature << invalid;
    QTest::newRow("package grown") << m_bytes + "x" << m_signature << invalid;

    // The key id is compared as well, so a foreign key gets its own message instead of the general
    // one.
    QTest::newRow("other key") << QByteArray() << m_otherSignature
                               << "安装包的签名来自另一把密钥，与程序内置的公钥不符";

    // The other key's signature under our key id: the id matches, the signature does not.
    QByteArray record = QByteArray::fromBase64(m_otherSignature.split('\n').value(1));
    // A signature record is 2 algorithm bytes, 8 key id bytes and 64 signature bytes, 74 in all.
    // The key line starts with the same two fields, so mid(2, 8) gives the id in both.
    const QByteArray ourId =
        QByteArray::fromBase64(m_key.publicText().split('\n').value(1)).mid(2, 8);
    record.replace(2, 8, ourId);
    QTest::newRow("borrowed key id")
        << QByteArray() << replaceLine(m_otherSignature, 1, record.toBase64()) << invalid;

    // The signature record is untouched and still fits the package, so only the separate check of
    // the comment can fail.
    QTest::newRow("edited trusted comment")
        << QByteArray() << replaceLine(m_signature, 2, "trusted comment: timestamp:1 file:evil.deb")
        << "签名的可信注释校验失败，签名文件被改动过";

    const QByteArray signatureLine = m_signature.split('\n').value(1);
    QTest::newRow("truncated signature file")
        << QByteArray() << m_signature.left(m_signature.size() / 2)
        << "签名文件格式无效：缺少注释行或签名行";
    // 60 base64 characters decode to 60 / 4 * 3 = 45 bytes.
    QTest::newRow("signature line cut")
        << QByteArray() << replaceLine(m_signature, 1, signatureLine.left(60))
        << "签名文件格式无效：签名长度为 45 字节，应为 74 字节";
    // A decoder that skips unknown characters would drop the stars and end in a length error, so
    // this message needs strict decoding.
    QTest::newRow("signature line not base64")
        << QByteArray() << replaceLine(m_signature, 1, "RUQ***" + signatureLine.mid(6))
        << "签名文件格式无效：签名不是有效的 base64 文本";
    // 73, 74 and 75 bytes all encode to 100 base64 characters, so the length has to be checked
    // after decoding.
    const QByteArray decoded = QByteArray::fromBase64(signatureLine);
    QTest::newRow("signature of 73 bytes")
        << QByteArray() << replaceLine(m_signature, 1, decoded.left(73).toBase64())
        << "签名文件格式无效：签名长度为 73 字节，应为 74 字节";
    QTest::newRow("signature of 75 bytes")
        << QByteArray() << replaceLine(m_signature, 1, (decoded + "x").toBase64())
        << "签名文件格式无效：签名长度为 75 字节，应为 74 字节";
    QByteArray otherAlgorithm = decoded;
    otherAlgorithm[1] = 'X';
    QTest::newRow("unknown algorithm")
        << QByteArray() << replaceLine(m_signature, 1, otherAlgorithm.toBase64())
        << "签名文件格式无效：不支持的签名算法";
    QByteArray relabelled = decoded;
    relabelled[1] = 'd'; // "Ed": the hash signature read as a signature of the file itself
    QTest::newRow("prehash flag removed")
        << QByteArray() << replaceLine(m_signature, 1, relabelled.toBase64()) << invalid;
    // The first empty array stands for the signed package; only the second, the signature, is
    // really empty here.
    QTest::newRow("empty") << QByteArray() << QByteArray()
                           << "签名文件格式无效：缺少注释行或签名行";
    QTest::newRow("not a signature")
        << QByteArray() << QByteArray("<html>404</html>") << "签名文件格式无效：缺少注释行或签名行";
}

void MinisignVerifierTest::refusesEveryTampering() {
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, signature);
    QFETCH(QString, error);
    // A separate name keeps the signed package intact for the other tests. Opening for writing
    // truncates the file, so a shorter package leaves no bytes of the previous row behind.
    const QString path = m_dir.filePath("candidate.deb");
    writeFile(path, package.isEmpty() ? m_bytes : package);
    const Result<MinisignVerifier> verifier =
        MinisignVerifier::fromPublicKey(m_key.setting().toLatin1());
    QVERIFY(verifier.ok());
    // Both entry points have to report the same text, not merely fail.
    QCOMPARE(verifier.value().verifyFile(path, signature).error(), error);
    QCOMPARE(verifier.value().verifyBytes(package.isEmpty() ? m_bytes : package, signature).error(),
             error);
}

void MinisignVerifierTest::refusesBrokenPublicKeys_data() {
    QTest::addColumn<QByteArray>("key");
    const QByteArray line = m_key.publicText().split('\n').value(1);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut key line") << line.left(40);
    QTest::newRow("not base64") << QByteArray("RWQ!!!!");
    QTest::newRow("three lines") << m_key.publicText() + "\nextra\n";
    // Only the first algorithm byte changes, so length and encoding stay valid and the algorithm
    // check has to catch it.
    QByteArray wrongAlgorithm = QByteArray::fromBase64(line);
    wrongAlgorithm[0] = 'X';
    QTest::newRow("wrong algorithm") << wrongAlgorithm.toBase64();
}

void MinisignVerifierTest::refusesBrokenPublicKeys() {
    // Whatever is wrong with the key, the message is the same; unlike signature errors, it gives
    // no detail.
    QFETCH(QByteArray, key);
    QCOMPARE(MinisignVerifier::fromPublicKey(key).error(),
             QStringLiteral("程序内置的更新公钥无效"));
}

QTEST_GUILESS_MAIN(MinisignVerifierTest)
#include "tst_minisign_verifier.moc"
