/*
 * Turns a prompt into stored pictures and keeps one JSON record current along the way. A
 * submission sends one request per picture, all under the record's id; when none of them brings a
 * picture, the service is asked for results under that id before the run is given up. A resumed
 * record sends no requests and goes straight to asking. Both paths pass picture addresses to
 * keepPictures, and finish then settles status and counts. Saving goes through update, which
 * derives the map of running records from the status, so a run stops counting as running when its
 * final record is written.
 */
#include "ImageRunController.h"

#include "DataUrl.h"
#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QImage>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Serves both as the status value that marks a record as running and as the phase text shown once
// requests go out.
const QString kGenerating = GenerationTexts::statusRunning();

// Shared by the callbacks of one run's parallel requests. Slot i of `pictures` belongs to request
// i and stays empty if that request failed; a filled slot holds the picture's address and the
// milliseconds its request took.
struct Batch {
    int pending = 0;
    QList<std::optional<std::pair<QString, qint64>>> pictures;
    QString firstError;
    bool creditFailure = false;
};

} // namespace

// `media` may be null: pictures are then kept without a storage key. The other collaborators are
// held by reference and must outlive the controller.
ImageRunController::ImageRunController(GenerationLogStore &logs, ImageProtocol &protocol,
                                       ServiceClient &client, MediaStore *media, Clock &clock,
                                       QObject *parent)
    : QObject(parent)
    , m_logs(logs)
    , m_protocol(protocol)
    , m_references(client, media)
    , m_media(media)
    , m_clock(clock) {}

int ImageRunController::pictureCount(const QString &count) {
    const double value = GenerationRun::numberOf(count);
    // Tested before the cast because converting NaN to int is undefined in C++.
    if (std::isnan(value))
        return 1;
    // The fraction is cut before clamping: 3.7 gives 3, 0.5 becomes 0 and is raised to 1, and 25
    // is lowered to 10.
    return std::clamp(int(value), 1, kMaxCount);
}

QJsonObject ImageRunController::submit(const QString &prompt, const QJsonArray &references,
                                       AiConfig config, const QString &count) {
    const int n = pictureCount(count);
    config.quality = QStringLiteral("high");
    // A request asks for a single picture because run() sends n requests side by side. The
    // record's own config keeps n as its count, so the two differ on purpose.
    config.count = QStringLiteral("1");
    const qint64 now = m_clock.nowMs();
    const QString model = config.model;
    QJsonObject record{
        {"id", Ids::randomId()},
        {"createdAt", double(now)},
        {"title", WorkbenchRecords::titleOf(prompt)},
        {"prompt", prompt},
        {"time", WorkbenchRecords::timeText(now)},
        {"model", model},
        {"config", QJsonObject{{"model", model},
                               {"imageModel", config.imageModel},
                               {"quality", config.quality},
                               {"size", config.size},
                               {"count", QString::number(n)}}},
        {"references", references},
        {"durationMs", 0},
        {"successCount", 0},
        {"failCount", 0},
        {"imageCount", n},
        {"size", config.size},
        {"quality", config.quality},
        {"status", kGenerating},
        {"phaseText", QStringLiteral("提交中")},
        {"expectedCount", n},
        {"images", QJsonArray()},
    };
    // Saved once before any request leaves. run() works on its own copy and changes the phase
    // there, so the record returned to the caller still says "提交中".
    update(record);
    run(record, config);
    return record;
}

// Single point where a changed record is saved. Membership in m_running follows the status, so
// callers set the status first and need no bookkeeping of their own.
void ImageRunController::update(const QJsonObject &record) {
    const QString id = record.value("id").toString();
    const bool was = m_running.contains(id);
    if (record.value("status").toString() == kGenerating)
        m_running.insert(id, record);
    else
        m_running.remove(id);
    m_logs.write(record);
    // Signals when the record enters or leaves the map, not when a running record is merely
    // replaced by a newer version.
    if (was != m_running.contains(id))
        emit runningChanged();
}

