/*
 * Exercises the host with small pages of QML. The environment is set first, then the application
 * context and one Host are built; load() turns a snippet into a page, and a test starts the page's
 * functions by name. Calls that take time give the page reply objects, whose signals set
 * properties that the test waits on, so results are seen as a page receives them. The host, the
 * engine, the home folder and the local server are shared by the tests, so a change to the host
 * has to be undone.
 */
#include "AppContext.h"
#include "Host.h"
#include "ScriptedHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls in the statically linked QML plugin. Nothing else here refers to it by symbol, so without
// this line the import of Yunque.Shell in the pages could fail.
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

// Drives Host the way the pages do: through the QML singleton.
class HostTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answersTheHostCheckAndVersion();
    void refusesLinksItMayNotOpen();
    void writesAndReadsFilesThroughReplies();
    void reportsAFailedWriteWithItsText();
    void autostartSwitchesTheEntry();
    void updaterReportsAnUnreadableManifest();
    void fetchStreamsToQml();
    void refusesPathsOutsideTheScope();
    void refusesUrlsOutsideTheAllowlist();
    void refusesEveryCallFromAPageNotBuiltIn();
    void pathsPickedInDialogsBecomeReachable();

private:
    QObject *load(const QByteArray &qml);

    QTemporaryDir m_dir;
    // Declared before m_host, which is given its address: members are destroyed in reverse order,
    // so the manager is still there while the host is torn down.
    QNetworkAccessManager m_network;
    std::unique_ptr<Host> m_host;
    QQmlEngine m_engine;
    ScriptedHttpServer m_server;
};

void HostTest::initTestCase() {
    // The variables have to be in place before the context and the host are built below. This one
    // keeps the autostart entry inside the temporary folder instead of the user's own
    // configuration.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    // The file scope is the home folder; the service the one scripted server.
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("YUNQUE_CENTRAL_URL", m_server.url("").toString().toUtf8());
    // This address yields no usable manifest, which the updater test relies on.
    qputenv("YUNQUE_UPDATE_MANIFEST_URL", m_server.url("/missing").toString().toUtf8());
    const Result<AppContext> context = AppContext::build();
    QVERIFY(context.ok());
    // This is the object the pages reach as Host: setting its page origin later changes what they
    // may do. It is therefore made before a page is loaded.
    m_host = std::make_unique<Host>(context.value(), &m_network);
    m_engine.addImportPath("qrc:/");
}

// Puts the two imports in front, so a caller passes just the root object; line numbers in QML
// errors count those two lines as well. When the snippet does not compile, its errors are printed
// and null is returned, so callers check the result first. A created page has no parent of its
// own, so it is given to the test object, which deletes it at the end.
QObject *HostTest::load(const QByteArray &qml) {
    QQmlComponent component(&m_engine);
    component.setData("import QtQml\nimport Yunque.Shell\n" + qml, QUrl("qrc:/HostTest.qml"));
    QObject *object = component.create();
    if (!object)
        qWarning() << component.errorString();
    if (object)
        object->setParent(this);
    return object;
}

void HostTest::answersTheHostCheckAndVersion() {
    // Bindings are evaluated while the page is created, so both values can be read as soon as
    // load() returns.
    QObject *page = load("QtObject { property bool desktop: Host.isDesktopHost; "
                         "property string version: Host.appVersion }");
    QVERIFY(page);
    QCOMPARE(page->property("desktop").toBool(), true);
    QCOMPARE(page->property("version").toString(), QStringLiteral("0.9.3"));
}

void HostTest::refusesLinksItMayNotOpen() {
    QObject *page = load("QtObject { property string error: Host.openLink('file:///etc/passwd') }");
    QVERIFY(page);
    // openLink() returns its error text directly instead of through a reply. Just the end is
    // compared: the text has to name the refused link.
    QVERIFY(page->property("error").toString().endsWith("file:///etc/passwd"));
}

