/*
 * Drives the video generation page: it holds the prompt, the picture, clip and audio references,
 * the loaded records, the page and the selection. Opening the page starts a visit, reloads the
 * records and restores the saved draft once; later edits schedule a new draft. Reference files are
 * uploaded to the media store before they enter a list. A new submission and a retry both end in
 * startSubmission, which checks the cooldown and passes the work to the run controller. Changes in
 * the log store lead back to reload, which replaces the records and hands them to the run
 * controller.
 */
#include "VideoWorkbench.h"

#include "AssetStore.h"
#include "ConfigStore.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "MediaBytes.h"
#include "MediaStore.h"
#include "ModelDisplay.h"
#include "ModelSelection.h"
#include "ServiceClient.h"
#include "StorageKey.h"
#include "ToastService.h"
#include "VideoCooldownStore.h"
#include "VideoParameters.h"
#include "VideoProtocol.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QMimeData>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>
#include <cmath>
#include <utility>

namespace {

// The workbench constructed last. create hands it to QML, and the destructor clears it only while
// it still points to the object being destroyed.
VideoWorkbench *s_instance = nullptr;

ToastService &toast() {
    return *ToastService::instance();
}

// The values index m_lists and the arrays in addReferenceFiles, and moveReference and
// removeReference take them as plain ints, so their order must match the draft field names listed
// in open.
enum Kind { Picture = 0, Clip = 1, Audio = 2 };

// What an uploaded file is: a picture, an mp4 clip, an mp3/wav clip, or nothing usable.
std::optional<Kind> kindOf(const QString &name, const QString &type) {
    const QString lower = name.toLower();
    // The detected type is tested before the suffix, so a file recognised as image/png counts as a
    // picture even when it is named x.mp4.
    if (type.startsWith(QLatin1String("image/")))
        return Picture;
    // The suffix alone is enough here. A video of another type, such as video/webm, passes only if
    // its name ends in .mp4; otherwise it falls through to nullopt.
    if (type == QLatin1String("video/mp4") || lower.endsWith(QLatin1String(".mp4")))
        return Clip;
    static const QStringList audioTypes{"audio/mpeg", "audio/mp3", "audio/wav", "audio/x-wav"};
    if (audioTypes.contains(type) || lower.endsWith(QLatin1String(".mp3")) ||
        lower.endsWith(QLatin1String(".wav")))
        return Audio;
    return std::nullopt;
}

// Picks the type sent with an audio upload. A detected audio type wins; otherwise the suffix
// decides, and whatever does not end in .wav is taken as MP3. A file named A.WAV without a
// detected audio type gives audio/wav.
QString audioType(const QString &name, const QString &detected) {
    if (detected.startsWith(QLatin1String("audio/")))
        return detected;
    return name.toLower().endsWith(QLatin1String(".wav")) ? QStringLiteral("audio/wav")
                                                          : QStringLiteral("audio/mpeg");
}

} // namespace

