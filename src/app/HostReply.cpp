/*
 * Settles a reply on the first resolve() or reject(), ignores later calls, and schedules its own
 * deletion.
 */
#include "HostReply.h"

HostReply::HostReply(QObject *parent)
    : QObject(parent) {}

void HostReply::resolve(const QVariant &result) {
    if (m_done)
        return;
    m_done = true;
    m_result = result;
    emit settled();
    emit finished(result);
    deleteLater();
}

void HostReply::reject(const QString &error) {
    if (m_done)
        return;
    m_done = true;
    // isOk() recognises success by a null error, so a null text becomes an empty one to keep a
    // rejection from reading as success.
    m_error = error.isNull() ? QStringLiteral("") : error;
    emit settled();
    emit failed(m_error);
    deleteLater();
}
