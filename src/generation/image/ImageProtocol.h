#pragma once

#include "GenerationRun.h"
#include "ReferenceImages.h"
#include "Result.h"
#include "ServiceTransport.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct AiConfig;
class MediaStore;
class QObject;
class ServiceClient;
struct ServiceCall;

// One picture a generation produced.
struct GeneratedImage {
    /// A new 21-character id.
    QString id;
    /// "data:image/png;base64,…" or a remote picture address.
    QString dataUrl;
};

// What the service knows about the pictures of one client id.
struct ImageResultLookup {
    /// "completed", "failed", "not_found", "error" (not reachable) or a running state.
    QString status;
    QStringList urls;
};

// The client of the service's image gateway: JSON generations, multipart edits with reference
// pictures and a mask, task polling, the look-up of results by client id and the upload of a
// finished work. Every failure arrives as the user's text, sanitised of upstream details; a
// cancelled call ends with kRequestCancelledText. Calls keep no state between them and may
// overlap; each `done` runs once, on the event loop, unless `context` is destroyed first.
// The object must outlive the calls made through it.
class ImageProtocol {
public:
    using ImagesCallback = std::function<void(Result<QList<GeneratedImage>>)>;

    static constexpr int kPollIntervalMs = 5000;
    static constexpr qint64 kPollLimitMs = 1200000;
    static constexpr int kUploadLimitMs = 30000;

    /// `media` reads stored reference pictures; it may be null when every reference is inline.
    ImageProtocol(ServiceClient &client, MediaStore *media, Clock &clock = Clock::system());

    /// Generates pictures from `prompt` with the parameters of `config`.
    void requestGeneration(const AiConfig &config, const QString &prompt,
                           const GenerationOptions &options, QObject *context, ImagesCallback done);
    /// Edits: the references (and the mask's transparent area, when given) guide the pictures.
    void requestEdit(const AiConfig &config, const QString &prompt,
                     const QList<ReferenceImage> &references,
                     const std::optional<ReferenceImage> &mask, const GenerationOptions &options,
                     QObject *context, const ImagesCallback &done);
    /// Never fails: problems come back as status "error" with no addresses.
    void queryImageResultsByClientId(const QString &clientId, QObject *context,
                                     std::function<void(ImageResultLookup)> done);
    /// The stored picture's address, or nothing on any problem or after 30 s.
    void uploadWorkToCloud(const QString &dataUrl, QObject *context,
                           std::function<void(std::optional<QString>)> done);

    /// The JSON body of a generation, or the size message.
    static Result<QJsonObject> generationBody(const AiConfig &config, const QString &prompt,
                                              const QString &clientId);
    /// The text fields of an edit form, in order, before its picture parts; or the size
    /// message.
    static Result<QList<FormPart>> editFields(const AiConfig &config, const QString &prompt,
                                              qsizetype referenceCount, const QString &clientId);
    /// The pictures of a gateway answer, or its sanitised failure.
    static Result<QList<GeneratedImage>> readPictureList(const QJsonObject &answer);
    /// The bare model name a request sends: of `model`, else of `imageModel`.
    static QString requestModel(const AiConfig &config);

private:
    void send(const ServiceCall &call, const GenerationOptions &options, QObject *context,
              ImagesCallback done);
    void pollTask(const QString &taskId, qint64 startedAt, const CancelToken &cancel,
                  QObject *context, const ImagesCallback &done);

    ServiceClient &m_client;
    ReferenceImages m_references;
    Clock &m_clock;
};