// The run controller is handed the objects behind m_logs, m_video and m_images, so those members
// must be initialised before m_runs.
VideoWorkbench::VideoWorkbench(Database *database, MediaStore *media, ServiceClient &client,
                               ConfigStore *config, VideoCooldownStore *cooldown, Clock &clock,
                               QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_config(config)
    , m_cooldown(cooldown)
    , m_clock(clock)
    , m_client(client)
    , m_images(std::make_unique<ImageProtocol>(client, media, clock))
    , m_video(std::make_unique<VideoProtocol>(client, media, cooldown, clock))
    , m_logs(std::make_unique<GenerationLogStore>(WorkbenchRecords::Kind::Video, database, media))
    , m_runs(std::make_unique<VideoRunController>(*m_logs, *m_video, *m_images, media, clock)) {
    s_instance = this;
    // The log store's records are copied into m_records by reload, so a change in the store
    // becomes visible on the page through this connection.
    connect(m_logs.get(), &GenerationLogStore::recordsChanged, this, &VideoWorkbench::reload);
    connect(m_runs.get(), &VideoRunController::pollingChanged, this,
            &VideoWorkbench::runningChanged);
    connect(m_runs.get(), &VideoRunController::submittingChanged, this,
            &VideoWorkbench::runningChanged);
    // A quiet failure is dropped without a message, while a quiet success still shows a toast with
    // its own text. Lack of credit is announced as creditNeeded instead of an error toast.
    connect(m_runs.get(), &VideoRunController::finished, this,
            [this](const QString &, bool ok, bool quiet, const QString &error) {
                if (ok)
                    toast().success(quiet ? GenerationTexts::videoRecovered()
                                          : GenerationTexts::videoGenerated());
                else if (!quiet && WorkbenchRecords::isInsufficientCredit(error))
                    emit creditNeeded();
                else if (!quiet)
                    toast().error(error);
            });
    // The reference limits are computed from the configuration, so they can change with the chosen
    // model although the lists themselves stay the same.
    if (m_config)
        connect(m_config, &ConfigStore::configChanged, this, &VideoWorkbench::referencesChanged);
}

VideoWorkbench::~VideoWorkbench() {
    // Members are destroyed after this body, so the log store is still alive and can take the
    // pending draft.
    m_logs->flushDraft();
    if (s_instance == this)
        s_instance = nullptr;
}

VideoWorkbench *VideoWorkbench::instance() {
    return s_instance;
}

// The workbench must exist before QML asks for it. C++ ownership keeps the engine from deleting an
// object that it did not create.
VideoWorkbench *VideoWorkbench::create(QQmlEngine *, QJSEngine *) {
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QVariantList VideoWorkbench::pageRecords() const {
    return WorkbenchRecords::page(m_records, m_page);
}

int VideoWorkbench::pageCount() const {
    return WorkbenchRecords::pageCount(m_records.size());
}

// Pages count from 0: with three pages, 5 becomes 2 and -1 becomes 0. std::clamp needs an upper
// bound that is not below the lower one, so this relies on pageCount giving at least 1 even
// without records.
void VideoWorkbench::setPage(int page) {
    const int clamped = std::clamp(page, 0, pageCount() - 1);
    if (clamped == m_page)
        return;
    m_page = clamped;
    emit recordsChanged();
}

void VideoWorkbench::setPrompt(const QString &prompt) {
    // Writing the same text back, as a bound editor may do, causes neither a signal nor another
    // draft save.
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    emit promptChanged();
    scheduleDraft();
}

// The video model wins over the general one. Both are trimmed, so a video model made only of
// spaces counts as unset.
QString VideoWorkbench::pageModel() const {
    if (!m_config)
        return {};
    const AiConfig &config = m_config->config();
    return config.videoModel.trimmed().isEmpty() ? config.model.trimmed()
                                                 : config.videoModel.trimmed();
}

// Without a configuration the three limits fall back to 9 pictures, 1 clip and 3 audio files.
int VideoWorkbench::imageLimit() const {
    return m_config ? VideoParameters::getReferenceLimits(m_config->config()).images : 9;
}
int VideoWorkbench::videoLimit() const {
    return m_config ? VideoParameters::getReferenceLimits(m_config->config()).videos : 1;
}
int VideoWorkbench::audioLimit() const {
    return m_config ? VideoParameters::getReferenceLimits(m_config->config()).audios : 3;
}

// Takes the positive whole numbers from the model's schema in their order, or the built-in ones
// when none is left. toInt gives 0 for text and fractions, so a list of 5, "8" and -1 yields just
// 5.
QVariantList VideoWorkbench::durations() const {
    QVariantList out;
    const QJsonArray listed = m_config ? VideoParameters::videoSchema(m_config->config())
                                             .value(QLatin1String("durations"))
                                             .toArray()
                                       : QJsonArray();
    for (const QJsonValue value : listed)
        if (value.toInt() > 0)
            out.append(value.toInt());
    if (out.isEmpty())
        for (int value : VideoParameters::builtInDurations())
            if (value > 0)
                out.append(value);
    return out;
}

QVariantList VideoWorkbench::ratios() const {
    QVariantList out;
    const QJsonArray listed = m_config ? VideoParameters::videoSchema(m_config->config())
                                             .value(QLatin1String("ratios"))
                                             .toArray()
                                       : QJsonArray();
    for (const QJsonValue value : listed) {
        // The cap counts accepted entries, so an empty one does not use up a place. Of five named
        // ratios, the fifth is left out.
        if (out.size() == 4)
            break;
        if (!value.toString().isEmpty())
            out.append(QVariantMap{{"value", value.toString()},
                                   {"label", VideoParameters::ratioLabel(value.toString())}});
    }
    if (out.isEmpty())
        out = {QVariantMap{{"value", "16:9"}, {"label", "横屏 16:9"}},
               QVariantMap{{"value", "9:16"}, {"label", "竖屏 9:16"}},
               QVariantMap{{"value", "1:1"}, {"label", "方形 1:1"}}};
    return out;
}

QStringList VideoWorkbench::resolutions() const {
    QStringList out;
    const QJsonArray listed = m_config ? VideoParameters::videoSchema(m_config->config())
                                             .value(QLatin1String("resolutions"))
                                             .toArray()
                                       : QJsonArray();
    // toString gives an empty string for anything but text, so numbers in the list are skipped as
    // well. A list with nothing usable falls back to the built-in resolutions.
    for (const QJsonValue value : listed)
        if (!value.toString().isEmpty())
            out.append(value.toString());
    return out.isEmpty() ? VideoParameters::builtInResolutions() : out;
}

QString VideoWorkbench::currentRatio() const {
    return m_config ? VideoParameters::normalizeSeedanceRatio(m_config->config().size) : QString();
}

QString VideoWorkbench::currentResolution() const {
    return m_config ? VideoParameters::resolveModelResolution(m_config->config()) : QString();
}

int VideoWorkbench::currentSeconds() const {
    const int seconds =
        m_config ? VideoParameters::normalizeSeedanceDuration(m_config->config().videoSeconds) : 5;
    // A negative duration cannot be shown as a number of seconds, so the first offered one stands
    // in for it. value(0) gives an invalid variant, and so 0, if the list is empty.
    return seconds < 0 ? durations().value(0).toInt() : seconds;
}

int VideoWorkbench::runningCount() const {
    int count = 0;
    // Records are matched by their stored status text and each comparison adds 0 or 1, so a record
    // saved with different wording would not count as running.
    for (const QJsonObject &record : m_records)
        count += record.value("status").toString() == GenerationTexts::statusRunning();
    return count;
}

// Builds the configuration for a submission. It works on its own copy, so the stored settings stay
// untouched. Both model fields are set before the Seedance test, which therefore sees the
// submitted model and picks the matching form of size: a ratio or a general video size.
AiConfig VideoWorkbench::requestConfig(AiConfig config, const QString &model) {
    config.model = model;
    config.videoModel = model;
    const bool seedance = VideoParameters::isSeedanceVideoConfig(config);
    config.size = seedance ? VideoParameters::normalizeSeedanceRatio(config.size)
                           : VideoParameters::normalizeVideoSizeValue(config.size);
    // A duration of -1 passes through unchanged. Otherwise text that is not a number reads as 0
    // and becomes 6, 7.9 is cut to 7, 0.5 is cut to 0 and raised to 1, and 30 is lowered to 20.
    if (config.videoSeconds.trimmed() != QLatin1String("-1")) {
        const double seconds = config.videoSeconds.trimmed().toDouble();
        config.videoSeconds = QString::number(
            std::isnan(seconds) || seconds == 0 ? 6 : std::clamp(int(seconds), 1, 20));
    }
    config.vquality = VideoRunController::resolutionNumber(config.vquality);
    // The flags are kept as text, so both are reduced to exactly "true" or "false", with fallbacks
    // of on for the audio and off for the watermark.
    config.videoGenerateAudio =
        VideoParameters::boolConfig(config.videoGenerateAudio, true) ? "true" : "false";
    config.videoWatermark =
        VideoParameters::boolConfig(config.videoWatermark, false) ? "true" : "false";
    return config;
}

void VideoWorkbench::scheduleDraft() {
    // Nothing is saved until open has read the stored draft; an edit made earlier would otherwise
    // replace it with a mostly empty one.
    if (!m_draftLoaded)
        return;
    m_logs->scheduleDraft({{"prompt", m_prompt},
                           {"references", m_lists[Picture]},
                           {"videoReferences", m_lists[Clip]},
                           {"audioReferences", m_lists[Audio]}});
}

// Common last step after a change to the reference lists. Call it once the lists are complete,
// because the draft takes all three of them as they are at that moment.
void VideoWorkbench::changed() {
    emit referencesChanged();
    scheduleDraft();
}

void VideoWorkbench::open() {
    // The visit must begin before reload, because reload ends by giving the records to the run
    // controller's check. Records are read again on each call, while the draft is skipped once it
    // has been loaded.
    m_runs->beginVisit();
    reload();
    if (m_draftLoaded)
        return;
    m_logs->loadDraft(this, [this](const QJsonObject &draft) {
        // Loading can finish after the user has begun to work, so the draft fills only what is
        // still empty. A prompt already typed or a list already started is kept.
        if (m_prompt.isEmpty())
            m_prompt = draft.value("prompt").toString();
        const char *names[] = {"references", "videoReferences", "audioReferences"};
        for (int kind = 0; kind < 3; ++kind)
            if (m_lists[kind].isEmpty())
                m_lists[kind] = draft.value(QLatin1String(names[kind])).toArray();
        m_draftLoaded = true;
        // The signals are emitted directly instead of through setPrompt and changed, so that
        // restoring the draft does not schedule a save of the same content.
        emit promptChanged();
        emit referencesChanged();
    });
}

void VideoWorkbench::reload() {
    m_logs->loadAll(this, [this](QList<QJsonObject> records) {
        m_records = std::move(records);
        // The new list may be shorter. If page 2 was shown and just two pages remain, the page
        // becomes 1 instead of pointing past the end.
        m_page = std::clamp(m_page, 0, pageCount() - 1);
        // A record that has gone from the store cannot stay active.
        if (!m_activeRecordId.isEmpty() && findRecord(m_activeRecordId).isEmpty())
            m_activeRecordId.clear();
        emit recordsChanged();
        emit runningChanged();
        m_runs->check(m_records);
    });
}

// Callers take an empty object to mean that no record has this id.
QJsonObject VideoWorkbench::findRecord(const QString &id) const {
    return WorkbenchRecords::find(m_records, id);
}

QVariantMap VideoWorkbench::record(const QString &id) const {
    return findRecord(id).toVariantMap();
}

QString VideoWorkbench::modelDisplayName(const QString &reference, const QString &fallback) const {
    return m_config ? ModelDisplay::safeModelDisplayName(m_config->config(), reference, fallback)
                    : fallback;
}

// Checks the prompt first, then the configuration, then whether the page's model is ready, and
// opens the configuration dialog if it is not. Trimming is only for the test: the prompt is
// submitted as typed.
void VideoWorkbench::submit() {
    if (m_prompt.trimmed().isEmpty()) {
        toast().error(GenerationTexts::enterVideoPrompt());
        return;
    }
    if (!m_config)
        return;
    const QString model = pageModel();
    if (!m_config->isAiConfigReady(model)) {
        toast().warning(GenerationTexts::chooseModelFirst());
        m_config->openConfigDialog(true);
        return;
    }
    startSubmission(m_prompt,
                    {{"references", m_lists[Picture]},
                     {"videoReferences", m_lists[Clip]},
                     {"audioReferences", m_lists[Audio]}},
                    requestConfig(m_config->config(), model), model);
}

void VideoWorkbench::startSubmission(const QString &prompt, const QJsonObject &references,
                                     const AiConfig &config, const QString &model) {
    // The time left is rounded up to whole seconds, so 1200 ms is reported as 2 and 1 ms as 1. The
    // message therefore cannot announce a wait of 0 seconds.
    if (const qint64 left = m_cooldown ? m_cooldown->videoCooldownRemainingMs() : 0; left > 0) {
        toast().warning(GenerationTexts::videoCooldown().arg((left + 999) / 1000));
        return;
    }
    // A second request while one is still being submitted is ignored without a message.
    if (m_runs->isSubmitting())
        return;
    // Success here means that the task was submitted, not that the video is ready. The outcome of
    // the run arrives later through the finished signal connected in the constructor.
    m_runs->submit(prompt, references, config, model, [this](const Result<QJsonObject> &record) {
        if (record.ok()) {
            toast().success(GenerationTexts::submitted());
        } else if (WorkbenchRecords::isInsufficientCredit(record.error())) {
            emit creditNeeded();
        } else {
            toast().error(record.error().isEmpty() ? GenerationTexts::generationFailed()
                                                   : record.error());
        }
    });
}

// Decides how a retry can go on. 0 means it cannot, and the user has been told why; 1 means retry
// may be called; 2 means the recorded model is no longer selectable, and reuse has already put the
// record's prompt, references and settings on the page. Readiness is tested for the page's model,
// not the recorded one.
int VideoWorkbench::prepareRetry(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.value("prompt").toString().trimmed().isEmpty()) {
        toast().error(GenerationTexts::enterVideoPrompt());
        return 0;
    }
    if (!m_config || !m_config->isAiConfigReady(pageModel())) {
        toast().warning(GenerationTexts::chooseModelFirst());
        if (m_config)
            m_config->openConfigDialog(true);
        return 0;
    }
    QString model = record.value("config").toObject().value("videoModel").toString();
    if (model.isEmpty())
        model = record.value("model").toString();
    // A record that names no model passes this test, since retry then falls back to the page's
    // model.
    if (!model.isEmpty() &&
        !ModelSelection::selectableModelsByCapability(m_config->config(), QStringLiteral("video"))
             .contains(model)) {
        reuse(id);
        return 2;
    }
    return 1;
}

// Submits a record again with its own prompt, references and settings. The prompt and the
// readiness of the model are checked in prepareRetry, not here.
void VideoWorkbench::retry(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.isEmpty() || !m_config)
        return;
    // This also writes the recorded settings into the configuration, so it must come before that
    // configuration is read as the base for merging.
    reuse(id);
    const QJsonObject saved = record.value("config").toObject();
    QString model = saved.value("videoModel").toString();
    if (model.isEmpty())
        model = record.value("model").toString();
    if (model.isEmpty())
        model = pageModel();
    // The current configuration is the base and the recorded values are laid over it. Empty and
    // non-text values are skipped: a recorded size of 9:16 replaces the current one, while an
    // empty size leaves it as it is.
    QJsonObject merged = m_config->config().toJson(true);
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (!it->toString().isEmpty())
            merged.insert(it.key(), *it);
    // The references come from the record itself rather than from the page's lists.
    startSubmission(record.value("prompt").toString(),
                    {{"references", record.value("references")},
                     {"videoReferences", record.value("videoReferences")},
                     {"audioReferences", record.value("audioReferences")}},
                    requestConfig(AiConfig::fromJson(merged), model), model);
}

