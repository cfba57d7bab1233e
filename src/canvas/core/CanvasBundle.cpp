/*
 * Packs boards and their media into a zip archive with a JSON manifest, and reads such an archive
 * back into an import plan. write() describes the whole archive first and leaves the actual
 * writing to zip_close(). read() checks the manifest and adds up the stated media sizes before it
 * extracts anything, then copies each wanted entry into the staging folder. Guard objects close
 * the archive and remove staged files on the early returns. Boards go through
 * withoutLocalAddresses() in both directions.
 */
#include "CanvasBundle.h"

#include "CanvasRecords.h"
#include "CanvasTexts.h"
#include "Ids.h"
#include "StorageKey.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStorageInfo>
#include <zip.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace CanvasBundle {

namespace {

const QString ManifestName = QStringLiteral("projects.json");
constexpr qint64 ChunkBytes = 1024 * 1024;

QString zipErrorText(zip_error_t *error) {
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString exportFailure(const QString &reason) {
    return CanvasTexts::ExportFailedFormat.arg(reason);
}

// Qt indents JSON by four spaces; the manifest uses two.
QByteArray twoSpaceJson(const QJsonObject &object) {
    // Splitting at line breaks can't cut a string value in two, because JSON writes a line break
    // inside a string as an escape.
    const QList<QByteArray> lines =
        QJsonDocument(object).toJson(QJsonDocument::Indented).split('\n');
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == ' ')
            ++spaces;
        // Only the leading run of spaces is halved, eight becoming four; spaces inside values stay
        // as they are.
        out += QByteArray(spaces / 2, ' ') + line.mid(spaces);
        // Indented JSON ends with a line break, which makes the last piece empty. Adding the break
        // between pieces only gives back that one final break and no second one.
        if (i + 1 < lines.size())
            out += '\n';
    }
    return out;
}

// Walks the value depth first and appends each key where it is first met; `seen` keeps repeats out
// without searching the list. A string under the key field counts only if it contains a colon, and
// a value there that isn't a string is walked like any other.
void collectKeys(const QJsonValue &value, QStringList &keys, QSet<QString> &seen) {
    if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            collectKeys(item, keys, seen);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() == StorageKey::field && it.value().isString()) {
            const QString key = it.value().toString();
            if (key.contains(QLatin1Char(':')) && !seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
        } else {
            collectKeys(it.value(), keys, seen);
        }
    }
}

// A board as it leaves this machine: display addresses of local files (which name the home
// folder and the user) become the storage key they were derived from, which the importing side
// resolves again; a local address without a key is dropped.
QJsonValue withoutLocalAddresses(const QJsonValue &value) {
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = withoutLocalAddresses(*it);
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    // The key comes from the same object as the address, not from an outer one. In an object with
    // the key "image:1", a "file:" address becomes "image:1"; in an object without a string key it
    // becomes an empty string, and the field itself stays.
    const QJsonValue key = object.value(StorageKey::field);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            if (it.value().toString().trimmed().startsWith(QLatin1String("file:"),
                                                           Qt::CaseInsensitive))
                *it = key.isString() ? key : QJsonValue(QString());
        } else {
            *it = withoutLocalAddresses(*it);
        }
    }
    return object;
}

// What the libzip callbacks receive through their untyped pointer. It only borrows both pointers,
// so the state and what it points to must outlive zip_close().
struct WriteState {
    const Progress *progress;
    const std::atomic_bool *cancel;
};

void reportWriteProgress(zip_t *, double share, void *state) {
    const auto *write = static_cast<const WriteState *>(state);
    if (write->progress && *write->progress)
        (*write->progress)(share);
}

// A result other than 0 makes zip_close() stop with an error, which write() then reports through
// abandon().
int cancelWrite(zip_t *, void *state) {
    const auto *write = static_cast<const WriteState *>(state);
    return write->cancel && write->cancel->load() ? 1 : 0;
}

// Closes an archive opened for reading when it goes out of scope.
struct ReadArchive {
    // Discarding closes the archive without trying to write anything back.
    zip_t *archive = nullptr;
    ~ReadArchive() {
        if (archive)
            zip_discard(archive);
    }
};

