/*
 * Drives the form that adds or edits an image, video or audio asset. startNew() or startEdit()
 * fills the form, chooseFiles() hands files to the intake, and save() writes the form to the
 * store. A single chosen file lands in the form and waits for save(); several files become assets
 * directly, one after another, without save(). `m_generation` ties running work to the form it was
 * started for: cancel() raises it, so a late result can be recognised as stale. While `m_busy` is
 * set, changing the kind, choosing files and saving are ignored.
 */
#include "AssetEditorController.h"

#include "AssetIntake.h"
#include "AssetStore.h"
#include "ByteFormat.h"
#include "LibraryLog.h"
#include "MediaStore.h"
#include "ServiceClient.h"
#include "StorageKey.h"
#include "ToastService.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace {
const QString ImageKind = QStringLiteral("image");
const QString DefaultSource = QStringLiteral("手动添加");

bool isFileKind(const QString &kind) {
    return kind == QLatin1String("image") || kind == QLatin1String("video") ||
           kind == QLatin1String("audio");
}

// A blank note is stored as no note rather than as an empty text; startEdit() shows both as an
// empty field.
std::optional<QString> noteOrNothing(const QString &note) {
    const QString trimmed = note.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}
} // namespace

// The state of one multi-file upload, shared by the callbacks that carry it forward. Kind, tags,
// source and note are copied from the form at the start, so later edits to the form do not split
// the batch. `next` is the index of the file to take next, and `generation` is the controller's
// value when the batch began.
struct AssetEditorController::Batch {
    QList<ChosenFile> files;
    qsizetype next = 0;
    int added = 0;
    int failed = 0;
    QString kind;
    QStringList tags;
    QString source;
    std::optional<QString> note;
    quint64 generation = 0;
};

AssetEditorController::AssetEditorController(QObject *parent)
    : AssetEditorController(AssetStore::instance(), ServiceClient::instance(), parent) {}

// The store may be null: the intake then gets no media store, startEdit() returns false and save()
// writes nothing.
AssetEditorController::AssetEditorController(AssetStore *store, ServiceClient &client,
                                             QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_intake(std::make_unique<AssetIntake>(store ? store->mediaStore() : nullptr, client))
    , m_kind(ImageKind)
    , m_source(DefaultSource) {
    connect(m_intake.get(), &AssetIntake::progress, this, &AssetEditorController::setProgress);
}

AssetEditorController::~AssetEditorController() {
    // Releases a pin that is still held for an unsaved picture; an empty file has no key, so it
    // differs from whatever is pinned.
    setFile({});
}

QString AssetEditorController::batchHint() {
    return QStringLiteral("💡 可一次选多个文件批量上传：标题自动取文件名，标签 / 来源 / "
                          "备注共用上方填写");
}

QString AssetEditorController::defaultTitle() {
    return QStringLiteral("未命名素材");
}

QString AssetEditorController::dialogTitle() const {
    return m_editingId.isEmpty() ? QStringLiteral("新增素材") : QStringLiteral("编辑素材");
}

QVariantList AssetEditorController::kindOptions() {
    QVariantList options;
    for (const QString &kind :
         {QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("audio")})
        options.append(QVariantMap{{QStringLiteral("value"), kind},
                                   {QStringLiteral("label"), AssetRecords::kindLabel(kind)}});
    return options;
}

void AssetEditorController::setKind(const QString &kind) {
    if (kind == m_kind || !isFileKind(kind) || m_busy)
        return;
    m_kind = kind;
    // The chosen file belongs to the previous kind, so it goes together with its pin. `m_kind` is
    // already set, so whoever reacts to the file change reads the new kind.
    setFile({});
    emit kindChanged();
}

void AssetEditorController::setTitle(const QString &title) {
    if (title == m_title)
        return;
    m_title = title;
    emit formChanged();
}

void AssetEditorController::setSource(const QString &source) {
    if (source == m_source)
        return;
    m_source = source;
    emit formChanged();
}

void AssetEditorController::setNote(const QString &note) {
    if (note == m_note)
        return;
    m_note = note;
    emit formChanged();
}

QVariantList AssetEditorController::fileFilters() const {
    QStringList extensions;
    if (m_kind == QLatin1String("video"))
        extensions = {"mp4", "mov", "webm", "mkv", "avi", "m4v"};
    else if (m_kind == QLatin1String("audio"))
        extensions = {"mp3", "wav", "m4a", "aac", "ogg", "flac"};
    else
        extensions = {"png", "jpg", "jpeg", "gif", "webp", "bmp"};
    const auto filter = [](const QString &name, const QStringList &patterns) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("extensions"), patterns}};
    };
    // The second filter lets the user pick a file of any extension, which is why chooseOne() and
    // runBatch() check the type again.
    return {filter(fileLabel(), extensions), filter(QStringLiteral("所有文件"), {"*"})};
}

