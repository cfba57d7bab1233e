#pragma once

#include "AnnouncementController.h"
#include "AppContext.h"
#include "AuthStore.h"
#include "Clock.h"
#include "ConfigStore.h"
#include "FeaturePages.h"
#include "Host.h"
#include "MemorySecretStore.h"
#include "NetworkAccess.h"
#include "ServiceClient.h"
#include "StateStorage.h"

#include <QLoggingCategory>
#include <QTest>

// What a test that loads the program's Main.qml needs so that its pages show: a signed-in
// user, the stores the signed-in layout binds to, the Host of the settings dialog and the
// features' pages registered with the router. No
// service answers; the client's failure lines are silenced. Link yunque_generation,
// yunque_generationplugin and yunque_shell, and import the Yunque.Generation plugin.
class SignedInSession {
public:
    explicit SignedInSession(StateStorage *storage) {
        qputenv("YUNQUE_CENTRAL_URL", "http://127.0.0.1:9");
        // The header's update badge asks the same closed port, never the release host.
        qputenv("YUNQUE_UPDATE_MANIFEST_URL",
                "http://127.0.0.1:9/projects/yunque/releases/latest.json");
        QLoggingCategory::setFilterRules(QStringLiteral("yunque.service.warning=false"));
        storage->setItem(
            AuthStore::storageKey,
            R"({"state":{"isAuthenticated":true,"user":{"username":"lark"}},"version":0})");
        m_secrets.entries.insert(AuthStore::tokenSecretName, QStringLiteral("token-test"));
        auth = std::make_unique<AuthStore>(storage, &m_secrets, ServiceClient::instance());
        if (!QTest::qWaitFor([this] { return auth->isAuthenticated(); }, 5000))
            qWarning("the test session did not sign in");
        config = std::make_unique<ConfigStore>(storage, &m_secrets);
        announcement = std::make_unique<AnnouncementController>(nullptr, ServiceClient::instance(),
                                                                Clock::system());
        const Result<AppContext> context = AppContext::build();
        if (context.ok())
            host = std::make_unique<Host>(context.value(), NetworkAccess::manager());
        FeaturePages::registerAll();
    }

    std::unique_ptr<AuthStore> auth;
    std::unique_ptr<ConfigStore> config;
    std::unique_ptr<AnnouncementController> announcement;
    std::unique_ptr<Host> host;

private:
    MemorySecretStore m_secrets;
};