// Removes the staged files of a failed import.
struct StagedCleanup {
    // Points at the plan's own list, so files appended after this guard was created are covered as
    // well. Unless `keep` is set, leaving the scope deletes them.
    QList<StagedFile> *files;
    bool keep = false;
    ~StagedCleanup() {
        if (keep)
            return;
        for (const StagedFile &file : *files)
            QFile::remove(file.stagedPath);
    }
};

// The one text the user sees; `cause` says for the log which check refused the bundle.
template <typename T = ImportPlan> Result<T> failed(const QString &cause) {
    return Result<T>::failure(importFailureText(), cause);
}

// Loads the manifest into memory. The stated size is checked against the limit before the buffer
// is allocated, and the data must then have exactly that size.
Result<QByteArray> readManifest(zip_t *archive, zip_int64_t index, qint64 maxBytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(maxBytes))
        return failed<QByteArray>(QStringLiteral("manifest is unreadable or too large"));
    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return failed<QByteArray>(QStringLiteral("manifest cannot be opened"));
    QByteArray text(qsizetype(stat.size), Qt::Uninitialized);
    qint64 done = 0;
    // zip_fread() may deliver less than asked for, hence the loop. An early end or an error leaves
    // `done` short, which the comparison below refuses.
    while (done < qint64(stat.size)) {
        const zip_int64_t read = zip_fread(file, text.data() + done, stat.size - done);
        if (read <= 0)
            break;
        done += read;
    }
    // Tries for one byte past the stated size; getting one means that the entry is longer than its
    // header says.
    char extra = 0;
    const bool longer = zip_fread(file, &extra, 1) > 0;
    zip_fclose(file);
    if (done != qint64(stat.size) || longer)
        return failed<QByteArray>(QStringLiteral("manifest size differs from its header"));
    return Result<QByteArray>::success(text);
}

// Copies one entry into a new file of the staging folder, refusing data beyond its stated size.
Result<QString> extract(zip_t *archive, zip_uint64_t index, qint64 size, const QString &folder,
                        qint64 &doneBytes, qint64 totalBytes, const Progress &progress) {
    // The staged file gets a random name, so the entry's path inside the archive has no say in
    // where it lands. NewOnly makes the open fail rather than overwrite a file that is already
    // there.
    const QString path = QDir(folder).filePath(Ids::randomId());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed<QString>(QStringLiteral("cannot stage: %1").arg(out.errorString()));
    zip_file_t *entry = zip_fopen_index(archive, index, 0);
    if (!entry) {
        out.remove();
        return failed<QString>(QStringLiteral("entry %1 cannot be opened").arg(index));
    }
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    qint64 written = 0;
    bool ok = true;
    while (true) {
        const zip_int64_t read = zip_fread(entry, chunk.data(), chunk.size());
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        written += read;
        // The size is checked before the chunk is written, so the chunk that goes over never
        // reaches the disk. With a stated size of 1,500,000, reads of 1,048,576 and 451,424 bytes
        // pass, and one more byte fails.
        if (written > size || out.write(chunk.constData(), read) != read) {
            ok = false;
            break;
        }
        // The caller's counter runs on across entries, so the progress is the share of the whole
        // import. The check on `totalBytes` avoids dividing by zero.
        doneBytes += read;
        if (progress && totalBytes > 0)
            progress(double(doneBytes) / double(totalBytes));
    }
    zip_fclose(entry);
    // Too much data has already failed in the loop; too little fails here. flush() has to come
    // before fsync(), because bytes still in Qt's buffer are unknown to the system and would not
    // be synced.
    ok = ok && written == size && out.flush();
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(out.handle()) == 0;
#endif
    out.close();
    if (!ok) {
        QFile::remove(path);
        return failed<QString>(
            QStringLiteral("entry %1 is damaged, larger than stated or not written").arg(index));
    }
    return Result<QString>::success(path);
}

} // namespace

QString importFailureText() {
    return CanvasTexts::ImportFailed;
}

