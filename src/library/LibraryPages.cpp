/*
 * Maps the module's paths to page names and QML resources, so a QML file that is moved or renamed
 * must be changed here too.
 */
#include "LibraryPages.h"

#include "LibraryTexts.h"
#include "Router.h"

void LibraryPages::registerRoutes() {
    // The only route here that passes a title along with its path, name and page.
    Router::registerPage(QStringLiteral("/"), QStringLiteral("home"),
                         QUrl(QStringLiteral("qrc:/Yunque/Library/DashboardPage.qml")),
                         LibraryTexts::dashboardTitle());
    Router::registerPage(QStringLiteral("/assets"), QStringLiteral("assets"),
                         QUrl(QStringLiteral("qrc:/Yunque/Library/AssetsPage.qml")));
    Router::registerPage(QStringLiteral("/prompts"), QStringLiteral("prompts"),
                         QUrl(QStringLiteral("qrc:/Yunque/Library/PromptsPage.qml")));
    Router::registerPage(QStringLiteral("/support"), QStringLiteral("support"),
                         QUrl(QStringLiteral("qrc:/Yunque/Library/SupportPage.qml")));
}

QUrl LibraryPages::assetPicker() {
    // Returned as a plain URL and not registered as a route.
    return QUrl(QStringLiteral("qrc:/Yunque/Library/AssetPickerModal.qml"));
}
