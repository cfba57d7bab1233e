#pragma once

#include "AiConfig.h"
#include "FakeServiceTransport.h"
#include "ManualClock.h"
#include "ServiceClient.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QObject>

// A service client over fixtures and a hand-driven clock, for the generation protocols.
struct ProtocolFixture {
    FakeServiceTransport transport;
    ManualClock clock;
    ServiceClient client{transport, [] { return QUrl(QStringLiteral("http://service.test")); }};
    QObject context;

    /// Lets the fixtures' answers (delivered from the event loop) arrive.
    static void settle() {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    /// Moves time forward step by step, letting answers arrive in between.
    void advance(qint64 ms, qint64 step = 500) {
        settle();
        for (qint64 passed = 0; passed < ms; passed += step) {
            clock.advance(std::min(step, ms - passed));
            settle();
        }
    }

    static TransportAnswer json(const QByteArray &body, int status = 200) {
        return {TransportAnswer::Outcome::Answered, status, body, {}, "application/json"};
    }
    static TransportAnswer networkFailure() {
        return {TransportAnswer::Outcome::NetworkFailure, 0, {}, QStringLiteral("refused")};
    }
    static QJsonObject bodyOf(const TransportRequest &request) {
        return QJsonDocument::fromJson(request.body).object();
    }
    QString path(qsizetype index) const { return requestPath(transport.requests.at(index)); }
    static QString requestPath(const TransportRequest &request) {
        return request.url.path(QUrl::FullyEncoded) +
               (request.url.hasQuery() ? QLatin1Char('?') + request.url.query(QUrl::FullyEncoded)
                                       : QString());
    }

    /// The default configuration with the image model chosen and no general model.
    static AiConfig imageConfig() {
        AiConfig config = AiDefaults::config();
        config.model.clear();
        return config;
    }
};