void ImageRunController::run(QJsonObject record, const AiConfig &config) {
    record.insert("phaseText", kGenerating);
    update(record);
    const qint64 startedAt = m_clock.nowMs();
    const int n = record.value("imageCount").toInt(1);
    QList<ReferenceImage> references;
    for (const QJsonValue item : record.value("references").toArray())
        references.append(ReferenceImage::fromJson(item.toObject()));
    auto batch = std::make_shared<Batch>();
    // Set to the full number before the first request goes out, so no early answer can bring the
    // countdown to zero while others are still to be sent.
    batch->pending = n;
    batch->pictures.resize(n);
    const QString id = record.value("id").toString();
    const QString prompt = record.value("prompt").toString();
    for (int i = 0; i < n; ++i) {
        const qint64 requestStart = m_clock.nowMs();
        // The callback captures the record as it is now; the last answer to arrive decides how the
        // run continues for the whole batch.
        auto done = [this, batch, i, requestStart, record,
                     startedAt](Result<QList<GeneratedImage>> result) {
            if (result.ok() && !result.value().isEmpty()) {
                // Takes the first picture of the answer and puts it in slot i, so the final order
                // follows the requests and not the order in which answers arrive.
                batch->pictures[i] =
                    std::pair(result.value().first().dataUrl, m_clock.nowMs() - requestStart);
            } else {
                // An answer that succeeds but holds no picture counts as a failure with its own
                // text.
                const QString error =
                    result.ok() ? GenerationTexts::noPictureReturned() : result.error();
                if (batch->firstError.isEmpty())
                    batch->firstError = error;
                batch->creditFailure |= WorkbenchRecords::isInsufficientCredit(error);
            }
            if (--batch->pending > 0)
                return;
            // Raised once per batch however many requests lacked credits, and also when other
            // requests did bring pictures.
            if (batch->creditFailure)
                emit insufficientCredit();
            QList<Picture> pictures;
            for (const auto &picture : batch->pictures)
                if (picture)
                    pictures.append({picture->first, picture->second});
            // One picture is enough to skip the lookup. With 4 requests and 1 failure, 3 pictures
            // are kept and the first error is dropped; finish then records 3 successes and 1
            // failure.
            if (pictures.isEmpty())
                return lookUp(record, 0, batch->firstError, startedAt);
            keepPictures(pictures, {}, [this, record, startedAt](const QJsonArray &kept) {
                QJsonObject final = record;
                final.insert("images", kept);
                final.insert("durationMs", double(m_clock.nowMs() - startedAt));
                finish(final);
            });
        };
        // The record's id goes with each request as its client id; lookUp and resumeStep later
        // query by the same id.
        const GenerationOptions options{CancelToken(), id};
        if (references.isEmpty())
            m_protocol.requestGeneration(config, prompt, options, this, done);
        else
            m_protocol.requestEdit(config, prompt, references, std::nullopt, options, this, done);
    }
}

// Asks whether the service has pictures although the requests reported none. Attempt 0 waits 2 s
// and attempts 1 to 3 wait 5 s each, so up to four queries are made, after about 17 s of waiting
// plus the time the queries take. The run then fails with the first request error.
void ImageRunController::lookUp(QJsonObject record, int attempt, const QString &firstError,
                                qint64 startedAt) {
    auto fail = [this, record, firstError, startedAt]() mutable {
        record.insert("durationMs", double(m_clock.nowMs() - startedAt));
        record.insert("error",
                      firstError.isEmpty() ? GenerationTexts::generationFailed() : firstError);
        finish(record);
    };
    if (attempt > kLookupRetries)
        return fail();
    const int delay = attempt == 0 ? kFirstLookupDelayMs : kLookupDelayMs;
    GenerationRun::wait(
        m_clock, delay, CancelToken(), false, this,
        [this, record, attempt, firstError, startedAt, fail](GenerationRun::WaitEnd) mutable {
            m_protocol.queryImageResultsByClientId(
                record.value("id").toString(), this,
                [this, record, attempt, firstError, startedAt,
                 fail](const ImageResultLookup &found) mutable {
                    // "completed" without addresses falls through to another attempt, as does a
                    // status not named here.
                    if (found.status == QLatin1String("completed") && !found.urls.isEmpty()) {
                        QList<Picture> pictures;
                        // The time of a single picture is unknown on this path, so each gets the
                        // time since the run started.
                        for (const QString &url : found.urls)
                            pictures.append({url, m_clock.nowMs() - startedAt});
                        return keepPictures(
                            pictures, {}, [this, record, startedAt](const QJsonArray &kept) {
                                QJsonObject final = record;
                                final.insert("images", kept);
                                final.insert("durationMs", double(m_clock.nowMs() - startedAt));
                                finish(final);
                            });
                    }
                    // Both statuses are final here, so the remaining attempts are skipped.
                    if (found.status == QLatin1String("failed") ||
                        found.status == QLatin1String("not_found"))
                        return fail();
                    lookUp(record, attempt + 1, firstError, startedAt);
                });
        });
}

void ImageRunController::resume(const QJsonObject &record) {
    const QString id = record.value("id").toString();
    if (id.isEmpty() || m_running.contains(id) || record.value("status").toString() != kGenerating)
        return;
    // Entered in the map directly, without saving, since the record has not changed. This must
    // precede the first query so that a second resume of the same id is turned away by the check
    // above.
    m_running.insert(id, record);
    emit runningChanged();
    resumeStep(record, m_clock.nowMs());
}

