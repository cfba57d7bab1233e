/*
 * Checks which paths a file scope lets through, against a real folder tree with symbolic links.
 * The tree is built once and shared, while scopes are made fresh, so nothing allowed in one case
 * carries over to another. The table asks a new scope about each row; the last two cases keep one
 * scope and widen it by hand, using folders they add outside both home and the download folder.
 */
#include "FileScope.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A small tree under a temporary root:
//   home/me/                 the user's home, with docs/, .ssh/id and links
//   home/me/out -> etc       a folder link leading out of home
//   home/me/passwd -> etc/passwd, home/me/dangling -> nowhere/x, home/me/inner -> home/me/docs
//   home/me2/, home/other/   other users' folders
//   dl/                      the download folder, outside home
//   etc/passwd               outside everything
class FileScopeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void matchesOnlyInsideHomeAndDownloads_data();
    void matchesOnlyInsideHomeAndDownloads();
    void refusalNamesThePathAsGiven();
    void savedFileIsAllowedAloneUntilTheScopeEnds();
    void openedFolderAllowsItsDirectEntriesOnly();

private:
    // Joins the name to the root without cleaning it, so ".." and "." reach the scope as written.
    // QTemporaryDir refuses absolute names, which is why the "!" rows do not pass through here.
    QString at(const QString &relative) const { return m_root.filePath(relative); }
    FileScope scope() const { return FileScope(at("home/me"), at("dl")); }

    QTemporaryDir m_root;
};

void FileScopeTest::initTestCase() {
    QVERIFY(m_root.isValid());
    for (const char *folder :
         {"home/me/docs", "home/me/.ssh", "home/me2", "home/other", "dl", "etc"})
        QVERIFY(QDir(m_root.path()).mkpath(folder));
    for (const char *file : {"etc/passwd", "home/me/.ssh/id", "home/other/notes.txt"}) {
        QFile f(at(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // QFile::link() takes the target first and the name of the link second.
    QVERIFY(QFile::link(at("etc"), at("home/me/out")));
    QVERIFY(QFile::link(at("etc/passwd"), at("home/me/passwd")));
    QVERIFY(QFile::link(at("nowhere/x"), at("home/me/dangling")));
    QVERIFY(QFile::link(at("home/me/docs"), at("home/me/inner")));
}

void FileScopeTest::matchesOnlyInsideHomeAndDownloads_data() {
    QTest::addColumn<QString>("path"); // relative to the root unless it starts with "!"
    QTest::addColumn<bool>("allowed");
    QTest::newRow("home itself") << "home/me" << true;
    QTest::newRow("file in home") << "home/me/作品.png" << true;
    // docs/a and docs/a/b do not exist. A path for a new file has to be judged although its last
    // parts cannot be resolved on disk.
    QTest::newRow("new file deep in home") << "home/me/docs/a/b/c.png" << true;
    QTest::newRow("download folder") << "dl/board.zip" << true;
    QTest::newRow("dot-dot staying inside") << "home/me/docs/../c.txt" << true;
    QTest::newRow("link staying inside") << "home/me/inner/x.txt" << true;
    QTest::newRow("dot segments") << "home/me/./docs/./x.txt" << true;
    QTest::newRow("another user's folder") << "home/other/notes.txt" << false;
    // Comparing the text alone would let this pass, since "home/me2" starts with "home/me". The
    // match has to end at a folder boundary.
    QTest::newRow("name sharing home's prefix") << "home/me2/x.txt" << false;
    QTest::newRow("dot-dot to another user") << "home/me/../other/notes.txt" << false;
    // Two steps up from docs lead to home, so the path means home/other/x although it starts
    // inside home/me.
    QTest::newRow("dot-dot twice out") << "home/me/docs/../../other/x" << false;
    // Two steps reach the temporary root and the others climb above it. At the top of the file
    // system further steps stay where they are.
    QTest::newRow("dot-dot past the root") << "home/me/../../../../../etc/passwd" << false;
    QTest::newRow("parent of home") << "home" << false;
    QTest::newRow("outside everything") << "etc/passwd" << false;
    // As text this path is inside home; just following the link shows that it means etc/passwd.
    QTest::newRow("folder link out of home") << "home/me/out/passwd" << false;
    QTest::newRow("file link out of home") << "home/me/passwd" << false;
    // The target is missing, but it would lie outside home, so a link has to be followed even when
    // nothing exists at its end.
    QTest::newRow("dangling link") << "home/me/dangling" << false;
    // Being inside home is not enough: a name with a leading dot is refused, whether it is a
    // folder on the way or, as in the next row, the file itself.
    QTest::newRow("hidden folder in home") << "home/me/.ssh/id" << false;
    QTest::newRow("hidden file in home") << "home/me/.bashrc" << false;
    QTest::newRow("relative path") << "!home/me/a.png" << false;
    QTest::newRow("empty path") << "!" << false;
    QTest::newRow("system file") << "!/etc/passwd" << false;
}

void FileScopeTest::matchesOnlyInsideHomeAndDownloads() {
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    // A leading "!" marks a path to pass as it stands: "!/etc/passwd" becomes "/etc/passwd", and
    // "!" alone becomes the empty path.
    const QString full = path.startsWith('!') ? path.mid(1) : at(path);
    const Result<void> checked = scope().check(full);
    QVERIFY2(checked.ok() == allowed, qPrintable(full));
}

void FileScopeTest::refusalNamesThePathAsGiven() {
    const QString path = at("home/me/../other/notes.txt");
    const Result<void> checked = scope().check(path);
    QVERIFY(!checked.ok());
    // The text keeps the ".." the caller wrote, not the resolved path.
    QCOMPARE(checked.error(), QStringLiteral("不允许访问的路径：") + path);
}

void FileScopeTest::savedFileIsAllowedAloneUntilTheScopeEnds() {
    FileScope picked = scope();
    QVERIFY(QDir(m_root.path()).mkpath("media"));
    // media lies outside both roots, so this refusal shows that the later success comes from
    // allowFile() alone.
    QVERIFY(!picked.check(at("media/作品.png")).ok());
    // The file does not exist yet: a path can be allowed before anything is written to it.
    picked.allowFile(at("media/作品.png"));
    QVERIFY(picked.check(at("media/作品.png")).ok());
    QVERIFY(picked.check(at("media/./作品.png")).ok());
    QVERIFY(!picked.check(at("media/other.png")).ok());
    // The allowance is for one exact path, not for what might lie below it.
    QVERIFY(!picked.check(at("media/作品.png/x")).ok());
    // A fresh scope (the next run) has forgotten it.
    QVERIFY(!scope().check(at("media/作品.png")).ok());
}

void FileScopeTest::openedFolderAllowsItsDirectEntriesOnly() {
    FileScope picked = scope();
    QVERIFY(QDir(m_root.path()).mkpath("shared/sub"));
    picked.allowFolderEntries(at("shared"));
    QVERIFY(picked.check(at("shared")).ok());
    QVERIFY(picked.check(at("shared/a.png")).ok());
    // One level down is allowed, two levels are not. The checks after it show that hidden names
    // stay refused in an opened folder, and that ".." is resolved before the parent is compared.
    QVERIFY(!picked.check(at("shared/sub/a.png")).ok());
    QVERIFY(!picked.check(at("shared/.hidden")).ok());
    QVERIFY(!picked.check(at("shared/../etc/passwd")).ok());
}

QTEST_GUILESS_MAIN(FileScopeTest)
#include "tst_file_scope.moc"
