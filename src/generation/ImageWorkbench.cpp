/*
 * Keeps the image page's records, prompt and reference pictures in memory and turns them into
 * generation runs. A submission or a retry goes through startSubmission, which hands a copy of the
 * configuration to the run controller and puts the returned record at the head of the list. The
 * log store signals its changes back, and reload then replaces the whole list. Pictures from
 * files, the clipboard and the asset library all pass through appendPictures, which uploads them
 * one after another. Drafts are held back until the stored one has been loaded, so open() has to
 * run before edits are kept.
 */
#include "ImageWorkbench.h"

#include "AssetStore.h"
#include "ConfigStore.h"
#include "Database.h"
#include "GenerationTexts.h"
#include "Ids.h"
#include "ImageProtocol.h"
#include "MediaBytes.h"
#include "MediaStore.h"
#include "ModelDisplay.h"
#include "ModelReference.h"
#include "ModelSelection.h"
#include "ServiceClient.h"
#include "StorageKey.h"
#include "ToastService.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>
#include <utility>

namespace {

// Set by the constructor and cleared by the destructor; create() hands this same object to QML.
ImageWorkbench *s_instance = nullptr;

ToastService &toast() {
    return *ToastService::instance();
}

// The trimmed image model wins; the general model stands in when it is blank. The result is empty
// when both are blank.
QString effectiveModel(const AiConfig &config) {
    return config.imageModel.trimmed().isEmpty() ? config.model.trimmed()
                                                 : config.imageModel.trimmed();
}

// The largest side a pasted picture keeps before it is stored; the store compresses further.
constexpr int kClipboardSide = 4096;

} // namespace

