/*
 * Checks minisign signatures against one Ed25519 public key, using libsodium. fromPublicKey()
 * makes sure the library is initialised and parses the key into a verifier. verifyBytes() and
 * verifyFile() both start with readSignature(), which takes the signature text apart and refuses
 * one with a different key id; they then verify the content, directly or through its BLAKE2b hash,
 * and finally the trusted comment through checkGlobal(). The first step that fails decides the
 * error text returned.
 */
#include "MinisignVerifier.h"

#include "ShellTexts.h"

#include <QFile>
#include <QList>
#include <sodium.h>

namespace {

constexpr qsizetype kKeyIdSize = 8;
// Algorithm, key id and signature make 2 + 8 + 64 = 74 bytes; the key record below is 2 + 8 + 32 =
// 42.
constexpr qsizetype kSignatureRecordSize = 2 + kKeyIdSize + crypto_sign_BYTES;
constexpr qsizetype kKeyRecordSize = 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES;
constexpr qsizetype kHashSize = crypto_generichash_BYTES_MAX; // 64: BLAKE2b-512
constexpr qint64 kReadBlock = 1 << 20;

const QByteArray kUntrusted = QByteArrayLiteral("untrusted comment:");
const QByteArray kTrusted = QByteArrayLiteral("trusted comment: ");

// sodium_init() returns 1 when the library was already initialised, so only a negative result is a
// failure. The static local makes the call happen once, also with several threads.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> fromBase64(const QByteArray &text) {
    // The abort option turns a stray character into a failure; by default Qt would skip it and
    // decode the rest.
    auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Accepts LF and CRLF endings. Empty lines at the end are dropped so that a final newline does not
// change the line count the callers check; empty lines elsewhere still count.
QList<QByteArray> linesOf(const QByteArray &text) {
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

Result<void> malformed(const QString &why) {
    return Result<void>::failure(ShellTexts::updateSignatureMalformed().arg(why));
}

} // namespace

Result<MinisignVerifier> MinisignVerifier::fromPublicKey(const QByteArray &key) {
    using R = Result<MinisignVerifier>;
    if (!sodiumReady())
        return R::failure(ShellTexts::updateCryptoUnavailable());
    QByteArray text = key.trimmed();
    if (!text.contains('\n')) {
        // The setting's form is the base64 of the key text; the bare key line also serves.
        const auto decoded = fromBase64(text);
        // A bare key line is valid base64 too but decodes to the binary record, so the decoded
        // form replaces the text only when it begins with the comment line.
        if (decoded && decoded->startsWith(kUntrusted))
            text = *decoded;
    }
    const QList<QByteArray> lines = linesOf(text);
    // A single line is taken as the key record itself; with two, the first must be the untrusted
    // comment.
    if (lines.isEmpty() || lines.size() > 2 ||
        (lines.size() == 2 && !lines[0].startsWith(kUntrusted)))
        return R::failure(ShellTexts::updatePublicKeyInvalid());
    const auto record = fromBase64(lines.constLast());
    if (!record || record->size() != kKeyRecordSize || !record->startsWith("Ed"))
        return R::failure(ShellTexts::updatePublicKeyInvalid());
    MinisignVerifier verifier;
    verifier.m_keyId = record->mid(2, kKeyIdSize);
    verifier.m_publicKey = record->mid(2 + kKeyIdSize);
    return R::success(std::move(verifier));
}

Result<MinisignVerifier::Signature>
MinisignVerifier::readSignature(const QByteArray &signatureFile) const {
    using R = Result<Signature>;
    const QList<QByteArray> lines = linesOf(signatureFile);
    if (lines.size() != 4 || !lines[0].startsWith(kUntrusted) || !lines[2].startsWith(kTrusted))
        return R::failureOf(malformed(ShellTexts::updateSignatureLinesMissing()));
    const auto record = fromBase64(lines[1]);
    const auto global = fromBase64(lines[3]);
    if (!record || !global)
        return R::failureOf(malformed(ShellTexts::updateSignatureNotBase64()));
    if (record->size() != kSignatureRecordSize)
        return R::failureOf(
            malformed(ShellTexts::updateSignatureWrongLength().arg(record->size())));
    if (global->size() != crypto_sign_BYTES)
        return R::failureOf(
            malformed(ShellTexts::updateSignatureWrongLength().arg(global->size())));
    Signature signature;
    const QByteArray algorithm = record->left(2);
    // Ed means that the content itself was signed, ED that its 64-byte BLAKE2b hash was. The two
    // differ only in case, so the comparison must stay case-sensitive.
    if (algorithm != "Ed" && algorithm != "ED")
        return R::failureOf(malformed(ShellTexts::updateSignatureAlgorithm()));
    signature.prehashed = algorithm == "ED";
    signature.keyId = record->mid(2, kKeyIdSize);
    signature.signature = record->mid(2 + kKeyIdSize);
    // The global signature covers the comment without its prefix. linesOf() does not trim spaces,
    // so those at the end remain part of the signed bytes.
    signature.trustedComment = lines[2].mid(kTrusted.size());
    signature.globalSignature = *global;
    // Compared before any verification, so that a signature made with another key gets its own
    // error and not the general one.
    if (signature.keyId != m_keyId)
        return R::failure(ShellTexts::updateSignatureOtherKey());
    return R::success(std::move(signature));
}

// libsodium reads 64 bytes of signature and 32 of key without being told their sizes, so both must
// have been checked before; readSignature() and fromPublicKey() do that.
bool MinisignVerifier::verifyDetached(const QByteArray &signature,
                                      const QByteArray &message) const {
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<unsigned long long>(message.size()),
               reinterpret_cast<const unsigned char *>(m_publicKey.constData())) == 0;
}

