/*
 * Reads, repairs and writes the JSON records of image and video generations, along with the draft
 * of the input being edited. The functions in WorkbenchRecords work on JSON values alone, while
 * the store adds the database, the media store and the timers. Addresses of media held under a
 * storage key are blanked on the way into the database; on the way out the keys are gathered,
 * resolved in one batch and the fresh addresses are put back. Callers therefore get loaded records
 * only through a callback. Draft edits wait in memory until one of two timers flushes them.
 */
#include "GenerationLogs.h"

#include "Database.h"
#include "GenerationTexts.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace WorkbenchRecords {
namespace {

const QString kStorageKey = StorageKey::field;
const QString kDataUrl = QStringLiteral("dataUrl");
const QString kUrl = QStringLiteral("url");

// Walks arrays and objects recursively and blanks the "dataUrl" and "url" strings of each object
// that has a storage key. Such an address can be resolved again from the key when loading; an
// object without a key keeps its address, since nothing else leads to its data.
QJsonValue stripped(const QJsonValue &value) {
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue item : value.toArray())
            out.append(stripped(item));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    // Decided per object: a key on a parent doesn't blank the addresses of a nested object that
    // has none.
    const bool stored = !object.value(kStorageKey).toString().isEmpty();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (stored && (it.key() == kDataUrl || it.key() == kUrl) && it->isString())
            *it = QString();
        else
            *it = stripped(*it);
    }
    return object;
}

// A missing or non-array value yields an empty array, so later code can treat each entry as an
// object.
QJsonArray objectsOf(const QJsonValue &value) {
    QJsonArray out;
    for (const QJsonValue item : value.toArray())
        if (item.isObject())
            out.append(item);
    return out;
}

// Numbers become text, so 4 and "4" both give "4"; null, booleans and empty strings give the
// fallback.
QString textOr(const QJsonValue &value, const QString &fallback) {
    const QString text = value.isDouble() ? QString::number(value.toDouble()) : value.toString();
    return text.isEmpty() ? fallback : text;
}

// Entries without a key add nothing, and a key used twice is appended twice.
void collectKeys(const QJsonArray &list, QStringList &keys) {
    for (const QJsonValue item : list) {
        const QString key = item.toObject().value(kStorageKey).toString();
        if (!key.isEmpty())
            keys.append(key);
    }
}

// Sets `field` in each object by priority: the address resolved for its key, then "ossUrl" if
// `ossFallback` allows it, otherwise the field stays as it was. The order and number of entries
// are kept, which the single-video case in withAddresses relies on.
QJsonArray addressed(const QJsonArray &list, const QString &field,
                     const QHash<QString, QString> &addresses, bool ossFallback) {
    QJsonArray out;
    for (const QJsonValue item : list) {
        QJsonObject object = item.toObject();
        const QString address = addresses.value(object.value(kStorageKey).toString());
        if (!address.isEmpty())
            object.insert(field, address);
        else if (ossFallback && !object.value(QStringLiteral("ossUrl")).toString().isEmpty())
            object.insert(field, object.value(QStringLiteral("ossUrl")));
        out.append(object);
    }
    return out;
}

} // namespace

// Only the top-level "thumbnails" field is dropped; nested objects keep a field of that name.
QJsonObject forStorage(const QJsonObject &record) {
    QJsonObject object = stripped(record).toObject();
    object.remove(QStringLiteral("thumbnails"));
    return object;
}