// Replaces characters one for one, so the length stays the same: "image:a/b" becomes "image_a_b".
QString safeName(const QString &name) {
    QString safe = name;
    for (QChar &c : safe) {
        switch (c.unicode()) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return safe;
}

// The first matching type decides the extension, and without a match the key does. The key
// "image:7" gives "image_7.jpg" with image/jpeg and "image_7.png" with application/octet-stream,
// while "video:7" with the latter gives "video_7.bin".
QString blobFileName(const QString &storageKey, const QString &mimeType) {
    QString extension;
    if (mimeType.contains(QLatin1String("png")))
        extension = QStringLiteral("png");
    else if (mimeType.contains(QLatin1String("jpeg")))
        extension = QStringLiteral("jpg");
    else if (mimeType.contains(QLatin1String("webp")))
        extension = QStringLiteral("webp");
    else if (mimeType.contains(QLatin1String("gif")))
        extension = QStringLiteral("gif");
    else if (mimeType.contains(QLatin1String("mp4")))
        extension = QStringLiteral("mp4");
    else if (mimeType.contains(QLatin1String("webm")))
        extension = QStringLiteral("webm");
    else
        extension = storageKey.startsWith(QLatin1String("image:")) ? QStringLiteral("png")
                                                                   : QStringLiteral("bin");
    return safeName(storageKey) + QLatin1Char('.') + extension;
}

// A single title names the archive, so "Plan: A" gives "Plan_ A.zip". Any other count, zero
// included, gives the name with the number of boards in it.
QString archiveFileName(const QStringList &titles) {
    QString name;
    if (titles.size() == 1)
        name = titles.constFirst().isEmpty() ? QStringLiteral("云雀工坊") : titles.constFirst();
    else
        name = QStringLiteral("云雀工坊-%1个项目").arg(titles.size());
    return safeName(name) + QStringLiteral(".zip");
}

QStringList storageKeysOf(const QJsonObject &project) {
    QStringList keys;
    QSet<QString> seen;
    collectKeys(project, keys, seen);
    return keys;
}

// Fails with a text for the user that carries the reason. Until zip_close() the archive is only a
// description in memory, which is why abandon() can simply discard it.
Result<void> write(const QString &path, const QList<ExportBoard> &boards, const QString &exportedAt,
                   const Progress &progress, const std::atomic_bool *cancel) {
    struct Entry {
        QString name;
        QString source;
    };
    QList<Entry> entries;
    QJsonArray projects;
    for (const ExportBoard &board : boards) {
        const QString projectId = board.project.value(QStringLiteral("id")).toString();
        QJsonArray files;
        for (const ExportFile &file : board.files) {
            const QString mimeType = file.mimeType.isEmpty()
                                         ? QStringLiteral("application/octet-stream")
                                         : file.mimeType;
            // The same name goes into the manifest and onto the archive entry; read() relies on
            // that to find the data for a key.
            const QString name = QStringLiteral("projects/%1/files/%2")
                                     .arg(projectId, blobFileName(file.storageKey, mimeType));
            // JSON numbers are doubles, hence the cast. read() doesn't use this count: it takes
            // the size from the archive's own entry.
            files.append(QJsonObject{{StorageKey::field, file.storageKey},
                                     {QStringLiteral("path"), name},
                                     {QStringLiteral("mimeType"), mimeType},
                                     {QStringLiteral("bytes"), double(file.bytes)}});
            entries.append({name, file.sourcePath});
        }
        projects.append(
            QJsonObject{{QStringLiteral("project"), withoutLocalAddresses(board.project)},
                        {QStringLiteral("files"), files}});
    }
    // Must stay alive and unchanged until zip_close() returns: the buffer source made from it
    // below refers to these bytes and doesn't copy them.
    const QByteArray manifest = twoSpaceJson({{QStringLiteral("app"), QStringLiteral("skyboard")},
                                              {QStringLiteral("version"), 3},
                                              {QStringLiteral("exportedAt"), exportedAt},
                                              {QStringLiteral("projects"), projects}});

    int openError = 0;
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        // Without an archive there is no object to ask for its error, so the text is built from
        // the code zip_open() returned.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        return Result<void>::failure(exportFailure(text));
    }
    const auto abandon = [archive] {
        // The text is fetched first because zip_discard() frees the archive along with its error.
        const QString text = zipErrorText(zip_get_error(archive));
        zip_discard(archive);
        return Result<void>::failure(exportFailure(text));
    };
    const auto add = [archive](const QString &name, zip_source_t *source) {
        if (!source)
            return false;
        // A successful add hands the source over to the archive; after a failed one it is still
        // ours and has to be freed. No overwrite flag is given, so a name that is already in the
        // archive makes the add fail, and the export with it.
        const zip_int64_t index =
            zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Entries are stored without compression, as the usual image and video formats are
        // compressed already and would hardly shrink.
        return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    };

    if (!add(ManifestName,
             zip_source_buffer(archive, manifest.constData(), zip_uint64_t(manifest.size()), 0)))
        return abandon();
    for (const Entry &entry : entries) {
        // Start 0 and length -1 mean the whole file. Its data is read during zip_close(), so the
        // source files have to stay in place until then.
        if (!add(entry.name,
                 zip_source_file(archive, QFile::encodeName(entry.source).constData(), 0, -1)))
            return abandon();
    }

    WriteState state{&progress, cancel};
    // The precision of 0.002 limits the reports to steps of about 0.2 %, or roughly 500 for a
    // whole export.
    zip_register_progress_callback_with_state(archive, 0.002, reportWriteProgress, nullptr, &state);
    if (cancel)
        zip_register_cancel_callback_with_state(archive, cancelWrite, nullptr, &state);
    // libzip writes to a temporary file and renames it over `path` only once it is complete.
    if (zip_close(archive) != 0)
        return abandon();
    // libzip does not flush; the bundle is only finished once it is on the disk.
    QFile written(path);
    // ReadWrite opens the finished file without emptying it, which WriteOnly alone would do.
    if (!written.open(QIODevice::ReadWrite))
        return Result<void>::failure(exportFailure(written.errorString()));
#ifdef Q_OS_UNIX
    if (::fsync(written.handle()) != 0)
        return Result<void>::failure(exportFailure(QStringLiteral("fsync")));
#endif
    return Result<void>::success();
}

