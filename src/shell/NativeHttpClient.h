#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

class HostFetch;
class QNetworkAccessManager;

struct FetchRequest {
    QString method = QStringLiteral("GET");
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// HTTP requests made by the host for the pages, outside the pages' own networking.
// Every URL passes the URL gate before anything is sent.
class NativeHttpClient : public QObject {
    Q_OBJECT
public:
    using UrlGate = std::function<Result<void>(const QUrl &url)>;

    // network is the program's one access manager, owned by the caller. Without a gate
    // every URL is allowed.
    explicit NativeHttpClient(QNetworkAccessManager *network, UrlGate gate = {},
                              QObject *parent = nullptr);

    // The stream is owned by this client until it has ended.
    HostFetch *fetch(const FetchRequest &request);

private:
    QNetworkAccessManager *m_network;
    UrlGate m_gate;
};
