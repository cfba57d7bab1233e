/*
 * Builds the compiled-in settings of the program and looks up a window's settings by label.
 */
#include "AppConfig.h"

#include "AppIdentity.h"

AppConfig AppConfig::program() {
    WindowSettings main;
    main.label = QStringLiteral("main");
    main.startPage = QStringLiteral("index.html");
    main.title = AppIdentity::productName();
    main.size = QSize(1400, 900);

    AppConfig config;
    config.productName = AppIdentity::productName();
    config.description = AppIdentity::description();
    config.version = AppIdentity::version();
    config.identifier = AppIdentity::identifier();
    // The one window of the table; the flags not set above keep the defaults of WindowSettings, so
    // it is created at start, visible and resizable.
    config.windows = {main};
    config.updater.manifestUrl =
        QUrl(QStringLiteral("https://yunque-release.oss-cn-hangzhou.aliyuncs.com/projects/yunque/"
                            "releases/latest.json"));
    // The release signer's minisign public key: the base64 of its two-line key text.
    config.updater.publicKey = QStringLiteral(
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNDQ4M0I4QTJERkY5MjIyMQpSV1FoSXZuZm9y"
        "aURST0tjeTljaE9XeWZORVpNVWZEUU9odmgwZ1VYU1krMEpyOFVxM0NaK1B6cAo=");
    return config;
}

// The first match wins and an unknown label gives null. The pointer leads into `windows`, so it
// must not outlive this object or a change of that list.
const WindowSettings *AppConfig::window(const QString &label) const {
    for (const WindowSettings &w : windows) {
        if (w.label == label)
            return &w;
    }
    return nullptr;
}
