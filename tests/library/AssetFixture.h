/*
 * Gives asset tests a working AssetStore and ServiceClient without a network. A test queues
 * answers on the transport, acts on a controller, and the transport pairs each request with the
 * next answer in the queue. Answers arrive through the event loop, so a test has to let it run
 * before it checks results.
 */
#pragma once

#include "../storage/MediaFixture.h"
#include "../storage/RecordingStateStorage.h"
#include "AssetStore.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <QFile>
#include <QJsonDocument>
#include <QTimer>

// Answers service requests in the order they come, one answer each, reporting upload progress
// first; a request beyond the list fails as a network failure.
class SequencedTransport : public ServiceTransport {
public:
    // Success and failure both travel with status 200; the code in the JSON body tells them apart.
    void answerUpload(const QJsonObject &data) {
        answers.append({TransportAnswer::Outcome::Answered,
                        200,
                        QJsonDocument(QJsonObject{{"code", 20000}, {"data", data}}).toJson(),
                        {}});
    }
    void answerFailure(const QString &message) {
        answers.append({TransportAnswer::Outcome::Answered,
                        200,
                        QJsonDocument(QJsonObject{{"code", 50000}, {"message", message}}).toJson(),
                        {}});
    }
    // The body goes out as given, with no JSON around it, as a file download needs.
    void answerBytes(const QByteArray &bytes) {
        answers.append({TransportAnswer::Outcome::Answered, 200, bytes, {}});
    }

    void send(const TransportRequest &request, QObject *context, const TransferHooks &hooks,
              std::function<void(TransportAnswer)> done) override {
        requests.append(request);
        // The answer is taken when the request is sent, not when it is delivered, so a cancelled
        // request still uses up its place in the queue.
        const TransportAnswer answer =
            answers.isEmpty() ? TransportAnswer{TransportAnswer::Outcome::NetworkFailure,
                                                0,
                                                {},
                                                QStringLiteral("网络连接失败")}
                              : answers.takeFirst();
        QPointer<QObject> guard(context);
        // The zero timer makes the reply asynchronous: a caller can cancel after send returns and
        // still get Cancelled instead of the queued answer.
        QTimer::singleShot(0, context, [guard, hooks, done, answer] {
            // If the context is gone by now, neither the progress hook nor done is called.
            if (!guard)
                return;
            if (hooks.cancel.isCancelled())
                return done({TransportAnswer::Outcome::Cancelled, 0, {}, {}});
            if (hooks.uploadProgress)
                hooks.uploadProgress(50, 100);
            done(answer);
        });
    }

    QList<TransportAnswer> answers;
    QList<TransportRequest> requests;
};

// A profile with the media stores, an asset store on a recording storage and a service client
// on a sequenced transport, plus files to choose.
struct AssetFixture {
    AssetFixture()
        : client(transport, [] { return QUrl("https://service.test"); }) {
        store = std::make_unique<AssetStore>(&storage, media.media.get(), media.cleanup.get());
        // The toast service outlives a fixture, so messages from the test before must be cleared.
        ToastService::instance()->clear();
        ToastService::instance()->setDedupeWindow(0);
    }

    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = media.dir.filePath("chosen/" + name);
        // The "chosen" folder does not exist at first, and QFile does not create folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }

    static QStringList toasts() {
        QStringList texts;
        ToastModel *model = ToastService::instance()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row).data(ToastModel::TextRole).toString());
        return texts;
    }

    MediaFixture media;
    RecordingStateStorage storage;
    // Must stand before client, which is constructed with a reference to it.
    SequencedTransport transport;
    ServiceClient client;
    std::unique_ptr<AssetStore> store;
};
