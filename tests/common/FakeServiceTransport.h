#pragma once

#include "ServiceTransport.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

// A ServiceTransport that answers from fixtures instead of the network, for tests of code
// that calls the service. Fixtures are keyed by "METHOD path" (path with its query); an
// unknown request gets a network failure, unless `respond` answers it. Every request is kept for
// inspection. A streamed 2xx body goes to the hooks' onData in one piece.
class FakeServiceTransport : public ServiceTransport {
public:
    /// Answers "METHOD path" with `status` and `body`.
    void answer(const QString &methodAndPath, const QByteArray &body, int status = 200) {
        m_fixtures.insert(methodAndPath, {TransportAnswer::Outcome::Answered, status, body, {}});
    }
    /// Answers with the envelope {code 20000, data}.
    void answerData(const QString &methodAndPath, const QJsonValue &data) {
        answer(methodAndPath,
               QJsonDocument(QJsonObject{{"code", 20000}, {"message", "ok"}, {"data", data}})
                   .toJson(QJsonDocument::Compact));
    }
    /// Answers with a failure envelope.
    void answerFailure(const QString &methodAndPath, int code, const QString &message) {
        answer(methodAndPath, QJsonDocument(QJsonObject{{"code", code}, {"message", message}})
                                  .toJson(QJsonDocument::Compact));
    }

    QList<TransportRequest> requests;
    /// Asked first for every request; answers that are not given fall back to the fixtures.
    std::function<std::optional<TransportAnswer>(const TransportRequest &)> respond;

    /// "METHOD path?query" of the request at `index`, relative to the base address.
    QString requestLine(qsizetype index, const QUrl &base) const {
        const TransportRequest &request = requests.at(index);
        const QString url = request.url.toString(QUrl::FullyEncoded);
        return QString::fromLatin1(request.method) + QLatin1Char(' ') +
               url.mid(base.toString(QUrl::FullyEncoded).size());
    }

    void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
              std::function<void(TransportAnswer)> done) override {
        requests.append(request);
        if (!request.bodyFile.isEmpty()) {
            QFile file(request.bodyFile);
            if (file.open(QIODevice::ReadOnly))
                requests.last().body = file.readAll();
        }
        const QString path =
            request.url.path(QUrl::FullyEncoded) +
            (request.url.hasQuery() ? QLatin1Char('?') + request.url.query(QUrl::FullyEncoded)
                                    : QString());
        const QString key = QString::fromLatin1(request.method) + QLatin1Char(' ') + path;
        std::optional<TransportAnswer> given = respond ? respond(request) : std::nullopt;
        TransportAnswer answer = given.value_or(m_fixtures.value(
            key, {TransportAnswer::Outcome::NetworkFailure, 0, {}, QStringLiteral("no fixture")}));
        QPointer<QObject> guard(context);
        if (hooks.cancel.isCancelled())
            answer = {TransportAnswer::Outcome::Cancelled, 0, {}, {}};
        QTimer::singleShot(0, context, [guard, done, answer, hooks]() mutable {
            if (!guard)
                return;
            if (hooks.cancel.isCancelled())
                answer = {TransportAnswer::Outcome::Cancelled, 0, {}, {}};
            if (hooks.onData && answer.outcome == TransportAnswer::Outcome::Answered &&
                answer.httpStatus >= 200 && answer.httpStatus <= 299 && !answer.body.isEmpty()) {
                hooks.onData(answer.body);
                answer.body.clear();
            }
            done(answer);
        });
    }

private:
    QHash<QString, TransportAnswer> m_fixtures;
};
