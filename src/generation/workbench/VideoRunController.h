#pragma once

#include "AiConfig.h"
#include "Clock.h"
#include "GenerationLogs.h"
#include "GenerationTexts.h"
#include "Result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>

class ImageProtocol;
class MediaStore;
class VideoProtocol;
struct VideoResult;

// Owns the video workbench's tasks for the whole program run: submitting a task creates its
// record, and one poll loop per record follows the task until the record's final write. A
// record found "生成中" is polled again; a failed record with a task is checked once more per
// page visit, quietly. Nothing here belongs to a page.
class VideoRunController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLoopLimitMs = 10800000;
    static constexpr qint64 kGeneratingLimitMs = 2880000;
    static constexpr int kFailuresInARow = 20;
    static constexpr int kSeedanceIntervalMs = 5000;
    static constexpr int kOtherIntervalMs = 2500;

    VideoRunController(GenerationLogStore &logs, VideoProtocol &video, ImageProtocol &uploads,
                       MediaStore *media, Clock &clock = Clock::system(),
                       QObject *parent = nullptr);

    /// Submits a task with `config` (the request configuration) and, once the service has
    /// taken it, writes its record and starts polling. A refused submission writes a failed
    /// record, unless it was refused for too few credits. `done` gets the record or the text.
    void submit(const QString &prompt, const QJsonObject &references, const AiConfig &config,
                const QString &pageModel, std::function<void(Result<QJsonObject>)> done);
    /// Starts the loops a freshly read list needs.
    void check(const QList<QJsonObject> &records);
    /// A new page visit: failed records may be checked once more.
    void beginVisit() { m_rechecked.clear(); }
    bool isPolling(const QString &id) const { return m_polling.contains(id); }
    int pollingCount() const { return int(m_polling.size()); }
    bool isSubmitting() const { return m_submitting > 0; }

    /// The submission's request configuration: the resolution mapping of `vquality`.
    static QString resolutionNumber(const QString &vquality);

    static QString loopTimeoutText() { return GenerationTexts::videoTimedOutSeeRecords(); }
    static QString failuresText() { return GenerationTexts::videoNetworkFailures(); }
    static QString generatingTimeoutText() { return GenerationTexts::videoTimedOutRetry(); }

signals:
    void pollingChanged();
    void submittingChanged();
    /// A loop ended: `ok` with the video, else `error`. `quiet` for a re-check of a failure.
    void finished(const QString &id, bool ok, bool quiet, const QString &error);

private:
    struct Loop;
    void poll(const QJsonObject &record, bool quiet);
    void step(const std::shared_ptr<Loop> &loop);
    void complete(const std::shared_ptr<Loop> &loop, const VideoResult &result);
    void fail(const std::shared_ptr<Loop> &loop, const QString &error);
    void end(const std::shared_ptr<Loop> &loop);

    GenerationLogStore &m_logs;
    VideoProtocol &m_video;
    ImageProtocol &m_uploads;
    MediaStore *m_media;
    Clock &m_clock;
    QSet<QString> m_polling;
    QSet<QString> m_rechecked;
    int m_submitting = 0;
};