void HostTest::writesAndReadsFilesThroughReplies() {
    // The read starts inside the handler for the finished write, so it cannot overtake it.
    // readLength begins at -1, which keeps "no answer yet" apart from a file of no bytes.
    QObject *page = load(R"(QtObject {
        property int readLength: -1
        property bool writeDone: false
        function run(path) {
            Host.writeFile(path, "你好").finished.connect(function() {
                writeDone = true
                Host.readFile(path).finished.connect(function(bytes) { readLength = bytes.byteLength })
            })
        }
    })");
    QVERIFY(page);
    const QString path = m_dir.filePath("作品.txt");
    // A QML function without type annotations takes QVariant parameters as seen from C++, so the
    // path is wrapped to match.
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, path));
    // The page receives bytes, not characters: the text has two characters of three bytes each in
    // UTF-8, which makes 6.
    QTRY_COMPARE(page->property("readLength").toInt(), 6);
    QVERIFY(page->property("writeDone").toBool());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("你好"));
}

void HostTest::reportsAFailedWriteWithItsText() {
    QObject *page = load(R"(QtObject {
        property string error
        property bool finished: false
        function run(path) {
            const reply = Host.writeFile(path, "x")
            reply.failed.connect(function(text) { error = text })
            reply.finished.connect(function() { finished = true })
        }
    })");
    QVERIFY(page);
    // The path is inside the home folder and so within the scope; the write fails on disk, because
    // its folder does not exist.
    const QString path = m_dir.filePath("missing/a.txt");
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, path));
    QTRY_VERIFY(!page->property("error").toString().isEmpty());
    QVERIFY(page->property("error").toString().startsWith("无法写入文件 " + path));
    // A reply that failed must not report that it finished as well, or a page would treat the
    // write as done.
    QVERIFY(!page->property("finished").toBool());
}

void HostTest::autostartSwitchesTheEntry() {
    QObject *page = load(R"(QtObject {
        function toggle(on) { return on ? Host.enableAutostart() : Host.disableAutostart() }
        function enabled() { return Host.isAutostartEnabled() }
    })");
    QVERIFY(page);
    // Lies below the XDG_CONFIG_HOME set at the start.
    const QString entry = m_dir.filePath("config/autostart/云雀工坊.desktop");
    QVariant error;
    QVariant enabled;
    // The function runs during this call and its return value is an error text, empty on success,
    // so the entry can be looked for right after it.
    QVERIFY(QMetaObject::invokeMethod(page, "toggle", Q_RETURN_ARG(QVariant, error),
                                      Q_ARG(QVariant, true)));
    QCOMPARE(error.toString(), QString());
    QVERIFY(QFile::exists(entry));
    QVERIFY(QMetaObject::invokeMethod(page, "enabled", Q_RETURN_ARG(QVariant, enabled)));
    QCOMPARE(enabled.toBool(), true);
    QVERIFY(QMetaObject::invokeMethod(page, "toggle", Q_RETURN_ARG(QVariant, error),
                                      Q_ARG(QVariant, false)));
    QCOMPARE(error.toString(), QString());
    // Switching off removes the file instead of marking it as disabled, and the state reported to
    // the page follows.
    QVERIFY(!QFile::exists(entry));
    QVERIFY(QMetaObject::invokeMethod(page, "enabled", Q_RETURN_ARG(QVariant, enabled)));
    QCOMPARE(enabled.toBool(), false);
}

void HostTest::updaterReportsAnUnreadableManifest() {
    // Both calls are made as soon as the page is complete and write to separate properties, so
    // their order does not matter. Installing fails because no update has been found; the check
    // fails on the manifest itself.
    QObject *page = load(R"(QtObject {
        property string checkError
        property string installError
        Component.onCompleted: {
            Host.checkForUpdate().failed.connect(function(text) { checkError = text })
            Host.downloadAndInstall().failed.connect(function(text) { installError = text })
        }
    })");
    QVERIFY(page);
    QTRY_COMPARE(page->property("installError").toString(), QStringLiteral("没有可用的更新"));
    QTRY_COMPARE(page->property("checkError").toString(), QStringLiteral("无法获取有效的版本信息"));
}