// Puts a record back on the page for editing: its prompt, its three reference lists, and its model
// and settings, which are written to the shared configuration. An unknown id changes nothing.
void VideoWorkbench::reuse(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.isEmpty() || !m_config)
        return;
    m_activeRecordId = id;
    setPrompt(record.value("prompt").toString());
    m_lists[Picture] = record.value("references").toArray();
    m_lists[Clip] = record.value("videoReferences").toArray();
    m_lists[Audio] = record.value("audioReferences").toArray();
    changed();
    const QJsonObject config = record.value("config").toObject();
    QString model = config.value("videoModel").toString();
    if (model.isEmpty())
        model = record.value("model").toString();
    // A model that is no longer offered must not enter the configuration. The current model then
    // stays, the user is warned, and the other settings are still copied below.
    if (ModelSelection::selectableModelsByCapability(m_config->config(), QStringLiteral("video"))
            .contains(model))
        m_config->updateConfig(QStringLiteral("videoModel"), model);
    else
        toast().warning(GenerationTexts::modelWithdrawn());
    for (const char *field :
         {"size", "vquality", "videoSeconds", "videoGenerateAudio", "videoWatermark"}) {
        const QString value = config.value(QLatin1String(field)).toString();
        // Settings missing from the record keep their current value instead of being cleared.
        if (!value.isEmpty())
            m_config->updateConfig(QLatin1String(field), value);
    }
    // The list has not changed; the signal announces the new active record.
    emit recordsChanged();
}

