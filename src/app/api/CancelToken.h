#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The text a cancelled service call ends with. Callers treat it as a stop, never as an error.
inline const QString kRequestCancelledText = QStringLiteral("请求已取消");

class CancelSignal : public QObject {
    Q_OBJECT
signals:
    void cancelled();
};

// A handle shared between the code that may stop a call and the call itself. Copies share
// one state; cancelling any copy aborts every call that was given it and has not ended.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const { return *m_cancelled; }
    /// Runs `action` once when the token is cancelled, unless `context` is gone by then.
    /// Does nothing when the token is already cancelled: check isCancelled() first.
    void onCancel(QObject *context, std::function<void()> action) const;

private:
    std::shared_ptr<CancelSignal> m_signal;
    std::shared_ptr<bool> m_cancelled;
};
