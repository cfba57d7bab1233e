#pragma once

#include <QString>
#include <QUrl>

// Base address of the online service: YUNQUE_CENTRAL_URL when set (development and tests),
// else the address the program was built with. Never ends with "/".
namespace ServiceAddress {
QUrl baseUrl();

/// The address of a picture named by the service: "http:", "https:" and "data:" addresses
/// (any letter case) unchanged, any other text joined to `base` with exactly one "/" between;
/// empty text gives an empty result, for which callers show a placeholder.
QString resolveAvatarUrl(const QString &address, const QUrl &base = baseUrl());
} // namespace ServiceAddress
