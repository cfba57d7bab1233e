/*
 * Checks where application state is kept: in the database while it works, and in the key-value
 * store when the database file is unusable. Work is queued on the database, so the tests wait for
 * it to be idle before they look at a result. Each test uses its own file prefix in the shared
 * folder, so a file broken on purpose cannot affect another test.
 */
#include "AppStateStorage.h"
#include "Database.h"
#include "KeyValueStore.h"
#include "SqliteFixtures.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
const QString CanvasKey = QStringLiteral("skyboard:canvas_store");

// Turns the callback of getItem into a return value. It relies on waitForIdle having run the
// callback by the time it returns, since the lambda writes to locals of this function. A missing
// answer ends the program, so it cannot be mistaken for a missing item.
std::optional<QString> readItem(AppStateStorage &storage, Database &database, QObject *context) {
    std::optional<QString> read;
    bool answered = false;
    storage.getItem(CanvasKey, context, [&](std::optional<QString> text) {
        read = std::move(text);
        answered = true;
    });
    database.waitForIdle();
    if (!answered) {
        qFatal("getItem gave no answer");
    }
    return read;
}
} // namespace

class AppStateStorageTest : public QObject {
    Q_OBJECT

private slots:
    void writesGoToTheDatabase();
    void emptyValueReadsAsNothing();
    void brokenDatabaseFallsBackToKeyValueStore();
    void brokenDatabaseRemovesFromKeyValueStore();

private:
    QTemporaryDir m_dir;
};

void AppStateStorageTest::writesGoToTheDatabase() {
    auto settings = KeyValueStore::open(m_dir.filePath(QStringLiteral("a-settings.sqlite")));
    Database database(m_dir.filePath(QStringLiteral("a-skyboard.sqlite")));
    AppStateStorage storage(&database, settings.value().get());

    QVERIFY(!readItem(storage, database, this).has_value());
    storage.setItem(CanvasKey, QStringLiteral("first"));
    // Follows the first write without a wait, so the read below also proves that writes keep their
    // order.
    storage.setItemProduced(CanvasKey, [] { return QStringLiteral("画布"); });
    QCOMPARE(readItem(storage, database, this), QStringLiteral("画布"));
    // A working database leaves no second copy behind in the key-value store.
    QVERIFY(!settings.value()->value(CanvasKey).has_value());

    storage.removeItem(CanvasKey);
    QVERIFY(!readItem(storage, database, this).has_value());
}

void AppStateStorageTest::emptyValueReadsAsNothing() {
    auto settings = KeyValueStore::open(m_dir.filePath(QStringLiteral("e-settings.sqlite")));
    // An older value in the fallback store: it must not reappear when the database holds an empty
    // value for the same key.
    QVERIFY(settings.value()->setValue(CanvasKey, QStringLiteral("stale fallback")).ok());
    Database database(m_dir.filePath(QStringLiteral("e-skyboard.sqlite")));
    AppStateStorage storage(&database, settings.value().get());
    storage.setItem(CanvasKey, QString());
    QVERIFY(!readItem(storage, database, this).has_value());
}

void AppStateStorageTest::brokenDatabaseFallsBackToKeyValueStore() {
    const QString settingsFile = m_dir.filePath(QStringLiteral("f-settings.sqlite"));
    const QString databaseFile = m_dir.filePath(QStringLiteral("f-skyboard.sqlite"));
    SqliteFixtures::writeGarbage(databaseFile);
    const QString envelope = QStringLiteral(R"({"state":{"projects":[]},"version":0})");
    {
        // The inner scope plays the first run. Its end closes both files before the second run
        // opens them.
        auto settings = KeyValueStore::open(settingsFile);
        Database database(databaseFile);
        AppStateStorage storage(&database, settings.value().get());
        storage.setItemProduced(CanvasKey, [envelope] { return envelope; });
        database.waitForIdle();
        QCOMPARE(settings.value()->value(CanvasKey), envelope);
    }
    // The next run, with the database still broken, reads back what was kept.
    auto settings = KeyValueStore::open(settingsFile);
    Database database(databaseFile);
    AppStateStorage storage(&database, settings.value().get());
    QCOMPARE(readItem(storage, database, this), envelope);

    // A value already in the fallback store is replaced by later writes, not just read.
    storage.setItem(CanvasKey, QStringLiteral("second"));
    database.waitForIdle();
    QCOMPARE(settings.value()->value(CanvasKey), QStringLiteral("second"));
}

void AppStateStorageTest::brokenDatabaseRemovesFromKeyValueStore() {
    const QString databaseFile = m_dir.filePath(QStringLiteral("r-skyboard.sqlite"));
    SqliteFixtures::writeGarbage(databaseFile);
    auto settings = KeyValueStore::open(m_dir.filePath(QStringLiteral("r-settings.sqlite")));
    QVERIFY(settings.value()->setValue(CanvasKey, QStringLiteral("x")).ok());
    Database database(databaseFile);
    AppStateStorage storage(&database, settings.value().get());
    storage.removeItem(CanvasKey);
    database.waitForIdle();
    // Without the removal reaching the fallback store, the deleted item would come back on the
    // next read.
    QVERIFY(!settings.value()->value(CanvasKey).has_value());
}

QTEST_GUILESS_MAIN(AppStateStorageTest)
#include "tst_app_state_storage.moc"