void VideoWorkbench::select(const QString &id) {
    // Each id is held once, so deleteSelection does not remove the same record twice.
    if (!m_selection.contains(id))
        m_selection.append(id);
    emit recordsChanged();
}

void VideoWorkbench::clearSelection() {
    m_selection.clear();
    emit recordsChanged();
}

void VideoWorkbench::deleteSelection() {
    QStringList keys;
    // The storage key has to be taken from the record before the record is removed, as it is what
    // leads to the stored video.
    for (const QString &id : std::as_const(m_selection)) {
        const QString key =
            findRecord(id).value("video").toObject().value(StorageKey::field).toString();
        if (!key.isEmpty())
            keys.append(key);
        if (m_activeRecordId == id)
            m_activeRecordId.clear();
        m_logs->remove(id);
    }
    // Records without a stored video, such as failed ones, add no key. The files go in one call
    // after the loop, and its result is not reported.
    if (m_media && !keys.isEmpty())
        m_media->deleteStoredMedia(keys, this, [](const Result<void> &) {});
    m_selection.clear();
    emit recordsChanged();
}

// Uploads the files one at a time: it takes the first, and the upload's callback calls next, which
// calls this method with the rest. Each file is thus checked against a list that already holds the
// ones before it, and their order is kept. Every path through a callback has to call next, or done
// would never run. An empty list or a missing media store calls done at once.
void VideoWorkbench::appendMedia(QList<std::pair<QByteArray, QString>> files, int kind,
                                 const std::shared_ptr<QStringList> &dropped,
                                 const std::shared_ptr<bool> &overTotal,
                                 const std::function<void()> &done) {
    if (files.isEmpty() || !m_media)
        return done();
    // Named copies: lambdas below capture the name.
    const QByteArray bytes = files.first().first;
    const QString name = files.takeFirst().second;
    // Captured after takeFirst, so this copy holds just the files still to come.
    auto next = [this, files, kind, dropped, overTotal, done] {
        appendMedia(files, kind, dropped, overTotal, done);
    };
    if (kind == Picture) {
        m_media->uploadImage(
            bytes, QString(), true, this, [this, name, next](Result<MediaStore::PictureResult> r) {
                if (!r.ok()) {
                    // The limit is tested again after the upload, because the list or the chosen
                    // model may have changed in the meantime.
                    toast().error(GenerationTexts::pictureFormatUnsupported());
                } else if (m_lists[Picture].size() < imageLimit()) {
                    m_lists[Picture].append(QJsonObject{{"id", Ids::randomId()},
                                                        {"name", name},
                                                        {"type", r.value().mimeType},
                                                        {"dataUrl", r.value().url},
                                                        {StorageKey::field, r.value().storageKey}});
                    changed();
                }
                next();
            });
        return;
    }
    // A clip is declared as MP4 whatever its detected type, while for audio the bytes are examined
    // first and the name serves as a fallback.
    m_media->uploadMediaFile(
        bytes,
        kind == Clip ? QStringLiteral("video/mp4")
                     : audioType(name, QMimeDatabase().mimeTypeForData(bytes).name()),
        kind == Clip ? QStringLiteral("video-reference") : QStringLiteral("audio-reference"), this,
        [this, name, kind, dropped, overTotal, next](Result<MediaStore::MediaResult> r) {
            if (!r.ok()) {
                toast().error(r.error());
                return next();
            }
            const MediaStore::MediaResult &stored = r.value();
            // An unknown duration reads as 0 and skips both the range test and the audio total, so
            // a file whose length could not be determined is still accepted.
            const qint64 duration = stored.durationMs.value_or(0);
            // The length is known only after the upload, so a clip that is too short or too long
            // has to be deleted from the store again. Its name is collected for one message at the
            // end.
            if (duration > 0 && (duration < kMinClipMs || duration > kMaxClipMs)) {
                dropped->append(name);
                m_media->deleteStoredMedia({stored.storageKey}, this, [](const Result<void> &) {});
                return next();
            }
            // Sums the audio clips already listed, counting those without a duration as 0. A total
            // of exactly kAudioTotalMs is still allowed.
            if (kind == Audio && duration > 0) {
                qint64 total = 0;
                for (const QJsonValue clip : std::as_const(m_lists[Audio]))
                    total += clip.toObject().value("durationMs").toInteger();
                if (total + duration > kAudioTotalMs) {
                    *overTotal = true;
                    m_media->deleteStoredMedia({stored.storageKey}, this,
                                               [](const Result<void> &) {});
                    return next();
                }
            }
            const int limit = kind == Clip ? videoLimit() : audioLimit();
            if (m_lists[kind].size() < limit) {
                QJsonObject reference{{"id", Ids::randomId()},
                                      {"name", name},
                                      {"type", stored.mimeType},
                                      {"url", stored.url},
                                      {StorageKey::field, stored.storageKey},
                                      {"bytes", double(stored.bytes)}};
                // Dimensions and duration are written only when known, so a missing field stays
                // distinct from a real value.
                if (stored.width)
                    reference.insert("width", *stored.width);
                if (stored.height)
                    reference.insert("height", *stored.height);
                if (stored.durationMs)
                    reference.insert("durationMs", double(*stored.durationMs));
                m_lists[kind].append(reference);
                changed();
            }
            next();
        });
}