QString AssetEditorController::previewUrl() const {
    // An image's preview is read from `dataUrl`, that of the other kinds from `url`; a missing
    // field gives an empty text.
    return m_file.value(m_kind == ImageKind ? QLatin1String("dataUrl") : QLatin1String("url"))
        .toString();
}

QString AssetEditorController::statusText() const {
    if (m_file.isEmpty())
        return QStringLiteral("未选择文件");
    const QString bytes = formatBytes(m_file.value(QLatin1String("bytes")).toDouble());
    if (m_kind == ImageKind) {
        const QString size = QStringLiteral("%1 x %2")
                                 .arg(m_file.value(QLatin1String("width")).toInt())
                                 .arg(m_file.value(QLatin1String("height")).toInt());
        return bytes.isEmpty() ? size : size + QStringLiteral(" · ") + bytes;
    }
    return bytes.isEmpty() ? m_file.value(QLatin1String("mimeType")).toString() : bytes;
}

QString AssetEditorController::previewTitle() const {
    const QString title = m_title.trimmed();
    return title.isEmpty() ? defaultTitle() : title;
}

void AssetEditorController::setBusy(bool busy, const QString &text) {
    if (busy == m_busy && text == m_busyText)
        return;
    m_busy = busy;
    m_busyText = busy ? text : QString();
    emit busyChanged();
    // Progress returns to 0 at every change of state or text. In a batch the text changes from
    // "1/3" to "2/3", so each file starts with an empty bar.
    setProgress(0);
}

void AssetEditorController::setProgress(double progress) {
    // qFuzzyCompare() compares relative to the size of its arguments and is of no use around 0,
    // where progress starts; adding 1 to both sides avoids that.
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    emit progressChanged();
}

// Replaces the form's file and gives up the pin when the new file has a different key. It takes no
// pin itself; chooseOne() does that afterwards.
void AssetEditorController::setFile(const QJsonObject &file) {
    const QString key = file.value(StorageKey::field).toString();
    MediaStore *media = m_store ? m_store->mediaStore() : nullptr;
    if (!m_pinnedKey.isEmpty() && m_pinnedKey != key && media) {
        media->pictures().unpin({m_pinnedKey});
        m_pinnedKey.clear();
    }
    if (m_file == file)
        return;
    m_file = file;
    emit fileChanged();
}

void AssetEditorController::startNew() {
    // Cancelling comes first, so the result of an earlier choice cannot land in the fresh form.
    cancel();
    m_editingId.clear();
    m_kind = ImageKind;
    m_title.clear();
    m_tags.clear();
    m_source = DefaultSource;
    m_note.clear();
    setFile({});
    emit editingChanged();
    emit kindChanged();
    emit formChanged();
}

bool AssetEditorController::startEdit(const QString &id) {
    const std::optional<AssetRecord> asset = m_store ? m_store->asset(id) : std::nullopt;
    // These checks run before cancel(): when the asset is gone or is a text, the current form and
    // any running upload stay as they were.
    if (!asset || !isFileKind(asset->kind))
        return false;
    cancel();
    m_editingId = asset->id;
    m_kind = asset->kind;
    m_title = asset->title;
    m_tags = asset->tags;
    m_source = asset->source;
    m_note = asset->note.value_or(QString());
    setFile(asset->data);
    emit editingChanged();
    emit kindChanged();
    emit formChanged();
    return true;
}

