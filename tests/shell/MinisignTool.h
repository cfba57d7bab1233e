#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// Key pairs and signatures made by the minisign program, for checking our verifier against
// the real format. The secret keys are written without a password.
struct MinisignKey {
    QString publicFile;
    QString secretFile;

    QByteArray publicText() const {
        QFile file(publicFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The form the program's settings keep: the base64 of the two-line key text.
    QString setting() const { return QString::fromLatin1(publicText().toBase64()); }
};

namespace MinisignTool {

inline bool run(const QStringList &arguments, QString *failure) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("minisign"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *failure = QStringLiteral("minisign %1 failed: %2 %3")
                       .arg(arguments.join(' '), process.errorString(),
                            QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

inline MinisignKey generate(const QDir &folder, const QString &name, QString *failure) {
    MinisignKey key{folder.filePath(name + QStringLiteral(".pub")),
                    folder.filePath(name + QStringLiteral(".key"))};
    if (!run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-f"),
              QStringLiteral("-p"), key.publicFile, QStringLiteral("-s"), key.secretFile},
             failure))
        return {};
    return key;
}

// The signature file's text; legacy signs the file itself ("Ed") instead of its hash ("ED").
inline QByteArray sign(const MinisignKey &key, const QString &file, const QString &trustedComment,
                       bool legacy, QString *failure) {
    const QString signatureFile = file + QStringLiteral(".minisig");
    QStringList arguments{QStringLiteral("-S"),
                          QStringLiteral("-s"),
                          key.secretFile,
                          QStringLiteral("-m"),
                          file,
                          QStringLiteral("-x"),
                          signatureFile,
                          QStringLiteral("-t"),
                          trustedComment};
    if (legacy)
        arguments << QStringLiteral("-l");
    if (!run(arguments, failure))
        return {};
    QFile signature(signatureFile);
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

} // namespace MinisignTool
