/*
 * Creates video tasks and polls them until they complete, fail or run out of time, writing the
 * outcome into the task's record. The task's id, provider and model are saved in the record, so
 * check can take up polling again from a stored record alone. One Loop object travels through the
 * chain step, wait, step, and m_polling allows a single chain per record id. A chain leaves
 * through complete or fail, and both report the result and then release the id in end. Failed
 * records get one quiet re-check, which changes them only if the video turns out to exist.
 */
#include "VideoRunController.h"

#include "DataUrl.h"
#include "GenerationLog.h"
#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "MediaStore.h"
#include "StorageKey.h"
#include "VideoProtocol.h"

#include <memory>

namespace {

const QString kGenerating = GenerationTexts::statusRunning();
const QString kFailed = GenerationTexts::statusFailed();

// An item that is not an object is read as an empty object and not skipped, so the result is as
// long as the array.
template <typename T> QList<T> listOf(const QJsonArray &array) {
    QList<T> out;
    for (const QJsonValue item : array)
        out.append(T::fromJson(item.toObject()));
    return out;
}

} // namespace

// State of one polling chain, held by shared_ptr because successive callbacks pass it on; it is
// freed when the last of them lets go.
struct VideoRunController::Loop {
    QJsonObject record;
    VideoTask task;
    // Set for the re-check of a failed record: progress and failure are then not written, while
    // success still is.
    bool quiet = false;
    qint64 startedAt = 0;
    // Time of the first poll in an unbroken stretch of the "generating" phase; empty during any
    // other phase.
    std::optional<qint64> generatingSince;
    // Failed polls in a row; a poll that gets an answer sets it back to 0.
    int failures = 0;
    int intervalMs = 2500;
    QString lastPhaseText;
};

VideoRunController::VideoRunController(GenerationLogStore &logs, VideoProtocol &video,
                                       ImageProtocol &uploads, MediaStore *media, Clock &clock,
                                       QObject *parent)
    : QObject(parent)
    , m_logs(logs)
    , m_video(video)
    , m_uploads(uploads)
    , m_media(media)
    , m_clock(clock) {}

// Reduces the quality setting to a bare number: " 1080P " gives "1080", "low" gives "480", and
// "high", "auto" or an empty text give "720". A value without a trailing "p" that matches no name
// comes back trimmed and in lower case.
QString VideoRunController::resolutionNumber(const QString &vquality) {
    const QString value = vquality.trimmed().toLower();
    if (value == QLatin1String("480p") || value == QLatin1String("low"))
        return QStringLiteral("480");
    if (value == QLatin1String("720p") || value == QLatin1String("auto") ||
        value == QLatin1String("high") || value == QLatin1String("medium") || value.isEmpty())
        return QStringLiteral("720");
    return value.endsWith(QLatin1Char('p')) ? value.chopped(1) : value;
}

// Nothing is written until the service answers. An accepted task is saved and polled before `done`
// is called; a refused one is saved as failed, except for missing credits, which leave no record.
// `done` receives the error in both refused cases.
void VideoRunController::submit(const QString &prompt, const QJsonObject &references,
                                const AiConfig &config, const QString &pageModel,
                                std::function<void(Result<QJsonObject>)> done) {
    const qint64 createdAt = m_clock.nowMs();
    const QJsonObject recordConfig{{"model", config.model},
                                   {"videoModel", config.videoModel},
                                   {"size", config.size},
                                   {"vquality", config.vquality},
                                   {"videoSeconds", config.videoSeconds},
                                   {"videoGenerateAudio", config.videoGenerateAudio},
                                   {"videoWatermark", config.videoWatermark}};
    QJsonObject record{{"id", Ids::randomId()},
                       {"createdAt", double(createdAt)},
                       {"title", WorkbenchRecords::titleOf(prompt)},
                       {"prompt", prompt},
                       {"time", WorkbenchRecords::timeText(createdAt)},
                       {"model", pageModel},
                       {"config", recordConfig},
                       {"references", references.value("references").toArray()},
                       {"videoReferences", references.value("videoReferences").toArray()},
                       {"audioReferences", references.value("audioReferences").toArray()},
                       {"size", config.size},
                       {"resolution", config.vquality},
                       {"seconds", config.videoSeconds}};
    ++m_submitting;
    emit submittingChanged();
    m_video.createVideoGenerationTask(
        config, prompt, listOf<ReferenceImage>(record.value("references").toArray()),
        listOf<MediaReference>(record.value("videoReferences").toArray()),
        listOf<MediaReference>(record.value("audioReferences").toArray()), {}, this,
        [this, record, createdAt, done = std::move(done)](Result<VideoTask> task) mutable {
            // Lowered before the outcome is looked at, so a refused submission does not stay
            // counted.
            --m_submitting;
            emit submittingChanged();
            if (!task.ok()) {
                if (!WorkbenchRecords::isInsufficientCredit(task.error())) {
                    record.insert("status", kFailed);
                    record.insert("error", task.error().isEmpty()
                                               ? GenerationTexts::generationFailed()
                                               : task.error());
                    record.insert("durationMs", double(m_clock.nowMs() - createdAt));
                    m_logs.write(record);
                }
                return done(Result<QJsonObject>::failureOf(task));
            }
            // Without the task fields in the stored record, check would skip it and polling could
            // not be taken up later.
            record.insert("status", kGenerating);
            record.insert("task", QJsonObject{{"id", task.value().id},
                                              {"provider", task.value().provider},
                                              {"model", task.value().model}});
            m_logs.write(record);
            poll(record, false);
            done(Result<QJsonObject>::success(record));
        });
}

