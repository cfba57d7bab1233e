/*
 * Tests the hand-over of an address from a later start of the program to the one already running.
 * Address checking and socket naming are tested directly; the rest claims a temporary folder and
 * then talks to the instance over its local socket. A message is a four-byte length followed by
 * the address in UTF-8, and the instance answers "ok" or "refused" with a reason. Signal spies
 * show whether the address was activated or refused. Both ends live in one process, so the event
 * loop has to run while a test waits.
 */
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Talks to an instance in this same process: the event loop runs while waiting, so the
// instance can read and answer.
QByteArray exchangeWithLoop(const QString &serverName, const QByteArray &bytes) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // On Unix the system queues the connection for a listening socket, so this can succeed before
    // the instance has run any code to accept it.
    if (!socket.waitForConnected(2000))
        return "not connected";
    socket.write(bytes);
    socket.flush();
    QByteArray reply;
    QDeadlineTimer deadline(8000);
    // Runs until the instance closes the connection, which marks the end of the reply, or until
    // the deadline passes.
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QTest::qWait(10);
        reply += socket.readAll();
    }
    // Picks up what is left, also when the connection was closed before the loop ran once.
    return reply + socket.readAll();
}
} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void checksHandedAddresses_data();
    void checksHandedAddresses();
    void namesTheSocketAfterTheCanonicalFolder();
    void firstStartListensOwnerOnlyAndTakesOverAStaleSocket();
    void runningInstanceAcceptsAnAddressAndRefusesBadMessages_data();
    void runningInstanceAcceptsAnAddressAndRefusesBadMessages();
    void runningInstanceSurvivesAWholeMegabyte();
    void runningInstanceDropsAClientThatNeverFinishes();
};

void SingleInstanceTest::checksHandedAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("nothing: only the window") << "" << true;
    QTest::newRow("board") << "/canvas/edit?id=V1StGXR8_Z5jdHi6B-myT" << true;
    QTest::newRow("scheme") << "yunque://canvas/edit?id=abc" << true;
    QTest::newRow("scheme in capitals") << "YUNQUE://canvas" << true;
    QTest::newRow("bare route") << "canvas" << true;
    QTest::newRow("chinese query") << "/prompts?q=海报" << true;
    QTest::newRow("direct connection") << "/?baseUrl=https://a.example/v1&apiKey=k" << true;
    // Two dots matter as a path segment, not inside a query value.
    QTest::newRow("dots in a query value") << "/canvas/edit?id=a..b" << true;
    QTest::newRow("parent segment") << "yunque://canvas/../../etc/passwd" << false;
    // Escapes are seen through in either letter case, so %2e%2E counts as the parent segment.
    QTest::newRow("encoded parent segment") << "yunque://canvas/%2e%2E/x" << false;
    QTest::newRow("backslash parent") << "/canvas\\..\\x" << false;
    QTest::newRow("dot segment") << "/./canvas" << false;
    QTest::newRow("newline") << "/canvas\n/assets" << false;
    QTest::newRow("encoded newline in path") << "/canvas%0A" << false;
    // The NUL is appended as a QChar because a string literal would end at it.
    QTest::newRow("nul") << QString("/canvas") + QChar(0) << false;
    QTest::newRow("space") << "/canvas edit" << false;
    QTest::newRow("markup") << "yunque://canvas/<script>" << false;
    QTest::newRow("quote") << "/canvas\"" << false;
    // U+202E reverses the display order of the text after it, so the address would look different
    // from what it is.
    QTest::newRow("bidi override") << QString("/canvas") + QChar(0x202E) << false;
    QTest::newRow("other scheme") << "https://evil.example/" << false;
    QTest::newRow("file scheme") << "file:///etc/passwd" << false;
    QTest::newRow("script scheme") << "javascript:alert(1)" << false;
    QTest::newRow("scheme after ours") << "yunque://http://evil.example" << false;
    // Two leading slashes would name a host rather than a route.
    QTest::newRow("protocol-relative") << "//evil.example/x" << false;
    // "/canvas/edit?id=" has 16 characters, so this address is exactly kMaxAddressLength long and
    // the next one exceeds it by one.
    QTest::newRow("longest accepted")
        << "/canvas/edit?id=" + QString(SingleInstance::kMaxAddressLength - 16, 'a') << true;
    QTest::newRow("one too long") << "/canvas/edit?id=" +
                                         QString(SingleInstance::kMaxAddressLength - 15, 'a')
                                  << false;
    QTest::newRow("a megabyte") << "yunque://canvas?id=" + QString(1 << 20, 'x') << false;
}

