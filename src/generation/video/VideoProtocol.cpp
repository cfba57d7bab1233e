/*
 * Submits a video task, polls it until it ends and fetches the finished video.
 * requestVideoGeneration() drives this: createVideoGenerationTask() gathers the content parts one
 * by one, submit() and sendSubmit() send them, and step() repeats pollVideoGenerationTask(), which
 * downloads a completed video itself. Stored clips travel through the JSON as short tokens that
 * writeBody() replaces with Base64 in a file on a worker thread, so no clip is held in memory
 * whole. storeGeneratedVideo() is a separate last step for the caller. The callbacks capture this
 * object, which must therefore outlive its calls.
 */
#include "VideoProtocol.h"

#include "AiConfig.h"
#include "GenerationRun.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "JsonRead.h"
#include "MediaStore.h"
#include "ModelSelection.h"
#include "ServiceAddress.h"
#include "ServiceClient.h"
#include "StorageKey.h"
#include "VideoCooldownStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kNoModelText = GenerationTexts::configureVideoModel();
const QString kAudioAloneText = GenerationTexts::referenceAudioAlone();
const QString kNothingText = GenerationTexts::videoPromptOrReferences();
const QString kVideoUnusableText = GenerationTexts::referenceVideoAddress();
const QString kAudioUnusableText = GenerationTexts::referenceAudioAddress();
const QString kLocalReadText = GenerationTexts::localMaterialUnreadable();
const QString kNoTaskIdText = GenerationTexts::noVideoTaskId();
const QString kTaskFailedText = GenerationTexts::videoGenerationFailed();
const QString kNoAddressText = GenerationTexts::videoWithoutAddress();
const QString kRunTimeoutText = GenerationTexts::videoTimedOutSeeRecords();
const QString kGeneratingTimeoutText = GenerationTexts::videoTimedOutRetry();
const QString kFailuresText = GenerationTexts::videoNetworkFailures();
const QString kNothingPlayableText = GenerationTexts::videoNotPlayable();

// An error answer of a download is small; a larger JSON body is not one.
constexpr qint64 kErrorBodyLimit = 1 << 20;

// These addresses go into the request as they stand. Anything else, such as a data address or a
// stored clip, has to be turned into inline data first.
bool isPassedThrough(const QString &address) {
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("asset://"), Qt::CaseInsensitive);
}

// True when a JSON download body is the service's error instead of a video.
bool isErrorBody(const QString &path) {
    // The size is checked before reading, so a large body is never loaded just to look for an
    // error. A body that does not parse gives an empty object and does not count as an error.
    QFile file(path);
    if (file.size() > kErrorBodyLimit || !file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject body = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue code = body.value(QLatin1String("code"));
    const bool failedCode = code.isDouble() && code.toDouble() != 0;
    return failedCode || !body.value(QLatin1String("error"))
                              .toObject()
                              .value(QLatin1String("message"))
                              .toString()
                              .isEmpty();
}

using Part = Result<QJsonObject>;
using PartJob = std::function<void(std::function<void(Part)>)>;

// Runs the jobs one after another and collects their parts; the first failure ends the whole.
void collectParts(QList<PartJob> jobs, QJsonArray collected,
                  std::function<void(Result<QJsonArray>)> done) {
    // The end of the recursion: every job has delivered, and the parts stand in the order of the
    // jobs.
    if (jobs.isEmpty())
        return done(Result<QJsonArray>::success(collected));
    // Taken out before the lambda copies the list, so the copy holds only the jobs still to run.
    // The next job starts inside the callback of this one, which means two jobs never overlap;
    // writeBody() depends on the order this gives.
    const PartJob job = jobs.takeFirst();
    job([jobs, collected, done](Part part) mutable {
        // The remaining jobs are dropped without being started.
        if (!part.ok())
            return done(Result<QJsonArray>::failureOf(part));
        collected.append(part.value());
        collectParts(std::move(jobs), std::move(collected), std::move(done));
    });
}

} // namespace