void AssetEditorController::addTags(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[,，]"));
    bool changed = false;
    // Both the ASCII and the full-width comma separate tags, and duplicates are skipped: "a,b，a"
    // adds "a" and "b" to an empty list and signals once.
    for (const QString &part : text.split(separators)) {
        const QString tag = part.trimmed();
        if (tag.isEmpty() || m_tags.contains(tag))
            continue;
        m_tags.append(tag);
        changed = true;
    }
    if (changed)
        emit formChanged();
}

void AssetEditorController::removeTag(const QString &tag) {
    if (m_tags.removeAll(tag) > 0)
        emit formChanged();
}

QJsonObject AssetEditorController::metadata() const {
    // An edit keeps the metadata the asset has in the store at the time of saving, since the form
    // offers no field for it. A new asset is marked as added by hand.
    const std::optional<AssetRecord> edited =
        m_store && !m_editingId.isEmpty() ? m_store->asset(m_editingId) : std::nullopt;
    if (edited)
        return edited->metadata;
    return {{QStringLiteral("source"), QStringLiteral("manual")}};
}

void AssetEditorController::chooseFiles(const QStringList &paths) {
    if (m_busy || paths.isEmpty())
        return;
    // A single file fills the form so that the user can still adjust it; only two or more files
    // make a batch.
    if (paths.size() == 1)
        return chooseOne(ChosenFile::fromPath(paths.constFirst()));
    auto batch = std::make_shared<Batch>();
    for (const QString &path : paths)
        batch->files.append(ChosenFile::fromPath(path));
    batch->kind = m_kind;
    batch->tags = m_tags;
    batch->source = m_source.trimmed();
    batch->note = noteOrNothing(m_note);
    batch->generation = m_generation;
    runBatch(batch);
}

void AssetEditorController::chooseOne(const ChosenFile &file) {
    const QString kind = m_kind;
    if (!AssetFileRules::accepts(kind, file.name, file.mimeType, AssetFileRules::Choice::Single)) {
        ToastService::instance()->error(AssetFileRules::wrongTypeText(kind));
        return;
    }
    // Remembered so that the callback can tell whether the form was cancelled or reloaded in the
    // meantime.
    const quint64 generation = m_generation;
    setBusy(true, kind == ImageKind ? QStringLiteral("正在保存图片…")
                                    : QStringLiteral("正在上传 %1…").arg(file.name));
    m_intake->store(file, kind, [this, file, generation](Result<QJsonObject> stored) {
        // A stale result must not touch the busy state either: cancel() has already cleared it,
        // and a newer choice may have set it again.
        if (generation != m_generation)
            return;
        setBusy(false);
        if (!stored.ok()) {
            // A cancelled upload ends without a message; only real failures are logged and shown.
            if (!stored.isCancelled()) {
                qCWarning(lcLibrary).noquote() << "asset file not stored:" << stored.cause();
                ToastService::instance()->error(stored.error());
            }
            return;
        }
        const QString key = stored.value().value(StorageKey::field).toString();
        // This must come before the new pin is recorded, because setFile() reads `m_pinnedKey` to
        // release the previous picture.
        setFile(stored.value());
        if (!key.isEmpty() && m_store && m_store->mediaStore()) {
            // Until save() no asset refers to this picture, so the pin holds it for the form.
            m_store->mediaStore()->pictures().pin({key});
            m_pinnedKey = key;
        }
        if (m_title.trimmed().isEmpty())
            setTitle(AssetFileRules::titleFromFileName(file.name));
    });
}

