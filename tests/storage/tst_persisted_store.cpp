/*
 * Checks how chosen fields of a JSON state object are saved as enveloped text and merged back into
 * the live state. A test sets up a storage, a state object and a pair of callbacks that read and
 * replace that state, then hands them to a PersistedStore and calls `restore()` or `write()`. With
 * the recording storage the result can be compared as soon as the call returns, while the
 * database-backed storage answers through the event loop. The options hold a raw storage pointer
 * and the callbacks refer to the state object, so both are declared before the store and outlive
 * it.
 */
#include "AppStateStorage.h"
#include "Database.h"
#include "KeyValueStore.h"
#include "PersistedStore.h"
#include "RecordingStateStorage.h"
#include "StoreEnvelope.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString Key = QStringLiteral("yunque:auth");

// A small store in the shape of the sign-in store: `user` and `isAuthenticated` are persisted,
// `token` is not.
struct SignInState {
    // These starting values are also what the tests expect when stored text is refused, because
    // `Defaults` is copied from them.
    QJsonObject state{{QStringLiteral("user"), QJsonValue::Null},
                      {QStringLiteral("isAuthenticated"), false},
                      {QStringLiteral("token"), QString()}};
    int afterRestoreRuns = 0;

    // The `afterRestore` callback captures `this`, so the SignInState has to stay in place for as
    // long as the store built from these options.
    PersistedStoreOptions options(StateStorage *storage) {
        PersistedStoreOptions options;
        options.key = Key;
        options.storage = storage;
        options.fields = {QStringLiteral("user"), QStringLiteral("isAuthenticated")};
        options.afterRestore = [this] { ++afterRestoreRuns; };
        return options;
    }
    // Returns a copy of the state as it is at the moment of the call, so changes made after the
    // store was constructed still reach a later `write()`.
    std::function<QJsonObject()> reader() {
        return [this] { return state; };
    }
    // Replaces the whole object instead of merging, so `next` must already carry the fields that
    // are not persisted, or `token` would be lost on restore.
    std::function<void(const QJsonObject &)> applier() {
        return [this](const QJsonObject &next) { state = next; };
    }
};

const QJsonObject Defaults = SignInState().state;
} // namespace

class PersistedStoreTest : public QObject {
    Q_OBJECT

private slots:
    void envelopeText();
    void restore_data();
    void restore();
    void ownMergeRuleReplacesShallowMerge();
    void writeStoresOnlyPersistedFields();
    void restoreFromDatabaseArrivesLater();
};

void PersistedStoreTest::envelopeText() {
    // Comparing the exact text pins the compact form and the version number 0, not just the parsed
    // content.
    QCOMPARE(StoreEnvelope::wrap({{QStringLiteral("theme"), QStringLiteral("dark")}}),
             QStringLiteral(R"({"state":{"theme":"dark"},"version":0})"));
}

void PersistedStoreTest::restore_data() {
    // An empty optional means the key is absent from storage, which is a different case from
    // stored text such as `{}`.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QJsonObject>("expected");

    const QJsonObject user{{QStringLiteral("username"), QStringLiteral("lin")}};
    // Starts from the defaults so that `token`, which the envelope does not carry, is expected to
    // survive the merge.
    QJsonObject signedIn = Defaults;
    signedIn.insert(QStringLiteral("user"), user);
    signedIn.insert(QStringLiteral("isAuthenticated"), true);
    QJsonObject onlyFlag = Defaults;
    onlyFlag.insert(QStringLiteral("isAuthenticated"), true);

    QTest::newRow("nothing stored") << std::optional<QString>() << Defaults;
    QTest::newRow("empty object") << std::optional<QString>(QStringLiteral("{}")) << Defaults;
    QTest::newRow("not JSON") << std::optional<QString>(QStringLiteral("{\"state\":")) << Defaults;
    QTest::newRow("JSON array") << std::optional<QString>(QStringLiteral("[1]")) << Defaults;
    // The numeric version 1 differs from the 0 that `wrap` writes, so the otherwise usable flag is
    // dropped with the rest of the state.
    QTest::newRow("other version") << std::optional<QString>(QStringLiteral(
                                          R"({"state":{"isAuthenticated":true},"version":1})"))
                                   << Defaults;
    QTest::newRow("state not an object")
        << std::optional<QString>(QStringLiteral(R"({"state":"x","version":0})")) << Defaults;
    QTest::newRow("signed in") << std::optional<QString>(StoreEnvelope::wrap(
                                      {{QStringLiteral("user"), user},
                                       {QStringLiteral("isAuthenticated"), true}}))
                               << signedIn;
    // A version that is not a number does not count as a mismatch: the flag is still restored,
    // just as in the next row, where the version is absent.
    QTest::newRow("version as text is no number")
        << std::optional<QString>(
               QStringLiteral(R"({"state":{"isAuthenticated":true},"version":"7"})"))
        << onlyFlag;
    QTest::newRow("no version") << std::optional<QString>(
                                       QStringLiteral(R"({"state":{"isAuthenticated":true}})"))
                                << onlyFlag;
    // Both `token`, which exists in the state, and `extra`, which does not, are missing from
    // `fields`, so neither may change the result.
    QTest::newRow("fields that are not persisted are ignored")
        << std::optional<QString>(QStringLiteral(
               R"({"state":{"isAuthenticated":true,"token":"leaked","extra":1},"version":0})"))
        << onlyFlag;
}