// Sorts the files by kind, cuts each kind down to the free places and starts one upload queue per
// kind. A file that is unsupported, too large or unreadable is skipped and the others go on.
void VideoWorkbench::addReferenceFiles(const QList<QUrl> &files) {
    QList<std::pair<QByteArray, QString>> candidates[3];
    bool unsupported = false;
    const QMimeDatabase mimes;
    for (const QUrl &url : files) {
        const QFileInfo info(url.toLocalFile());
        const std::optional<Kind> kind =
            kindOf(info.fileName(), mimes.mimeTypeForFile(info).name());
        if (!kind) {
            unsupported = true;
            continue;
        }
        // The size is tested before the file is opened, so an oversized clip is not read into
        // memory.
        if (*kind == Clip && info.size() > VideoParameters::ReferenceLimits::videoMaxBytes) {
            toast().error(GenerationTexts::videoTooLarge());
            continue;
        }
        if (*kind == Audio && info.size() > VideoParameters::ReferenceLimits::audioMaxBytes) {
            toast().error(GenerationTexts::audioTooLarge());
            continue;
        }
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            toast().error(GenerationTexts::fileReadFailed().arg(info.fileName()));
            continue;
        }
        candidates[*kind].append({file.readAll(), info.fileName()});
    }
    if (unsupported)
        toast().error(GenerationTexts::unsupportedReferencesIgnored());
    const int limits[3] = {imageLimit(), videoLimit(), audioLimit()};
    const QString tooMany[3] = {GenerationTexts::referencePictureLimit(),
                                GenerationTexts::referenceVideoLimit(),
                                GenerationTexts::referenceAudioLimit()};
    auto dropped = std::make_shared<QStringList>();
    auto overTotal = std::make_shared<bool>(false);
    // The queues overlap and may end in any order, after this method has returned, so their
    // results live in shared pointers. The count starts at 3 because finish is called once per
    // kind, for an empty queue too; the last call shows the collected messages.
    auto pending = std::make_shared<int>(3);
    auto finish = [dropped, overTotal, pending] {
        if (--*pending > 0)
            return;
        if (!dropped->isEmpty())
            toast().error(GenerationTexts::referenceDurationIgnored() +
                          dropped->join(QStringLiteral("、")));
        if (*overTotal)
            toast().error(GenerationTexts::referenceAudioTotalTrimmed());
    };
    for (int kind = 0; kind < 3; ++kind) {
        // A list can already exceed its limit after a switch to another model. With 5 pictures and
        // a limit of 3 the difference is -2, which becomes 0 free places. Otherwise the first
        // files are kept and the rest dropped.
        const int free = std::max(0, limits[kind] - int(m_lists[kind].size()));
        if (candidates[kind].size() > free) {
            toast().error(tooMany[kind].arg(limits[kind]));
            candidates[kind] = candidates[kind].mid(0, free);
        }
        appendMedia(candidates[kind], kind, dropped, overTotal, finish);
    }
}

