#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Random identifiers, token hashing and password hashing (libsodium). Call
// Secrets::initialise() once before anything else.
namespace Secrets {

/// Starts libsodium; false when it cannot.
bool initialise();

/// `bytes` random bytes as URL-safe base64 without padding.
QString randomToken(int bytes = 32);
/// A random text of `length` characters over A-Z, a-z, 0-9, "_" and "-".
QString randomId(int length = 21);
/// Random decimal digits.
QString randomDigits(int length);

/// The stored form of a token: its SHA-256 as hex. Tokens are never stored in clear.
QString tokenHash(const QString &token);
/// Compares two texts in time that does not depend on where they differ.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);

/// A password in libsodium's crypto_pwhash string form (Argon2id, salt and costs
/// included); nullopt when memory runs out.
std::optional<QString> hashPassword(const QString &password);
/// True when `password` matches `stored`.
bool verifyPassword(const QString &password, const QString &stored);

} // namespace Secrets
