#pragma once

#include <QUrl>

// Base address of the online service: YUNQUE_CENTRAL_URL when set (development and tests),
// else the address the program was built with.
namespace ServiceAddress {
QUrl baseUrl();
}