// Adds the clipboard's picture as a reference. The limit is tested before scaling and encoding, so
// a full list costs no work and gets its own message.
void VideoWorkbench::readClipboard() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QImage image = data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (image.isNull()) {
        toast().error(GenerationTexts::clipboardWithoutPicture());
        return;
    }
    if (m_lists[Picture].size() >= imageLimit()) {
        toast().error(GenerationTexts::referencePicturesFull().arg(imageLimit()));
        return;
    }
    // Brings the longer edge down to 4096 and keeps the proportions, so 8192 x 4096 becomes 4096 x
    // 2048. Smaller pictures are not enlarged.
    if (std::max(image.width(), image.height()) > 4096)
        image = image.scaled(4096, 4096, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    // The old count serves twice. With two pictures listed the new one is named clipboard-3.jpg,
    // and afterwards a larger count shows that it really entered the list, as the callback also
    // runs after a failed upload.
    const qsizetype before = m_lists[Picture].size();
    appendMedia({{bytes, QStringLiteral("clipboard-%1.jpg").arg(before + 1)}}, Picture,
                std::make_shared<QStringList>(), std::make_shared<bool>(false), [this, before] {
                    if (m_lists[Picture].size() > before)
                        toast().success(GenerationTexts::referencePicturesRead().arg(
                            m_lists[Picture].size() - before));
                });
}

