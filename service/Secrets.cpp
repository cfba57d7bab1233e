/*
 * Makes random texts, token digests and password hashes with libsodium. Hashing or verifying a
 * password first takes a HashSlot from a semaphore that all threads share, so a caller may wait
 * there for its turn; the other functions take no slot.
 */
#include "Secrets.h"

#include <semaphore>
#include <sodium.h>

namespace {

// Each hash takes 64 MiB; at most two run at once however many requests arrive.
std::counting_semaphore<2> g_hashSlots(2);

// Holds one slot for as long as it lives, so early returns give it back too.
struct HashSlot {
    HashSlot() { g_hashSlots.acquire(); }
    ~HashSlot() { g_hashSlots.release(); }
};

} // namespace

bool Secrets::initialise() {
    // sodium_init() answers 0 the first time and 1 when already started, so a repeated call still
    // succeeds.
    return sodium_init() >= 0;
}

// The default 32 bytes become 43 characters.
QString Secrets::randomToken(int bytes) {
    QByteArray buffer(bytes, Qt::Uninitialized);
    randombytes_buf(buffer.data(), size_t(buffer.size()));
    return QString::fromLatin1(
        buffer.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString Secrets::randomId(int length) {
    // The 64 passed to randombytes_uniform() is the number of characters here; change both
    // together.
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    QString id;
    id.reserve(length);
    for (int i = 0; i < length; ++i)
        id.append(QLatin1Char(alphabet[randombytes_uniform(64)]));
    return id;
}

// Kept as text so that leading zeros survive.
QString Secrets::randomDigits(int length) {
    QString digits;
    digits.reserve(length);
    for (int i = 0; i < length; ++i)
        digits.append(QLatin1Char(char('0' + randombytes_uniform(10))));
    return digits;
}

QString Secrets::tokenHash(const QString &token) {
    const QByteArray utf8 = token.toUtf8();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(utf8.constData()),
                       quint64(utf8.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex());
}

// Hashing gives sodium_memcmp() two buffers of 32 bytes each, whatever the lengths of `a` and `b`.
bool Secrets::equalInConstantTime(const QByteArray &a, const QByteArray &b) {
    // Compare digests, so that the length of the secret does not leak either.
    unsigned char da[crypto_hash_sha256_BYTES];
    unsigned char db[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(da, reinterpret_cast<const unsigned char *>(a.constData()),
                       quint64(a.size()));
    crypto_hash_sha256(db, reinterpret_cast<const unsigned char *>(b.constData()),
                       quint64(b.size()));
    return sodium_memcmp(da, db, sizeof da) == 0;
}

std::optional<QString> Secrets::hashPassword(const QString &password) {
    const QByteArray utf8 = password.toUtf8();
    char stored[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(stored, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return QString::fromLatin1(stored);
}

bool Secrets::verifyPassword(const QString &password, const QString &stored) {
    const QByteArray utf8 = password.toUtf8();
    const QByteArray storedBytes = stored.toLatin1();
    // crypto_pwhash_STRBYTES counts the closing NUL, so a full-length text cannot be a hash.
    // Refusing it here also spares the wait for a slot.
    if (storedBytes.isEmpty() || storedBytes.size() >= crypto_pwhash_STRBYTES)
        return false;
    HashSlot slot;
    return crypto_pwhash_str_verify(storedBytes.constData(), utf8.constData(),
                                    quint64(utf8.size())) == 0;
}