void PersistedStoreTest::restore() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QJsonObject, expected);
    RecordingStateStorage storage;
    if (stored) {
        storage.items.insert(Key, *stored);
    }
    SignInState store;
    PersistedStore persisted(store.options(&storage), store.reader(), store.applier());
    persisted.restore();
    // There is no wait before this comparison, so the state must have been applied inside
    // `restore()`.
    QCOMPARE(store.state, expected);
    // The callback is due exactly once in every row, also when nothing was stored or the text was
    // refused.
    QCOMPARE(store.afterRestoreRuns, 1);
}

void PersistedStoreTest::ownMergeRuleReplacesShallowMerge() {
    RecordingStateStorage storage;
    storage.items.insert(Key, QStringLiteral(R"({"state":{"user":{"a":1}},"version":0})"));
    SignInState store;
    PersistedStoreOptions options = store.options(&storage);
    QJsonObject seenPersisted;
    options.merge = [&seenPersisted](const QJsonObject &current, const QJsonObject &persisted) {
        seenPersisted = persisted;
        QJsonObject merged = current;
        merged.insert(QStringLiteral("token"), QStringLiteral("from merge"));
        return merged;
    };
    PersistedStore persisted(options, store.reader(), store.applier());
    persisted.restore();
    QCOMPARE(store.state.value(QStringLiteral("token")).toString(), QStringLiteral("from merge"));
    // The merge rule returns `current` plus a token and ignores `persisted`, so a `user` object
    // here would mean the shallow merge had run as well.
    QVERIFY(store.state.value(QStringLiteral("user")).isNull());
    // The rule receives just what was stored: `isAuthenticated` is a persisted field, but it is
    // absent from the text and is not filled in.
    QCOMPARE(seenPersisted, QJsonObject({{QStringLiteral("user"), QJsonObject{{"a", 1}}}}));
}

void PersistedStoreTest::writeStoresOnlyPersistedFields() {
    RecordingStateStorage storage;
    SignInState store;
    PersistedStore persisted(store.options(&storage), store.reader(), store.applier());
    store.state.insert(QStringLiteral("isAuthenticated"), true);
    store.state.insert(QStringLiteral("token"), QStringLiteral("secret"));
    persisted.write();

    QCOMPARE(storage.writes.size(), 1);
    // QJsonObject keeps its keys sorted, which puts `isAuthenticated` before `user` whatever the
    // order in `fields`. The changed token does not appear.
    QCOMPARE(storage.writes.first().value,
             QStringLiteral(R"({"state":{"isAuthenticated":true,"user":null},"version":0})"));
}

void PersistedStoreTest::restoreFromDatabaseArrivesLater() {
    QTemporaryDir dir;
    auto settings = KeyValueStore::open(dir.filePath(QStringLiteral("settings.sqlite")));
    Database database(dir.filePath(QStringLiteral("skyboard.sqlite")));
    // The storage works on raw pointers to the database and the settings store, so both are
    // declared earlier and are destroyed after it.
    AppStateStorage storage(&database, settings.value().get());
    const QJsonArray assets{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")}}};
    storage.setItem(QStringLiteral("skyboard:asset_store"),
                    StoreEnvelope::wrap({{QStringLiteral("assets"), assets}}));

    QJsonObject state{{QStringLiteral("assets"), QJsonArray()},
                      {QStringLiteral("hydrated"), false}};
    PersistedStoreOptions options;
    options.key = QStringLiteral("skyboard:asset_store");
    options.storage = &storage;
    options.fields = {QStringLiteral("assets")};
    options.afterRestore = [&state] { state.insert(QStringLiteral("hydrated"), true); };
    PersistedStore persisted(
        options, [&state] { return state; }, [&state](const QJsonObject &next) { state = next; });
    persisted.restore();
    // Still false right after the call, since the answer has not been delivered yet. The next line
    // runs the event loop until it is.
    QCOMPARE(state.value(QStringLiteral("hydrated")).toBool(), false);
    QTRY_COMPARE(state.value(QStringLiteral("hydrated")).toBool(), true);
    // Checked without another wait: by the time `afterRestore` sets the flag, the restored assets
    // must already be in the state.
    QCOMPARE(state.value(QStringLiteral("assets")).toArray(), assets);
}

// The tests use no GUI types, so a core application is enough. It supplies the event loop that the
// database restore depends on.
QTEST_GUILESS_MAIN(PersistedStoreTest)
#include "tst_persisted_store.moc"
