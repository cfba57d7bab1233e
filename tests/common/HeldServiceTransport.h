#pragma once

#include "ServiceTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <functional>

// A transport whose answers the test gives by hand, in any order, so that slow and late
// answers can be staged.
class HeldServiceTransport : public ServiceTransport {
public:
    struct Held {
        QString path;
        QPointer<QObject> context;
        std::function<void(TransportAnswer)> done;
        bool answered = false;
        QByteArray body = {};
    };
    QList<Held> held;

    void send(const TransportRequest &request, QObject *context, const TransferHooks &,
              std::function<void(TransportAnswer)> done) override {
        held.append({request.url.path(), context, std::move(done), false, request.body});
    }

    /// `pattern` is a whole path, or a path prefix ending in "/".
    static bool matches(const QString &path, const QString &pattern) {
        return path == pattern || (pattern.endsWith(QLatin1Char('/')) && path.startsWith(pattern));
    }

    int waiting(const QString &prefix) const {
        return int(std::count_if(held.cbegin(), held.cend(), [&prefix](const Held &h) {
            return !h.answered && matches(h.path, prefix);
        }));
    }

    /// Answers the oldest waiting request whose path starts with `prefix`.
    void answer(const QString &prefix, const QByteArray &envelope) {
        for (Held &request : held) {
            if (request.answered || !matches(request.path, prefix))
                continue;
            request.answered = true;
            // A real transport never answers for a destroyed context.
            if (request.context)
                request.done({TransportAnswer::Outcome::Answered, 200, envelope, {}});
            return;
        }
        qWarning("nothing waits for %s", qPrintable(prefix));
    }
    void answerData(const QString &prefix, const QByteArray &data) {
        answer(prefix, QByteArray("{\"code\":20000,\"data\":") + data + '}');
    }
    void fail(const QString &prefix, const QString &message) {
        answer(prefix, QJsonDocument(QJsonObject{{"code", 50000}, {"message", message}})
                           .toJson(QJsonDocument::Compact));
    }
};
