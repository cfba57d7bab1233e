/*
 * Deletes stored pictures and media that nothing refers to, as a mark-and-sweep pass. It lists the
 * keys of both blob stores, asks the root sources one after another, collects the storage keys in
 * the gathered JSON, and then removes unreferenced pictures, unreferenced media and stray previews
 * in that order. The steps are asynchronous and share one Pass object, which the pending callbacks
 * keep alive. Failing to list, gather or remove blobs ends the pass through its `done`, while the
 * outcome of the preview step is ignored.
 */
#include "BlobCleanup.h"

#include "Database.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

Q_LOGGING_CATEGORY(lcCleanup, "yunque.storage.cleanup")

namespace {
const QString StorageKeyField = StorageKey::field;

// Walks the whole tree and adds each key once. A `storageKey` member whose value is not text is
// searched like any other member, since it may hold objects with keys of their own; plain values
// add nothing.
void collect(const QJsonValue &value, QSet<QString> &keys) {
    if (value.isArray()) {
        for (const QJsonValue item : value.toArray())
            collect(item, keys);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key() == StorageKeyField && it.value().isString())
            keys.insert(it.value().toString());
        else
            collect(it.value(), keys);
    }
}

// Roots from stored text: its JSON, or when it is not JSON every key-shaped text in it.
QJsonArray rootsFromStoredText(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A damaged record still contributes the keys it visibly contains instead of failing the pass,
    // so the blobs it names are kept.
    if (error.error != QJsonParseError::NoError)
        return BlobCleanup::rootsInText(QString::fromUtf8(text));
    // The document is wrapped as a single root; finding the keys nested in it is left to
    // collect().
    return QJsonArray{document.isArray() ? QJsonValue(document.array())
                                         : QJsonValue(document.object())};
}

// Every record of a log store is a root.
BlobCleanup::RootSource logStore(Database *database, const QString &store) {
    return
        [database, store](QObject *context, const std::function<void(Result<QJsonArray>)> &done) {
            database->getAll(store, context, [done](Result<Database::Entries> rows) {
                if (!rows.ok())
                    return done(Result<QJsonArray>::failureOf(rows));
                QJsonArray roots;
                for (const auto &entry : rows.value())
                    roots.append(rootsFromStoredText(entry.second.data));
                done(Result<QJsonArray>::success(roots));
            });
        };
}
} // namespace

BlobCleanup::BlobCleanup(MediaStore *media, Database *database, QObject *parent)
    : QObject(parent)
    , m_media(media)
    , m_database(database) {}

QString BlobCleanup::warningText() {
    return QStringLiteral("[cleanupImages] 跳过清理以保护用户数据");
}

void BlobCleanup::addRootSource(RootSource source) {
    m_sources.append(std::move(source));
}

QSet<QString> BlobCleanup::referencedKeys(const QJsonValue &roots) {
    QSet<QString> keys;
    collect(roots, keys);
    return keys;
}

QJsonArray BlobCleanup::rootsInText(const QString &text) {
    // There are no anchors, so keys are found in the middle of broken JSON. A record cut off right
    // after a complete key still yields that key, while an id with only 20 characters left yields
    // nothing. A key starting with "video-reference:" is matched whole, because the shorter
    // "video" alternative fails at the missing colon.
    static const QRegularExpression pattern(
        QStringLiteral("(?:image|video|audio|video-reference|audio-reference|file):"
                       "[A-Za-z0-9_-]{21}"));
    QJsonArray roots;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        roots.append(QJsonObject{{StorageKeyField, it.next().captured()}});
    return roots;
}

QList<BlobCleanup::RootSource> BlobCleanup::builtInSources() const {
    QList<RootSource> sources;
    sources.append(logStore(m_database, QStringLiteral("image_generation_logs")));
    sources.append(logStore(m_database, QStringLiteral("video_generation_logs")));
    return sources;
}

void BlobCleanup::cleanupImages(const QJsonArray &extra, std::function<void(Result<Report>)> done) {
    // The zero timer starts the pass from the event loop, after the caller has returned. With
    // `this` as context, a pass still waiting is dropped when the object is destroyed.
    QTimer::singleShot(0, this, [this, extra, done = std::move(done)] { run(extra, done); });
}