using GenerationRun::later;

// Missing text fields become empty strings, which mediaAddress() understands as no address, no
// stored clip or no type.
MediaReference MediaReference::fromJson(const QJsonObject &object) {
    MediaReference reference;
    reference.id = object.value(QLatin1String("id")).toString();
    reference.name = object.value(QLatin1String("name")).toString();
    reference.type = object.value(QLatin1String("type")).toString();
    reference.url = object.value(QLatin1String("url")).toString();
    reference.storageKey = object.value(StorageKey::field).toString();
    reference.bytes = qint64(JsonRead::number(object.value(QLatin1String("bytes"))));
    reference.width = int(JsonRead::number(object.value(QLatin1String("width"))));
    reference.height = int(JsonRead::number(object.value(QLatin1String("height"))));
    reference.durationMs = qint64(JsonRead::number(object.value(QLatin1String("durationMs"))));
    return reference;
}

// The state of one generation between the created task and its final result. The callbacks of the
// pending poll or wait share ownership of it, so it lasts exactly as long as something can still
// continue the run.
struct VideoProtocol::Run {
    VideoTask task;
    GenerationOptions options;
    QObject *context = nullptr;
    std::function<void(Result<VideoResult>)> done;
    int intervalMs = kSeedanceIntervalMs;
    qint64 startedAt = 0;
    // Set while successive answers report the phase "generating" and empty otherwise; it measures
    // that phase alone, apart from the time spent in a queue.
    std::optional<qint64> generatingSince;
    // Failed polls since the last one that was answered; a single good answer sets it back to 0.
    int failures = 0;
};

VideoProtocol::VideoProtocol(ServiceClient &client, MediaStore *media, VideoCooldownStore *cooldown,
                             Clock &clock)
    : m_client(client)
    , m_media(media)
    , m_cooldown(cooldown)
    , m_clock(clock)
    , m_references(client, media) {}

QString VideoProtocol::requestModel(const AiConfig &config) {
    // model comes first and videoModel is the fallback. The same choice is made, unresolved, in
    // createVideoGenerationTask() and submit(), so a change of order belongs in all three places.
    const QString reference =
        config.model.trimmed().isEmpty() ? config.videoModel.trimmed() : config.model.trimmed();
    return ModelSelection::resolveModelRequestConfig(config, reference).model;
}

// The configuration strings pass through the VideoParameters rules here, so free text such as
// "1920x1080" leaves as the ratio "16:9" and an empty duration never reaches the service.
QJsonObject VideoProtocol::payload(const AiConfig &config, const QJsonArray &content,
                                   bool withAudio) {
    return {{QStringLiteral("model"), requestModel(config)},
            {QStringLiteral("content"), content},
            {QStringLiteral("ratio"), VideoParameters::normalizeSeedanceRatio(config.size)},
            {QStringLiteral("resolution"), VideoParameters::resolveModelResolution(config)},
            {QStringLiteral("duration"),
             VideoParameters::normalizeSeedanceDuration(config.videoSeconds)},
            {QStringLiteral("generate_audio"), withAudio}};
}