// Returns nothing for unparsable JSON, a root that isn't an object or a missing id. Anything else
// is repaired field by field, so records lacking some fields still load with usable values.
std::optional<QJsonObject> read(Kind kind, const QByteArray &stored, qint64 nowMs) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject record = document.object();
    const QString id = record.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return std::nullopt;

    const QString model = record.value(QStringLiteral("model")).toString();
    QJsonObject config = record.value(QStringLiteral("config")).toObject();
    // Values already in the config win. Only a string counts as present: a number or boolean reads
    // as empty text and is replaced when the record offers a value.
    auto fill = [&config](const QString &field, const QString &value) {
        if (config.value(field).toString().isEmpty() && !value.isEmpty())
            config.insert(field, value);
    };
    record.insert(QStringLiteral("references"), objectsOf(record.value("references")));
    if (kind == Kind::Image) {
        fill(QStringLiteral("model"), model);
        // The count falls through three sources, with zero treated as missing: "imageCount" 0 and
        // "successCount" 3 give "3", while zero in both gives "1".
        QString count = textOr(record.value(QStringLiteral("imageCount")), {});
        if (count.isEmpty() || count == QLatin1String("0"))
            count = textOr(record.value(QStringLiteral("successCount")), {});
        if (count.isEmpty() || count == QLatin1String("0"))
            count = QStringLiteral("1");
        fill(QStringLiteral("count"), count);
        record.insert(QStringLiteral("images"), objectsOf(record.value("images")));
    } else {
        fill(QStringLiteral("model"), model);
        fill(QStringLiteral("videoModel"), model);
        fill(QStringLiteral("size"), record.value(QStringLiteral("size")).toString());
        fill(QStringLiteral("vquality"), textOr(record.value(QStringLiteral("resolution")), {}));
        fill(QStringLiteral("videoSeconds"), textOr(record.value(QStringLiteral("seconds")), {}));
        fill(QStringLiteral("videoGenerateAudio"), QStringLiteral("true"));
        fill(QStringLiteral("videoWatermark"), QStringLiteral("false"));
        record.insert(QStringLiteral("videoReferences"),
                      objectsOf(record.value("videoReferences")));
        record.insert(QStringLiteral("audioReferences"),
                      objectsOf(record.value("audioReferences")));
        // Anything but an object is removed, so the presence of "video" means there is a result to
        // show.
        if (!record.value(QStringLiteral("video")).isObject())
            record.remove(QStringLiteral("video"));
    }
    record.insert(QStringLiteral("config"), config);

    const QString status = record.value(QStringLiteral("status")).toString();
    // A missing or unknown status counts as succeeded; only running and failed are kept as they
    // are.
    if (status != GenerationTexts::statusRunning() && status != GenerationTexts::statusFailed())
        record.insert(QStringLiteral("status"), GenerationTexts::statusSucceeded());
    // Phase text describes work in progress, so it survives only on running records.
    if (record.value(QStringLiteral("status")).toString() != GenerationTexts::statusRunning())
        record.remove(QStringLiteral("phaseText"));
    if (record.value(QStringLiteral("title")).toString().isEmpty())
        record.insert(QStringLiteral("title"),
                      model.isEmpty() ? GenerationTexts::untitled() : model);
    // loadAll sorts on this number. A missing or non-numeric value would sort as 0, at the very
    // end; with the current time the record lands near the top instead.
    if (!record.value(QStringLiteral("createdAt")).isDouble())
        record.insert(QStringLiteral("createdAt"), double(nowMs));
    if (record.value(QStringLiteral("time")).toString().isEmpty())
        record.insert(QStringLiteral("time"), timeText(nowMs));
    if (!record.value(QStringLiteral("prompt")).isString())
        record.insert(QStringLiteral("prompt"), QString());
    return record;
}

// Must cover the same fields as withAddresses, since an address can only be put back for a key
// that was collected here.
QStringList storageKeys(const QJsonObject &record) {
    QStringList keys;
    collectKeys(record.value(QStringLiteral("references")).toArray(), keys);
    collectKeys(record.value(QStringLiteral("images")).toArray(), keys);
    collectKeys(record.value(QStringLiteral("videoReferences")).toArray(), keys);
    collectKeys(record.value(QStringLiteral("audioReferences")).toArray(), keys);
    // Wrapping the single video lets it share the list helper; an absent video becomes a null
    // entry and adds no key.
    collectKeys(QJsonArray{record.value(QStringLiteral("video"))}, keys);
    return keys;
}

