#pragma once

#include "AiConfig.h"
#include "Clock.h"
#include "GenerationLogs.h"
#include "GenerationTexts.h"
#include "ReferenceImages.h"
#include "Result.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>

class ImageProtocol;
class MediaStore;
class ServiceClient;

// Owns the runs of the image workbench's records for the whole program run: a run is started by
// a submission or by resuming a record found "生成中", keeps writing its record until the end
// and is never started twice for one record. Nothing here belongs to a page, so leaving the page
// neither stops nor loses a run.
class ImageRunController : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCount = 10;
    static constexpr int kFirstLookupDelayMs = 2000;
    static constexpr int kLookupDelayMs = 5000;
    static constexpr int kLookupRetries = 3;
    static constexpr qint64 kResumeLimitMs = 900000;
    static constexpr int kResumeIntervalMs = 5000;
    static constexpr int kFallbackSide = 1024;

    ImageRunController(GenerationLogStore &logs, ImageProtocol &protocol, ServiceClient &client,
                       MediaStore *media, Clock &clock = Clock::system(),
                       QObject *parent = nullptr);

    /// Creates the record of a submission, writes it and starts its run. `config.model` is the
    /// model to use; `count` is clamped to 1..10 (1 when not a number). Returns the record.
    QJsonObject submit(const QString &prompt, const QJsonArray &references, AiConfig config,
                       const QString &count);
    /// Resumes a record found "生成中" unless a run of it is going on already.
    void resume(const QJsonObject &record);
    bool isRunning(const QString &id) const { return m_running.contains(id); }
    int runningCount() const { return int(m_running.size()); }

    /// The number of pictures a configured count asks for.
    static int pictureCount(const QString &count);
    static QString failedText() { return GenerationTexts::failedPointsRefunded(); }
    static QString notFoundText() { return GenerationTexts::generationInterrupted(); }
    static QString timeoutText() { return GenerationTexts::generationTimedOutRefund(); }

signals:
    /// A request failed for too few credits ("image-insufficient-power").
    void insufficientCredit();
    void runningChanged();

private:
    struct Picture {
        QString address;
        qint64 durationMs = 0;
    };
    void run(QJsonObject record, const AiConfig &config);
    void lookUp(QJsonObject record, int attempt, const QString &firstError, qint64 startedAt);
    void resumeStep(QJsonObject record, qint64 resumedAt);
    void keepPictures(QList<Picture> pictures, QJsonArray kept,
                      const std::function<void(QJsonArray)> &done);
    void finish(QJsonObject record);
    void update(const QJsonObject &record);

    GenerationLogStore &m_logs;
    ImageProtocol &m_protocol;
    ReferenceImages m_references;
    MediaStore *m_media;
    Clock &m_clock;
    QHash<QString, QJsonObject> m_running;
};
