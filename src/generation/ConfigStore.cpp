/*
 * Holds the live AI configuration, persists it without API keys, and keeps the keys in the
 * credential store. Construction restores the record and then requests the keys, which are joined
 * to the configuration as each read reports back. Later edits build a changed copy and pass it to
 * setConfig(), which signals, writes the record and syncs the credential entries. Because an edit
 * may arrive while a read is outstanding, the store tracks pending reads, entries overridden
 * meanwhile, and the last known stored values. The dialog flags are separate and are not
 * persisted.
 */
#include "ConfigStore.h"

#include "ConfigLoad.h"
#include "GenerationTexts.h"
#include "LaunchAddressImport.h"
#include "ModelSelection.h"
#include "RemoteModels.h"
#include "SecretStore.h"
#include "ToastService.h"

#include <QJSEngine>
#include <QJsonValue>

namespace {

ConfigStore *s_instance = nullptr;
const QString kConfig = QStringLiteral("config");
const QString kChannelKeyPrefix = QStringLiteral("channel-key:");

// The defaults hold no keys and the record is written without them, so a key present right after
// restoring came from the record itself.
bool carriesClearKeys(const AiConfig &config) {
    if (!config.apiKey.isEmpty())
        return true;
    return std::any_of(config.channels.cbegin(), config.channels.cend(),
                       [](const ModelChannel &channel) { return !channel.apiKey.isEmpty(); });
}

} // namespace

// The name depends on the channel id, so changing an id makes syncSecrets() write a new entry and
// remove the old one. The id "default" gives "channel-key:default".
QString ConfigStore::channelKeySecretName(const QString &channelId) {
    return kChannelKeyPrefix + channelId;
}

ConfigStore::ConfigStore(StateStorage *storage, SecretStore *secrets, QObject *parent)
    : QObject(parent)
    , m_secrets(secrets)
    , m_config(AiDefaults::config()) {
    s_instance = this;
    PersistedStoreOptions options;
    options.key = storageKey;
    options.storage = storage;
    options.fields = {kConfig};
    options.merge = [](const QJsonObject &current, const QJsonObject &persisted) {
        if (!persisted.contains(kConfig))
            return current;
        // Keys are included here so that clear ones in an old record reach the restored state,
        // where they are detected and moved. Leaving them out would lose them.
        return QJsonObject{
            {kConfig, ConfigLoad::fromStored(persisted.value(kConfig).toObject()).toJson(true)}};
    };
    options.afterRestore = [this] { restoreKeys(); };
    m_persisted = std::make_unique<PersistedStore>(
        options,
        [this] {
            return QJsonObject{{kConfig, m_config.toJson(false)}};
        },
        [this](const QJsonObject &state) {
            m_config = AiConfig::fromJson(state.value(kConfig).toObject());
            m_clearKeysFound = carriesClearKeys(m_config);
        });
    // Called only after m_persisted is assigned, because restoreKeys() uses that pointer to write
    // the record.
    m_persisted->restore();
}

ConfigStore::~ConfigStore() {
    // The check keeps the destruction of one store from unregistering another that was constructed
    // after it.
    if (s_instance == this)
        s_instance = nullptr;
}

ConfigStore *ConfigStore::instance() {
    return s_instance;
}

ConfigStore *ConfigStore::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "ConfigStore", "created by the shell before QML loads");
    // The shell owns the store, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QVariantMap ConfigStore::configMap() const {
    return m_config.toJson(false).toVariantMap();
}

void ConfigStore::restoreKeys() {
    if (m_clearKeysFound) {
        // Move keys an older version wrote in clear into the credential store, and drop them
        // from the record at once.
        m_persisted->write();
        syncSecrets();
    }
    QStringList entries{legacyKeySecretName};
    for (const ModelChannel &channel : std::as_const(m_config.channels))
        entries.append(channelKeySecretName(channel.id));
    for (const QString &entry : entries) {
        // Keys just moved out of the record are already known here; reading their entries again
        // would serve no purpose.
        if (m_storedSecrets.contains(entry))
            continue;
        // Marked before the read starts, so that the callback finds the mark even if it runs at
        // once.
        m_pendingReads.insert(entry);
        m_secrets->read(entry, this, [this, entry](Result<SecretValue> read) {
            m_pendingReads.remove(entry);
            // Taken before the failure check, so that the mark does not outlive its read.
            const bool overridden = m_overridden.remove(entry);
            // A locked store leaves the keys empty for this run and the entries untouched.
            if (!read.ok())
                return;
            if (read.value())
                m_storedSecrets.insert(entry, *read.value());
            // A key set or cleared while the stored one was being read wins over it.
            if (overridden)
                syncSecrets();
            else if (read.value())
                joinKey(entry, *read.value());
        });
    }
}

// Fills only empty keys, so a key already in the configuration is not replaced by the stored one.
void ConfigStore::joinKey(const QString &entry, const QString &key) {
    AiConfig next = m_config;
    if (entry == legacyKeySecretName) {
        if (next.apiKey.isEmpty())
            next.apiKey = key;
    } else {
        for (ModelChannel &channel : next.channels) {
            if (channelKeySecretName(channel.id) == entry && channel.apiKey.isEmpty())
                channel.apiKey = key;
        }
    }
    // Nothing changed when the channel has gone or already has a key. The sync then removes an
    // entry that no channel wants, or rewrites one that differs.
    if (next == m_config) {
        syncSecrets();
        return;
    }
    // setConfig() is not needed here: the persisted record leaves keys out, so joining one gives
    // nothing new to write.
    m_config = next;
    emit configChanged();
    syncSecrets();
}

