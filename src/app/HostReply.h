#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The answer of one asynchronous host operation: settles once, with a result or an error
// text, always after the call that created it has returned. It deletes itself after its
// signal handlers have run.
class HostReply : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("HostReply 由 Host 的操作返回")
    Q_PROPERTY(bool done READ isDone NOTIFY settled)
    Q_PROPERTY(bool ok READ isOk NOTIFY settled)
    Q_PROPERTY(QVariant result READ result NOTIFY settled)
    Q_PROPERTY(QString error READ error NOTIFY settled)
public:
    explicit HostReply(QObject *parent = nullptr);

    bool isDone() const { return m_done; }
    bool isOk() const { return m_done && m_error.isNull(); }
    QVariant result() const { return m_result; }
    QString error() const { return m_error; }

    void resolve(const QVariant &result);
    void reject(const QString &error);

signals:
    // Intermediate news of a long operation, before it settles (an update download's
    // {event: "Started" | "Progress" | "Finished", data: {...}}).
    void progress(const QVariantMap &event);
    void finished(const QVariant &result);
    void failed(const QString &error);
    void settled();

private:
    bool m_done = false;
    QVariant m_result;
    QString m_error;
};
