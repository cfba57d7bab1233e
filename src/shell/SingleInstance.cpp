/*
 * Decides whether this start runs the program or passes its address to the one already running.
 * claim() tries the lock file: the winner listens on the local socket, a loser goes through
 * handOver(), which sends one framed address and blocks until a reply, a disconnect or a timeout.
 * On the listening side onNewConnection() feeds each socket to readMessage(), which waits for a
 * whole frame, checks it, replies and then emits a signal. The lock lasts as long as this object,
 * so it must live for the whole run, and the listening side needs a running event loop.
 */
#include "SingleInstance.h"

#include "AppIdentity.h"
#include "ShellLog.h"
#include "ShellTexts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace {
constexpr int kAnswerWaitMs = 5000;
// A later start may find the lock taken while the first start is still on its way to
// listening, so it keeps trying to connect for a while.
constexpr int kConnectWaitMs = 10000;
// The two replies form the protocol with handOver(): "ok" must match exactly, while "refused" and
// a line break are followed by the reason in UTF-8. Both sides must change together.
const QByteArray kAccepted = QByteArrayLiteral("ok");
const QByteArray kRefused = QByteArrayLiteral("refused\n");

bool isMarkupCharacter(QChar c) {
    return QStringView(u"<>\"`{}|\\^").contains(c);
}

// Disconnecting marks the end of the reply, since it carries no length; disconnectFromServer()
// lets pending bytes go out before it closes.
void answer(QLocalSocket *socket, const QByteArray &reply) {
    socket->write(reply);
    socket->flush();
    socket->disconnectFromServer();
}
} // namespace

SingleInstance::SingleInstance(QString dataDir, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_serverName(serverName(m_dataDir)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString &dataDir) {
    const QFileInfo info(dataDir);
    // canonicalFilePath() is empty for a folder that does not exist, so the cleaned absolute path
    // is used then; that one does not resolve symbolic links.
    const QString canonical = info.canonicalFilePath().isEmpty()
                                  ? QDir::cleanPath(info.absoluteFilePath())
                                  : info.canonicalFilePath();
    // 32 hex digits are the first 16 bytes of the hash. A fixed short name matters because Unix
    // limits a socket path to roughly a hundred bytes, however long the data folder's path is.
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    const QString name = AppIdentity::identifier() + QLatin1Char('-') + QString::fromLatin1(hash);
#ifdef Q_OS_WIN
    return name;
#else
    // The runtime folder belongs to the user alone (mode 0700), unlike the shared /tmp where
    // another user could take the name first.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + name;
#endif
}

Result<QString> SingleInstance::checkAddress(const QString &address) {
    if (address.size() > kMaxAddressLength)
        return Result<QString>::failure(ShellTexts::handedAddressTooLong().arg(kMaxAddressLength));
    // The loop sees UTF-16 units, so a character outside the basic plane, such as an emoji,
    // arrives as two surrogates and is refused.
    for (const QChar c : address) {
        const QChar::Category category = c.category();
        if (c.isSpace() || isMarkupCharacter(c) || category == QChar::Other_Control ||
            category == QChar::Other_Format || category == QChar::Other_Surrogate ||
            category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse)
            return Result<QString>::failure(ShellTexts::handedAddressOddCharacters());
    }
    static const QString scheme = QStringLiteral("yunque://");
    QString rest = address;
    if (rest.startsWith(scheme, Qt::CaseInsensitive))
        rest = rest.mid(scheme.size());
    const qsizetype pathEnd = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    const QString rawPath = pathEnd < 0 ? rest : rest.left(pathEnd);
    // Only the path can name another scheme; a query may carry addresses of its own.
    static const QRegularExpression otherScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*:|//)"));
    if (otherScheme.match(rawPath).hasMatch())
        return Result<QString>::failure(ShellTexts::handedAddressOtherScheme());
    // Decoding comes before the split, so "/a/%2e%2e/b" is seen as "/a/../b" and refused.
    // Backslashes separate segments too.
    const QString path = QUrl::fromPercentEncoding(rawPath.toUtf8());
    for (const QString &segment : path.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return Result<QString>::failure(ShellTexts::handedAddressDotSegment());
    }
    // A decoded path that carries what the raw one may not is refused as well.
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c.isSpace() || isMarkupCharacter(c))
            return Result<QString>::failure(ShellTexts::handedAddressOddCharacters());
    }
    // The address is returned as it came, with its scheme and percent-encoding. An empty address
    // passes all checks.
    return Result<QString>::success(address);
}

QByteArray SingleInstance::frame(const QString &address) {
    const QByteArray text = address.toUtf8();
    QByteArray message(4, '\0');
    // The length counts UTF-8 bytes, not characters. The longest accepted address, 4096 UTF-16
    // units of at most 3 bytes each, takes 12288 bytes and stays below kMaxMessageBytes.
    qToBigEndian<qint32>(qint32(text.size()), message.data());
    return message + text;
}