void BlobCleanup::run(const QJsonArray &extra, const std::function<void(Result<Report>)> &done) {
    struct Pass {
        QStringList pictures;
        QStringList media;
        QList<RootSource> sources;
        QJsonArray roots;
        Report report;
        std::function<void(Result<Report>)> done;
        std::function<void()> gatherNext;
    };
    auto pass = std::make_shared<Pass>();
    pass->roots = extra;
    // The sources are copied at the start of the pass, so one added while it runs takes part from
    // the next pass on.
    pass->sources = builtInSources() + m_sources;
    // Captures the caller's function and not the pass, because this function is itself stored in
    // the pass.
    pass->done = [done](Result<Report> result) {
        if (!result.ok())
            qCWarning(lcCleanup).noquote() << warningText() << result.error();
        if (done)
            done(std::move(result));
    };
    // Helpers take the pass as an argument: a pass that held them would never be released.
    const auto fail = [](const std::shared_ptr<Pass> &pass, const QString &error) {
        pass->done(Result<Report>::failure(error));
    };

    const auto removeUnreferenced = [this, fail](const std::shared_ptr<Pass> &pass) {
        // Computed once all roots are in. A single missing holder would make its blobs look
        // unreferenced, which is why a failing source ends the pass before this point.
        const QSet<QString> referenced = referencedKeys(pass->roots);
        QStringList pictures;
        for (const QString &key : std::as_const(pass->pictures)) {
            // Pins are read now and not at listing time, so a write that began while the roots
            // were gathered keeps its blob. Keys without the "image:" start are left alone.
            if (key.startsWith(QLatin1String("image:")) && !referenced.contains(key) &&
                !m_media->pictures().isPinned(key))
                pictures.append(key);
        }
        QStringList media;
        for (const QString &key : std::as_const(pass->media)) {
            if (key.contains(QLatin1Char(':')) && !referenced.contains(key) &&
                !m_media->media().isPinned(key))
                media.append(key);
        }
        // Media are removed only from the success callback, so a failure among the pictures leaves
        // them untouched. Pinned::Keep repeats the pin check for each key just before it is
        // deleted, since a pin may be taken after the filter above.
        m_media->pictures().remove(
            pictures, this,
            [this, pass, fail, pictures, media](const Result<void> &removedPictures) {
                if (!removedPictures.ok())
                    return fail(pass, removedPictures.error());
                pass->report.removedPictures = pictures;
                m_media->media().remove(
                    media, this,
                    [this, pass, fail, media](const Result<void> &removedMedia) {
                        if (!removedMedia.ok())
                            return fail(pass, removedMedia.error());
                        pass->report.removedMedia = media;
                        // Copies whose blob is gone are taken last; one that stays (a busy
                        // file) is harmless and goes with a later pass.
                        m_media->pictures().removeStrayPreviews(this, [this, pass](auto) {
                            m_media->media().removeStrayPreviews(this, [pass](auto) {
                                pass->done(Result<Report>::success(pass->report));
                            });
                        });
                    },
                    BlobStore::Pinned::Keep);
            },
            BlobStore::Pinned::Keep);
    };

    // This function lives inside the pass, so holding a shared pointer to it would form a cycle.
    // The weak pointer is locked for each step, and the callback handed to the source keeps the
    // pass alive until the answer arrives.
    pass->gatherNext = [this, weak = std::weak_ptr<Pass>(pass), fail, removeUnreferenced] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->sources.isEmpty())
            return removeUnreferenced(self);
        // Taken off the list before it is called, so the next round moves on. With the two
        // built-in sources and two added ones, the fifth call finds the list empty and starts the
        // removal.
        const RootSource source = self->sources.takeFirst();
        source(this, [self, fail](Result<QJsonArray> roots) {
            if (!roots.ok())
                return fail(self, roots.error());
            for (const QJsonValue root : roots.value())
                self->roots.append(root);
            self->gatherNext();
        });
    };

    // From here on the pass lives only through its pending callbacks; the local pointer goes when
    // run() returns.
    m_media->pictures().listKeys(this, [this, pass, fail](Result<QStringList> pictures) {
        if (!pictures.ok())
            return fail(pass, pictures.error());
        pass->pictures = pictures.value();
        m_media->media().listKeys(this, [pass, fail](Result<QStringList> media) {
            if (!media.ok())
                return fail(pass, media.error());
            pass->media = media.value();
            pass->gatherNext();
        });
    });
}
