#pragma once

#include "AiConfig.h"
#include "PersistedStore.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;
class SecretStore;
class StateStorage;
struct DirectConnection;

// The AI configuration store: the one AiConfig of the program, persisted under
// "skyboard:ai_config_store" at every change, and the state of the settings dialog. API keys
// (the channels' and the legacy top-level one) live only in the credential store, one entry
// per channel id, and are joined back to the channels after the restore.
class ConfigStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The configuration as JSON fields, without any API key.
    Q_PROPERTY(QVariantMap config READ configMap NOTIFY configChanged)
    /// The settings dialog "配置与用户偏好" is open.
    Q_PROPERTY(bool isConfigOpen READ isConfigOpen NOTIFY dialogChanged)
    /// The folder saved works go to without a dialog; empty to ask each time.
    Q_PROPERTY(QString desktopSavePath READ desktopSavePath NOTIFY configChanged)
    /// The dialog was opened because a generation found no usable model.
    Q_PROPERTY(bool shouldPromptContinue READ shouldPromptContinue NOTIFY dialogChanged)

public:
    static inline const QString storageKey = QStringLiteral("skyboard:ai_config_store");
    /// Credential store entry of the legacy top-level key.
    static inline const QString legacyKeySecretName = QStringLiteral("api-key");
    /// Credential store entry of a channel's key.
    static QString channelKeySecretName(const QString &channelId);

    /// Restores at once from `storage`; the keys follow when `secrets` answers.
    ConfigStore(StateStorage *storage, SecretStore *secrets, QObject *parent = nullptr);
    ~ConfigStore() override;

    static ConfigStore *instance();
    static ConfigStore *create(QQmlEngine *, QJSEngine *);

    /// The configuration with its keys (useEffectiveConfig).
    const AiConfig &config() const { return m_config; }
    QVariantMap configMap() const;
    QString desktopSavePath() const { return m_config.desktopSavePath; }
    bool isConfigOpen() const { return m_configOpen; }
    bool shouldPromptContinue() const { return m_promptContinue; }

    /// Replaces the configuration in one step.
    void setConfig(const AiConfig &config);
    /// Sets one field of the configuration (shallow), by its JSON name.
    Q_INVOKABLE void updateConfig(const QString &key, const QVariant &value);
    /// Merges the service's model catalogue.
    void applyRemoteModels(const QJsonObject &remote);
    /// Takes the base address and key given on the start address: the first channel gets
    /// them (a channel "default" is created when there is none), and so do the legacy fields.
    void importDirectConnection(const DirectConnection &settings);
    /// True when `model`, trimmed, is not empty.
    Q_INVOKABLE bool isAiConfigReady(const QString &model) const;

    Q_INVOKABLE void openConfigDialog(bool promptContinue = false);
    Q_INVOKABLE void setConfigDialogOpen(bool open);
    Q_INVOKABLE void clearPromptContinue();
    /// "完成": closes the dialog with the saved toast (inviting to repeat the request when it
    /// was opened for one) and clears the prompt.
    Q_INVOKABLE void completeConfigDialog();

signals:
    void configChanged();
    void dialogChanged();

private:
    void restoreKeys();
    void joinKey(const QString &entry, const QString &key);
    QHash<QString, QString> wantedSecrets() const;
    void syncSecrets();

    SecretStore *m_secrets;
    std::unique_ptr<PersistedStore> m_persisted;
    AiConfig m_config;
    bool m_configOpen = false;
    bool m_promptContinue = false;
    // Keys as the credential store holds them, as far as this run knows.
    QHash<QString, QString> m_storedSecrets;
    // Entries whose value is still being read at start; they are neither written nor removed.
    QSet<QString> m_pendingReads;
    // Pending entries whose key was set or cleared meanwhile; the stored value is not joined.
    QSet<QString> m_overridden;
    // The stored record carried keys in clear (an older version); rewritten without them.
    bool m_clearKeysFound = false;
};