void VideoRunController::check(const QList<QJsonObject> &records) {
    for (const QJsonObject &record : records) {
        // A record whose creation failed has no task and so nothing to ask about.
        if (!record.value("task").toObject().contains("id"))
            continue;
        const QString id = record.value("id").toString();
        const QString status = record.value("status").toString();
        if (status == kGenerating) {
            // May be called repeatedly for the same record, as poll ignores an id that is already
            // being polled.
            poll(record, false);
        } else if (status == kFailed && !m_rechecked.contains(id) && !m_polling.contains(id)) {
            m_rechecked.insert(id);
            poll(record, true);
        }
    }
}

// Starts a chain for the record unless one is going on. The time limit counts from here and not
// from the record's creation, so a record taken up again gets the full period.
void VideoRunController::poll(const QJsonObject &record, bool quiet) {
    const QString id = record.value("id").toString();
    if (m_polling.contains(id))
        return;
    m_polling.insert(id);
    emit pollingChanged();
    auto loop = std::make_shared<Loop>();
    loop->record = record;
    loop->quiet = quiet;
    const QJsonObject task = record.value("task").toObject();
    loop->task.id = task.value("id").toString();
    // Gaps in the stored task are filled: a missing provider counts as "seedance" and a missing
    // model is taken from the record. The provider then selects the polling interval.
    loop->task.provider = task.value("provider").toString(QStringLiteral("seedance"));
    loop->task.model = task.value("model").toString(record.value("model").toString());
    loop->intervalMs =
        loop->task.provider == QLatin1String("seedance") ? kSeedanceIntervalMs : kOtherIntervalMs;
    loop->startedAt = m_clock.nowMs();
    // Starting from the saved text avoids rewriting the record when the first poll reports the
    // same phase.
    loop->lastPhaseText = record.value("phaseText").toString();
    step(loop);
}

// One round: check the overall limit, poll, then finish or wait one interval and come back. Each
// path through the answer must end in exactly one of again, complete or fail; calling none would
// leave the id in m_polling, and calling two would split the chain.
void VideoRunController::step(const std::shared_ptr<Loop> &loop) {
    if (m_clock.nowMs() - loop->startedAt > kLoopLimitMs)
        return fail(loop, loopTimeoutText());
    auto again = [this, loop] {
        GenerationRun::wait(m_clock, loop->intervalMs, CancelToken(), false, this,
                            [this, loop](GenerationRun::WaitEnd) { step(loop); });
    };
    m_video.pollVideoGenerationTask(
        loop->task, {}, this, [this, loop, again](Result<VideoPoll> poll) {
            // The poll itself failed, which says nothing about the task, so it is retried until
            // kFailuresInARow failures follow one another. A task reported as failed ends the
            // chain at once further down.
            if (!poll.ok()) {
                qCInfo(lcGeneration).noquote() << "video task poll failed:" << poll.cause();
                if (++loop->failures >= kFailuresInARow)
                    return fail(loop, failuresText());
                return again();
            }
            loop->failures = 0;
            const VideoPoll &state = poll.value();
            if (state.status == VideoPoll::Status::Completed)
                return complete(loop, state.result);
            if (state.status == VideoPoll::Status::Failed)
                return fail(loop, state.error);
            // Saves when the text changes, not on each poll.
            if (!loop->quiet && !state.phaseText.isEmpty() &&
                state.phaseText != loop->lastPhaseText) {
                loop->lastPhaseText = state.phaseText;
                loop->record.insert("phaseText", state.phaseText);
                m_logs.write(loop->record);
            }
            // Limits the time spent in this one phase, separately from the limit on the whole
            // chain. Leaving the phase resets the clock, so separate stretches are not added up.
            // Quiet chains obey it too.
            if (state.phase == QLatin1String("generating")) {
                if (!loop->generatingSince)
                    loop->generatingSince = m_clock.nowMs();
                else if (m_clock.nowMs() - *loop->generatingSince > kGeneratingLimitMs)
                    return fail(loop, generatingTimeoutText());
            } else {
                loop->generatingSince.reset();
            }
            again();
        });
}

