#pragma once

#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "ReferenceImages.h"
#include "Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

struct AiConfig;
class MediaStore;
class QObject;
class ServiceClient;

// The client of the gateway's chat completions: the answer streams in as server-sent events
// and the caller sees the whole text so far after every piece. Failures arrive sanitised; a
// cancelled request ends with kRequestCancelledText. The object must outlive its calls.
class TextProtocol {
public:
    static inline const QString kNoContentText = GenerationTexts::noContentReturned();

    /// `media` reads stored pictures for user messages; it may be null.
    TextProtocol(ServiceClient &client, MediaStore *media);

    /// Sends `messages` (user messages, each {role, content}) and streams the answer; the
    /// result is the complete text, "没有返回内容" when there is none.
    void requestImageQuestion(const AiConfig &config, const QJsonArray &messages,
                              const std::function<void(const QString &text)> &onText,
                              const GenerationOptions &options, QObject *context,
                              const std::function<void(Result<QString>)> &done);
    /// One user message: the prompt alone, or a text part and one picture part per reference
    /// (inline data addresses, in order).
    void buildUserMessage(const QString &prompt, const QList<ReferenceImage> &pictures,
                          const CancelToken &cancel, QObject *context,
                          std::function<void(Result<QJsonObject>)> done);

    /// The request body: model, the system message when there is one, the messages, stream.
    static QJsonObject requestBody(const AiConfig &config, const QJsonArray &messages);
    /// The text of an answer that was not streamed, or its sanitised failure.
    static Result<QString> readPlainAnswer(const QByteArray &body);

private:
    ServiceClient &m_client;
    ReferenceImages m_references;
};
