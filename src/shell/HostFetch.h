#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QNetworkReply;

// One native HTTP request as a stream: head once, then body chunks, then finished or
// failed. An HTTP error status is an answer, not a failure; failed means no complete
// answer arrived (refused URL, network error, or cancel, which ends as "请求已取消").
// It deletes itself after its last signal's handlers have run.
class HostFetch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HostFetch 由 Host.fetch 返回")
public:
    explicit HostFetch(QObject *parent = nullptr);

    using RedirectGate = std::function<QString(const QUrl &target)>;

    // Takes over the reply and streams it. A redirect is followed only when the gate returns
    // no error text for its target; else the request fails with that text.
    void attach(QNetworkReply *reply, RedirectGate redirectGate = {});
    // Ends the request as failed, after the call that created it has returned.
    void failLater(const QString &error);

    Q_INVOKABLE void cancel();

signals:
    void head(int status, const QString &statusText, const QUrl &finalUrl,
              const QVariantMap &headers);
    void chunk(const QByteArray &bytes);
    void finished();
    void failed(const QString &error);

private:
    void onMetaDataChanged();
    void onReadyRead();
    void onFinished();
    void onRedirected(const QUrl &target);
    void emitHeadOnce();
    void settle(const QString &error);

    QPointer<QNetworkReply> m_reply;
    RedirectGate m_redirectGate;
    bool m_headSent = false;
    bool m_cancelled = false;
    bool m_settled = false;
};
