#pragma once

#include "Result.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;

// A cancelled call ends with Result::cancelled() (kRequestCancelledText, ErrorKind::Cancelled).

// A handle shared between the code that may stop a call and the call itself. Copies share
// one state; cancelling any copy aborts every call that was given it and has not ended.
//
// The state is plain data, not a QObject: the last copy may die anywhere (inside a reply's
// teardown, in a callback that is being destroyed), and releasing it must never delete an
// object that Qt is still iterating over. Tokens belong to the thread that made them.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const { return m_state->cancelled; }
    /// Runs `action` once when the token is cancelled, unless `context` is gone by then.
    /// Does nothing when the token is already cancelled: check isCancelled() first.
    void onCancel(QObject *context, std::function<void()> action) const;

private:
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    struct State {
        bool cancelled = false;
        std::vector<Listener> listeners;
    };
    std::shared_ptr<State> m_state;
};
