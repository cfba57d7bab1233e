#include "ShellApplication.h"

#include "AnnouncementController.h"
#include "AppContext.h"
#include "AppIcon.h"
#include "AppStateStorage.h"
#include "AssetStore.h"
#include "AuthStore.h"
#include "BlobCleanup.h"
#include "CanvasGenerationTasks.h"
#include "CanvasStore.h"
#include "CatalogRefresher.h"
#include "Clock.h"
#include "ConfigStore.h"
#include "Database.h"
#include "DeferredSecretStore.h"
#include "DialogService.h"
#include "FeaturePages.h"
#include "FileDialogs.h"
#include "Host.h"
#include "ImageWorkbench.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "KeychainSecretStore.h"
#include "LaunchAddressImport.h"
#include "MediaStore.h"
#include "NetworkAccess.h"
#include "PromptLibrary.h"
#include "QuickToolSettings.h"
#include "Router.h"
#include "ServiceClient.h"
#include "ShellLog.h"
#include "ShellTexts.h"
#include "SingleInstance.h"
#include "StartTrace.h"
#include "StartupFailure.h"
#include "TerminationSignals.h"
#include "ThemeStore.h"
#include "ToastService.h"
#include "TrayController.h"
#include "UserRefresher.h"
#include "VideoCooldownStore.h"
#include "VideoWorkbench.h"
#include "WindowAttention.h"
#include "WindowCloseHider.h"
#include "WindowGeometryKeeper.h"

#include <QApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>

#ifdef YUNQUE_HAS_DBUS
#include <QDBusConnection>
#endif