void SingleInstanceTest::checksHandedAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    const Result<QString> checked = SingleInstance::checkAddress(address);
    QCOMPARE(checked.ok(), accepted);
    // An accepted address comes back unchanged, so the scheme in capitals, for one, is not
    // rewritten to lower case.
    if (accepted)
        QCOMPARE(checked.value(), address);
    else
        QVERIFY(checked.error().contains(QStringLiteral("已忽略")));
}

void SingleInstanceTest::namesTheSocketAfterTheCanonicalFolder() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("a/b"));
    QVERIFY(QDir(dir.path()).mkpath("c"));
    // The link gives the same folder a second path. Were the name made from the path as written,
    // two starts could miss each other.
    QVERIFY(QFile::link(dir.filePath("a/b"), dir.filePath("link")));
    const QString name = SingleInstance::serverName(dir.filePath("a/b"));
    QCOMPARE(SingleInstance::serverName(dir.filePath("a/b/")), name);
    QCOMPARE(SingleInstance::serverName(dir.filePath("a/../a/b")), name);
    QCOMPARE(SingleInstance::serverName(dir.filePath("link")), name);
    QVERIFY(SingleInstance::serverName(dir.filePath("c")) != name);
    // The name must not reveal the folder, and a long folder path must not make it longer.
    QVERIFY(!name.contains(dir.path()));
    // Unix sockets have short path limits.
    QVERIFY(name.size() < 100);
}

void SingleInstanceTest::firstStartListensOwnerOnlyAndTakesOverAStaleSocket() {
    QTemporaryDir dir;
    const QString name = SingleInstance::serverName(dir.path());
    // What a crash leaves behind: the socket path exists and nobody listens.
    QFile stale(name);
    // A plain file is enough here: a Unix socket cannot be bound to a path that already exists,
    // whatever is there.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    // Declared after the folder, so it is destroyed first and releases its socket and lock while
    // the folder still exists.
    SingleInstance instance(dir.path());
    const auto claimed = instance.claim("/canvas");
    QVERIFY2(claimed.ok(), qPrintable(claimed.error()));
    QCOMPARE(claimed.value(), SingleInstance::Role::Primary);
    const QFileInfo socket(name);
    QVERIFY(socket.exists());
    // Group and others must have no access at all, since whoever can connect can send addresses.
    // The owner's bits are left out of the comparison.
    QCOMPARE(socket.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(QFileInfo::exists(dir.filePath("instance.lock")));
}

void SingleInstanceTest::runningInstanceAcceptsAnAddressAndRefusesBadMessages_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("activated");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("board") << SingleInstance::frame("yunque://canvas/edit?id=abc")
                           << "yunque://canvas/edit?id=abc" << QString();
    // An empty address is a valid message: it asks for the window alone and still counts as an
    // activation.
    QTest::newRow("window only") << SingleInstance::frame("") << "" << QString();
    QTest::newRow("parent segment")
        << SingleInstance::frame("yunque://canvas/../x") << QString() << "“..”";
    // Announced, with the first kilobyte sent: the instance answers without reading the rest.
    const QByteArray huge = SingleInstance::frame("yunque://canvas?id=" + QString(1 << 20, 'x'));
    // The length announces 1048595 bytes but just 1024 follow, so the refusal has to come from the
    // length alone.
    QTest::newRow("a megabyte") << huge.left(4 + 1024) << QString() << "过长";
    // Read as a signed number these four bytes are -1. The size is given explicitly, as in the row
    // below, to build exactly the intended bytes.
    QByteArray negative("\xff\xff\xff\xff", 4);
    QTest::newRow("negative length") << negative << QString() << "过长";
    // A correct length of 4, then a slash and three bytes that are not valid UTF-8.
    QByteArray notUtf8 = QByteArray::fromHex("00000004") + QByteArray("/\xff\xfe\x80", 4);
    QTest::newRow("not UTF-8") << notUtf8 << QString() << "不允许的字符";
}

