#pragma once

#include "CancelToken.h"
#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cmath>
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

/// Runs `action` from the event loop, unless `context` is destroyed first: results are never
/// handed over inside the call that asked for them.
inline void later(QObject *context, std::function<void()> action) {
    QTimer::singleShot(0, context, std::move(action));
}

/// The number a text stands for, read as the service's web client reads it: empty text is 0,
/// anything unparsable is NaN.
inline double numberOf(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? value : std::nan("");
}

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
