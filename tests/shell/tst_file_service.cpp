/*
 * Checks reading and writing of whole files in two forms: static functions that return their
 * result directly, and service methods that answer later through a callback tied to a context
 * object. The service can be given a gate, which is asked about a path and may refuse it. The
 * helpers go to the disk through QFile alone, so what was written is judged without the code under
 * test.
 */
#include "FileService.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {
// A file that cannot be opened and an empty file both give an empty array, so this is compared
// just with contents that are not empty.
QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeRaw(const QString &path, const QByteArray &bytes) {
    // The file is flushed and closed when this local goes out of scope, so the bytes are in place
    // once the helper returns.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class FileServiceTest : public QObject {
    Q_OBJECT
private slots:
    void writesAndReadsBackWholeFiles();
    void replacesAnExistingFileWithoutLeavingTemporaries();
    void failedWriteKeepsTheOldFileAndNamesThePath_data();
    void failedWriteKeepsTheOldFileAndNamesThePath();
    void readFailureNamesThePath_data();
    void readFailureNamesThePath();
    void gateRefusalTouchesNothing();
    void answersAfterTheCallReturnedAndNotToADeadContext();
};

void FileServiceTest::writesAndReadsBackWholeFiles() {
    QTemporaryDir dir;
    const QString path = dir.filePath("作品 1.png");
    QByteArray bytes(3 * 1024 * 1024, '\0');
    // The cast keeps the low eight bits, so i = 37 gives 259, stored as 3. As 7 and 256 share no
    // factor, every byte value occurs, zero included. Treating the data as text or stopping at a
    // zero byte would show up.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);

    FileService service;
    std::optional<Result<void>> written;
    service.writeFile(path, bytes, this, [&](Result<void> r) { written.emplace(r); });
    QTRY_VERIFY(written);
    QVERIFY2(written->ok(), qPrintable(written->error()));
    // Compared through the helper before the service reads it, so a mistake made alike in writing
    // and reading cannot cancel itself out.
    QCOMPARE(contents(path), bytes);

    std::optional<Result<QByteArray>> read;
    service.readFile(path, this, [&](Result<QByteArray> r) { read.emplace(r); });
    QTRY_VERIFY(read);
    QVERIFY2(read->ok(), qPrintable(read->error()));
    QCOMPARE(read->value(), bytes);

    // No bytes is a valid content: both calls succeed, and the empty result is not taken for an
    // error.
    QVERIFY(FileService::writeWholeFile(dir.filePath("empty"), {}).ok());
    QCOMPARE(FileService::readWholeFile(dir.filePath("empty")).value(), QByteArray());
}

void FileServiceTest::replacesAnExistingFileWithoutLeavingTemporaries() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    // Longer than the new text, so writing over it without cutting it off would leave a tail
    // behind.
    writeRaw(path, "old contents that are longer than the new ones");
    QVERIFY(FileService::writeWholeFile(path, "new").ok());
    QCOMPARE(contents(path), QByteArray("new"));
    // Hidden files are listed too, so a leftover temporary with a leading dot would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

void FileServiceTest::failedWriteKeepsTheOldFileAndNamesThePath_data() {
    QTest::addColumn<QString>("target"); // relative to a temp folder holding "file" and "folder/"
    // The three rows fail for different reasons: the parent is missing, the target is a folder, or
    // a file stands where a folder is needed.
    QTest::newRow("missing folder") << "missing/a.txt";
    QTest::newRow("folder as target") << "folder";
    QTest::newRow("file as folder") << "file/a.txt";
}

void FileServiceTest::failedWriteKeepsTheOldFileAndNamesThePath() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    writeRaw(dir.filePath("file"), "keep me");
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(target);

    const Result<void> written = FileService::writeWholeFile(path, "new");
    QVERIFY(!written.ok());
    QVERIFY2(written.error().startsWith("无法写入文件 " + path + "："),
             qPrintable(written.error()));
    // The text must be longer than its fixed part, so a reason really follows the colon.
    QVERIFY2(written.error().size() > QString("无法写入文件 " + path + "：").size(),
             "no system reason");
    QCOMPARE(contents(dir.filePath("file")), QByteArray("keep me"));
    // Shows that the missing folder was not created and that no temporary was left. entryList()
    // sorts by name, so "file" comes before "folder".
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"file", "folder"}));
}

void FileServiceTest::readFailureNamesThePath_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("missing file") << "missing.txt";
    QTest::newRow("folder") << "folder";
}

void FileServiceTest::readFailureNamesThePath() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(target);
    const Result<QByteArray> read = FileService::readWholeFile(path);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().startsWith("无法读取文件 " + path + "："), qPrintable(read.error()));
}

void FileServiceTest::gateRefusalTouchesNothing() {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    writeRaw(path, "old");
    QStringList asked;
    // Notes each path it is asked about and refuses it with its own text, which must reach the
    // caller unchanged.
    FileService service([&](const QString &p) {
        asked << p;
        return Result<void>::failure("forbidden path: " + p);
    });

    std::optional<Result<void>> written;
    service.writeFile(path, "new", this, [&](Result<void> r) { written.emplace(r); });
    std::optional<Result<QByteArray>> read;
    service.readFile(path, this, [&](Result<QByteArray> r) { read.emplace(r); });
    // Both requests are under way together, and their order does not matter here.
    QTRY_VERIFY(written && read);
    QCOMPARE(written->error(), "forbidden path: " + path);
    QCOMPARE(read->error(), "forbidden path: " + path);
    // One question for the write and one for the read, each with the path as it was passed in.
    QCOMPARE(asked, (QStringList{path, path}));
    QCOMPARE(contents(path), QByteArray("old"));
}

void FileServiceTest::answersAfterTheCallReturnedAndNotToADeadContext() {
    QTemporaryDir dir;
    FileService service;
    bool answered = false;
    service.writeFile(dir.filePath("a"), "x", this, [&](Result<void>) { answered = true; });
    // Control has not gone back to the event loop yet, so a callback that had already run must
    // have been called from inside writeFile().
    QVERIFY(!answered);
    QTRY_VERIFY(answered);

    bool deadAnswered = false;
    auto *context = new QObject;
    service.writeFile(dir.filePath("b"), "x", context, [&](Result<void>) { deadAnswered = true; });
    // The context goes away before an answer can be delivered. This drops the answer, not the
    // write, which is checked next.
    delete context;
    // No callback will tell when the write is done, so the file itself is polled.
    QTRY_COMPARE(contents(dir.filePath("b")), QByteArray("x"));
    // The file can be complete before its answer is due, so a late callback gets 50 ms to show
    // itself.
    QTest::qWait(50);
    QVERIFY(!deadAnswered);
}

QTEST_GUILESS_MAIN(FileServiceTest)
#include "tst_file_service.moc"
