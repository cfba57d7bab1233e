/*
 * Checks the configuration store on a real settings file with credentials kept in memory, then the
 * option model that is filled from a configuration. Each case begins with a new file, no
 * credentials and no toasts. A restart of the program is played by building another ConfigStore
 * over the same storage and credentials, so whatever the new one knows must have been saved.
 * Credentials are read and written through the event loop, which is why many checks wait or retry
 * instead of comparing at once.
 */
#include "ConfigStore.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "LaunchAddressImport.h"
#include "MemorySecretStore.h"
#include "ModelOptionsModel.h"
#include "ShownToasts.h"
#include "StoreEnvelope.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The AI configuration store: persisted at every change without its keys, keys joined back
// from the credential store, older records migrated, the direct-connection import, the dialog
// state; and the picker's option model.
class ConfigStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    // Lives as long as the test object, so it outlasts every store built on it. Cases fill and
    // read its entries directly and set locked to play a credential store that refuses access.
    MemorySecretStore m_secrets;

    // Builds a fresh store from what is saved. A case that made an earlier store lets it go out of
    // scope first, so the two never write to the same record side by side.
    std::unique_ptr<ConfigStore> restart() {
        auto store = std::make_unique<ConfigStore>(m_storage.get(), &m_secrets);
        QTest::qWait(5); // the credential store answers on the next turn
        return store;
    }

    // Reads the record past ConfigStore, to show what was really written. A missing or unreadable
    // record gives an empty object, so the comparison in the caller fails instead of the read.
    QJsonObject storedConfig() const {
        const auto state =
            StoreEnvelope::readState(m_values->value(ConfigStore::storageKey).value_or(QString()));
        return state ? state->value("config").toObject() : QJsonObject();
    }