// Handles one file per call and queues itself for the next, until the files run out or the
// generation has moved on. Both endings report the counts, but only an uncancelled run clears the
// busy state and asks to close, because after a cancel the form may already serve something else.
void AssetEditorController::runBatch(const std::shared_ptr<Batch> &batch) {
    const bool cancelled = batch->generation != m_generation;
    if (cancelled || batch->next >= batch->files.size()) {
        if (!cancelled)
            setBusy(false);
        QString text = QStringLiteral("批量保存完成：成功 %1 个").arg(batch->added);
        if (batch->failed > 0)
            text += QStringLiteral("，%1 个失败或类型不符").arg(batch->failed);
        // With three files of which one has the wrong type, `added` is 2 and `failed` is 1, so the
        // summary names both and appears as a warning.
        if (batch->failed > 0)
            ToastService::instance()->warning(text);
        else
            ToastService::instance()->success(text);
        emit batchFinished(batch->added, batch->failed);
        if (!cancelled)
            emit closeRequested();
        return;
    }
    // `next` moves on before the text is built, so the first of three files is read at index 0 and
    // shown as "1/3".
    const ChosenFile file = batch->files.at(batch->next++);
    setBusy(true, QStringLiteral("正在批量保存 %1/%2…").arg(batch->next).arg(batch->files.size()));
    const auto continueLater = [this, batch] {
        // Going through the event loop keeps a long row of rejected files from nesting call upon
        // call. With `this` as the context, a queued call is dropped if the controller is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, batch] { runBatch(batch); }, Qt::QueuedConnection);
    };
    if (!AssetFileRules::accepts(batch->kind, file.name, file.mimeType,
                                 AssetFileRules::Choice::Batch)) {
        ++batch->failed;
        return continueLater();
    }
    m_intake->store(
        file, batch->kind, [this, batch, file, continueLater](Result<QJsonObject> stored) {
            // The generation is not checked here: a file that was stored still becomes an asset
            // after a cancel, and the next runBatch() call ends the batch.
            if (stored.ok() && m_store) {
                AssetRecord asset;
                asset.kind = batch->kind;
                asset.title = AssetFileRules::titleFromFileName(file.name);
                if (asset.title.isEmpty())
                    asset.title = defaultTitle();
                asset.coverUrl = batch->kind == ImageKind
                                     ? stored.value().value(QLatin1String("dataUrl")).toString()
                                     : QString();
                asset.tags = batch->tags;
                asset.source = batch->source;
                asset.note = batch->note;
                asset.metadata = {{QStringLiteral("source"), QStringLiteral("manual")}};
                asset.data = stored.value();
                m_store->addAsset(asset);
                ++batch->added;
            } else if (!stored.isCancelled()) {
                // A cancelled file counts neither as added nor as failed.
                ++batch->failed;
            }
            continueLater();
        });
}

void AssetEditorController::save() {
    if (m_busy)
        return;
    if (!hasFile()) {
        ToastService::instance()->error(AssetFileRules::wrongTypeText(m_kind));
        return;
    }
    if (!m_store)
        return;
    const QString title = m_title.trimmed();
    const QString cover =
        m_kind == ImageKind ? m_file.value(QLatin1String("dataUrl")).toString() : QString();
    if (!m_editingId.isEmpty()) {
        AssetPatch patch;
        patch.kind = m_kind;
        patch.title = title.isEmpty() ? defaultTitle() : title;
        patch.coverUrl = cover;
        patch.tags = m_tags;
        patch.source = m_source.trimmed();
        patch.note = noteOrNothing(m_note);
        patch.metadata = metadata();
        patch.data = m_file;
        // The asset can be deleted while its form is open. Returning here leaves the form open
        // with its input and keeps the pin.
        if (!m_store->updateAsset(m_editingId, patch)) {
            ToastService::instance()->error(QStringLiteral("素材已不存在，可能已被删除"));
            return;
        }
        ToastService::instance()->success(QStringLiteral("素材已更新"));
    } else {
        AssetRecord asset;
        asset.kind = m_kind;
        asset.title = title.isEmpty() ? defaultTitle() : title;
        asset.coverUrl = cover;
        asset.tags = m_tags;
        asset.source = m_source.trimmed();
        asset.note = noteOrNothing(m_note);
        asset.metadata = metadata();
        asset.data = m_file;
        m_store->addAsset(asset);
        ToastService::instance()->success(QStringLiteral("素材已保存"));
    }
    // The asset holds the picture now.
    if (!m_pinnedKey.isEmpty() && m_store->mediaStore())
        m_store->mediaStore()->pictures().unpin({m_pinnedKey});
    // Forgetting the key keeps a later setFile(), including the one in the destructor, from
    // releasing the same pin again.
    m_pinnedKey.clear();
    emit closeRequested();
}

void AssetEditorController::cancel() {
    // The generation rises before the intake is cancelled, so a callback that runs during that
    // call already counts as stale.
    ++m_generation;
    m_intake->cancel();
    setBusy(false);
}
