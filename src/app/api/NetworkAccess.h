#pragma once

class QNetworkAccessManager;

// The program's one QNetworkAccessManager; every HTTP call goes through it so that
// connections, proxies and TLS sessions are shared. Lives on the UI thread.
namespace NetworkAccess {
QNetworkAccessManager *manager();
}
