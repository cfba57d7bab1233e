#pragma once

#include <QString>
#include <optional>

// Direct-connection settings given on the start address ("?baseUrl=…&apiKey=…"). The key is
// a secret: it never reaches the router, the log or the screen.
struct DirectConnection {
    std::optional<QString> baseUrl;
    std::optional<QString> apiKey;

    bool isEmpty() const { return !baseUrl && !apiKey; }
};

// A start address split into the address to open and the settings it carried.
struct LaunchAddressImport {
    /// The start address without "baseUrl", "baseurl", "apiKey" and "apikey"; path, the other
    /// query items and the fragment are kept. Unchanged when it carried no settings.
    QString address;
    DirectConnection settings;

    /// Splits `startAddress`. Empty values count as absent (`baseUrl` wins over `baseurl`,
    /// `apiKey` over `apikey`); when neither setting is present nothing is removed.
    static LaunchAddressImport split(const QString &startAddress);
};