void HostTest::fetchStreamsToQml() {
    // The status and headers arrive first, then the body in pieces. The page adds up the pieces,
    // so the test does not depend on how the 25 bytes are split. The header is looked up under its
    // lower-case name.
    QObject *page = load(R"(QtObject {
        property int status: 0
        property string trace
        property int received: 0
        property bool done: false
        function run(url) {
            const fetch = Host.fetch("GET", url, { "X-Token": "abc" })
            fetch.head.connect(function(s, text, finalUrl, headers) { status = s; trace = headers["x-trace"] })
            fetch.chunk.connect(function(bytes) { received += bytes.byteLength })
            fetch.finished.connect(function() { done = true })
        }
    })");
    QVERIFY(page);
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, m_server.url("/stream").toString()));
    QTRY_VERIFY(page->property("done").toBool());
    QCOMPARE(page->property("status").toInt(), 200);
    QCOMPARE(page->property("trace").toString(), QStringLiteral("a, b"));
    QCOMPARE(page->property("received").toInt(), 25);
    // Shows the other direction: the header given by the page reached the server.
    QVERIFY(m_server.lastHead.contains("X-Token: abc"));
}

void HostTest::refusesPathsOutsideTheScope() {
    QObject *page = load(R"(QtObject {
        property string writeError
        property string readError
        function run(path) {
            Host.writeFile(path, "x").failed.connect(function(text) { writeError = text })
            Host.readFile(path).failed.connect(function(text) { readError = text })
        }
    })");
    QVERIFY(page);
    // A second temporary folder, which is not below the first one and so not below home.
    QTemporaryDir outside;
    const QString path = outside.filePath("a.txt");
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, path));
    // A refusal comes through the same failed signal as a disk error, so a page handles both in
    // one place.
    QTRY_COMPARE(page->property("writeError").toString(), "不允许访问的路径：" + path);
    QTRY_COMPARE(page->property("readError").toString(), "不允许访问的路径：" + path);
    QVERIFY(!QFile::exists(path));
    // Both temporary folders lie side by side, so this path goes from home to its parent and down
    // again: /tmp/A/../B/a.txt means /tmp/B/a.txt. It is the file refused above, written so that
    // it starts with the home folder.
    const QString sneaky = m_dir.filePath("../" + QFileInfo(outside.path()).fileName() + "/a.txt");
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, sneaky));
    // The text contains the new path, so the wait cannot be satisfied by the value left from the
    // first run.
    QTRY_COMPARE(page->property("writeError").toString(), "不允许访问的路径：" + sneaky);
    QVERIFY(!QFile::exists(path));
    // The service stays usable for allowed paths.
    QVERIFY(m_host->fileScope().check(m_dir.filePath("b.txt")).ok());
}

void HostTest::refusesUrlsOutsideTheAllowlist() {
    QObject *page = load(R"(QtObject {
        property string error
        property bool headSeen: false
        function run(url) {
            const fetch = Host.fetch("GET", url)
            fetch.head.connect(function() { headSeen = true })
            fetch.failed.connect(function(text) { error = text })
        }
    })");
    QVERIFY(page);
    // Same port and path as the streaming test, which succeeds. Just the host name differs, so the
    // address is judged as it is written, not by the machine it leads to.
    const QString elsewhere =
        "http://localhost:" + QString::number(m_server.url("").port()) + "/stream";
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, elsewhere));
    QTRY_COMPARE(page->property("error").toString(), "不允许访问的网址：" + elsewhere);
    // No head was seen, so the page was refused before a response reached it.
    QVERIFY(!page->property("headSeen").toBool());
}

