/*
 * Runs the program's permission table against rows of window, page address, operation and expected
 * error text. A granted row expects success with an empty error; a refused row pins the full
 * message, so a change of wording fails here too. Several rows repeat a granted operation with
 * another window or page, which shows that all three inputs decide the answer.
 */
#include "PermissionTable.h"

#include <QTest>

class PermissionTableTest : public QObject {
    Q_OBJECT
private slots:
    void grantsTheTableToBuiltInPagesOfMainOnly_data();
    void grantsTheTableToBuiltInPagesOfMainOnly();
};

void PermissionTableTest::grantsTheTableToBuiltInPagesOfMainOnly_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("error"); // empty: granted
    const QString main = QStringLiteral("main");
    const QString builtIn = QStringLiteral("qrc:/Yunque/App/Main.qml");
    QTest::newRow("write a whole file") << main << builtIn << "file.writeFile"
                                        << "";
    QTest::newRow("fetch") << main << builtIn << "http.fetch"
                           << "";
    QTest::newRow("update") << main << builtIn << "updater.downloadAndInstall"
                            << "";
    QTest::newRow("restart") << main << builtIn << "process.restart"
                             << "";
    // The next four operations get the not-allowed message even for the built-in page in main:
    // being known to the table is not the same as being granted.
    QTest::newRow("message box") << main << builtIn << "dialog.message"
                                 << "不允许页面调用的操作：dialog.message";
    QTest::newRow("remove a path") << main << builtIn << "file.remove"
                                   << "不允许页面调用的操作：file.remove";
    QTest::newRow("spawn a program") << main << builtIn << "process.spawn"
                                     << "不允许页面调用的操作：process.spawn";
    QTest::newRow("show a window") << main << builtIn << "window.show"
                                   << "不允许页面调用的操作：window.show";
    // A name the table does not know gets its own message, which tells a misspelt operation from a
    // refused one.
    QTest::newRow("unknown operation") << main << builtIn << "shell.execute"
                                       << "没有这个操作：shell.execute";
    // file.writeFile is granted in the first row, so here the refusal can come only from the
    // window, and in the next row only from the page address.
    QTest::newRow("other window") << "settings" << builtIn << "file.writeFile"
                                  << "不允许页面调用的操作：file.writeFile";
    QTest::newRow("page from disk") << main << "file:///tmp/page.qml"
                                    << "file.writeFile"
                                    << "不允许页面调用的操作：file.writeFile";
    QTest::newRow("page from the web") << main << "https://evil.example/page.qml"
                                       << "link.open"
                                       << "不允许页面调用的操作：link.open";
}

void PermissionTableTest::grantsTheTableToBuiltInPagesOfMainOnly() {
    QFETCH(QString, window);
    QFETCH(QString, page);
    QFETCH(QString, operation);
    QFETCH(QString, error);
    const Result<void> checked = PermissionTable::program().check({window, QUrl(page)}, operation);
    QCOMPARE(checked.error(), error.isEmpty() ? QString() : error);
    QCOMPARE(checked.ok(), error.isEmpty());
}

QTEST_GUILESS_MAIN(PermissionTableTest)
#include "tst_permission_table.moc"
