/*
 * Turns the signals of one network reply into a stream of head, chunk and a single final signal.
 * attach() connects the reply, whose events then drive the private handlers; failLater() serves
 * requests that never got one. Every ending goes through settle(), and m_settled makes whatever
 * arrives after it do nothing.
 */
#include "HostFetch.h"

#include "Result.h"
#include "ShellLog.h"
#include "ShellTexts.h"

#include <QNetworkReply>
#include <QTimer>

namespace {
// Needs both the status and a Location header: a 302 without Location is an ordinary answer, and
// so is a 304.
bool isFollowedRedirect(const QNetworkReply *reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirectStatus =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    return redirectStatus && reply->hasRawHeader("Location");
}

} // namespace

HostFetch::HostFetch(QObject *parent)
    : QObject(parent) {}

void HostFetch::attach(QNetworkReply *reply, RedirectGate redirectGate) {
    m_reply = reply;
    m_redirectGate = std::move(redirectGate);
    // The reply is now deleted together with the stream.
    reply->setParent(this);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HostFetch::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &HostFetch::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HostFetch::onFinished);
    connect(reply, &QNetworkReply::redirected, this, &HostFetch::onRedirected);
}

void HostFetch::failLater(const QString &error) {
    // If cancel() settles the stream before the timer fires, this later error is ignored.
    QTimer::singleShot(0, this, [this, error] { settle(error); });
}

void HostFetch::cancel() {
    if (m_settled)
        return;
    // Set before abort(), which emits finished at once and so runs onFinished() inside this call.
    // The flag makes that report the cancel text instead of a network error; the settle() below
    // then matters only when no reply was there to abort.
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    settle(kRequestCancelledText);
}

void HostFetch::onMetaDataChanged() {
    // The headers of a redirect that is being followed are not the answer's.
    if (!isFollowedRedirect(m_reply))
        emitHeadOnce();
}

void HostFetch::onReadyRead() {
    if (m_settled)
        return;
    emitHeadOnce();
    const QByteArray bytes = m_reply->readAll();
    if (!bytes.isEmpty())
        emit chunk(bytes);
}

void HostFetch::onFinished() {
    if (m_settled)
        return;
    if (m_cancelled)
        return settle(kRequestCancelledText);
    // A 404 has a status and a content error, so it passes as an answer. A connection lost halfway
    // through a 200 also has a status, but its error code is below the content range, so the
    // request fails even though head was already sent.
    const bool answered = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // Content, protocol and server errors (codes from 200 up) still carry an HTTP answer.
    const bool transportFailed =
        m_reply->error() != QNetworkReply::NoError &&
        (!answered || m_reply->error() < QNetworkReply::ContentAccessDenied);
    if (transportFailed)
        return settle(ShellTexts::networkRequestFailed().arg(m_reply->errorString()));
    emitHeadOnce();
    const QByteArray rest = m_reply->readAll();
    if (!rest.isEmpty())
        emit chunk(rest);
    settle({});
}

void HostFetch::onRedirected(const QUrl &target) {
    if (m_settled)
        return;
    const QString refused = m_redirectGate ? m_redirectGate(target) : QString();
    // Under the user-verified redirect policy the reply waits for this signal before it requests
    // the target.
    if (refused.isEmpty())
        return m_reply->redirectAllowed();
    // Settled first: aborting finishes the reply at once, which would report a cancel.
    settle(refused);
    m_reply->abort();
}

void HostFetch::emitHeadOnce() {
    if (m_headSent || !m_reply)
        return;
    m_headSent = true;
    QVariantMap headers;
    // Names are lowercased so that QML can look them up in one spelling. Values whose names then
    // coincide are joined: "a" and "b" become "a, b".
    for (const auto &[name, value] : m_reply->rawHeaderPairs()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        headers.insert(key, headers.contains(key)
                                ? headers.value(key).toString() + QStringLiteral(", ") + text
                                : text);
    }
    emit head(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
              m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(),
              m_reply->url(), headers);
}

void HostFetch::settle(const QString &error) {
    if (m_settled)
        return;
    // Set before emitting, so a handler that calls cancel() has no effect.
    m_settled = true;
    // A null string means success, which is what settle({}) passes; an empty but non-null text
    // would count as a failure.
    if (error.isNull()) {
        emit finished();
    } else {
        qCInfo(lcShell).noquote() << "host fetch failed:" << error;
        emit failed(error);
    }
    deleteLater();
}