// Text replaces the prompt, a picture is read and uploaded like a chosen file, and a video is
// listed directly with the asset's own address and storage key. Other kinds, and items for a full
// list, are ignored without a message.
void VideoWorkbench::importAsset(const QVariantMap &item) {
    const QString kind = item.value("kind").toString();
    if (kind == QLatin1String("text")) {
        setPrompt(item.value("content").toString());
    } else if (kind == QLatin1String("image") && m_lists[Picture].size() < imageLimit() &&
               m_media) {
        const QString title = item.value("title").toString();
        m_media->imageToDataUrl(
            QJsonObject{{"dataUrl", item.value("dataUrl").toString()},
                        {StorageKey::field, item.value(StorageKey::field).toString()}},
            this, [this, title](Result<QString> dataUrl) {
                if (!dataUrl.ok())
                    return void(toast().error(dataUrl.error()));
                // A data URL carries its content after the first comma, as in
                // data:image/png;base64,<content>, so that part alone is decoded.
                const QByteArray bytes =
                    QByteArray::fromBase64(dataUrl.value().section(QLatin1Char(','), 1).toLatin1());
                appendMedia({{bytes, title}}, Picture, std::make_shared<QStringList>(),
                            std::make_shared<bool>(false), [] {});
            });
    } else if (kind == QLatin1String("video") && m_lists[Clip].size() < videoLimit()) {
        m_lists[Clip].append(
            QJsonObject{{"id", Ids::randomId()},
                        {"name", item.value("title").toString()},
                        {"type", QStringLiteral("video/mp4")},
                        {"url", item.value("url").toString()},
                        {StorageKey::field, item.value(StorageKey::field).toString()},
                        {"width", item.value("width").toInt()},
                        {"height", item.value("height").toInt()}});
        changed();
    }
}

// Swaps an entry with the one delta places away: index 1 with delta -1 trades places with index 0.
// If either position lies outside the list nothing happens, so the first entry cannot move further
// up.
void VideoWorkbench::moveReference(int kind, int index, int delta) {
    if (kind < 0 || kind > 2)
        return;
    QJsonArray &list = m_lists[kind];
    const int other = index + delta;
    if (index < 0 || other < 0 || index >= list.size() || other >= list.size())
        return;
    // Held as a value of its own, because the next line overwrites this position.
    const QJsonValue moved = list.at(index);
    list[index] = list.at(other);
    list[other] = moved;
    changed();
}

// Only the list entry goes. The stored file stays, since records and assets can refer to the same
// storage key.
void VideoWorkbench::removeReference(int kind, int index) {
    if (kind < 0 || kind > 2 || index < 0 || index >= m_lists[kind].size())
        return;
    m_lists[kind].removeAt(index);
    changed();
}

void VideoWorkbench::addReferenceToAssets(int kind, int index) {
    // Audio, kind 2, fails this range test, so only pictures and clips can become assets.
    if (kind < 0 || kind > 1 || index < 0 || index >= m_lists[kind].size() ||
        !AssetStore::instance())
        return;
    const QJsonObject reference = m_lists[kind].at(index).toObject();
    const QString name = reference.value("name").toString();
    // The asset takes over the address and storage key of the reference, so both point to the same
    // stored file.
    if (kind == Picture) {
        AssetStore::instance()->addAsset(QJsonObject{
            {"kind", "image"},
            {"title", name.isEmpty() ? GenerationTexts::referencePicture() : name},
            {"coverUrl", reference.value("dataUrl")},
            {"tags", QJsonArray()},
            {"source", GenerationTexts::videoWorkbench()},
            {"data", QJsonObject{{"dataUrl", reference.value("dataUrl")},
                                 {StorageKey::field, reference.value(StorageKey::field)}}},
            {"metadata", QJsonObject{{"source", "video-page-ref"}}}});
        toast().success(GenerationTexts::referencePictureSaved());
        return;
    }
    const QString type = reference.value("type").toString();
    AssetStore::instance()->addAsset(QJsonObject{
        {"kind", "video"},
        {"title", name.isEmpty() ? GenerationTexts::referenceVideo() : name},
        {"coverUrl", QString()},
        {"tags", QJsonArray()},
        {"source", GenerationTexts::videoWorkbench()},
        {"data", QJsonObject{{"url", reference.value("url")},
                             {StorageKey::field, reference.value(StorageKey::field)},
                             {"width", reference.value("width").toInt()},
                             {"height", reference.value("height").toInt()},
                             {"bytes", reference.value("bytes").toDouble()},
                             {"type", type.isEmpty() ? QStringLiteral("video/mp4") : type}}},
        {"metadata", QJsonObject{{"source", "video-page-ref"}}}});
    toast().success(GenerationTexts::referenceVideoSaved());
}

