#pragma once

#include "CancelToken.h"
#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

// What a caller hands to a generation request besides its inputs.
struct GenerationOptions {
    /// Stops the request; it then ends with kRequestCancelledText.
    CancelToken cancel;
    /// Sent along so that the service can later say which pictures this request made.
    QString clientId;
};

namespace GenerationRun {

enum class WaitEnd { Elapsed, Cancelled };

/// Calls `done` after `ms` on `clock`, or at once (from the event loop) when `cancel` fires
/// first and `interruptible` is set. Nothing runs when `context` is destroyed first.
inline void wait(Clock &clock, int ms, const CancelToken &cancel, bool interruptible,
                 QObject *context, std::function<void(WaitEnd)> done) {
    ClockTimer *timer = clock.createTimer(context);
    timer->setSingleShot(true);
    auto finish = std::make_shared<std::function<void(WaitEnd)>>(std::move(done));
    QPointer<ClockTimer> guard(timer);
    QObject::connect(timer, &ClockTimer::timeout, timer, [timer, finish] {
        timer->deleteLater();
        if (auto call = std::exchange(*finish, nullptr))
            call(WaitEnd::Elapsed);
    });
    if (interruptible)
        cancel.onCancel(timer, [guard, finish] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
            if (auto call = std::exchange(*finish, nullptr))
                call(WaitEnd::Cancelled);
        });
    timer->start(ms);
}

} // namespace GenerationRun
