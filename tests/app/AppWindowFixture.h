/*
 * Runs the real QML window inside a test and lets the test look up, click and type into its items
 * by object name. start() opens the settings file, builds the stores over it and then loads the
 * main page; stop() takes the engine and the stores down again, so a second start() sees what the
 * first run persisted. The host is the one part that stop() keeps for the next start. Lookups go
 * through the window pointer, which is set while loading and cleared by stop(), so clicks and key
 * presses belong between the two calls.
 */
#pragma once

#include "../common/QuickItems.h"
#include "AnnouncementController.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "CatalogRefresher.h"
#include "Clock.h"
#include "ConfigStore.h"
#include "FeaturePages.h"
#include "Host.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "NetworkAccess.h"
#include "ServiceClient.h"
#include "ThemeStore.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The program's window as the shell builds it, over a data folder and a credential store of
// the test's choosing, talking to the service at YUNQUE_CENTRAL_URL. start() and stop() are a
// program start and quit: stores are rebuilt from what was persisted.
class AppWindowFixture {
public:
    AppWindowFixture(QString dataDir, SecretStore *secrets)
        : m_dataDir(std::move(dataDir))
        , m_secrets(secrets) {}
    // After an explicit stop() the resets find empty pointers and do nothing, so calling it again
    // here is harmless.
    ~AppWindowFixture() { stop(); }

    // On false, whatever was already built stays until stop() or the destructor.
    bool start() {
        auto opened = KeyValueStore::open(QDir(m_dataDir).filePath("settings.sqlite"));
        if (!opened.ok())
            return false;
        m_values = opened.takeValue();
        // Keeps a raw pointer to the key-value store, which therefore has to outlive it.
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_theme = std::make_unique<ThemeStore>(m_storage.get());
        ServiceClient &client = ServiceClient::instance();
        m_auth = std::make_unique<AuthStore>(m_storage.get(), m_secrets, client);
        m_config = std::make_unique<ConfigStore>(m_storage.get(), m_secrets);
        m_announcement =
            std::make_unique<AnnouncementController>(m_values.get(), client, Clock::system());
        m_catalogue = std::make_unique<CatalogRefresher>(*m_auth, client, Clock::system());
        // Connected before the page loads, so a catalogue that arrives during loading already
        // reaches the config store.
        QObject::connect(m_catalogue.get(), &CatalogRefresher::catalogueChanged, m_config.get(),
                         &ConfigStore::applyRemoteModels);
        // Built on the first start only; a restart reuses it with the context of that first build.
        if (!m_host) {
            const Result<AppContext> context = AppContext::build();
            if (!context.ok())
                return false;
            m_host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        }
        FeaturePages::registerAll();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");

        m_engine->load(QUrl("qrc:/Yunque/App/Main.qml"));
        // load() returns nothing, so an empty list of root objects is the sign that the QML did
        // not load.
        if (m_engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        // Checked in order: the root is a window, it is exposed, and the auth store has hydrated
        // within 10 seconds. A test that began earlier could act before the stored session is
        // known.
        return window && QTest::qWaitForWindowExposed(window) &&
               QTest::qWaitFor([this] { return m_auth->hydrated(); }, 10000);
    }

    void stop() {
        // The engine owns the window, so the pointer is cleared before the engine deletes it.
        window = nullptr;
        // The QML goes first because it uses the stores. They follow in reverse order of creation,
        // each before the stores it points to.
        m_engine.reset();
        m_catalogue.reset();
        m_announcement.reset();
        m_config.reset();
        m_auth.reset();
        m_theme.reset();
        m_storage.reset();
        m_values.reset();
    }

    AuthStore &auth() { return *m_auth; }
    ConfigStore &config() { return *m_config; }
    KeyValueStore &values() { return *m_values; }

    /// The visible item named `name`, in the window or its popups.
    QQuickItem *item(const QString &name) const {
        return window
                   ? find(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                              : window->contentItem(),
                          name)
                   : nullptr;
    }

    // item() already passes over hidden items, so a hidden item and a missing one both give false.
    bool showsItem(const QString &name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    /// True when a popup (dialog, overlay) named `name` is open.
    bool showsPopup(const QString &name) const {
        if (!window)
            return false;
        // A popup is a QObject but not an item of the visual tree, so it is sought among the
        // object children. Several may share the name; one visible is enough.
        const QList<QObject *> found = window->findChildren<QObject *>(name);
        return std::any_of(found.cbegin(), found.cend(),
                           [](QObject *popup) { return popup->property("visible").toBool(); });
    }

    // A missing item only logs a warning, so the test fails at its next check rather than here.
    void click(const QString &name) {
        QQuickItem *target = item(name);
        if (!target) {
            qWarning("no item named %s", qPrintable(name));
            return;
        }
        QTest::mouseClick(window, Qt::LeftButton, {}, settledCentre(target));
    }

    /// Clicks into the field named `name` and types `text` (ASCII).
    void type(const QString &name, const QString &text) {
        click(name);
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    void saveScreenshot(const QString &name) const {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window)
            return;
        // Let colour and opening animations finish first.
        QTest::qWait(400);
        window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    QQuickWindow *window = nullptr;

private:
    // Depth first, the root before its children. A hidden item with the right name does not end
    // the search, so a visible namesake further on is still found.
    static QQuickItem *find(QQuickItem *root, const QString &name) {
        if (root->objectName() == name && root->isVisible())
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }

    QString m_dataDir;
    // Not owned. It stays the same across stop() and start(), as a system's credential store
    // would.
    SecretStore *m_secrets;
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    std::unique_ptr<ThemeStore> m_theme;
    std::unique_ptr<AuthStore> m_auth;
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<AnnouncementController> m_announcement;
    std::unique_ptr<CatalogRefresher> m_catalogue;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};
