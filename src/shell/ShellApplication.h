#pragma once

#include "LaunchOptions.h"

#include <QObject>
#include <QPointer>
#include <memory>

class AnnouncementController;
class AppStateStorage;
class AssetStore;
class AuthStore;
class BlobCleanup;
class CanvasGenerationTaskStore;
class CanvasStore;
class CatalogRefresher;
class ConfigStore;
class Database;
class DeferredSecretStore;
class Host;
class ImageWorkbench;
class VideoWorkbench;
class KeyValueStateStorage;
class KeyValueStore;
class KeychainSecretStore;
class WindowGeometryKeeper;
class MediaStore;
class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;
class QuickToolSettings;
class SingleInstance;
class TerminationSignals;
class ThemeStore;
class TrayController;
class UserRefresher;
class VideoCooldownStore;
class WindowAttention;
class WindowCloseHider;

// Brings the program up in its fixed order and owns what lives for the whole run:
// native services, storage, stores, the window and the tray.
class ShellApplication : public QObject {
    Q_OBJECT

public:
    explicit ShellApplication(LaunchOptions options, QObject *parent = nullptr);
    ~ShellApplication() override;

    /// Runs until the program ends; returns the process exit code.
    int run();

private:
    bool openStorage();
    void createAccountStores();
    void loadWindowTypes();
    void createWindow();
    void showWindow();
    // What waits for the window's first frame (or for a window that never draws).
    void afterFirstFrame();
    void finishPendingWrites();
    // Opens a start address: direct-connection settings it carries are imported first.
    void openLaunchAddress(const QString &address, bool atStart);
    // What a later start with the same data folder asks for.
    void activate(const QString &address);
    void bringWindowForward();

    LaunchOptions m_options;
    QString m_storageWarning;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<TerminationSignals> m_termination;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<WindowCloseHider> m_closeHider;
    std::unique_ptr<KeyValueStore> m_keyValueStore;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<KeyValueStateStorage> m_keyValueStorage;
    std::unique_ptr<AppStateStorage> m_appStateStorage;
    std::unique_ptr<WindowGeometryKeeper> m_geometryKeeper;
    std::unique_ptr<ThemeStore> m_themeStore;
    std::unique_ptr<QuickToolSettings> m_quickTools;
    std::unique_ptr<KeychainSecretStore> m_secrets;
    std::unique_ptr<DeferredSecretStore> m_deferredSecrets;
    std::unique_ptr<AuthStore> m_authStore;
    std::unique_ptr<ConfigStore> m_configStore;
    std::unique_ptr<VideoCooldownStore> m_videoCooldown;
    std::unique_ptr<AnnouncementController> m_announcement;
    std::unique_ptr<CatalogRefresher> m_catalogRefresher;
    std::unique_ptr<UserRefresher> m_userRefresher;
    std::unique_ptr<WindowAttention> m_windowAttention;
    bool m_directConnectionImported = false;
    std::unique_ptr<MediaStore> m_mediaStore;
    std::unique_ptr<BlobCleanup> m_blobCleanup;
    std::unique_ptr<CanvasStore> m_canvasStore;
    std::unique_ptr<AssetStore> m_assetStore;
    std::unique_ptr<CanvasGenerationTaskStore> m_generationTasks;
    std::unique_ptr<ImageWorkbench> m_imageWorkbench;
    std::unique_ptr<VideoWorkbench> m_videoWorkbench;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQmlComponent *m_mainComponent = nullptr;
    // The window; it goes before the engine.
    std::unique_ptr<QObject> m_root;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<TrayController> m_tray;
};