void VideoProtocol::createVideoGenerationTask(const AiConfig &config, const QString &prompt,
                                              const QList<ReferenceImage> &images,
                                              const QList<MediaReference> &videos,
                                              const QList<MediaReference> &audios,
                                              const GenerationOptions &options, QObject *context,
                                              const std::function<void(Result<VideoTask>)> &done) {
    // Early refusals are handed to later() with the context instead of calling done from within
    // this function.
    const auto fail = [context, done](const QString &text) {
        later(context, [done, text] { done(Result<VideoTask>::failure(text)); });
    };
    const QString model =
        config.model.trimmed().isEmpty() ? config.videoModel.trimmed() : config.model.trimmed();
    if (model.isEmpty())
        return fail(kNoModelText);
    // Tested before any job is built, so a request that would be refused reads no files.
    if (!audios.isEmpty() && images.isEmpty() && videos.isEmpty())
        return fail(kAudioAloneText);

    const VideoParameters::ReferenceLimits limits = VideoParameters::getReferenceLimits(config);
    const QString text = VideoParameters::buildSeedancePromptText(prompt, images.size(),
                                                                  videos.size(), audios.size());
    const CancelToken cancel = options.cancel;
    // Shared by the media jobs, which add to it, and submit(), which reads it after the last job
    // has delivered.
    const auto inlined = std::make_shared<QList<InlineMedia>>();
    // The order of jobs is the order of the content array: text, pictures, videos, audio clips.
    // The marks in the text count each kind from 1, so entries of one kind must keep the order in
    // which they were handed in.
    QList<PartJob> jobs;
    if (!text.isEmpty())
        jobs.append([text](const std::function<void(Part)> &next) {
            next(Part::success({{QStringLiteral("type"), QStringLiteral("text")},
                                {QStringLiteral("text"), text}}));
        });
    // mid(0, n) takes at most n entries and a shorter list whole; a limit of 0 adds no job.
    for (const ReferenceImage &image : images.mid(0, limits.images))
        jobs.append([this, image, cancel, context](const std::function<void(Part)> &next) {
            pictureAddress(image, cancel, context, [next](Result<QString> url) {
                if (!url.ok())
                    return next(Part::failureOf(url));
                next(Part::success({{QStringLiteral("type"), QStringLiteral("image_url")},
                                    {QStringLiteral("image_url"),
                                     QJsonObject{{QStringLiteral("url"), url.value()}}},
                                    {QStringLiteral("role"), QStringLiteral("reference_image")}}));
            });
        });
    // This lambda may capture by reference because it is called only within this function. The
    // jobs it creates run later and hold copies.
    const auto addMedia = [&](const QList<MediaReference> &list, int limit, bool video) {
        const QString type = video ? QStringLiteral("video_url") : QStringLiteral("audio_url");
        const QString role =
            video ? QStringLiteral("reference_video") : QStringLiteral("reference_audio");
        for (const MediaReference &reference : list.mid(0, limit))
            jobs.append([this, reference, video, type, role, inlined,
                         context](const std::function<void(Part)> &next) {
                mediaAddress(reference, video, inlined, context,
                             [next, type, role](Result<QString> url) {
                                 if (!url.ok())
                                     return next(Part::failureOf(url));
                                 // The type is both a value and the key of the nested object: a
                                 // video gives {"type": "video_url", "video_url": {"url": ...},
                                 // "role": "reference_video"}.
                                 next(Part::success(
                                     {{QStringLiteral("type"), type},
                                      {type, QJsonObject{{QStringLiteral("url"), url.value()}}},
                                      {QStringLiteral("role"), role}}));
                             });
            });
    };
    addMedia(videos, limits.videos, true);
    addMedia(audios, limits.audios, false);
    // Happens only for a blank prompt without references, since any reference already makes the
    // text non-empty through its marks.
    if (jobs.isEmpty())
        return fail(kNothingText);

    const bool withReferences = !images.isEmpty() || !videos.isEmpty() || !audios.isEmpty();
    later(context, [this, jobs, config, withReferences, inlined, options, context, done] {
        collectParts(jobs, {},
                     [this, config, withReferences, inlined, options, context,
                      done](Result<QJsonArray> content) {
                         // Checked before the content's own result, so a file read that broke off
                         // because of the cancellation is not reported as an error.
                         if (options.cancel.isCancelled())
                             return done(Result<VideoTask>::cancelled());
                         if (!content.ok())
                             return done(Result<VideoTask>::failureOf(content));
                         submit(config, content.value(), withReferences, inlined, options, context,
                                done);
                     });
    });
}