void SingleInstanceTest::runningInstanceAcceptsAnAddressAndRefusesBadMessages() {
    QFETCH(QByteArray, message);
    QFETCH(QString, activated);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    SingleInstance instance(dir.path());
    QVERIFY(instance.claim(QString()).ok());
    // The spies are attached after the claim, so they count what the message causes and nothing
    // from the start-up.
    QSignalSpy activations(&instance, &SingleInstance::activationRequested);
    QSignalSpy refusals(&instance, &SingleInstance::addressRefused);

    const QByteArray reply = exchangeWithLoop(SingleInstance::serverName(dir.path()), message);
    // An empty refusal column means the message is expected to be accepted.
    if (refusal.isEmpty()) {
        QCOMPARE(reply, QByteArray("ok"));
        QCOMPARE(activations.count(), 1);
        QCOMPARE(activations.at(0).at(0).toString(), activated);
        QCOMPARE(refusals.count(), 0);
    } else {
        // A refusal is sent back to the client with its reason and also raised as a signal in the
        // running instance; both are checked.
        QVERIFY2(reply.startsWith("refused\n"), reply.left(200).constData());
        QVERIFY2(QString::fromUtf8(reply).contains(refusal), reply.constData());
        QCOMPARE(activations.count(), 0);
        QCOMPARE(refusals.count(), 1);
    }
    // The instance keeps answering after a bad message.
    QCOMPARE(exchangeWithLoop(SingleInstance::serverName(dir.path()), SingleInstance::frame("/")),
             QByteArray("ok"));
}

void SingleInstanceTest::runningInstanceSurvivesAWholeMegabyte() {
    QTemporaryDir dir;
    SingleInstance instance(dir.path());
    QVERIFY(instance.claim(QString()).ok());
    QSignalSpy activations(&instance, &SingleInstance::activationRequested);
    QSignalSpy refusals(&instance, &SingleInstance::addressRefused);
    // The answer may be lost while the client still writes; the refusal is what counts.
    exchangeWithLoop(SingleInstance::serverName(dir.path()),
                     SingleInstance::frame("yunque://canvas?id=" + QString(1 << 20, 'x')));
    // Keeps the event loop running until the signal arrives, because the exchange may end before
    // the instance has handled the message.
    QTRY_COMPARE(refusals.count(), 1);
    QCOMPARE(activations.count(), 0);
    QCOMPARE(exchangeWithLoop(SingleInstance::serverName(dir.path()), SingleInstance::frame("/")),
             QByteArray("ok"));
}

void SingleInstanceTest::runningInstanceDropsAClientThatNeverFinishes() {
    QTemporaryDir dir;
    SingleInstance instance(dir.path());
    QVERIFY(instance.claim(QString()).ok());
    QSignalSpy activations(&instance, &SingleInstance::activationRequested);
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverName(dir.path()));
    QVERIFY(socket.waitForConnected(2000));
    // Six bytes are the length, which announces 7, and "/c"; the other five never come.
    socket.write(SingleInstance::frame("/canvas").left(6));
    socket.flush();
    // The client does not close the connection, so reaching this state means the instance gave up
    // waiting. Waiting this way also runs the event loop that the instance needs to do so.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 10000);
    // The partial address must not be acted on.
    QCOMPARE(activations.count(), 0);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