namespace {

// How long the stores wait for the window's first frame before they reach the credential store
// anyway.
constexpr int kFirstFrameWaitMs = 1000;

constexpr const char *kMainPage = "qrc:/Yunque/App/Main.qml";

void printError(const QString &line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ShellApplication::ShellApplication(LaunchOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options)) {}

ShellApplication::~ShellApplication() {
    // The window goes before the stores and the host it binds to.
    m_tray.reset();
    m_windowAttention.reset();
    m_root.reset();
    m_engine.reset();
}

int ShellApplication::run() {
    // Qt's GStreamer backend crashes on creating a player when GStreamer's base plugins are
    // missing; the FFmpeg backend ships with Qt Multimedia itself.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(appIcon());
    FileDialogs::installChineseTranslations();
    StartTrace::mark("translations");

    // A second start on the same profile hands its address to the first and ends here,
    // before it opens a database the first one is writing.
    if (!QDir().mkpath(m_options.dataDir)) {
        printError(ShellTexts::dataDirCreateFailed().arg(m_options.dataDir));
        return 1;
    }
    m_instance = std::make_unique<SingleInstance>(m_options.dataDir);
    const auto claimed =
        m_instance->claim(m_options.startAddressGiven ? m_options.startAddress : QString());
    if (!claimed.ok()) {
        printError(ShellTexts::startupError().arg(claimed.error()));
        return 1;
    }
    if (claimed.value() == SingleInstance::Role::HandedOver)
        return 0;
    connect(m_instance.get(), &SingleInstance::activationRequested, this,
            &ShellApplication::activate);
    connect(m_instance.get(), &SingleInstance::addressRefused, this, [this](const QString &reason) {
        bringWindowForward();
        ToastService::instance()->error(reason);
    });
    StartTrace::mark("single-instance");
#ifdef YUNQUE_HAS_DBUS
    // The first connection to the session bus (the accessibility bridge's, when the event loop
    // starts) starts a bus where the desktop runs none, and waits for it; a pool thread opens
    // it now, alongside the rest of the start.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
    loadWindowTypes();

    const auto context = AppContext::buildOnStartupThread();
    if (!context.ok()) {
        const ProcessExit exit = contextFailureExit(context.error());
        printError(exit.errorLine);
        return exit.exitCode;
    }
    m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
    m_closeHider = std::make_unique<WindowCloseHider>();
    StartTrace::mark("host");

    if (!openStorage())
        return 1;
    StartTrace::mark("storage");
    // Synchronous stores are restored here, before anything is drawn, so the first frame
    // already has the stored theme.
    m_keyValueStorage = std::make_unique<KeyValueStateStorage>(m_keyValueStore.get());
    m_themeStore = std::make_unique<ThemeStore>(m_keyValueStorage.get());
    m_quickTools = std::make_unique<QuickToolSettings>(m_keyValueStore.get());
    createAccountStores();
    StartTrace::mark("account-stores");
    m_host->dialogs()->folders().setStore(m_keyValueStore.get());
    FeaturePages::registerAll();
    openLaunchAddress(m_options.startAddress, true);
    StartTrace::mark("pages");

    connect(qApp, &QCoreApplication::aboutToQuit, this, &ShellApplication::finishPendingWrites);
    m_termination = std::make_unique<TerminationSignals>();
    QTimer::singleShot(0, this, &ShellApplication::createWindow);
    return QApplication::exec();
}

bool ShellApplication::openStorage() {
    if (!QDir().mkpath(m_options.dataDir)) {
        printError(ShellTexts::dataDirCreateFailed().arg(m_options.dataDir));
        return false;
    }
    const QDir dataDir(m_options.dataDir);
    auto keyValueStore = KeyValueStore::open(dataDir.filePath(QStringLiteral("settings.sqlite")));
    if (!keyValueStore.ok()) {
        // The file stays untouched for a later run; this run keeps its settings in memory
        // and says so, rather than refusing to start.
        printError(ShellTexts::startupError().arg(keyValueStore.error()));
        m_storageWarning = ShellTexts::settingsNotSaved().arg(keyValueStore.error());
        keyValueStore = KeyValueStore::open(QStringLiteral(":memory:"));
        if (!keyValueStore.ok()) {
            printError(ShellTexts::startupError().arg(keyValueStore.error()));
            return false;
        }
    }
    m_keyValueStore = keyValueStore.takeValue();
    m_database = std::make_unique<Database>(dataDir.filePath(QStringLiteral("skyboard.sqlite")));
    m_appStateStorage = std::make_unique<AppStateStorage>(m_database.get(), m_keyValueStore.get());
    m_mediaStore =
        std::make_unique<MediaStore>(m_database.get(), dataDir.filePath(QStringLiteral("blobs")));
    m_blobCleanup = std::make_unique<BlobCleanup>(m_mediaStore.get(), m_database.get());
    m_canvasStore = std::make_unique<CanvasStore>(m_appStateStorage.get(), m_mediaStore.get(),
                                                  m_blobCleanup.get());
    m_generationTasks = std::make_unique<CanvasGenerationTaskStore>(m_database.get());
    m_assetStore = std::make_unique<AssetStore>(m_appStateStorage.get(), m_mediaStore.get(),
                                                m_blobCleanup.get());
    PromptLibrary::instance()->setUserFolder(dataDir.filePath(QStringLiteral("prompts")));
    return true;
}

void ShellApplication::createAccountStores() {
    ServiceClient &client = ServiceClient::instance();
    m_secrets = std::make_unique<KeychainSecretStore>(
        KeychainSecretStore::scopeForDataDir(m_options.dataDir));
    // The stored sign-in and keys are read once the window has drawn: the window never waits
    // for the credential store anyway, and reaching it costs the first frame time.
    m_deferredSecrets = std::make_unique<DeferredSecretStore>(*m_secrets);
    m_authStore =
        std::make_unique<AuthStore>(m_keyValueStorage.get(), m_deferredSecrets.get(), client);
    m_configStore = std::make_unique<ConfigStore>(m_keyValueStorage.get(), m_deferredSecrets.get());
    m_videoCooldown =
        std::make_unique<VideoCooldownStore>(m_keyValueStorage.get(), Clock::system());
    m_announcement =
        std::make_unique<AnnouncementController>(m_keyValueStore.get(), client, Clock::system());
    m_catalogRefresher = std::make_unique<CatalogRefresher>(*m_authStore, client, Clock::system());
    connect(m_catalogRefresher.get(), &CatalogRefresher::catalogueChanged, m_configStore.get(),
            &ConfigStore::applyRemoteModels);
    m_userRefresher = std::make_unique<UserRefresher>(*m_authStore, Clock::system());
    m_imageWorkbench = std::make_unique<ImageWorkbench>(m_database.get(), m_mediaStore.get(),
                                                        client, m_configStore.get());
    m_videoWorkbench = std::make_unique<VideoWorkbench>(
        m_database.get(), m_mediaStore.get(), client, m_configStore.get(), m_videoCooldown.get());
}

void ShellApplication::loadWindowTypes() {
    // The loader thread reads the window's QML types and their imports while this thread
    // opens the stores; nothing is created before createWindow().
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_mainComponent = new QQmlComponent(m_engine.get(), QUrl(QString::fromLatin1(kMainPage)),
                                        QQmlComponent::Asynchronous, m_engine.get());
}

void ShellApplication::createWindow() {
    StartTrace::mark("event-loop");
    // A window that never draws (no display to draw on) must not keep the stores waiting.
    QTimer::singleShot(kFirstFrameWaitMs, this, &ShellApplication::afterFirstFrame);
    m_host->setPageOrigin({QStringLiteral("main"), QUrl(QString::fromLatin1(kMainPage))});
    if (m_mainComponent->isLoading()) {
        connect(m_mainComponent, &QQmlComponent::statusChanged, this,
                &ShellApplication::showWindow);
    } else {
        showWindow();
    }
}

void ShellApplication::showWindow() {
    if (m_mainComponent->isLoading())
        return;
    StartTrace::mark("qml-read");
    // The window opens where it was last left, before its first frame.
    const WindowPlacement::Placement placement =
        WindowGeometryKeeper::restore(*m_keyValueStore, QSize(1400, 900), QSize(640, 480));
    QVariantMap initial{{QStringLiteral("x"), placement.geometry.x()},
                        {QStringLiteral("y"), placement.geometry.y()},
                        {QStringLiteral("width"), placement.geometry.width()},
                        {QStringLiteral("height"), placement.geometry.height()}};
    if (placement.maximized)
        initial.insert(QStringLiteral("visibility"), QWindow::Maximized);
    if (m_mainComponent->isReady())
        m_root.reset(m_mainComponent->createWithInitialProperties(initial));
    const QList<QQmlError> errors = m_mainComponent->errors();
    for (const QQmlError &error : errors)
        printError(error.toString());
    m_mainComponent->deleteLater();
    m_mainComponent = nullptr;
    StartTrace::mark("qml-loaded");
    auto *window = qobject_cast<QQuickWindow *>(m_root.get());
    if (!window) {
        printError(
            QStringLiteral("error while running 云雀工坊: the main window could not be created"));
        QCoreApplication::exit(1);
        return;
    }
    m_window = window;
    m_closeHider->watch(window);
    m_geometryKeeper = std::make_unique<WindowGeometryKeeper>(m_keyValueStorage.get());
    m_geometryKeeper->watch(window);
    m_host->dialogs()->setWindow(window);
    m_windowAttention = std::make_unique<WindowAttention>(window);
    connect(m_windowAttention.get(), &WindowAttention::attention, m_catalogRefresher.get(),
            &CatalogRefresher::windowAttention);
    connect(m_windowAttention.get(), &WindowAttention::attention, m_userRefresher.get(),
            &UserRefresher::windowAttention);
    if (m_options.reportFirstFrame) {
        connect(window, &QQuickWindow::frameSwapped, this, [] {
            static bool reported = false;
            if (!reported) {
                reported = true;
                StartTrace::mark("first-frame");
                std::printf("first-frame\n");
                std::fflush(stdout);
            }
        });
    }
    connect(window, &QQuickWindow::frameSwapped, this, &ShellApplication::afterFirstFrame,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    if (StartTrace::enabled()) {
        connect(
            window, &QQuickWindow::sceneGraphInitialized, this,
            [] { StartTrace::mark("scene-graph"); }, Qt::DirectConnection);
        connect(
            window, &QQuickWindow::afterAnimating, this, [] { StartTrace::mark("frame-start"); },
            Qt::SingleShotConnection);
        connect(
            window, &QQuickWindow::afterSynchronizing, this,
            [] { StartTrace::mark("synchronized"); },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        connect(
            window, &QQuickWindow::afterRendering, this, [] { StartTrace::mark("rendered"); },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
        connect(
            window, &QQuickWindow::frameSwapped, this, [] { StartTrace::mark("swapped"); },
            Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    }

    if (!m_storageWarning.isEmpty())
        ToastService::instance()->warning(m_storageWarning, 8000);
    if (m_directConnectionImported)
        ToastService::instance()->success(ShellTexts::directConnectionImported());

    m_tray = std::make_unique<TrayController>(window, appIcon());
    const auto trayReady = m_tray->setUp();
    if (!trayReady.ok()) {
        printError(QStringLiteral("error while running 云雀工坊: %1").arg(trayReady.error()));
        QCoreApplication::exit(1);
    }
    // Without a tray nothing could bring a hidden window back, so closing it ends the program
    // (after the same flush as "退出"); a tray that appears later takes the icon.
    m_tray->watchAvailability(2000);
    m_closeHider->setTrayAvailable([this] {
        m_tray->recheckAvailability();
        return m_tray->isAvailable();
    });
    StartTrace::mark("window-ready");
}

void ShellApplication::afterFirstFrame() {
    if (m_deferredSecrets->released())
        return;
    StartTrace::mark("credential-store");
    m_deferredSecrets->release();
}

void ShellApplication::openLaunchAddress(const QString &address, bool atStart) {
    // Direct-connection settings leave the address before the router (or anything that logs
    // addresses) sees it: the key is a secret.
    const LaunchAddressImport launch = LaunchAddressImport::split(address);
    if (!launch.settings.isEmpty()) {
        m_configStore->importDirectConnection(launch.settings);
        m_configStore->openConfigDialog(false);
        // At start the window does not exist yet; createWindow shows the note.
        if (atStart)
            m_directConnectionImported = true;
        else
            ToastService::instance()->success(ShellTexts::directConnectionImported());
    }
    if (atStart)
        m_options.startAddress = launch.address;
    Router::instance()->navigate(launch.address, atStart);
    if (!atStart)
        qCInfo(lcShell).noquote() << "later start opened" << Router::instance()->address();
}

void ShellApplication::activate(const QString &address) {
    bringWindowForward();
    if (!address.isEmpty())
        openLaunchAddress(address, false);
}

void ShellApplication::bringWindowForward() {
    qCInfo(lcShell) << "later start brings the window forward";
    // Before the window exists there is nothing to do: it is shown once created.
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void ShellApplication::finishPendingWrites() {
    // A board change made in the last 400 ms before quitting is written now, not lost.
    if (m_geometryKeeper)
        m_geometryKeeper->flush();
    if (m_canvasStore)
        m_canvasStore->flushPendingWrites();
    if (m_generationTasks)
        m_generationTasks->flush();
    if (m_imageWorkbench)
        m_imageWorkbench->logs().flushDraft();
    if (m_videoWorkbench)
        m_videoWorkbench->logs().flushDraft();
    if (m_database)
        m_database->waitForIdle();
}