// Pictures receive their address in "dataUrl", clips in "url". Only generated results, "images"
// and "video", may fall back to "ossUrl". Absent optional lists stay absent, whereas "references"
// is always written.
QJsonObject withAddresses(const QJsonObject &record, const QHash<QString, QString> &addresses) {
    QJsonObject out = record;
    out.insert(QStringLiteral("references"),
               addressed(record.value("references").toArray(), kDataUrl, addresses, false));
    if (record.contains(QStringLiteral("images")))
        out.insert(QStringLiteral("images"),
                   addressed(record.value("images").toArray(), kDataUrl, addresses, true));
    if (record.contains(QStringLiteral("videoReferences")))
        out.insert(QStringLiteral("videoReferences"),
                   addressed(record.value("videoReferences").toArray(), kUrl, addresses, false));
    if (record.contains(QStringLiteral("audioReferences")))
        out.insert(QStringLiteral("audioReferences"),
                   addressed(record.value("audioReferences").toArray(), kUrl, addresses, false));
    if (record.value(QStringLiteral("video")).isObject())
        out.insert(QStringLiteral("video"),
                   addressed(QJsonArray{record.value("video")}, kUrl, addresses, true).first());
    return out;
}

QString timeText(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch)
        .toLocalTime()
        .toString(QStringLiteral("yyyy/M/d HH:mm:ss"));
}

// Cuts the trimmed prompt to 12 UTF-16 units; a blank prompt gets the untitled text.
QString titleOf(const QString &prompt) {
    const QString trimmed = prompt.trimmed();
    return trimmed.isEmpty() ? GenerationTexts::untitled() : trimmed.left(12);
}

// Returns the first match, or an empty object when there is none.
QJsonObject find(const QList<QJsonObject> &records, const QString &id) {
    for (const QJsonObject &record : records)
        if (record.value(QLatin1String("id")).toString() == id)
            return record;
    return {};
}

// Pages count from zero and `page` must not be negative, as it gives the first index. With a page
// size of 10 and 25 records, page 2 covers indexes 20 to 24, and page 3 starts past the end and is
// empty.
QVariantList page(const QList<QJsonObject> &records, int page) {
    QVariantList list;
    const qsizetype end = std::min<qsizetype>(records.size(), qsizetype(page + 1) * kPageSize);
    for (qsizetype i = qsizetype(page) * kPageSize; i < end; ++i)
        list.append(records.at(i).toVariantMap());
    return list;
}

// Rounds up, and reports one page even for an empty list. With a page size of 10, 21 records give
// (21 + 9) / 10 = 3.
int pageCount(qsizetype count) {
    return std::max(1, int((count + kPageSize - 1) / kPageSize));
}

// Looks for the words anywhere in the message, ignoring case. The pattern is static, so it is
// built once.
bool isInsufficientCredit(const QString &message) {
    static const QRegularExpression pattern(
        QStringLiteral("积分不足|余额不足|power|insufficient|402"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(message).hasMatch();
}

// Replaces each UTF-16 unit outside ASCII letters, digits, "_" and "-" with "_", so no dot or path
// separator remains: "a/b.c" becomes "a_b_c". Different ids can end up with the same stem.
QString safeFileStem(const QString &id) {
    QString out;
    out.reserve(id.size());
    for (const QChar c : id) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        out.append(plain ? c : QChar(u'_'));
    }
    return out;
}

} // namespace WorkbenchRecords

GenerationLogStore::GenerationLogStore(WorkbenchRecords::Kind kind, Database *database,
                                       MediaStore *media, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_database(database)
    , m_media(media)
    , m_now([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    // Both timers fire once and lead to flushDraft: one measures the pause since the last edit,
    // the other limits the total wait.
    m_draftTimer.setSingleShot(true);
    m_draftDeadline.setSingleShot(true);
    connect(&m_draftTimer, &QTimer::timeout, this, &GenerationLogStore::flushDraft);
    connect(&m_draftDeadline, &QTimer::timeout, this, &GenerationLogStore::flushDraft);
}

QString GenerationLogStore::table() const {
    return m_kind == WorkbenchRecords::Kind::Image ? QStringLiteral("image_generation_logs")
                                                   : QStringLiteral("video_generation_logs");
}

// The draft table holds a single entry, whose key is the table's own name.
QString GenerationLogStore::draftTable() const {
    return m_kind == WorkbenchRecords::Kind::Image ? QStringLiteral("image_workbench_draft")
                                                   : QStringLiteral("video_workbench_draft");
}

// A database error yields an empty list, and unreadable entries are skipped one by one rather than
// failing the load.
void GenerationLogStore::loadAll(QObject *context,
                                 const std::function<void(QList<QJsonObject>)> &done) {
    m_database->getAll(table(), context, [this, context, done](Result<Database::Entries> entries) {
        QList<QJsonObject> records;
        if (entries.ok())
            for (const auto &entry : entries.value())
                if (auto record = WorkbenchRecords::read(m_kind, entry.second.data, m_now()))
                    records.append(*record);
        // Newest first; the stable sort keeps records with equal times in the order the database
        // gave them.
        std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return a.value("createdAt").toDouble() > b.value("createdAt").toDouble();
        });
        QStringList keys;
        for (const QJsonObject &record : records)
            keys += WorkbenchRecords::storageKeys(record);
        // With no media store or no keys there is nothing to resolve, so the records go out with
        // the addresses they already hold.
        if (!m_media || keys.isEmpty())
            return done(records);
        m_media->resolveMany(keys, context,
                             [records, done](const QHash<QString, QString> &addresses) {
                                 QList<QJsonObject> out;
                                 out.reserve(records.size());
                                 for (const QJsonObject &record : records)
                                     out.append(WorkbenchRecords::withAddresses(record, addresses));
                                 done(out);
                             });
    });
}