// m_runs is built from *m_logs and *m_protocol, so both must be constructed before it and
// destroyed after it. The member order in the header decides this, not the order of this list. The
// client and the clock are kept by reference and must outlive the workbench.
ImageWorkbench::ImageWorkbench(Database *database, MediaStore *media, ServiceClient &client,
                               ConfigStore *config, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_media(media)
    , m_config(config)
    , m_clock(clock)
    , m_protocol(std::make_unique<ImageProtocol>(client, media, clock))
    , m_logs(std::make_unique<GenerationLogStore>(WorkbenchRecords::Kind::Image, database, media))
    , m_runs(std::make_unique<ImageRunController>(*m_logs, *m_protocol, client, media, clock))
    , m_client(client) {
    s_instance = this;
    // The list is not patched piece by piece: a change in the store leads to a fresh load of the
    // records.
    connect(m_logs.get(), &GenerationLogStore::recordsChanged, this, &ImageWorkbench::reload);
    connect(m_runs.get(), &ImageRunController::runningChanged, this,
            &ImageWorkbench::runningChanged);
    connect(m_runs.get(), &ImageRunController::insufficientCredit, this,
            &ImageWorkbench::creditNeeded);
    // referenceLimit depends on the chosen model and its schema, and its notify signal is
    // referencesChanged, so a configuration change has to raise that signal for bindings to
    // follow.
    if (m_config)
        connect(m_config, &ConfigStore::configChanged, this, &ImageWorkbench::referencesChanged);
}

ImageWorkbench::~ImageWorkbench() {
    // Has to happen here, while m_logs still exists: the members are destroyed after this body.
    m_logs->flushDraft();
    // A newer instance may have taken the pointer over, and it must not be cleared then.
    if (s_instance == this)
        s_instance = nullptr;
}

ImageWorkbench *ImageWorkbench::instance() {
    return s_instance;
}

ImageWorkbench *ImageWorkbench::create(QQmlEngine *, QJSEngine *) {
    // The engine would otherwise own what a singleton's create function returns and delete it on
    // shutdown. The object must already exist when QML first asks for it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QVariantList ImageWorkbench::records() const {
    QVariantList list;
    for (const QJsonObject &record : m_records)
        list.append(record.toVariantMap());
    return list;
}

QVariantList ImageWorkbench::pageRecords() const {
    return WorkbenchRecords::page(m_records, m_page);
}

int ImageWorkbench::pageCount() const {
    return WorkbenchRecords::pageCount(m_records.size());
}

void ImageWorkbench::setPage(int page) {
    // An index outside the list lands on the nearest page: with 3 pages, 7 becomes 2 and -1
    // becomes 0. std::clamp needs an upper bound no lower than 0, so pageCount() must be at least
    // 1 even for an empty list.
    const int clamped = std::clamp(page, 0, pageCount() - 1);
    if (clamped == m_page)
        return;
    m_page = clamped;
    // page and pageRecords have no signal of their own; both notify through recordsChanged.
    emit recordsChanged();
}

// Setting an equal text does nothing, which keeps a two-way binding from looping and avoids
// needless draft writes.
void ImageWorkbench::setPrompt(const QString &prompt) {
    if (prompt == m_prompt)
        return;
    m_prompt = prompt;
    emit promptChanged();
    scheduleDraft();
}

int ImageWorkbench::referenceLimit() const {
    if (!m_config)
        return kDefaultReferenceLimit;
    const AiConfig &config = m_config->config();
    const QJsonValue limit =
        config.imageParamSchemas.value(ModelReference::modelName(effectiveModel(config)))
            .toObject()
            .value(QLatin1String("referenceLimits"))
            .toObject()
            .value(QLatin1String("image"));
    return limit.isDouble() && limit.toInt() >= 0 ? limit.toInt() : kDefaultReferenceLimit;
}

// Can be negative: with 6 references, a switch to a model that allows 4 gives -2. Callers
// therefore test for <= 0, not for 0.
int ImageWorkbench::freePlaces() const {
    return referenceLimit() - int(m_references.size());
}

void ImageWorkbench::scheduleDraft() {
    // Before the stored draft has arrived, a write could replace it with a half-empty one.
    if (!m_draftLoaded)
        return;
    m_logs->scheduleDraft({{"prompt", m_prompt}, {"references", m_references}});
}

// The records are loaded again on each call, the draft only until it has arrived once.
void ImageWorkbench::open() {
    reload();
    if (m_draftLoaded)
        return;
    m_logs->loadDraft(this, [this](const QJsonObject &draft) {
        // Edits made before the draft arrived win over it.
        if (m_prompt.isEmpty())
            m_prompt = draft.value("prompt").toString();
        if (m_references.isEmpty())
            m_references = draft.value("references").toArray();
        // Set after the merge, so that scheduleDraft starts working only once the fields hold the
        // stored values.
        m_draftLoaded = true;
        emit promptChanged();
        emit referencesChanged();
    });
}

// Loads asynchronously and replaces the list in one step. Page and active record are then brought
// back in line with it before the signal goes out, since QML reads them during the emit.
void ImageWorkbench::reload() {
    m_logs->loadAll(this, [this](QList<QJsonObject> records) {
        m_records = std::move(records);
        // The list may have shrunk: on page index 3 with 2 pages left, the index becomes 1.
        m_page = std::clamp(m_page, 0, pageCount() - 1);
        if (!m_activeRecordId.isEmpty() && findRecord(m_activeRecordId).isEmpty())
            m_activeRecordId.clear();
        emit recordsChanged();
        // This runs after every reload, also those caused by the store's own signal, so resume()
        // is called again for records whose run is already under way and has to cope with that.
        for (const QJsonObject &record : std::as_const(m_records))
            if (record.value("status").toString() == GenerationTexts::statusRunning())
                m_runs->resume(record);
    });
}

// Callers take an empty object to mean that the id is unknown.
QJsonObject ImageWorkbench::findRecord(const QString &id) const {
    return WorkbenchRecords::find(m_records, id);
}

QVariantMap ImageWorkbench::record(const QString &id) const {
    return findRecord(id).toVariantMap();
}

QString ImageWorkbench::modelDisplayName(const QString &reference, const QString &fallback) const {
    return m_config ? ModelDisplay::safeModelDisplayName(m_config->config(), reference, fallback)
                    : fallback;
}

// Blank text is refused, but the prompt is passed on as typed, with its outer spaces.
void ImageWorkbench::submit() {
    if (m_prompt.trimmed().isEmpty()) {
        toast().error(GenerationTexts::enterImagePrompt());
        return;
    }
    startSubmission(m_prompt, m_references, m_config ? m_config->config().count : QString(),
                    GenerationTexts::submitted());
}

// The shared path of submit and retry. It differs between them only in where prompt, references
// and count come from; model and other settings are the current ones in both cases.
void ImageWorkbench::startSubmission(const QString &prompt, const QJsonArray &references,
                                     const QString &count, const QString &successText) {
    if (!m_config)
        return;
    // A copy, so writing the effective model into it below affects this run and not the stored
    // configuration.
    AiConfig config = m_config->config();
    const QString model = effectiveModel(config);
    if (!m_config->isAiConfigReady(model)) {
        toast().warning(GenerationTexts::chooseModelFirst());
        m_config->openConfigDialog(true);
        return;
    }
    config.model = model;
    const QJsonObject created = m_runs->submit(prompt, references, config, count);
    // Shows the new record at the top at once, without waiting for a reload.
    m_records.prepend(created);
    emit recordsChanged();
    toast().success(successText);
}

// An unknown id gives an empty record, so it ends in the same message as a record with a blank
// prompt. Nothing is submitted here; the page calls retry() afterwards.
bool ImageWorkbench::canRetry(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.value("prompt").toString().trimmed().isEmpty()) {
        toast().error(GenerationTexts::enterImagePrompt());
        return false;
    }
    if (!m_config || !m_config->isAiConfigReady(effectiveModel(m_config->config()))) {
        toast().warning(GenerationTexts::chooseModelFirst());
        if (m_config)
            m_config->openConfigDialog(true);
        return false;
    }
    return true;
}