private slots:
    void init() {
        // The folder is shared by all cases, so the previous case's file would still be there. It
        // can be removed because cleanup has closed it.
        QFile::remove(m_dir.filePath("settings.sqlite"));
        auto opened = KeyValueStore::open(m_dir.filePath("settings.sqlite"));
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_secrets.entries.clear();
        m_secrets.locked = false;
        // The toast service is one instance for the whole process; toasts of an earlier case would
        // be counted in this one.
        ToastService::instance()->clear();
    }

    void cleanup() {
        // The storage holds a pointer to the key-value store, so it goes first.
        m_storage.reset();
        m_values.reset();
    }

    void nothingStoredGivesTheDefaults() {
        auto store = restart();
        QCOMPARE(store->config(), AiDefaults::config());
        // Loading alone must not write the defaults out.
        QVERIFY(!m_values->value(ConfigStore::storageKey));
    }

    void everyChangeIsPersistedAndSurvivesARestart() {
        {
            auto store = restart();
            store->updateConfig("imageModel", "default::gpt-5.5");
            store->updateConfig("desktopSavePath", "/home/lark/作品");
            // Checked while the store is still alive, so the value was written at the change and
            // not when the store was destroyed.
            QCOMPARE(storedConfig().value("desktopSavePath").toString(),
                     QStringLiteral("/home/lark/作品"));
        }
        auto store = restart();
        QCOMPARE(store->config().imageModel, QStringLiteral("default::gpt-5.5"));
        QCOMPARE(store->config().desktopSavePath, QStringLiteral("/home/lark/作品"));
        QCOMPARE(store->configMap().value("desktopSavePath").toString(),
                 QStringLiteral("/home/lark/作品"));
    }

    void keysLiveOnlyInTheCredentialStore() {
        {
            auto store = restart();
            store->importDirectConnection(
                {QStringLiteral("https://relay.example/v1"), QStringLiteral("sk-channel-secret")});
            // The key reaches the credential store on a later turn of the event loop, hence the
            // retry. It is kept under two names, one for the channel and one for the legacy single
            // key.
            QTRY_COMPARE(m_secrets.entries.value(ConfigStore::channelKeySecretName("default")),
                         QStringLiteral("sk-channel-secret"));
            QCOMPARE(m_secrets.entries.value(ConfigStore::legacyKeySecretName),
                     QStringLiteral("sk-channel-secret"));
            QCOMPARE(store->config().channels.first().baseUrl,
                     QStringLiteral("https://relay.example/v1"));
            QCOMPARE(store->config().baseUrl, QStringLiteral("https://relay.example/v1"));
            QVERIFY(!store->configMap().contains("apiKey"));
            // Searches the whole map as text, because a key could also sit deeper, inside one of
            // the channels.
            QVERIFY(
                !QJsonDocument::fromVariant(store->configMap()).toJson().contains("sk-channel"));
        }
        QVERIFY(!m_values->value(ConfigStore::storageKey)->contains("sk-channel-secret"));

        auto store = restart();
        // A new store starts with an empty key and fills it in when the credential store has
        // answered.
        QTRY_COMPARE(store->config().channels.first().apiKey, QStringLiteral("sk-channel-secret"));
        QCOMPARE(store->config().apiKey, QStringLiteral("sk-channel-secret"));

        // A key that is cleared leaves the credential store too.
        AiConfig next = store->config();
        // Clearing has to remove the entry, not store an empty text under its name.
        next.channels.first().apiKey.clear();
        store->setConfig(next);
        QTRY_VERIFY(!m_secrets.entries.contains(ConfigStore::channelKeySecretName("default")));
    }

    void importWithoutChannelsCreatesTheDefaultOne() {
        // The record has a channel list that is present but empty, which is a different case from
        // a record with no list.
        QVERIFY(m_values
                    ->setValue(ConfigStore::storageKey,
                               StoreEnvelope::wrap(QJsonObject{
                                   {"config", QJsonObject{{"channels", QJsonArray()}}}}))
                    .ok());
        auto store = restart();
        // An empty stored list still gets a channel from the legacy fields on load.
        QCOMPARE(store->config().channels.size(), 1);
        AiConfig bare = store->config();
        bare.channels.clear();
        store->setConfig(bare);
        // Only a key is given and there is no channel to put it in. The import has to create one,
        // with the default id, name and address around that key.
        store->importDirectConnection({std::nullopt, QStringLiteral("sk-only-key")});
        QCOMPARE(store->config().channels.size(), 1);
        const ModelChannel &channel = store->config().channels.first();
        QCOMPARE(channel.id, QStringLiteral("default"));
        QCOMPARE(channel.name, QStringLiteral("默认渠道"));
        QCOMPARE(channel.baseUrl, AiDefaults::openAiBaseUrl);
        QCOMPARE(channel.apiKey, QStringLiteral("sk-only-key"));
    }

    void aKeyChangedWhileTheStoredOneIsReadWins_data() {
        QTest::addColumn<QString>("newKey");
        QTest::newRow("typed, then cleared") << "";
        QTest::newRow("typed, then replaced") << "sk-newer";
    }

    // The constructor asks for the stored key, but the answer needs the event loop, which does not
    // run before qWait. Both changes are therefore made while "sk-older" is still on its way. In
    // the second row the key goes from "sk-typed" to "sk-newer", and the late answer must not
    // bring "sk-older" back.
    void aKeyChangedWhileTheStoredOneIsReadWins() {
        QFETCH(QString, newKey);
        const QString entry = ConfigStore::channelKeySecretName("default");
        m_secrets.entries.insert(entry, "sk-older");
        ConfigStore store(m_storage.get(), &m_secrets);
        AiConfig next = store.config();
        next.channels.first().apiKey = "sk-typed";
        store.setConfig(next);
        next.channels.first().apiKey = newKey;
        store.setConfig(next);
        QTest::qWait(20);
        QCOMPARE(store.config().channels.first().apiKey, newKey);
        QCOMPARE(m_secrets.entries.value(entry), newKey);
        // Reading an absent entry gives an empty text too, so only this check tells a removed
        // entry from one left empty.
        QCOMPARE(m_secrets.entries.contains(entry), !newKey.isEmpty());
    }

    void keysWrittenInClearByAnOlderVersionMoveToTheCredentialStore() {
        // This record has no channels: its address and key sit at the top level, and loading has
        // to build the first channel from them.
        const QJsonObject old{{"baseUrl", "https://old.example/v1"},
                              {"apiKey", "sk-legacy-clear"},
                              {"models", QJsonArray{"gpt-4o"}},
                              {"model", "gpt-4o"}};
        QVERIFY(m_values->setValue(ConfigStore::storageKey, StoreEnvelope::wrap({{"config", old}}))
                    .ok());
        auto store = restart();
        QCOMPARE(store->config().channels.first().apiKey, QStringLiteral("sk-legacy-clear"));
        // The test has changed nothing since the restart, so the load itself must have rewritten
        // the record without the key.
        QVERIFY(!m_values->value(ConfigStore::storageKey)->contains("sk-legacy-clear"));
        QTRY_COMPARE(m_secrets.entries.value(ConfigStore::channelKeySecretName("default")),
                     QStringLiteral("sk-legacy-clear"));
        QCOMPARE(m_secrets.entries.value(ConfigStore::legacyKeySecretName),
                 QStringLiteral("sk-legacy-clear"));
    }

    void aLockedCredentialStoreLeavesKeysEmptyAndSaysSoOnlyWhenTheUserActs() {
        // The entry exists but cannot be read, so the key looks empty to the store.
        m_secrets.entries.insert(ConfigStore::channelKeySecretName("default"), "sk-x");
        m_secrets.locked = true;
        auto store = restart();
        QCOMPARE(store->config().channels.first().apiKey, QString());
        QCOMPARE(shownToasts(), QStringList());
        store->updateConfig("textModel", "default::claude-4.8-opus");
        QTest::qWait(5);
        QCOMPARE(shownToasts(), QStringList()); // no key was touched
        // An empty key that merely could not be read must not be saved as a cleared one, or an
        // unrelated change would delete the user's key.
        QCOMPARE(m_secrets.entries.value(ConfigStore::channelKeySecretName("default")),
                 QStringLiteral("sk-x"));
        // This does change a key, so the failure has to be reported now. One toast is expected,
        // and its text must not show the key.
        store->importDirectConnection({std::nullopt, QStringLiteral("sk-new")});
        QTRY_COMPARE(shownToasts().size(), 1);
        QVERIFY(shownToasts().first().startsWith("warning: API Key 无法保存到系统凭据存储"));
        QVERIFY(!shownToasts().first().contains("sk-new"));
    }

    void remoteModelsArePersistedAndCounted() {
        auto store = restart();
        const QJsonObject remote{{"llm", QJsonArray{QJsonObject{{"model", "deepseek-chat"}}}}};
        store->applyRemoteModels(remote);
        store->applyRemoteModels(remote);
        QCOMPARE(store->config().configVersion, 2);
        QCOMPARE(storedConfig().value("configVersion").toInt(), 2);
        // The service names the bare model; the configuration puts the channel id in front, so
        // "deepseek-chat" becomes "default::deepseek-chat".
        QCOMPARE(store->config().textModel, QStringLiteral("default::deepseek-chat"));
    }

    // Follows two separate states: whether the dialog is open, and whether the user was
    // interrupted in a request. Completing the dialog ends both and picks the toast by the second;
    // merely closing it leaves the second one set until clearPromptContinue.
    void dialogState() {
        auto store = restart();
        QSignalSpy changed(store.get(), &ConfigStore::dialogChanged);
        store->openConfigDialog(true);
        QVERIFY(store->isConfigOpen());
        QVERIFY(store->shouldPromptContinue());
        store->completeConfigDialog();
        QVERIFY(!store->isConfigOpen());
        QVERIFY(!store->shouldPromptContinue());
        QCOMPARE(shownToasts(), QStringList("success: 配置已保存，请继续刚才的请求"));

        ToastService::instance()->clear();
        store->openConfigDialog();
        QVERIFY(!store->shouldPromptContinue());
        store->completeConfigDialog();
        QCOMPARE(shownToasts(), QStringList("success: 配置已保存"));

        store->openConfigDialog(true);
        store->setConfigDialogOpen(false); // the close control just closes
        QVERIFY(store->shouldPromptContinue());
        store->clearPromptContinue();
        QVERIFY(!store->shouldPromptContinue());
        // A model name made only of spaces counts as no model.
        QVERIFY(!store->isAiConfigReady(" "));
        QVERIFY(store->isAiConfigReady("default::gpt-5.5"));
    }

    void pickerOptions_data() {
        QTest::addColumn<QString>("capability");
        QTest::addColumn<QStringList>("references");
        QTest::newRow("image") << "image" << QStringList{"default::rada-gpt-i2i"};
        QTest::newRow("text") << "text"
                              << QStringList{"default::gpt-5.5", "default::claude-4.8-opus",
                                             "default::gemini-3-pro"};
        // An empty capability does not filter: every model is offered, in the order of the
        // configuration.
        QTest::newRow("every model") << "" << AiDefaults::config().models;
    }

    void pickerOptions() {
        QFETCH(QString, capability);
        QFETCH(QStringList, references);
        ModelOptionsModel options;
        // Watches the model's signals and indexes during each change and fails the test when they
        // contradict each other.
        QAbstractItemModelTester tester(&options,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        options.setCapability(capability);
        options.setConfig(AiDefaults::config().toJson(false).toVariantMap());
        QStringList shown;
        for (int row = 0; row < options.rowCount(); ++row)
            shown << options.data(options.index(row), ModelOptionsModel::ReferenceRole).toString();
        QCOMPARE(shown, references);
    }

    void pickerFollowsTheConfigurationRowByRow() {
        AiConfig config = AiDefaults::config();
        // The details are keyed by the bare model name, while the rows carry references with the
        // channel in front, so the model has to match "gemini-3-pro" to "default::gemini-3-pro".
        config.modelMeta =
            QJsonDocument::fromJson(
                R"({"gemini-3-pro":{"name":"Gemini 3","tags":[{"text":"新","color":"blue"}]}})")
                .object();
        ModelOptionsModel options;
        QAbstractItemModelTester tester(&options,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        options.setCapability("text");
        options.setConfig(config.toJson(false).toVariantMap());
        QCOMPARE(options.rowCount(), 3);
        QCOMPARE(options.data(options.index(2), ModelOptionsModel::LabelRole).toString(),
                 QStringLiteral("Gemini 3"));
        const QVariantList tags =
            options.data(options.index(2), ModelOptionsModel::TagsRole).toList();
        QCOMPARE(tags.size(), 1);
        // The tag names its colour; the model hands out the actual colour value for the view to
        // use.
        QCOMPARE(tags.first().toMap().value("color").value<QColor>(), QColor(0x3b82f6));
        QCOMPARE(options.data(options.index(0), ModelOptionsModel::IconSourceRole).toString(),
                 QStringLiteral("qrc:/icons/openai.svg"));

        // The spies are made after the first filling, so they count only the signals of the next
        // change.
        QSignalSpy removed(&options, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&options, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&options, &QAbstractItemModel::modelReset);
        // The list goes from gpt, claude, gemini to gpt, deepseek, gemini. Only the middle row
        // differs, so one row is removed and one inserted at index 1. A reset would make a view
        // drop its position and rebuild the rows that stayed.
        config.textModels = {"default::gpt-5.5", "default::deepseek-chat", "default::gemini-3-pro"};
        options.setConfig(config.toJson(false).toVariantMap());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(options.indexOf("default::deepseek-chat"), 1);

        options.setValue("default::gemini-3-pro");
        QCOMPARE(options.currentLabel(), QStringLiteral("Gemini 3"));
        QCOMPARE(options.currentIconSource(), QStringLiteral("qrc:/icons/gemini.svg"));
        // With no value chosen the label is empty and does not keep the previous model's name.
        options.setValue("");
        QCOMPARE(options.currentLabel(), QString());
    }

    void emptyListTexts_data() {
        QTest::addColumn<QString>("capability");
        QTest::addColumn<bool>("anyModels");
        QTest::addColumn<QString>("text");
        QTest::newRow("capability, models elsewhere")
            << "video" << true << "请先在上方配置可选模型";
        QTest::newRow("no capability") << "" << true << "暂无匹配的模型";
        QTest::newRow("no models at all") << "image" << false << "请先到配置里添加渠道和模型";
    }

    // The text depends on the capability and on whether there are models at all. It is asked for
    // directly, so the row without a capability works although the list itself is not empty.
    void emptyListTexts() {
        QFETCH(QString, capability);
        QFETCH(bool, anyModels);
        QFETCH(QString, text);
        AiConfig config = AiDefaults::config();
        config.videoModels.clear();
        if (!anyModels) {
            config.models.clear();
            config.imageModels.clear();
        }
        ModelOptionsModel options;
        options.setCapability(capability);
        options.setConfig(config.toJson(false).toVariantMap());
        QCOMPARE(options.emptyText(), text);
    }
};

QTEST_MAIN(ConfigStoreTest)
#include "tst_config_store.moc"
