#pragma once

#include "Result.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLocalSocket;

// One running program per data folder. The first start takes a lock in the data folder and
// listens on a local socket named from a hash of the folder's canonical path (owner-only, in
// the user's runtime folder); a later start with the same folder hands its start address over
// that socket and ends, so two processes never share the databases. A lock left by a crashed
// run belongs to a dead process and is taken over, together with its socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Longest start address accepted, in characters, and the largest message read.
    static constexpr qsizetype kMaxAddressLength = 4096;
    static constexpr qint32 kMaxMessageBytes = 16 * 1024;

    enum class Role { Primary, HandedOver };

    explicit SingleInstance(QString dataDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    /// Becomes the running instance of the folder, or hands `address` to the one that runs
    /// (an empty address only brings its window forward). Fails when the running instance
    /// does not answer or refuses the address; the text says why.
    Result<Role> claim(const QString &address);

    /// The socket's full path for a data folder: same folder, same name, whichever spelling.
    static QString serverName(const QString &dataDir);

    /// Checks an address handed over by another start: at most kMaxAddressLength characters,
    /// no control, blank or markup characters, no ".." path segment (encoded or not). The
    /// text says why an address is refused.
    static Result<QString> checkAddress(const QString &address);

    /// The message written on the socket: a 4-byte big-endian length, then the UTF-8 text.
    static QByteArray frame(const QString &address);

signals:
    // A later start asked for the window; address is empty when it named none.
    void activationRequested(const QString &address);
    // A later start handed over an address that was refused; the window still comes forward.
    void addressRefused(const QString &reason);

private:
    Result<Role> handOver(const QString &address);
    Result<void> listen();
    void onNewConnection();
    void readMessage(QLocalSocket *socket);

    QString m_dataDir;
    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