void VideoProtocol::submit(const AiConfig &config, const QJsonArray &content, bool withReferences,
                           const InlineList &inlined, const GenerationOptions &options,
                           QObject *context, const std::function<void(Result<VideoTask>)> &done) {
    // withReferences becomes generate_audio in the payload, so sound is requested exactly when the
    // request was given references. The request ID is new for each submission.
    const QJsonObject body{{QStringLiteral("payload"), payload(config, content, withReferences)},
                           {QStringLiteral("requestId"), Ids::randomId()}};
    const QString model =
        config.model.trimmed().isEmpty() ? config.videoModel.trimmed() : config.model.trimmed();
    ServiceCall call = ServiceCall::withJson("POST", QStringLiteral("/api/video/submit"), body);
    // Without inline clips the JSON is already complete and is sent from memory, with no file
    // involved.
    if (inlined->isEmpty())
        return sendSubmit(call, model, options.cancel, context, done);

    // m_media is not null here: entries get into the list only through mediaAddress(), which
    // refuses stored clips when there is no store. The random name keeps simultaneous submissions
    // apart.
    const QString path = QDir(m_media->media().stagingDirectory())
                             .filePath(QStringLiteral("submit-%1.json").arg(Ids::randomId()));
    auto *watcher = new QFutureWatcher<Result<void>>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, context,
        [this, watcher, call, path, model, cancel = options.cancel, context, done]() mutable {
            // The watcher is still emitting its signal, so it may only be deleted once control is
            // back in the event loop.
            watcher->deleteLater();
            const Result<void> written = watcher->result();
            // Both cases leave a file that nobody will send, possibly a partial one. Cancellation
            // wins when both apply.
            if (cancel.isCancelled() || !written.ok()) {
                QFile::remove(path);
                return done(cancel.isCancelled() ? Result<VideoTask>::cancelled()
                                                 : Result<VideoTask>::failureOf(written));
            }
            // The file takes the place of the JSON with its tokens, which must not be sent as
            // well.
            call.body.clear();
            call.bodyFile = path;
            // The file has to exist until the transfer is over, so it is removed in the completion
            // callback, whatever the result.
            sendSubmit(call, model, cancel, context, [path, done](Result<VideoTask> task) {
                QFile::remove(path);
                done(std::move(task));
            });
        });
    // The future is set after the connection is made, so work that finishes at once is still
    // noticed. The worker gets copies of the bytes, the list and the path and does not touch this
    // object.
    watcher->setFuture(QtConcurrent::run(
        [bytes = call.body, media = *inlined, path] { return writeBody(bytes, media, path); }));
}

// Copies the JSON to the file and writes a Base64 data address in place of each token. It runs on
// a worker thread and uses nothing but its arguments.
Result<void> VideoProtocol::writeBody(const QByteArray &json, const QList<InlineMedia> &media,
                                      const QString &path) {
    const QString staging = QFileInfo(path).absolutePath();
    QFile out(path);
    if (!QDir().mkpath(staging) || !out.open(QIODevice::WriteOnly))
        return Result<void>::failure(kLocalReadText);
    // Removes the half-written file, so a failure leaves nothing behind in the staging directory.
    const auto fail = [&out] {
        out.remove();
        return Result<void>::failure(kLocalReadText);
    };
    // Counts the bytes of JSON already dealt with. Every search starts there, so the clips must be
    // listed in the order in which their tokens appear. A token of 50 bytes found at 200 means
    // that bytes 0 to 199 are copied and written becomes 250.
    qsizetype written = 0;
    for (const InlineMedia &clip : media) {
        const qsizetype at = json.indexOf(clip.token.toLatin1(), written);
        QFile in(clip.filePath);
        if (at < 0 || !in.open(QIODevice::ReadOnly))
            return fail();
        out.write(json.mid(written, at - written));
        out.write("data:" + clip.mimeType.toLatin1() + ";base64,");
        // Whole groups of three bytes keep the pieces' Base64 joinable.
        constexpr qint64 kPiece = 3 * 256 * 1024;
        // A full piece of 786432 bytes becomes 1048576 characters without padding, so padding can
        // appear only at the very end of the clip.
        while (!in.atEnd()) {
            const QByteArray piece = in.read(kPiece);
            // An empty read before the end of the file means the clip could not be read further;
            // without this test the loop would not end.
            if (piece.isEmpty() || out.write(piece.toBase64()) < 0)
                return fail();
        }
        written = at + clip.token.size();
    }
    // The rest after the last token, including the closing brackets.
    out.write(json.mid(written));
    // Writes are buffered, so a full disk may show only here.
    if (!out.flush())
        return fail();
    return Result<void>::success();
}