void ImageWorkbench::retry(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.isEmpty())
        return;
    // A missing count gives 1, and 0 or less is raised to 1. A record with 4 images asks for "4"
    // again, whatever count the configuration holds now.
    const int count = std::max(1, record.value("imageCount").toInt(1));
    startSubmission(record.value("prompt").toString(), record.value("references").toArray(),
                    QString::number(count), GenerationTexts::resubmitted());
}

// Copies a record back into the editing fields and the configuration, without starting a run. The
// replaced prompt and references are not kept.
void ImageWorkbench::reuse(const QString &id) {
    const QJsonObject record = findRecord(id);
    if (record.isEmpty() || !m_config)
        return;
    m_activeRecordId = id;
    setPrompt(record.value("prompt").toString());
    m_references = record.value("references").toArray();
    emit referencesChanged();
    // setPrompt schedules a draft only when the text differs, and does so before the references
    // are replaced, so it is needed again here.
    scheduleDraft();
    const QJsonObject config = record.value("config").toObject();
    // The model stored with the record's settings comes first, then the one in the record itself.
    QString model = config.value("imageModel").toString();
    if (model.isEmpty())
        model = record.value("model").toString();
    // A model that can no longer be selected is not written back: the current one stays and the
    // user is told. The remaining settings are still applied.
    if (ModelSelection::selectableModelsByCapability(m_config->config(), QStringLiteral("image"))
            .contains(model))
        m_config->updateConfig(QStringLiteral("imageModel"), model);
    else
        toast().warning(GenerationTexts::modelWithdrawn());
    // Only non-empty strings are taken over, so a setting the record lacks leaves the current
    // value alone.
    for (const char *field : {"quality", "size", "count"}) {
        const QString value = config.value(QLatin1String(field)).toString();
        if (!value.isEmpty())
            m_config->updateConfig(QLatin1String(field), value);
    }
    // activeRecordId notifies through this signal.
    emit recordsChanged();
}

// The storage keys are gathered from the record first, because they are needed to delete its
// pictures. The record is removed whether or not that deletion succeeds.
void ImageWorkbench::removeRecord(const QString &id) {
    const QJsonObject record = findRecord(id);
    QStringList keys;
    for (const QJsonValue image : record.value("images").toArray())
        if (const QString key = image.toObject().value(StorageKey::field).toString();
            !key.isEmpty())
            keys.append(key);
    if (m_media && !keys.isEmpty())
        m_media->deleteStoredImages(keys, this, [](const Result<void> &) {});
    if (m_activeRecordId == id)
        m_activeRecordId.clear();
    // m_records is left as it is here; it follows through the store's recordsChanged signal and
    // reload.
    m_logs->remove(id);
}

// Uploads the first picture and calls itself with the rest from the callback, so references keep
// the order of the input and only one upload of a batch runs at a time. `added` carries the tally
// along, and `done` receives it when the chain ends.
void ImageWorkbench::appendPictures(QList<std::pair<QByteArray, QString>> pictures, int added,
                                    const std::function<void(int)> &done) {
    if (pictures.isEmpty() || freePlaces() <= 0 || !m_media)
        return done(added);
    // Named copies: lambdas below capture the name.
    const QByteArray bytes = pictures.first().first;
    // takeFirst removes the entry, so the bytes must have been copied before this line.
    const QString name = pictures.takeFirst().second;
    m_media->uploadImage(bytes, QString(), true, this,
                         [this, pictures, added, done, name](Result<MediaStore::PictureResult> r) {
                             // A picture that fails is reported and skipped; the rest of the batch
                             // goes on with an unchanged tally.
                             if (!r.ok()) {
                                 toast().error(GenerationTexts::pictureFormatUnsupported());
                                 return appendPictures(pictures, added, done);
                             }
                             // Checked again because another batch or a model change may have used
                             // up the places during the upload.
                             if (freePlaces() > 0) {
                                 m_references.append(
                                     QJsonObject{{"id", Ids::randomId()},
                                                 {"name", name},
                                                 {"type", r.value().mimeType},
                                                 {"dataUrl", r.value().url},
                                                 {StorageKey::field, r.value().storageKey}});
                                 emit referencesChanged();
                                 scheduleDraft();
                             }
                             appendPictures(pictures, added + 1, done);
                         });
}

