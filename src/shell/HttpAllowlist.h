#pragma once

#include "Result.h"

#include <QList>
#include <QString>
#include <QUrl>

// The addresses the native HTTP client may fetch: each entry names a scheme and a host, a
// host starting with "*." standing for any subdomain of the rest (never the bare domain), and
// allows any path there. Addresses carrying a user name or password are refused whatever
// their host. Only the scheme's default port is allowed, or the port the service's address
// names.
class HttpAllowlist {
public:
    struct Entry {
        QString scheme;
        QString host;
        int port = -1; // -1: only the scheme's default port
    };

    explicit HttpAllowlist(QList<Entry> entries);
    // The program's list for the service at apiBase.
    static HttpAllowlist forService(const QUrl &apiBase);

    Result<void> check(const QUrl &url) const;

    const QList<Entry> &entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};