void VideoProtocol::sendSubmit(const ServiceCall &call, const QString &model,
                               const CancelToken &cancel, QObject *context,
                               std::function<void(Result<VideoTask>)> done) {
    m_client.request(
        call, context,
        [this, model, cancel, done = std::move(done)](Result<QJsonValue> data) {
            if (cancel.isCancelled())
                return done(Result<VideoTask>::cancelled());
            if (!data.ok())
                return done(Result<VideoTask>::failureOf(data));
            const QString taskId =
                JsonRead::text(data.value().toObject().value(QLatin1String("taskId")));
            if (taskId.isEmpty())
                return done(Result<VideoTask>::failure(kNoTaskIdText));
            // Reached only with a task ID in hand, so a refused, failed or cancelled submission
            // starts no cooldown.
            if (m_cooldown)
                m_cooldown->markVideoSubmitted();
            // The provider name is what requestVideoGeneration() and step() later use to choose
            // the polling interval and the wording of the timeout.
            done(Result<VideoTask>::success({taskId, QStringLiteral("seedance"), model}));
        },
        {cancel, {}, {}, {}});
}

void VideoProtocol::pictureAddress(const ReferenceImage &image, const CancelToken &cancel,
                                   QObject *context, std::function<void(Result<QString>)> done) {
    // url takes precedence; dataUrl is used only when url is empty.
    const QString address = image.url.isEmpty() ? image.dataUrl : image.url;
    if (isPassedThrough(address))
        return later(context, [done, address] { done(Result<QString>::success(address)); });
    // The copy carries the chosen address in dataUrl and leaves url empty, so the conversion has a
    // single address to work from. The caller's picture stays unchanged.
    ReferenceImage local = image;
    local.dataUrl = address;
    local.url.clear();
    m_references.toDataUrl(local, cancel, context, std::move(done));
}

// Delivers either an address that is sent as it stands or a token for a stored clip, whose file is
// then noted in the inlined list. Anything else is a failure worded for its kind.
void VideoProtocol::mediaAddress(const MediaReference &reference, bool video,
                                 const InlineList &inlined, QObject *context,
                                 const std::function<void(Result<QString>)> &done) {
    if (isPassedThrough(reference.url))
        return later(context, [done, url = reference.url] { done(Result<QString>::success(url)); });
    const QString unusable = video ? kVideoUnusableText : kAudioUnusableText;
    // The null test has to stay first, because the other conditions use the store.
    if (!m_media || reference.storageKey.isEmpty() ||
        !m_media->storeFor(reference.storageKey).accepts(reference.storageKey))
        return later(context, [done, unusable] { done(Result<QString>::failure(unusable)); });
    // Used only when the store has no type of its own for the clip.
    const QString fallbackType = !reference.type.isEmpty() ? reference.type
                                                           : (video ? QStringLiteral("video/mp4")
                                                                    : QStringLiteral("audio/mpeg"));
    m_media->storeFor(reference.storageKey)
        .describe({reference.storageKey}, context,
                  [done, unusable, inlined, fallbackType](Result<QList<BlobStore::Info>> found) {
                      if (!found.ok())
                          return done(Result<QString>::failure(kLocalReadText));
                      // The lookup worked but knows no such clip, which is reported like an
                      // unusable address and not like a read error.
                      if (found.value().isEmpty())
                          return done(Result<QString>::failure(unusable));
                      const BlobStore::Info &info = found.value().first();
                      // Stands for the clip's data until writeBody() finds it again. The random
                      // part gives a clip that is used twice two separate tokens.
                      const QString token = QStringLiteral("yunque-inline:") + Ids::randomId();
                      // Entries arrive in job order because the next job waits for this callback;
                      // writeBody() needs that order.
                      inlined->append({token, info.filePath,
                                       info.mimeType.isEmpty() ? fallbackType : info.mimeType});
                      done(Result<QString>::success(token));
                  });
}

