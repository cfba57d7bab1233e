/*
 * Checks how the stored theme is read back and written, against a real SQLite file in a temporary
 * directory. A data-driven test puts raw text under the storage key and expects both the static
 * reader and a constructed store to agree on the result. A second test goes the other way: it sets
 * a theme, compares the saved JSON, then reopens the store from the same storage.
 */
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "ThemeStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class ThemeStoreTest : public QObject {
    Q_OBJECT

private:
    // The file lives inside dir, so callers declare dir first: locals are destroyed in reverse
    // order, and the store closes before its directory is removed.
    std::unique_ptr<KeyValueStore> openStore(const QTemporaryDir &dir) {
        auto opened = KeyValueStore::open(dir.filePath("settings.sqlite"));
        if (!opened.ok())
            qFatal("cannot open the key-value store: %s", qPrintable(opened.error()));
        return opened.takeValue();
    }

private slots:
    void restoresStoredTheme_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");

        // A null QString means that no value is written at all, which isNull() detects below; an
        // empty string would still be stored.
        QTest::newRow("nothing stored") << QString() << "dark";
        QTest::newRow("light") << R"({"state":{"theme":"light"},"version":0})"
                               << "light";
        QTest::newRow("dark") << R"({"state":{"theme":"dark"},"version":0})"
                              << "dark";
        QTest::newRow("unknown theme") << R"({"state":{"theme":"blue"},"version":0})"
                                       << "dark";
        QTest::newRow("not json") << "{not json"
                                  << "dark";
        QTest::newRow("empty object") << "{}"
                                      << "dark";
        QTest::newRow("other version") << R"({"state":{"theme":"light"},"version":1})"
                                       << "dark";
        QTest::newRow("state not an object") << R"({"state":"light","version":0})"
                                             << "dark";
        QTest::newRow("theme not text") << R"({"state":{"theme":1},"version":0})"
                                        << "dark";
    }

    void restoresStoredTheme() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        auto store = openStore(dir);
        if (!stored.isNull())
            QVERIFY(store->setValue(ThemeStore::storageKey, stored).ok());

        QCOMPARE(ThemeStore::readStoredTheme(*store), expected);
        KeyValueStateStorage storage(store.get());
        ThemeStore theme(&storage);
        QCOMPARE(theme.theme(), expected);
    }

    void writesTheEnvelopeOnChange() {
        QTemporaryDir dir;
        auto store = openStore(dir);
        KeyValueStateStorage storage(store.get());
        {
            // The inner scope destroys this store before the saved text is read, so the reopened
            // one below can get "light" only through storage.
            ThemeStore theme(&storage);
            theme.setTheme("light");
        }
        const QJsonObject written =
            QJsonDocument::fromJson(store->value(ThemeStore::storageKey)->toUtf8()).object();
        QCOMPARE(written,
                 (QJsonObject{{"state", QJsonObject{{"theme", "light"}}}, {"version", 0}}));

        ThemeStore reopened(&storage);
        QCOMPARE(reopened.theme(), QStringLiteral("light"));
        // An unknown name is not rejected but becomes "dark", in memory and in storage alike.
        reopened.setTheme("sepia");
        QCOMPARE(reopened.theme(), QStringLiteral("dark"));
        QCOMPARE(ThemeStore::readStoredTheme(*store), QStringLiteral("dark"));
    }
};

QTEST_GUILESS_MAIN(ThemeStoreTest)
#include "tst_themestore.moc"