// One round of asking: query, then wait 5 s and start over while the service has no final answer.
// The 15-minute limit counts from the moment of resuming, whereas the recorded duration counts
// from the record's creation.
void ImageRunController::resumeStep(QJsonObject record, qint64 resumedAt) {
    auto end = [this, record](const QString &error) mutable {
        record.insert("durationMs",
                      double(m_clock.nowMs() - qint64(record.value("createdAt").toDouble())));
        record.insert("error", error);
        finish(record);
    };
    // Checked before a query, so an answer that arrives just past the limit is still used.
    if (m_clock.nowMs() - resumedAt >= kResumeLimitMs)
        return end(timeoutText());
    m_protocol.queryImageResultsByClientId(
        record.value("id").toString(), this,
        [this, record, resumedAt, end](const ImageResultLookup &found) mutable {
            if (found.status == QLatin1String("completed") && !found.urls.isEmpty()) {
                QList<Picture> pictures;
                for (const QString &url : found.urls)
                    pictures.append({url, 0});
                return keepPictures(pictures, {}, [this, record](const QJsonArray &kept) {
                    QJsonObject final = record;
                    final.insert("images", kept);
                    final.insert(
                        "durationMs",
                        double(m_clock.nowMs() - qint64(record.value("createdAt").toDouble())));
                    finish(final);
                });
            }
            if (found.status == QLatin1String("failed"))
                return end(failedText());
            if (found.status == QLatin1String("not_found"))
                return end(notFoundText());
            GenerationRun::wait(m_clock, kResumeIntervalMs, CancelToken(), false, this,
                                [this, record, resumedAt](GenerationRun::WaitEnd) {
                                    resumeStep(record, resumedAt);
                                });
        });
}

// Handles the first picture, then calls itself with the rest, so pictures are processed one after
// another and keep their order. A failed download, store or upload costs a picture some fields but
// does not drop it, so `kept` gains one entry per picture. An empty list calls `done` at once.
void ImageRunController::keepPictures(QList<Picture> pictures, QJsonArray kept,
                                      const std::function<void(QJsonArray)> &done) {
    if (pictures.isEmpty())
        return done(kept);
    const Picture picture = pictures.takeFirst();
    auto next = [this, pictures, done](QJsonArray kept) {
        keepPictures(pictures, std::move(kept), done);
    };
    const ReferenceImage source{{}, {}, QStringLiteral("image/png"), picture.address, {}, {}};
    m_references.toDataUrl(
        source, CancelToken(), this, [this, picture, kept, next](Result<QString> dataUrl) mutable {
            // Starts with values that hold without any download: the original address, 1024 by
            // 1024 and 0 bytes when the data URL could not be made.
            QJsonObject image{
                {"id", Ids::randomId()},
                {"dataUrl", dataUrl.ok() ? dataUrl.value() : picture.address},
                {"durationMs", double(picture.durationMs)},
                {"width", kFallbackSide},
                {"height", kFallbackSide},
                {"bytes", double(dataUrl.ok() ? DataUrl::byteSize(dataUrl.value()) : 0)},
                {"mimeType", QStringLiteral("image/png")}};
            // Last step for a picture on each path. Without a cloud address the entry is still
            // appended, just lacking `ossUrl`.
            auto upload = [this, kept, next](QJsonObject image) mutable {
                const QString address = image.value("dataUrl").toString();
                m_protocol.uploadWorkToCloud(
                    address, this, [kept, next, image](std::optional<QString> ossUrl) mutable {
                        if (ossUrl)
                            image.insert("ossUrl", *ossUrl);
                        kept.append(image);
                        next(kept);
                    });
            };
            if (!dataUrl.ok() || !m_media)
                return upload(image);
            const DataUrl::File file = DataUrl::toFile(dataUrl.value());
            const QImage decoded = QImage::fromData(file.bytes);
            // Bytes that Qt cannot decode leave the fallback size in place.
            if (!decoded.isNull()) {
                image.insert("width", decoded.width());
                image.insert("height", decoded.height());
            }
            image.insert("mimeType", file.mimeType);
            m_media->uploadImage(file.bytes, file.mimeType, false, this,
                                 [image, upload](Result<MediaStore::PictureResult> stored) mutable {
                                     // The type reported by the store replaces the one read from
                                     // the data URL; if storing fails, the type returns to PNG and
                                     // no storage key is set.
                                     if (stored.ok()) {
                                         image.insert(StorageKey::field, stored.value().storageKey);
                                         image.insert("mimeType", stored.value().mimeType);
                                     } else {
                                         image.insert("mimeType", QStringLiteral("image/png"));
                                     }
                                     upload(image);
                                 });
        });
}

// Closes a run from the images in the record: any image means success, none means failure. Asked
// for 4 with 3 kept gives a failCount of 1.
void ImageRunController::finish(QJsonObject record) {
    const QJsonArray images = record.value("images").toArray();
    const int asked = record.value("imageCount").toInt(1);
    record.insert("successCount", images.size());
    // A lookup may return more addresses than were asked for; 1 asked and 2 found would give -1
    // without the floor.
    record.insert("failCount", std::max(0, asked - int(images.size())));
    // These two fields describe a run in progress and have no place in a finished record.
    record.remove("phaseText");
    record.remove("expectedCount");
    if (images.isEmpty()) {
        record.insert("status", GenerationTexts::statusFailed());
        if (record.value("error").toString().isEmpty())
            record.insert("error", GenerationTexts::generationFailed());
    } else {
        record.insert("status", GenerationTexts::statusSucceeded());
        record.remove("error");
    }
    // The status is final by now, so this call also takes the record out of m_running.
    update(record);
}