void VideoProtocol::pollVideoGenerationTask(const VideoTask &task, const GenerationOptions &options,
                                            QObject *context,
                                            const std::function<void(Result<VideoPoll>)> &done) {
    // Encoding keeps the ID a single path segment: "a/b" becomes "a%2Fb".
    const QString path =
        QStringLiteral("/api/video/query/") + QString::fromLatin1(QUrl::toPercentEncoding(task.id));
    const CancelToken cancel = options.cancel;
    m_client.request(
        ServiceCall::get(path), context,
        [this, cancel, context, done](Result<QJsonValue> data) {
            if (cancel.isCancelled())
                return done(Result<VideoPoll>::cancelled());
            if (!data.ok())
                return done(Result<VideoPoll>::failureOf(data));
            const QJsonObject state = data.value().toObject();
            const QString phase = state.value(QLatin1String("phase")).toString();
            const QString status = state.value(QLatin1String("status")).toString();
            // The end state may stand in either field. Failure is tested before completion, so it
            // wins when the two fields disagree.
            const auto either = [&](QLatin1String word) { return phase == word || status == word; };
            VideoPoll poll;
            if (either(QLatin1String("failed"))) {
                poll.status = VideoPoll::Status::Failed;
                // The first non-empty text is used, from the most specific field to the most
                // general; a fixed message covers the case where all three are empty.
                for (const char *key : {"errorText", "phaseText", "statusText"}) {
                    poll.error = JsonRead::text(state.value(QLatin1String(key)));
                    if (!poll.error.isEmpty())
                        break;
                }
                if (poll.error.isEmpty())
                    poll.error = kTaskFailedText;
                // A failed task is still a successful poll. Result failures are kept for requests
                // that went wrong, because step() retries those but ends the run on a failed task.
                return done(Result<VideoPoll>::success(poll));
            }
            if (either(QLatin1String("completed"))) {
                const QString resultUrl = JsonRead::text(state.value(QLatin1String("resultUrl")));
                // There is nothing left to wait for, so a finished task without an address counts
                // as failed.
                if (resultUrl.isEmpty()) {
                    poll.status = VideoPoll::Status::Failed;
                    poll.error = kNoAddressText;
                    return done(Result<VideoPoll>::success(poll));
                }
                // The poll is answered only after the download has ended, so a caller sees
                // Completed together with the result.
                return download(resultUrl, cancel, context, [done](Result<VideoResult> result) {
                    // Only a cancellation arrives here, since download() answers its other
                    // problems with the remote address.
                    if (!result.ok())
                        return done(Result<VideoPoll>::failureOf(result));
                    VideoPoll completed;
                    completed.status = VideoPoll::Status::Completed;
                    completed.result = result.value();
                    done(Result<VideoPoll>::success(completed));
                });
            }
            poll.phase = phase;
            poll.phaseText = state.value(QLatin1String("phaseText")).toString();
            poll.startedAt = state.value(QLatin1String("startedAt"));
            done(Result<VideoPoll>::success(poll));
        },
        {cancel, {}, {}, {}});
}

