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
    config.windows = {main};
    config.updater.manifestUrl = QUrl(QStringLiteral("https://release.yunque.cn/latest.json"));
    // Minisign (Ed25519) public key of the release signer; this one is a stand-in until
    // signed releases are published, so no update can verify against it yet.
    config.updater.publicKey =
        QStringLiteral("RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3");
    return config;
}

const WindowSettings *AppConfig::window(const QString &label) const {
    for (const WindowSettings &w : windows) {
        if (w.label == label)
            return &w;
    }
    return nullptr;
}