// Saves a record's generated video as an asset that shares its storage key. An unknown id, or a
// record without a video yet, gives an empty object and is ignored.
void VideoWorkbench::addVideoToAssets(const QString &id) {
    const QJsonObject video = findRecord(id).value("video").toObject();
    if (video.isEmpty() || !AssetStore::instance())
        return;
    AssetStore::instance()->addAsset(
        QJsonObject{{"kind", "video"},
                    {"title", GenerationTexts::generatedVideo()},
                    {"tags", QJsonArray()},
                    {"source", GenerationTexts::videoWorkbench()},
                    {"data", QJsonObject{{"url", video.value("url")},
                                         {StorageKey::field, video.value(StorageKey::field)},
                                         {"width", video.value("width")},
                                         {"height", video.value("height")},
                                         {"bytes", video.value("bytes")},
                                         {"type", video.value("mimeType")}}},
                    {"metadata", QJsonObject{{"source", "video-page"}, {"prompt", m_prompt}}}});
    toast().success(GenerationTexts::addedToAssets());
}

void VideoWorkbench::copyTaskId(const QString &id) {
    const QJsonObject record = findRecord(id);
    QString text = record.value("task").toObject().value("id").toString();
    // A record that has no task id yet gives its own id instead, so there is still something to
    // copy.
    if (text.isEmpty())
        text = id;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        toast().error(GenerationTexts::copyFailed());
        return;
    }
    clipboard->setText(text);
    toast().success(GenerationTexts::taskIdCopied());
}

// Names the file after the task, or after the record when there is no task id. The stem goes
// through safeFileStem before the suffix is added.
QString VideoWorkbench::downloadFileName(const QString &id) const {
    QString name = findRecord(id).value("task").toObject().value("id").toString();
    if (name.isEmpty())
        name = id;
    return WorkbenchRecords::safeFileStem(name) + QStringLiteral(".mp4");
}

// Writes a record's video to disk. A given path wins; otherwise the configured folder and
// downloadFileName form the target, and with neither the save fails. Success and failure both end
// in the saved signal, so a waiting page always gets an answer.
void VideoWorkbench::saveVideo(const QString &id, const QString &path) {
    const QJsonObject video = findRecord(id).value("video").toObject();
    QString target = path;
    if (target.isEmpty() && m_config && !m_config->config().desktopSavePath.trimmed().isEmpty()) {
        QString folder = m_config->config().desktopSavePath.trimmed();
        while (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        target =
            folder + (folder.contains(QLatin1Char('\\')) ? u'\\' : u'/') + downloadFileName(id);
    }
    auto fail = [this, id](const QString &message) {
        toast().error(GenerationTexts::downloadFailedPrefix() +
                      (message.isEmpty() ? GenerationTexts::retryLater() : message));
        emit saved(id, false);
    };
    if (video.isEmpty() || target.isEmpty())
        return fail(GenerationTexts::noVideoToSave());
    QString address = video.value("url").toString();
    // This address is used for the remote download below, where a local file: address is of no
    // use, so ossUrl takes its place.
    if (address.isEmpty() || address.startsWith(QLatin1String("file:")))
        address = video.value("ossUrl").toString();
    MediaBytes::fetch(
        m_media, video.value(StorageKey::field).toString(), address, this,
        [this](const QString &remote, const MediaBytes::Done &fetched) {
            m_client.download(remote, this,
                              [fetched](Result<QByteArray> bytes) { fetched(std::move(bytes)); });
        },
        [this, id, target, fail](Result<QByteArray> bytes) {
            if (!bytes.ok())
                return fail(bytes.error());
            // A server may answer with an HTML or XML error page. Such text starts with < after
            // any white space, and without this test it would be saved as a video.
            if (bytes.value().trimmed().startsWith('<'))
                return fail(GenerationTexts::answerNotAVideo());
            // QSaveFile writes to a temporary file and replaces the target in commit, so a failed
            // write leaves an existing file as it was.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes.value()) < 0 || !file.commit())
                return fail(file.errorString());
            toast().success(GenerationTexts::videoSaved());
            emit saved(id, true);
        });
}
