#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

// Checks a file against a minisign signature made with one Ed25519 key.
//
// Public key: the two-line key text (a comment line, then the base64 of "Ed", the 8-byte key
// id and the 32-byte key), given as that text, as its base64, or as the key line alone.
// Signature file: "untrusted comment: …", the base64 of 74 bytes ("Ed" or "ED", key id,
// 64-byte signature of the file, or for "ED" of its BLAKE2b-512 hash), "trusted comment: …",
// and the base64 of the 64-byte signature of the file signature followed by the trusted
// comment's text. Both signatures must hold.
class MinisignVerifier {
public:
    static Result<MinisignVerifier> fromPublicKey(const QByteArray &key);

    QByteArray keyId() const { return m_keyId; }

    Result<void> verifyFile(const QString &path, const QByteArray &signatureFile) const;
    Result<void> verifyBytes(const QByteArray &bytes, const QByteArray &signatureFile) const;

private:
    struct Signature {
        bool prehashed = false;
        QByteArray keyId;
        QByteArray signature;
        QByteArray trustedComment;
        QByteArray globalSignature;
    };
    Result<Signature> readSignature(const QByteArray &signatureFile) const;
    Result<void> checkGlobal(const Signature &signature) const;
    bool verifyDetached(const QByteArray &signature, const QByteArray &message) const;

    QByteArray m_keyId;
    QByteArray m_publicKey;
};