void ImageWorkbench::addReferenceFiles(const QList<QUrl> &files) {
    const int limit = referenceLimit();
    const int free = freePlaces();
    if (free <= 0) {
        toast().error(GenerationTexts::referencePicturesFull().arg(limit));
        return;
    }
    QList<QUrl> taken = files;
    // With a limit of 9 and 7 references, 2 places are free: of 5 files the first 2 are taken and
    // the message names both numbers.
    if (taken.size() > free) {
        toast().error(GenerationTexts::referencePicturesTruncated().arg(limit).arg(free));
        taken = taken.mid(0, free);
    }
    QList<std::pair<QByteArray, QString>> pictures;
    for (const QUrl &url : taken) {
        // A URL that is not a local file gives an empty path, so opening fails and it is reported
        // like an unreadable file.
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            toast().error(GenerationTexts::pictureFormatUnsupported());
            continue;
        }
        pictures.append({file.readAll(), QFileInfo(file).fileName()});
    }
    appendPictures(pictures, 0, [](int) {});
}

void ImageWorkbench::readClipboard() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard can be without data; a null image then leads to the same message as content
    // that is no picture.
    QImage image = data && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (image.isNull()) {
        toast().error(GenerationTexts::clipboardWithoutPicture());
        return;
    }
    if (freePlaces() <= 0) {
        toast().error(GenerationTexts::referencePicturesFull().arg(referenceLimit()));
        return;
    }
    // Only larger pictures are scaled, never enlarged: 8000x4000 becomes 4096x2048.
    if (std::max(image.width(), image.height()) > kClipboardSide)
        image = image.scaled(kClipboardSide, kClipboardSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    // Numbered by the place it is about to take: with 2 references present the name is
    // clipboard-3.jpg.
    const QString name = QStringLiteral("clipboard-%1.jpg").arg(m_references.size() + 1);
    // Silent at 0, since appendPictures has already reported a failed upload.
    appendPictures({{bytes, name}}, 0, [](int added) {
        if (added > 0)
            toast().success(GenerationTexts::referencePicturesRead().arg(added));
    });
}

// A text asset replaces the prompt, an image asset is added as a reference, and other kinds are
// refused with a warning.
void ImageWorkbench::importAsset(const QVariantMap &item) {
    const QString kind = item.value("kind").toString();
    if (kind == QLatin1String("text")) {
        setPrompt(item.value("content").toString());
        return;
    }
    if (kind != QLatin1String("image")) {
        toast().warning(GenerationTexts::imageWorkbenchAssetKinds());
        return;
    }
    if (freePlaces() <= 0) {
        toast().warning(GenerationTexts::modelReferenceLimit().arg(referenceLimit()));
        return;
    }
    const QString title = item.value("title").toString();
    if (!m_media)
        return;
    m_media->imageToDataUrl(
        QJsonObject{{"dataUrl", item.value("dataUrl").toString()},
                    {StorageKey::field, item.value(StorageKey::field).toString()}},
        this, [this, title](Result<QString> dataUrl) {
            if (!dataUrl.ok()) {
                toast().error(dataUrl.error());
                return;
            }
            // The part after the first comma is the payload: "data:image/png;base64,AAAA" gives
            // "AAAA", which is decoded and uploaded anew as a picture of its own.
            const QByteArray bytes =
                QByteArray::fromBase64(dataUrl.value().section(QLatin1Char(','), 1).toLatin1());
            appendPictures({{bytes, title}}, 0, [](int) {});
        });
}

// Swaps two entries, which equals a move for a delta of 1 or -1. Both positions must lie inside
// the list, so moving the first one up does nothing.
void ImageWorkbench::moveReference(int index, int delta) {
    const int other = index + delta;
    if (index < 0 || other < 0 || index >= m_references.size() || other >= m_references.size())
        return;
    const QJsonValue moved = m_references.at(index);
    m_references[index] = m_references.at(other);
    m_references[other] = moved;
    emit referencesChanged();
    scheduleDraft();
}