// The staging folder isn't touched until the manifest and the stated sizes have passed. On success
// the staged files stay for the caller; on failure the plan is dropped and the files staged so far
// are removed.
Result<ImportPlan> read(const QString &path, const QString &stagingDirectory, const Limits &limits,
                        const Progress &progress) {
    int openError = 0;
    ReadArchive opened;
    // The extra consistency check makes an archive whose directory and entry headers disagree fail
    // right here.
    opened.archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &openError);
    zip_t *archive = opened.archive;
    if (!archive)
        return failed(QStringLiteral("zip_open failed (libzip error %1)").arg(openError));
    const zip_int64_t entryCount = zip_get_num_entries(archive, 0);
    if (entryCount < 0 || entryCount > limits.maxEntries)
        return failed(QStringLiteral("%1 entries").arg(entryCount));
    const zip_int64_t manifestIndex =
        zip_name_locate(archive, ManifestName.toUtf8().constData(), 0);
    if (manifestIndex < 0)
        return failed(QStringLiteral("no manifest"));
    const Result<QByteArray> manifestText =
        readManifest(archive, manifestIndex, limits.maxManifestBytes);
    if (!manifestText.ok())
        return failed(manifestText.cause());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifestText.value(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failed(
            QStringLiteral("manifest is not a JSON object: %1").arg(parseError.errorString()));
    const QJsonValue projectsValue = document.object().value(QStringLiteral("projects"));
    if (!projectsValue.isArray())
        return failed(QStringLiteral("manifest has no projects list"));

    struct Wanted {
        QString storageKey;
        QString mimeType;
        zip_uint64_t index;
        qint64 size;
    };
    ImportPlan plan;
    QList<Wanted> wanted;
    // Storage keys that already have an entry to deliver them, across all boards of the bundle, so
    // media shared by several boards is staged once.
    QSet<QString> claimed;
    qint64 totalBytes = 0;
    for (const QJsonValue entryValue : projectsValue.toArray()) {
        if (!entryValue.isObject())
            return failed(QStringLiteral("a projects entry is not an object"));
        const QJsonObject entry = entryValue.toObject();
        const QJsonValue project = entry.value(QStringLiteral("project"));
        // The parsed record serves only as a check of the shape. The plan keeps the JSON itself,
        // with its local addresses replaced.
        if (!CanvasProject::fromJson(project).ok())
            return failed(QStringLiteral("a project record has the wrong shape"));
        // A bundle never carries local addresses (export drops them); one that does was made
        // to point at files of this machine, which are not the board's to show or copy.
        plan.projects.append(withoutLocalAddresses(project).toObject());
        const QJsonValue files = entry.value(QStringLiteral("files"));
        // A board may leave the list out, and toArray() then gives an empty one. An explicit null
        // is neither missing nor a list and is refused.
        if (!files.isUndefined() && !files.isArray())
            return failed(QStringLiteral("files is not a list"));
        for (const QJsonValue fileValue : files.toArray()) {
            if (!fileValue.isObject())
                return failed(QStringLiteral("a file entry is not an object"));
            const QJsonObject file = fileValue.toObject();
            const QJsonValue key = file.value(StorageKey::field);
            const QJsonValue entryPath = file.value(QStringLiteral("path"));
            const QJsonValue mimeType = file.value(QStringLiteral("mimeType"));
            // The type may be missing and then reaches the plan as an empty string; a type that is
            // present must be a string.
            if (!key.isString() || !StorageKey::parse(key.toString()) || !entryPath.isString() ||
                !(mimeType.isUndefined() || mimeType.isString()))
                return failed(QStringLiteral("a file entry has an invalid key, path or type"));
            // The first entry that can deliver a key wins; later ones naming it are not read.
            if (claimed.contains(key.toString()))
                continue;
            const zip_int64_t index =
                zip_name_locate(archive, entryPath.toString().toUtf8().constData(), 0);
            // An entry missing from the archive doesn't fail the import. Its key stays unclaimed,
            // so if one board names a missing path for "image:1" and a later one a path that
            // exists, the later one delivers it.
            if (index < 0)
                continue;
            zip_stat_t stat;
            zip_stat_init(&stat);
            // The size is compared as an unsigned number before it is cast to qint64 below, so a
            // huge stated size is refused instead of turning negative.
            if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
                !(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(limits.maxEntryBytes))
                return failed(QStringLiteral("entry %1 is unreadable or too large")
                                  .arg(entryPath.toString()));
            // Checked after each addition, so the sum never gets further past the limit than one
            // entry's size.
            totalBytes += qint64(stat.size);
            if (totalBytes > limits.maxTotalBytes)
                return failed(QStringLiteral("media exceed %1 bytes").arg(limits.maxTotalBytes));
            claimed.insert(key.toString());
            wanted.append(
                {key.toString(), mimeType.toString(), zip_uint64_t(index), qint64(stat.size)});
        }
    }

    // The folder has to exist before the space is measured, since the lookup needs a path on the
    // volume in question.
    if (!QDir().mkpath(stagingDirectory))
        return failed(QStringLiteral("cannot create %1").arg(stagingDirectory));
    const qint64 available = limits.availableBytes
                                 ? limits.availableBytes(stagingDirectory)
                                 : QStorageInfo(stagingDirectory).bytesAvailable();
    // The reserve has to remain free on top of the media: 300 bytes of media with a reserve of 100
    // need 400, so 350 free are refused. A negative figure means that the space is unknown and is
    // refused as well.
    if (available < 0 || totalBytes + limits.reserveBytes > available)
        return failed(QStringLiteral("%1 bytes needed, %2 free")
                          .arg(totalBytes + limits.reserveBytes)
                          .arg(available));

    // Declared after `plan`, so it is destroyed first, while the list it points to still exists.
    StagedCleanup cleanup{&plan.files};
    qint64 doneBytes = 0;
    for (const Wanted &file : wanted) {
        Result<QString> staged = extract(archive, file.index, file.size, stagingDirectory,
                                         doneBytes, totalBytes, progress);
        if (!staged.ok())
            return failed(staged.cause());
        // Only complete files enter the list; extract() removes its own partial file when it
        // fails.
        plan.files.append({file.storageKey, staged.value(), file.mimeType});
    }
    // Has to be set before the return, because the guard runs as the function is left and would
    // otherwise delete what the plan has just promised.
    cleanup.keep = true;
    return Result<ImportPlan>::success(plan);
}

} // namespace CanvasBundle
