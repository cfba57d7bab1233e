/*
 * Stands in for the network in canvas tests by keeping each request as a shared entry until
 * something ends it. An entry ends through answer(), through `respond` or through cancellation,
 * and these meet in end(), which lets only the first of them reach the callback. Entries stay in
 * `parked` after they end, so a test can still read what was sent.
 */
#pragma once

#include "ServiceTransport.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// Requests wait until the test answers them; a cancelled request ends as cancelled at once,
// as the network transport does.
class ParkedTransport : public ServiceTransport {
public:
    struct Parked {
        TransportRequest request;
        QPointer<QObject> context;
        std::function<void(TransportAnswer)> done;
        bool ended = false;
    };
    QList<std::shared_ptr<Parked>> parked;
    /// Answers at once when it returns an answer.
    std::function<std::optional<TransportAnswer>(const TransportRequest &)> respond;

    void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
              std::function<void(TransportAnswer)> done) override {
        auto entry = std::make_shared<Parked>(Parked{request, context, std::move(done)});
        // The file's content is copied into the body now, so tests and `respond` can read it even
        // if the file is gone later.
        if (!request.bodyFile.isEmpty()) {
            QFile file(request.bodyFile);
            if (file.open(QIODevice::ReadOnly))
                entry->request.body = file.readAll();
        }
        parked.append(entry);
        // Weakly: the token lives in the request's own callbacks.
        hooks.cancel.onCancel(context, [weak = std::weak_ptr<Parked>(entry)] {
            if (const std::shared_ptr<Parked> parked = weak.lock())
                end(parked, {TransportAnswer::Outcome::Cancelled, 0, {}, {}});
        });
        if (respond)
            if (std::optional<TransportAnswer> answer = respond(entry->request)) {
                // Delivery waits for the event loop, so `done` does not run inside send(). The
                // timer is tied to the context and is dropped if that is destroyed first.
                QTimer::singleShot(0, context, [this, entry, answer = *answer, hooks] {
                    deliver(entry, answer, hooks);
                });
            }
        m_hooks.insert(entry.get(), hooks);
    }

    // Compares the path alone, without host or query, and returns entries in the order they were
    // sent.
    QList<std::shared_ptr<Parked>> waiting(const QString &path) const {
        QList<std::shared_ptr<Parked>> found;
        for (const auto &entry : parked)
            if (!entry->ended && entry->request.url.path() == path)
                found.append(entry);
        return found;
    }
    void answer(const std::shared_ptr<Parked> &entry, const TransportAnswer &answer) {
        deliver(entry, answer, m_hooks.value(entry.get()));
    }

private:
    void deliver(const std::shared_ptr<Parked> &entry, TransportAnswer answer,
                 const TransferHooks &hooks) {
        if (entry->ended)
            return;
        if (hooks.onData && answer.outcome == TransportAnswer::Outcome::Answered &&
            answer.httpStatus / 100 == 2 && !answer.body.isEmpty()) {
            hooks.onData(answer.body);
            // A non-empty 2xx body goes through onData when that hook is set, and is then cleared
            // so it does not arrive twice. A 404 keeps its body, as 404 / 100 is 4.
            answer.body.clear();
        }
        end(entry, answer);
    }
    static void end(const std::shared_ptr<Parked> &entry, const TransportAnswer &answer) {
        // Checked again because the onData hook may itself have cancelled the request.
        if (entry->ended)
            return;
        // Set before the callback, so a call back into this transport finds the entry ended.
        entry->ended = true;
        if (entry->context)
            entry->done(answer);
    }
    QHash<Parked *, TransferHooks> m_hooks;
};
