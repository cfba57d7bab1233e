#pragma once

#include "GenerationRun.h"
#include "ReferenceImages.h"
#include "Result.h"
#include "VideoParameters.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct AiConfig;
class MediaStore;
class QObject;
class ServiceClient;
struct ServiceCall;
class VideoCooldownStore;

// A reference video or audio clip as callers hand it in.
struct MediaReference {
    QString id;
    QString name;
    QString type;
    /// A public address, an "asset://" id of the service, or a local address.
    QString url;
    /// Key in the media store, read when `url` is not public.
    QString storageKey;
    qint64 bytes = 0;
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;

    static MediaReference fromJson(const QJsonObject &object);
};

// A submitted video task.
struct VideoTask {
    /// The service's task id.
    QString id;
    QString provider = QStringLiteral("seedance");
    /// The model reference used.
    QString model;
};

// A finished video: downloaded into a staged file of the media store, or, when the download
// did not work, the remote address.
struct VideoResult {
    /// A file in the media store's staging folder; empty when only the address is known.
    QString stagedFile;
    QString url;
    QString mimeType = QStringLiteral("video/mp4");
};

// One look at a task.
struct VideoPoll {
    enum class Status { Pending, Completed, Failed };
    Status status = Status::Pending;
    QString phase;
    QString phaseText;
    QJsonValue startedAt;
    VideoResult result;
    QString error;
};

// The client of the service's video tasks: submission (with the cooldown), polling with its
// limits, the streamed download of the result and storing it in the media store. Failures
// arrive as the user's text (the service's texts unchanged); a cancelled call ends with
// kRequestCancelledText. The object must outlive the calls made through it.
class VideoProtocol {
public:
    static constexpr int kSeedanceIntervalMs = 5000;
    static constexpr int kOtherIntervalMs = 2500;
    static constexpr qint64 kRunLimitMs = 10800000;
    static constexpr qint64 kGeneratingLimitMs = 2880000;
    static constexpr int kFailuresInARow = 20;

    /// `media` reads local references, receives downloads and stores results; `cooldown` is
    /// marked after every accepted submission. Either may be null.
    VideoProtocol(ServiceClient &client, MediaStore *media, VideoCooldownStore *cooldown,
                  Clock &clock = Clock::system());

    void createVideoGenerationTask(const AiConfig &config, const QString &prompt,
                                   const QList<ReferenceImage> &images,
                                   const QList<MediaReference> &videos,
                                   const QList<MediaReference> &audios,
                                   const GenerationOptions &options, QObject *context,
                                   const std::function<void(Result<VideoTask>)> &done);
    void pollVideoGenerationTask(const VideoTask &task, const GenerationOptions &options,
                                 QObject *context,
                                 const std::function<void(Result<VideoPoll>)> &done);
    /// Submits, tells `onTaskCreated` the task id, and polls until the task ends.
    void requestVideoGeneration(const AiConfig &config, const QString &prompt,
                                const QList<ReferenceImage> &images,
                                const QList<MediaReference> &videos,
                                const QList<MediaReference> &audios,
                                const GenerationOptions &options,
                                const std::function<void(const QString &taskId)> &onTaskCreated,
                                QObject *context, std::function<void(Result<VideoResult>)> done);
    /// Moves a downloaded video into the media store (kind "video"); a remote address is kept
    /// as it is with no storage key.
    void storeGeneratedVideo(const VideoResult &result, QObject *context,
                             const std::function<void(Result<QJsonObject>)> &done);

    /// The submit body's `payload` around the finished content parts.
    static QJsonObject payload(const AiConfig &config, const QJsonArray &content, bool withAudio);
    /// The bare model name sent: of `model`, else of `videoModel`.
    static QString requestModel(const AiConfig &config);

private:
    struct Run;
    // A stored clip that travels inline: its place in the body is held by `token` until the
    // body is written to a file, so the clip is streamed from disk instead of held in memory.
    struct InlineMedia {
        QString token;
        QString filePath;
        QString mimeType;
    };
    using InlineList = std::shared_ptr<QList<InlineMedia>>;

    void submit(const AiConfig &config, const QJsonArray &content, bool withReferences,
                const InlineList &inlined, const GenerationOptions &options, QObject *context,
                const std::function<void(Result<VideoTask>)> &done);
    /// Writes `json` to `path` with each token replaced by its clip as a data address. Runs
    /// off the UI thread.
    static Result<void> writeBody(const QByteArray &json, const QList<InlineMedia> &media,
                                  const QString &path);
    void sendSubmit(const ServiceCall &call, const QString &model, const CancelToken &cancel,
                    QObject *context, std::function<void(Result<VideoTask>)> done);
    void pictureAddress(const ReferenceImage &image, const CancelToken &cancel, QObject *context,
                        std::function<void(Result<QString>)> done);
    void mediaAddress(const MediaReference &reference, bool video, const InlineList &inlined,
                      QObject *context, const std::function<void(Result<QString>)> &done);
    void download(const QString &address, const CancelToken &cancel, QObject *context,
                  const std::function<void(Result<VideoResult>)> &done);
    void step(const std::shared_ptr<Run> &run);

    ServiceClient &m_client;
    MediaStore *m_media;
    VideoCooldownStore *m_cooldown;
    Clock &m_clock;
    ReferenceImages m_references;
};