void VideoProtocol::download(const QString &address, const CancelToken &cancel, QObject *context,
                             const std::function<void(Result<VideoResult>)> &done) {
    VideoResult remote;
    remote.url = ServiceAddress::resolveAvatarUrl(address, m_client.baseUrl());
    // The fallback for everything that prevents a local copy: the result then carries the remote
    // address, so a finished video is not lost to a disk or transfer problem.
    auto keepRemote = [done, remote] { done(Result<VideoResult>::success(remote)); };
    if (!m_media)
        return later(context, keepRemote);
    const QString staging = m_media->media().stagingDirectory();
    auto file = std::make_shared<QFile>(
        QDir(staging).filePath(QStringLiteral("download-%1.part").arg(Ids::randomId())));
    if (!QDir().mkpath(staging) || !file->open(QIODevice::WriteOnly))
        return later(context, keepRemote);
    // After one short write the file has a gap, so later pieces are skipped and the download is
    // given up at the end.
    auto writeFailed = std::make_shared<bool>(false);
    TransferHooks hooks{cancel, {}, {}, {}};
    hooks.onData = [file, writeFailed](const QByteArray &chunk) {
        if (!*writeFailed && file->write(chunk) != chunk.size())
            *writeFailed = true;
    };
    m_client.fetch(
        address, context,
        [file, writeFailed, cancel, done, keepRemote](const TransportAnswer &answer) {
            // flush() is last in the chain: it runs only when all else went well and brings out
            // write errors still hidden in the buffer.
            const bool ok = answer.outcome == TransportAnswer::Outcome::Answered &&
                            answer.httpStatus >= 200 && answer.httpStatus <= 299 && !*writeFailed &&
                            file->flush();
            // Closed before the checks below, because isErrorBody() opens the same file again by
            // its path.
            file->close();
            if (cancel.isCancelled()) {
                file->remove();
                return done(Result<VideoResult>::cancelled());
            }
            // A service error can come with a 2xx status and a JSON body, so the status alone does
            // not prove that a video was received. The body is inspected only when the type
            // mentions JSON.
            if (!ok || file->size() == 0 ||
                (answer.contentType.contains("json") && isErrorBody(file->fileName()))) {
                file->remove();
                return keepRemote();
            }
            VideoResult result;
            // The file stays in the staging directory and now belongs to whoever takes the result;
            // storeGeneratedVideo() hands it on to the media store.
            result.stagedFile = file->fileName();
            // Parameters are cut off: "video/mp4; codecs=avc1" becomes "video/mp4".
            if (answer.contentType.startsWith("video/"))
                result.mimeType = QString::fromLatin1(answer.contentType.split(';').first());
            done(Result<VideoResult>::success(result));
        },
        hooks);
}

void VideoProtocol::requestVideoGeneration(
    const AiConfig &config, const QString &prompt, const QList<ReferenceImage> &images,
    const QList<MediaReference> &videos, const QList<MediaReference> &audios,
    const GenerationOptions &options, const std::function<void(const QString &)> &onTaskCreated,
    QObject *context, std::function<void(Result<VideoResult>)> done) {
    createVideoGenerationTask(
        config, prompt, images, videos, audios, options, context,
        [this, options, onTaskCreated, context, done = std::move(done)](Result<VideoTask> task) {
            if (!task.ok())
                return done(Result<VideoResult>::failureOf(task));
            // Called before the first poll, so the caller learns the ID even when the wait for the
            // video later fails or times out.
            if (onTaskCreated)
                onTaskCreated(task.value().id);
            auto run = std::make_shared<Run>();
            run->task = task.value();
            run->options = options;
            run->context = context;
            run->done = done;
            run->intervalMs = run->task.provider == QLatin1String("seedance") ? kSeedanceIntervalMs
                                                                              : kOtherIntervalMs;
            // The run limit counts from here, so the time for reading and uploading references is
            // not part of it.
            run->startedAt = m_clock.nowMs();
            // The first poll goes out without a wait; the interval applies between polls.
            step(run);
        });
}