void ImageWorkbench::removeReference(int index) {
    if (index < 0 || index >= m_references.size())
        return;
    // Only the entry in the list goes; the stored picture is not deleted.
    m_references.removeAt(index);
    emit referencesChanged();
    scheduleDraft();
}

void ImageWorkbench::addReferenceToAssets(int index) {
    if (index < 0 || index >= m_references.size() || !AssetStore::instance())
        return;
    const QJsonObject reference = m_references.at(index).toObject();
    const QString name = reference.value("name").toString();
    const QString type = reference.value("type").toString();
    // Width, height and byte count are written as 0 because a reference does not carry them. The
    // asset shares the reference's storage key, so no second copy of the picture is made here.
    AssetStore::instance()->addAsset(QJsonObject{
        {"kind", "image"},
        {"title", name.isEmpty() ? GenerationTexts::referenceMaterial() : name},
        {"coverUrl", reference.value("dataUrl")},
        {"tags", QJsonArray()},
        {"source", GenerationTexts::imageWorkbench()},
        {"data", QJsonObject{{"dataUrl", reference.value("dataUrl")},
                             {StorageKey::field, reference.value(StorageKey::field)},
                             {"width", 0},
                             {"height", 0},
                             {"bytes", 0},
                             {"type", type.isEmpty() ? QStringLiteral("image/png") : type}}},
        {"metadata", QJsonObject{{"source", "image-page-reference"}}}});
    toast().success(GenerationTexts::importedToAssets());
}

QString ImageWorkbench::downloadFileName(const QString &id, int index) const {
    return WorkbenchRecords::safeFileStem(id) + QStringLiteral("-%1.png").arg(index + 1);
}

// The separator is chosen after trimming, so only a backslash inside the remaining path counts:
// "D:\Pics\" gives "D:\Pics\a.png", while "/home/" gives "/home/a.png" and "/" gives "/a.png".
QString ImageWorkbench::savePathIn(const QString &folder, const QString &fileName) {
    QString trimmed = folder;
    while (trimmed.endsWith(QLatin1Char('\\')) || trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QChar separator = trimmed.contains(QLatin1Char('\\')) ? u'\\' : u'/';
    return trimmed + separator + fileName;
}

// Each outcome ends in one saved() signal, with failures going through the `fail` lambda. An index
// out of range gives an empty object and so ends as a failure too.
void ImageWorkbench::savePicture(const QString &id, int index, const QString &path) {
    const QJsonObject image = findRecord(id).value("images").toArray().at(index).toObject();
    QString target = path;
    if (target.isEmpty() && m_config && !m_config->config().desktopSavePath.trimmed().isEmpty())
        target =
            savePathIn(m_config->config().desktopSavePath.trimmed(), downloadFileName(id, index));
    auto fail = [this, id, index](const QString &message) {
        toast().error(GenerationTexts::downloadFailedPrefix() +
                      (message.isEmpty() ? GenerationTexts::checkSaveFolder() : message));
        emit saved(id, index, false);
    };
    if (image.isEmpty() || target.isEmpty())
        return fail(GenerationTexts::noPictureToSave());
    QString address = image.value("dataUrl").toString();
    // A local file address is not used for fetching; the remote address takes its place.
    if (address.isEmpty() || address.startsWith(QLatin1String("file:")))
        address = image.value("ossUrl").toString();
    MediaBytes::fetch(
        m_media, image.value(StorageKey::field).toString(), address, this,
        [this](const QString &remote, const MediaBytes::Done &fetched) {
            m_client.download(remote, this,
                              [fetched](Result<QByteArray> bytes) { fetched(std::move(bytes)); });
        },
        [this, id, index, target, fail](Result<QByteArray> bytes) {
            if (!bytes.ok())
                return fail(bytes.error());
            QBuffer buffer(&bytes.value());
            buffer.open(QIODevice::ReadOnly);
            // Keeps an answer such as an error page from being stored under a picture's name. The
            // bytes themselves are written as received, without re-encoding.
            if (!QImageReader(&buffer).canRead())
                return fail(GenerationTexts::answerNotAPicture());
            // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
            // failed write leaves an existing file intact.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes.value()) < 0 || !file.commit())
                return fail(file.errorString());
            toast().success(GenerationTexts::pictureSaved());
            emit saved(id, index, true);
        });
}