void VideoRunController::complete(const std::shared_ptr<Loop> &loop, const VideoResult &result) {
    // Noted now because the callback runs without `result`, which is passed by reference and need
    // not live that long.
    const bool downloaded = !result.stagedFile.isEmpty();
    m_video.storeGeneratedVideo(result, this, [this, loop, downloaded](Result<QJsonObject> stored) {
        // A finished video that cannot be stored ends as a failure with the store's error.
        if (!stored.ok())
            return fail(loop, stored.error());
        const qint64 now = m_clock.nowMs();
        const qint64 createdAt = qint64(loop->record.value("createdAt").toDouble());
        QJsonObject video = stored.value();
        video.insert("id", Ids::randomId());
        // Measured from the record's creation to the end of storing; the cloud upload that may
        // follow is not included.
        video.insert("durationMs", double(now - createdAt));
        if (!video.value("width").isDouble())
            video.insert("width", MediaStore::FallbackVideoWidth);
        if (!video.value("height").isDouble())
            video.insert("height", MediaStore::FallbackVideoHeight);
        // Final step of each successful path. It writes in quiet chains too, which is how a failed
        // record turns into a succeeded one, and so it clears the old error.
        auto write = [this, loop, now, createdAt](const QJsonObject &video) {
            QJsonObject &record = loop->record;
            record.insert("status", GenerationTexts::statusSucceeded());
            record.insert("video", video);
            record.insert("durationMs", double(now - createdAt));
            record.remove("phaseText");
            record.remove("error");
            m_logs.write(record);
            emit finished(record.value("id").toString(), true, loop->quiet, {});
            end(loop);
        };
        const QString key = video.value(StorageKey::field).toString();
        // The cloud copy is made from locally stored bytes, so it needs a downloaded file, a
        // storage key and a media store. Otherwise the record is completed without `ossUrl`.
        if (!downloaded || key.isEmpty() || !m_media)
            return write(video);
        m_media->getMediaBlob(
            key, this, [this, video, write](Result<std::optional<BlobStore::Blob>> blob) mutable {
                // Unreadable or absent bytes cost the cloud copy, not the success.
                if (!blob.ok() || !blob.value())
                    return write(video);
                m_uploads.uploadWorkToCloud(
                    DataUrl::fromBytes(blob.value()->bytes, video.value("mimeType").toString()),
                    this, [video, write](std::optional<QString> ossUrl) mutable {
                        if (ossUrl)
                            video.insert("ossUrl", *ossUrl);
                        write(video);
                    });
            });
    });
}

// Ends a chain without a video. An empty error is replaced by the general text, and `finished` is
// emitted for quiet chains as well, with the flag that lets receivers tell them apart.
void VideoRunController::fail(const std::shared_ptr<Loop> &loop, const QString &error) {
    const QString text = error.isEmpty() ? GenerationTexts::generationFailed() : error;
    // A quiet re-check leaves a failed record as it was.
    if (!loop->quiet) {
        QJsonObject &record = loop->record;
        record.insert("status", kFailed);
        record.remove("phaseText");
        record.insert("durationMs",
                      double(m_clock.nowMs() - qint64(record.value("createdAt").toDouble())));
        record.insert("error", text);
        m_logs.write(record);
    }
    emit finished(loop->record.value("id").toString(), false, loop->quiet, text);
    end(loop);
}

// Frees the id for a later poll. It comes after `finished`, so a directly connected slot still
// finds the record counted as polling, and a poll for the same id from there is ignored.
void VideoRunController::end(const std::shared_ptr<Loop> &loop) {
    m_polling.remove(loop->record.value("id").toString());
    emit pollingChanged();
}