// A record without an id is dropped without a signal, since read would refuse it later anyway.
void GenerationLogStore::write(const QJsonObject &record) {
    const QString id = record.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return;
    const QByteArray bytes =
        QJsonDocument(WorkbenchRecords::forStorage(record)).toJson(QJsonDocument::Compact);
    // The signal follows failed writes too, so listeners should reload instead of assuming the
    // record was saved.
    m_database->put(table(), id, {bytes, QStringLiteral("application/json")}, this,
                    [this](const Result<void> &) { emit recordsChanged(); });
}

void GenerationLogStore::remove(const QString &id) {
    m_database->remove(table(), id, this, [this](const Result<void> &) { emit recordsChanged(); });
}

// Always hands over a prompt and three lists; they are empty when the draft is missing, unreadable
// or failed to load. Other fields of the stored draft are not passed on.
void GenerationLogStore::loadDraft(QObject *context, const std::function<void(QJsonObject)> &done) {
    m_database->get(
        draftTable(), draftTable(), context,
        [this, context, done](Result<std::optional<Database::StoredValue>> value) {
            QJsonObject draft;
            if (value.ok() && value.value()) {
                const QJsonDocument document = QJsonDocument::fromJson(value.value()->data);
                if (document.isObject())
                    draft = document.object();
            }
            QJsonObject shaped{{QStringLiteral("prompt"), draft.value("prompt").toString()}};
            for (const char *list : {"references", "videoReferences", "audioReferences"})
                shaped.insert(QLatin1String(list),
                              WorkbenchRecords::objectsOf(draft.value(QLatin1String(list))));
            const QStringList keys = WorkbenchRecords::storageKeys(shaped);
            if (!m_media || keys.isEmpty())
                return done(shaped);
            m_media->resolveMany(
                keys, context, [shaped, done](const QHash<QString, QString> &addresses) {
                    QJsonObject out = WorkbenchRecords::withAddresses(shaped, addresses);
                    done(out);
                });
        });
}

// Replaces the pending draft, so only the latest one is written.
void GenerationLogStore::scheduleDraft(const QJsonObject &draft) {
    m_pendingDraft = draft;
    m_draftTimer.start(kDraftDelayMs);
    // The deadline runs from the first unsaved edit and isn't restarted by later ones. Without it,
    // steady typing would restart the short timer each time and put off the write indefinitely.
    if (!m_draftDeadline.isActive())
        m_draftDeadline.start(kDraftMaxWaitMs);
}

// Stopping both timers first keeps the one that didn't fire from causing a second flush.
void GenerationLogStore::flushDraft() {
    m_draftTimer.stop();
    m_draftDeadline.stop();
    if (!m_pendingDraft)
        return;
    // The exchange empties the pending draft as it is taken, so a repeated call returns early
    // until scheduleDraft supplies a new one.
    const QByteArray bytes =
        QJsonDocument(WorkbenchRecords::forStorage(*std::exchange(m_pendingDraft, std::nullopt)))
            .toJson(QJsonDocument::Compact);
    // No recordsChanged here, because a draft isn't part of the log list.
    m_database->put(draftTable(), draftTable(), {bytes, QStringLiteral("application/json")});
}