// One round of the run: check for cancellation and the time limit, poll, then end the run or wait
// and start the next round.
void VideoProtocol::step(const std::shared_ptr<Run> &run) {
    const auto fail = [run](const QString &text) { run->done(Result<VideoResult>::failure(text)); };
    const auto stop = [run] { run->done(Result<VideoResult>::cancelled()); };
    if (run->options.cancel.isCancelled())
        return stop();
    // Tested only between polls, so a video that arrives in a poll begun before the limit is still
    // delivered.
    if (m_clock.nowMs() - run->startedAt > kRunLimitMs)
        return fail(kRunTimeoutText);
    const auto waitThenStep = [this, run] {
        // The way the wait ended is ignored, because step() begins by checking for cancellation.
        GenerationRun::wait(m_clock, run->intervalMs, run->options.cancel, true, run->context,
                            [this, run](GenerationRun::WaitEnd) { step(run); });
    };
    pollVideoGenerationTask(
        run->task, run->options, run->context,
        [this, run, fail, stop, waitThenStep](Result<VideoPoll> poll) {
            if (!poll.ok()) {
                // A poll that failed through cancellation must not count towards the row of
                // failures.
                if (run->options.cancel.isCancelled())
                    return stop();
                // Single failures are tolerated and polled again after the usual interval; only an
                // unbroken row of kFailuresInARow ends the run.
                if (++run->failures >= kFailuresInARow)
                    return fail(kFailuresText);
                return waitThenStep();
            }
            run->failures = 0;
            switch (poll.value().status) {
            case VideoPoll::Status::Completed:
                return run->done(Result<VideoResult>::success(poll.value().result));
            case VideoPoll::Status::Failed:
                return fail(poll.value().error);
            case VideoPoll::Status::Pending:
                break;
            }
            // The first such answer starts the clock and later ones compare with it. Failed polls
            // in between return earlier and leave the clock running.
            if (poll.value().phase == QLatin1String("generating")) {
                if (!run->generatingSince)
                    run->generatingSince = m_clock.nowMs();
                else if (m_clock.nowMs() - *run->generatingSince > kGeneratingLimitMs)
                    return fail(run->task.provider == QLatin1String("seedance")
                                    ? QStringLiteral("Seedance ") + kGeneratingTimeoutText
                                    : kGeneratingTimeoutText);
            } else {
                // Any other phase stops the clock, so a task that returns to a queue gets the full
                // generating time again.
                run->generatingSince.reset();
            }
            waitThenStep();
        });
}

void VideoProtocol::storeGeneratedVideo(const VideoResult &result, QObject *context,
                                        const std::function<void(Result<QJsonObject>)> &done) {
    // A staged file goes to the store even when there is also a remote address; without a store
    // only the address can be used.
    if (!result.stagedFile.isEmpty() && m_media) {
        m_media->adoptMediaFile(result.stagedFile, result.mimeType, QStringLiteral("video"),
                                context, [done](Result<MediaStore::MediaResult> stored) {
                                    if (!stored.ok())
                                        return done(Result<QJsonObject>::failureOf(stored));
                                    done(Result<QJsonObject>::success(stored.value().toJson()));
                                });
        return;
    }
    if (!result.url.isEmpty()) {
        // Describes a video that stays remote: the empty storage key and 0 bytes show that nothing
        // was stored locally, and the type falls back to video/mp4.
        const QJsonObject remote{{QStringLiteral("url"), result.url},
                                 {StorageKey::field, QString()},
                                 {QStringLiteral("bytes"), 0},
                                 {QStringLiteral("mimeType"), result.mimeType.isEmpty()
                                                                  ? QStringLiteral("video/mp4")
                                                                  : result.mimeType}};
        return later(context, [done, remote] { done(Result<QJsonObject>::success(remote)); });
    }
    // Neither a file that can be stored nor an address is left.
    later(context, [done] { done(Result<QJsonObject>::failure(kNothingPlayableText)); });
}