// An empty key has no entry, which is how syncSecrets() learns that a stored one should be
// removed.
QHash<QString, QString> ConfigStore::wantedSecrets() const {
    QHash<QString, QString> wanted;
    if (!m_config.apiKey.isEmpty())
        wanted.insert(legacyKeySecretName, m_config.apiKey);
    for (const ModelChannel &channel : m_config.channels) {
        if (!channel.apiKey.isEmpty())
            wanted.insert(channelKeySecretName(channel.id), channel.apiKey);
    }
    return wanted;
}

void ConfigStore::syncSecrets() {
    const QHash<QString, QString> wanted = wantedSecrets();
    const auto reportFailure = [](const Result<void> &written) {
        if (!written.ok())
            ToastService::instance()->warning(
                GenerationTexts::apiKeyNotRemembered().arg(written.error()), 8000);
    };
    for (auto it = wanted.constBegin(); it != wanted.constEnd(); ++it) {
        // The stored value of a pending entry is not known yet, so a decision on it waits for the
        // callback, which syncs again after a successful read.
        if (m_pendingReads.contains(it.key()) || m_storedSecrets.value(it.key()) == it.value())
            continue;
        // Recorded before the write reports back, so that another sync in the meantime does not
        // repeat it.
        m_storedSecrets.insert(it.key(), it.value());
        m_secrets->write(it.key(), it.value(), this, reportFailure);
    }
    // Works on a copy of the names because the loop removes entries from the hash.
    const QStringList stored = m_storedSecrets.keys();
    for (const QString &entry : stored) {
        if (!wanted.contains(entry) && !m_pendingReads.contains(entry)) {
            m_storedSecrets.remove(entry);
            m_secrets->remove(entry, this, {});
        }
    }
}

void ConfigStore::setConfig(const AiConfig &config) {
    if (config == m_config)
        return;
    // Must be taken before the assignment below, since wantedSecrets() reads m_config.
    const QHash<QString, QString> before = wantedSecrets();
    m_config = config;
    const QHash<QString, QString> after = wantedSecrets();
    for (const QString &entry : std::as_const(m_pendingReads)) {
        // A missing entry compares as an empty string, so clearing a key counts as a change just
        // as setting one does. For instance, "" before and "abc" after marks the entry, and the
        // stored key will not replace "abc".
        if (before.value(entry) != after.value(entry))
            m_overridden.insert(entry);
    }
    emit configChanged();
    m_persisted->write();
    syncSecrets();
}

void ConfigStore::updateConfig(const QString &key, const QVariant &value) {
    // The keys must be included: without them the rebuilt configuration would have empty keys, and
    // setConfig() would remove their entries. The value is read leniently, so 6 for "count"
    // becomes "6", and an unknown key lands in `extra`.
    QJsonObject fields = m_config.toJson(true);
    fields.insert(key, QJsonValue::fromVariant(value));
    setConfig(AiConfig::fromJson(fields));
}

void ConfigStore::applyRemoteModels(const QJsonObject &remote) {
    setConfig(RemoteModels::apply(m_config, remote));
}

// Only the settings that are present are applied. They go to the first channel and to the
// top-level fields, and other channels stay as they are.
void ConfigStore::importDirectConnection(const DirectConnection &settings) {
    if (settings.isEmpty())
        return;
    AiConfig next = m_config;
    if (next.channels.isEmpty()) {
        next.channels.append(
            ModelSelection::createModelChannel({AiDefaults::channelId,
                                                AiDefaults::channelName,
                                                settings.baseUrl.value_or(QString()),
                                                settings.apiKey.value_or(QString()),
                                                QString(),
                                                {}}));
    } else {
        if (settings.baseUrl)
            next.channels.first().baseUrl = *settings.baseUrl;
        if (settings.apiKey)
            next.channels.first().apiKey = *settings.apiKey;
    }
    if (settings.baseUrl)
        next.baseUrl = *settings.baseUrl;
    if (settings.apiKey)
        next.apiKey = *settings.apiKey;
    setConfig(next);
}

bool ConfigStore::isAiConfigReady(const QString &model) const {
    return ModelSelection::isAiConfigReady(m_config, model);
}

// Signals even when the dialog is already open, unlike setConfigDialogOpen().
void ConfigStore::openConfigDialog(bool promptContinue) {
    m_promptContinue = promptContinue;
    m_configOpen = true;
    emit dialogChanged();
}

void ConfigStore::setConfigDialogOpen(bool open) {
    if (open == m_configOpen)
        return;
    m_configOpen = open;
    emit dialogChanged();
}

void ConfigStore::clearPromptContinue() {
    if (!m_promptContinue)
        return;
    m_promptContinue = false;
    emit dialogChanged();
}

void ConfigStore::completeConfigDialog() {
    // The message depends on m_promptContinue, so it is chosen before that flag is cleared below.
    ToastService::instance()->success(m_promptContinue ? GenerationTexts::configSavedContinue()
                                                       : GenerationTexts::configSaved());
    setConfigDialogOpen(false);
    clearPromptContinue();
}