// The signed message is the 64 signature bytes followed by the comment, which ties the comment to
// this one signature: moved to another signature, it fails here.
Result<void> MinisignVerifier::checkGlobal(const Signature &signature) const {
    if (!verifyDetached(signature.globalSignature, signature.signature + signature.trustedComment))
        return Result<void>::failure(ShellTexts::updateTrustedCommentInvalid());
    return Result<void>::success();
}

Result<void> MinisignVerifier::verifyBytes(const QByteArray &bytes,
                                           const QByteArray &signatureFile) const {
    const Result<Signature> read = readSignature(signatureFile);
    if (!read.ok())
        return Result<void>::failureOf(read);
    const Signature &signature = read.value();
    QByteArray message = bytes;
    if (signature.prehashed) {
        message = QByteArray(kHashSize, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), kHashSize,
                           reinterpret_cast<const unsigned char *>(bytes.constData()),
                           static_cast<unsigned long long>(bytes.size()), nullptr, 0);
    }
    if (!verifyDetached(signature.signature, message))
        return Result<void>::failure(ShellTexts::updateSignatureInvalid());
    return checkGlobal(signature);
}

Result<void> MinisignVerifier::verifyFile(const QString &path,
                                          const QByteArray &signatureFile) const {
    // The signature is read first, so a malformed one is reported without opening the package.
    const Result<Signature> read = readSignature(signatureFile);
    if (!read.ok())
        return Result<void>::failureOf(read);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<void>::failure(ShellTexts::fileReadFailed().arg(path, file.errorString()));
    // A signature over the content itself needs all of it in memory at once, so this case goes
    // through verifyBytes(), which parses the signature again.
    if (!read.value().prehashed)
        return verifyBytes(file.readAll(), signatureFile);
    // Hashing block by block keeps memory use at about 1 MiB whatever the file's size and gives
    // the same hash as the single call in verifyBytes(). A file of 2.5 MiB takes blocks of 1, 1
    // and 0.5 MiB.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashSize);
    while (!file.atEnd()) {
        const QByteArray block = file.read(kReadBlock);
        // read() returns an empty block for an error as well as for no data, so error() has to
        // tell them apart.
        if (block.isEmpty() && file.error() != QFileDevice::NoError)
            return Result<void>::failure(
                ShellTexts::fileReadFailed().arg(path, file.errorString()));
        crypto_generichash_update(&state,
                                  reinterpret_cast<const unsigned char *>(block.constData()),
                                  static_cast<unsigned long long>(block.size()));
    }
    QByteArray hash(kHashSize, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char *>(hash.data()), kHashSize);
    if (!verifyDetached(read.value().signature, hash))
        return Result<void>::failure(ShellTexts::updateSignatureInvalid());
    return checkGlobal(read.value());
}