Result<SingleInstance::Role> SingleInstance::claim(const QString &address) {
    m_lock = std::make_unique<QLockFile>(QDir(m_dataDir).filePath(QStringLiteral("instance.lock")));
    // Only a dead owner makes the lock stale: a long-running first start keeps it for good.
    m_lock->setStaleLockTime(0);
    // A wait of zero makes this a plain test: the lock is either taken now or another start holds
    // it.
    if (m_lock->tryLock(0)) {
        const Result<void> listening = listen();
        // Without the socket this run still works; later starts then cannot reach it and say so.
        if (!listening.ok())
            qCWarning(lcShell).noquote() << "instance socket:" << listening.cause();
        return Result<Role>::success(Role::Primary);
    }
    // Any other error, such as a folder without write permission, says nothing about a running
    // instance, so there is nobody to hand the address to.
    if (m_lock->error() != QLockFile::LockFailedError)
        return Result<Role>::failure(ShellTexts::instanceLockFailed().arg(m_dataDir));
    m_lock.reset();
    return handOver(address);
}

Result<void> SingleInstance::listen() {
    // The lock is held, so a socket still there was left by a run that ended without closing
    // it (a crash); it would make listen() fail.
    QLocalServer::removeServer(m_serverName);
    m_server = std::make_unique<QLocalServer>();
    // Must be set before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_serverName)) {
        const QString error = m_server->errorString();
        m_server.reset();
        return Result<void>::failure(error);
    }
    return Result<void>::success();
}

Result<SingleInstance::Role> SingleInstance::handOver(const QString &address) {
    if (address.size() > kMaxAddressLength)
        return Result<Role>::failure(ShellTexts::handedAddressTooLong().arg(kMaxAddressLength));
    QLocalSocket socket;
    const QDeadlineTimer connectDeadline(kConnectWaitMs);
    // Each attempt waits up to one second and is followed by a pause of 100 ms. The deadline is
    // tested after a failed attempt, so at least one is made.
    for (;;) {
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(1000))
            break;
        if (connectDeadline.hasExpired())
            return Result<Role>::failure(ShellTexts::instanceNotAnswering(), socket.errorString());
        QThread::msleep(100);
    }
    socket.write(frame(address));
    socket.waitForBytesWritten(kAnswerWaitMs);
    QByteArray reply;
    const QDeadlineTimer answerDeadline(kAnswerWaitMs);
    // The other side closes the socket after its reply, which ends this loop; otherwise the
    // deadline does. The wait is at least 1 ms.
    while (socket.state() == QLocalSocket::ConnectedState && !answerDeadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, answerDeadline.remainingTime())));
        reply += socket.readAll();
    }
    // Picks up bytes that arrived together with the disconnect, after the loop's last read.
    reply += socket.readAll();
    if (reply == kAccepted)
        return Result<Role>::success(Role::HandedOver);
    if (reply.startsWith(kRefused))
        return Result<Role>::failure(QString::fromUtf8(reply.mid(kRefused.size())));
    return Result<Role>::failure(ShellTexts::instanceNotAnswering(),
                                 QStringLiteral("unexpected answer"));
}

void SingleInstance::onNewConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // A client that never finishes its message is dropped.
        QTimer::singleShot(kAnswerWaitMs, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected would raise no new signal, so the
        // socket is read once by hand.
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket) {
    if (socket->property("answered").toBool() || socket->bytesAvailable() < 4)
        return;
    char header[4];
    // Peeking leaves the header in the buffer, so a partial message can be examined again at the
    // next readyRead. "/canvas" needs 4 + 7 = 11 bytes; an empty address is complete with 4.
    socket->peek(header, 4);
    const qint32 length = qFromBigEndian<qint32>(header);
    const auto refuse = [this, socket](const QString &reason) {
        socket->setProperty("answered", true);
        qCInfo(lcShell).noquote() << "later start refused:" << reason;
        answer(socket, kRefused + reason.toUtf8());
        emit addressRefused(reason);
    };
    // Checked before the text is awaited, so a false length cannot keep the socket collecting
    // data. The property set by refuse() makes later calls for this socket return at once.
    if (length < 0 || length > kMaxMessageBytes)
        return refuse(ShellTexts::handedAddressTooLong().arg(kMaxAddressLength));
    if (socket->bytesAvailable() < 4 + length)
        return;
    socket->skip(4);
    const QByteArray text = socket->read(length);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString address = decoder.decode(text);
    if (decoder.hasError())
        return refuse(ShellTexts::handedAddressOddCharacters());
    const Result<QString> checked = checkAddress(address);
    if (!checked.ok())
        return refuse(checked.error());
    socket->setProperty("answered", true);
    // The reply goes out before the signal, so the later start does not wait for whatever the
    // connected slots do.
    answer(socket, kAccepted);
    emit activationRequested(checked.value());
}
