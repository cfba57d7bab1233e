/*
 * Exercises a key-value store kept in an SQLite file, using real files in a temporary folder.
 * Tests of persistence close the store before they open the same path again, so what they read
 * then comes from the file and not from memory. Failures are provoked by putting garbage, a folder
 * or another connection's lock in the way, and are expected as results with an error text. The
 * slots share one folder, so each test case uses a file name of its own.
 */
#include "KeyValueStore.h"
#include "SqliteFixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class KeyValueStoreTest : public QObject {
    Q_OBJECT

private slots:
    // Also creates the folder of a first start.
    void valuesSurviveReopening();
    void removedKeyStaysRemovedAfterReopening();
    void brokenFileFailsToOpen_data();
    void brokenFileFailsToOpen();
    void failedWriteLeavesValueUnchanged();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void KeyValueStoreTest::valuesSurviveReopening() {
    const QString file = path(QStringLiteral("first/start/settings.sqlite"));
    // The store must hand this back character for character; it is compared as plain text, not as
    // parsed JSON.
    const QString envelope = QStringLiteral(R"({"state":{"theme":"dark"},"version":0})");
    {
        auto opened = KeyValueStore::open(file);
        QVERIFY2(opened.ok(), qPrintable(opened.error()));
        auto &store = *opened.value();
        // A key never written reads as no value at all, which differs from the empty string stored
        // further down.
        QVERIFY(!store.value(QStringLiteral("skyboard:theme_store")).has_value());
        QVERIFY(store.setValue(QStringLiteral("skyboard:theme_store"), QStringLiteral("old")).ok());
        QVERIFY(store.setValue(QStringLiteral("skyboard:theme_store"), envelope).ok());
        QVERIFY(store.setValue(QStringLiteral("空值"), QString()).ok());
        QCOMPARE(store.value(QStringLiteral("skyboard:theme_store")), envelope);
    }
    auto reopened = KeyValueStore::open(file);
    QVERIFY2(reopened.ok(), qPrintable(reopened.error()));
    auto &store = *reopened.value();
    QCOMPARE(store.value(QStringLiteral("skyboard:theme_store")), envelope);
    QCOMPARE(store.value(QStringLiteral("空值")), QString());
    QStringList keys = store.keys();
    // The order of keys() is not part of the check. Sorted, the ASCII key comes before the Chinese
    // one, and the key written twice is listed once.
    keys.sort();
    QCOMPARE(keys, QStringList({QStringLiteral("skyboard:theme_store"), QStringLiteral("空值")}));
}

void KeyValueStoreTest::removedKeyStaysRemovedAfterReopening() {
    const QString file = path(QStringLiteral("remove.sqlite"));
    {
        auto store = KeyValueStore::open(file).takeValue();
        QVERIFY(store->setValue(QStringLiteral("yunque:auth"), QStringLiteral("{}")).ok());
        QVERIFY(store->setValue(QStringLiteral("keep"), QStringLiteral("1")).ok());
        QVERIFY(store->remove(QStringLiteral("yunque:auth")).ok());
        // Removing a key that was never set counts as success.
        QVERIFY(store->remove(QStringLiteral("never-set")).ok());
        QVERIFY(!store->value(QStringLiteral("yunque:auth")).has_value());
    }
    auto store = KeyValueStore::open(file).takeValue();
    QVERIFY(!store->value(QStringLiteral("yunque:auth")).has_value());
    QCOMPARE(store->value(QStringLiteral("keep")), QStringLiteral("1"));
}

void KeyValueStoreTest::brokenFileFailsToOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a database") << QStringLiteral("garbage");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("held by another connection") << QStringLiteral("locked");
    QTest::newRow("parent is a file") << QStringLiteral("file-as-parent");
}

void KeyValueStoreTest::brokenFileFailsToOpen() {
    QFETCH(QString, kind);
    QString file = path(kind + QStringLiteral(".sqlite"));
    // Declared outside the branches so that the lock lasts until open() has run; for the other
    // kinds it stays null.
    std::unique_ptr<SqliteFixtures::ExclusiveHolder> holder;
    if (kind == QLatin1String("garbage")) {
        SqliteFixtures::writeGarbage(file);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(kind + QStringLiteral(".sqlite")));
    } else if (kind == QLatin1String("locked")) {
        holder = std::make_unique<SqliteFixtures::ExclusiveHolder>(file);
    } else {
        // A plain file now sits where the parent folder would have to be, so open() cannot create
        // that folder.
        SqliteFixtures::writeGarbage(path(kind));
        file = path(kind + QStringLiteral("/settings.sqlite"));
    }

    const auto opened = KeyValueStore::open(file);
    QVERIFY(!opened.ok());
    QVERIFY2(opened.error().startsWith(QStringLiteral("无法打开本地设置")),
             qPrintable(opened.error()));
}

void KeyValueStoreTest::failedWriteLeavesValueUnchanged() {
    const QString file = path(QStringLiteral("busy.sqlite"));
    auto store = KeyValueStore::open(file).takeValue();
    QVERIFY(store->setValue(QStringLiteral("k"), QStringLiteral("committed")).ok());
    {
        SqliteFixtures::WriteLockHolder lock(file);
        const Result<void> written = store->setValue(QStringLiteral("k"), QStringLiteral("lost"));
        QVERIFY(!written.ok());
        QVERIFY2(written.error().startsWith(QStringLiteral("保存本地设置失败")),
                 qPrintable(written.error()));
        // Removing is a write too, so the same lock has to stop it.
        QVERIFY(!store->remove(QStringLiteral("k")).ok());
    }
    QCOMPARE(store->value(QStringLiteral("k")), QStringLiteral("committed"));
    // Closes the first store, so the last check reads only what reached the file.
    store.reset();
    QCOMPARE(KeyValueStore::open(file).takeValue()->value(QStringLiteral("k")),
             QStringLiteral("committed"));
}

QTEST_GUILESS_MAIN(KeyValueStoreTest)
#include "tst_key_value_store.moc"