void HostTest::refusesEveryCallFromAPageNotBuiltIn() {
    // The host decides by the origin it is told here: a page from a file address may call neither
    // of the two operations below.
    m_host->setPageOrigin({"main", QUrl("file:///tmp/page.qml")});
    QObject *page = load(R"(QtObject {
        property string writeError
        property string linkError
        function run(path) {
            Host.writeFile(path, "x").failed.connect(function(text) { writeError = text })
            linkError = Host.openLink("https://example.com")
        }
    })");
    QVERIFY(page);
    // This path is inside home and would pass the file scope, so the refusal must come from the
    // page's origin.
    const QString path = m_dir.filePath("from-outside.txt");
    QMetaObject::invokeMethod(page, "run", Q_ARG(QVariant, path));
    // The text names the operation and not the path. The write reports it through its reply, the
    // link through its return value.
    QTRY_COMPARE(page->property("writeError").toString(),
                 QStringLiteral("不允许页面调用的操作：file.writeFile"));
    QCOMPARE(page->property("linkError").toString(),
             QStringLiteral("不允许页面调用的操作：link.open"));
    QVERIFY(!QFile::exists(path));
    // The host is shared, so without a built-in origin again the pages of later tests would be
    // refused.
    m_host->setPageOrigin({"main", QUrl("qrc:/Yunque/App/Main.qml")});
}

void HostTest::pathsPickedInDialogsBecomeReachable() {
    // error starts as "pending", which is neither the empty text of a success nor a refusal, so
    // the test can tell when an answer has come.
    QObject *page = load(R"(QtObject {
        property var picked
        property string error: "pending"
        function save() { Host.saveDialog({}).finished.connect(function(path) { picked = path }) }
        function openFolder() {
            Host.openDialog({ directory: true }).finished.connect(function(path) { picked = path })
        }
        function write(path) {
            error = "pending"
            const reply = Host.writeFile(path, "x")
            reply.finished.connect(function() { error = "" })
            reply.failed.connect(function(text) { error = text })
        }
    })");
    QVERIFY(page);
    // Plays the user: waits until a file dialog is visible, selects the path and accepts. The
    // search runs again on each retry, since the dialog appears some time after the page asked for
    // it.
    const auto pick = [](const QString &path) {
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *found = qobject_cast<QFileDialog *>(widget); found && found->isVisible())
                    dialog = found;
            }
            return dialog != nullptr;
        }());
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    };
    // Gives the outcome of one write as text: empty when it worked, the refusal when it did not,
    // and "no answer" when the wait runs out. The page sets "pending" again at each start, so an
    // earlier outcome is not read twice.
    const auto written = [&](const QString &path) {
        QMetaObject::invokeMethod(page, "write", Q_ARG(QVariant, path));
        if (!QTest::qWaitFor([&] { return page->property("error").toString() != "pending"; }))
            return QStringLiteral("no answer");
        return page->property("error").toString();
    };

    // Outside the home folder: refused until the user picks it in the save dialog.
    QTemporaryDir other;
    const QString target = other.filePath("作品.png");
    QCOMPARE(written(target), "不允许访问的路径：" + target);
    QMetaObject::invokeMethod(page, "save");
    pick(target);
    // Waits for the page to hold the path, as a real page would before it writes there.
    QTRY_COMPARE(page->property("picked").toString(), target);
    QCOMPARE(written(target), QString());
    // Picking a file opens up that file alone: another name in the same folder stays refused.
    QCOMPARE(written(other.filePath("别的.png")),
             "不允许访问的路径：" + other.filePath("别的.png"));

    // A folder picked in the open dialog: its direct entries, not its subfolders.
    QTemporaryDir folder;
    // The subfolder exists, so a write into it could succeed on disk. The refusal below is the
    // scope's and not a missing folder.
    QVERIFY(QDir(folder.path()).mkdir("sub"));
    QMetaObject::invokeMethod(page, "openFolder");
    pick(folder.path());
    // picked still holds the file from before, so matching the folder proves that the second
    // dialog has answered.
    QTRY_COMPARE(page->property("picked").toString(), folder.path());
    QCOMPARE(written(folder.filePath("a.png")), QString());
    QCOMPARE(written(folder.filePath("sub/a.png")),
             "不允许访问的路径：" + folder.filePath("sub/a.png"));
}

// The dialogs are widgets, so this test needs a QApplication too.
QTEST_MAIN(HostTest)
#include "tst_host.moc"
