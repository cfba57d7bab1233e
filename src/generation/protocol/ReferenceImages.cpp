/*
 * Resolves each reference picture to an inline data address, trying its sources in a fixed order:
 * inline data, a remote or local address in dataUrl, the picture store, then url. Downloads and
 * store reads end in one shared closure that settles cancellation and failure. Lists are worked
 * through one picture at a time, which keeps the results in input order. Pending callbacks hold
 * this object's pointer while a list is running, so it must outlive them.
 */
#include "ReferenceImages.h"

#include "DataUrl.h"
#include "GenerationRun.h"
#include "MediaStore.h"
#include "ServiceClient.h"
#include "StorageKey.h"

#include <QMimeDatabase>
#include <QTimer>

namespace {

bool isRemote(const QString &address) {
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

using GenerationRun::later;

ReferenceImage ReferenceImage::fromJson(const QJsonObject &object) {
    ReferenceImage reference;
    reference.id = object.value(QLatin1String("id")).toString();
    reference.name = object.value(QLatin1String("name")).toString();
    const QString type = object.value(QLatin1String("type")).toString();
    // A missing or empty type keeps the default "image/png", which toDataUrl may later need as the
    // fallback media type.
    if (!type.isEmpty())
        reference.type = type;
    reference.dataUrl = object.value(QLatin1String("dataUrl")).toString();
    reference.storageKey = object.value(StorageKey::field).toString();
    reference.url = object.value(QLatin1String("url")).toString();
    return reference;
}

QJsonObject ReferenceImage::toJson() const {
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("dataUrl"), dataUrl}};
    // Empty optional addresses are left out, and fromJson reads the absent fields back as empty
    // strings.
    if (!storageKey.isEmpty())
        object.insert(StorageKey::field, storageKey);
    if (!url.isEmpty())
        object.insert(QStringLiteral("url"), url);
    return object;
}

ReferenceImages::ReferenceImages(ServiceClient &client, MediaStore *media)
    : m_client(client)
    , m_media(media) {}

void ReferenceImages::toDataUrl(const ReferenceImage &reference, const CancelToken &cancel,
                                QObject *context, std::function<void(Result<QString>)> done) {
    // Every path ends here. Cancellation is tested first, so it wins even over a picture that has
    // already been read. Any other failure, and any success that is not a data address, becomes
    // the same unreadable text, hiding the underlying error.
    auto finish = [done = std::move(done), cancel](Result<QString> result) {
        if (cancel.isCancelled())
            return done(Result<QString>::cancelled());
        if (!result.ok() || !result.value().startsWith(QLatin1String("data:")))
            return done(Result<QString>::failure(kUnreadableText));
        done(std::move(result));
    };
    if (reference.dataUrl.startsWith(QLatin1String("data:")))
        return later(context,
                     [finish, reference] { finish(Result<QString>::success(reference.dataUrl)); });
    QString address = reference.dataUrl;
    // With a storage key present, url is not tried as a remote address here; it only travels along
    // to the store below.
    if (address.isEmpty() && reference.storageKey.isEmpty())
        address = reference.url;
    // Remote addresses are handled before the check of m_media, so they work without a picture
    // store.
    if (isRemote(address)) {
        const QString fallbackType = reference.type;
        m_client.download(
            address, context,
            [finish, fallbackType](Result<QByteArray> bytes) {
                if (!bytes.ok())
                    return finish(Result<QString>::failureOf(bytes));
                // The media type comes from the bytes themselves; the reference's own type is used
                // only when they are not recognised as an image, for example as
                // application/octet-stream.
                QString type = QMimeDatabase().mimeTypeForData(bytes.value()).name();
                if (!type.startsWith(QLatin1String("image/")))
                    type = fallbackType;
                finish(Result<QString>::success(DataUrl::fromBytes(bytes.value(), type)));
            },
            {cancel, {}, {}, {}});
        return;
    }
    if (!m_media || (address.isEmpty() && reference.storageKey.isEmpty()))
        return later(context, [finish] { finish(Result<QString>::failure(kUnreadableText)); });
    // A non-empty address here is a local one from dataUrl: it goes in as the url with a blank
    // key, so that a storage key also set on the reference does not compete with it.
    QJsonObject stored{{StorageKey::field, address.isEmpty() ? reference.storageKey : QString()},
                       {QStringLiteral("url"), address.isEmpty() ? reference.url : address}};
    m_media->imageToDataUrl(stored, context, finish);
}

void ReferenceImages::toDataUrls(const QList<ReferenceImage> &references, const CancelToken &cancel,
                                 QObject *context, std::function<void(Result<QStringList>)> done) {
    // Answered here because collect would call done immediately for an empty list, inside the
    // caller's own call.
    if (references.isEmpty())
        return later(context, [done] { done(Result<QStringList>::success({})); });
    collect(references, {}, cancel, context, std::move(done));
}

// The size of collected doubles as the index of the next picture: with three references and one
// result, references.at(1) is next, and at three results the list is complete. Each step passes on
// a longer copy, so no progress is stored in the object and runs can overlap.
void ReferenceImages::collect(const QList<ReferenceImage> &references, const QStringList &collected,
                              const CancelToken &cancel, QObject *context,
                              std::function<void(Result<QStringList>)> done) {
    if (collected.size() == references.size())
        return done(Result<QStringList>::success(collected));
    toDataUrl(references.at(collected.size()), cancel, context,
              [this, references, collected, cancel, context,
               done = std::move(done)](Result<QString> dataUrl) {
                  if (!dataUrl.ok())
                      return done(Result<QStringList>::failureOf(dataUrl));
                  collect(references, collected + QStringList{dataUrl.value()}, cancel, context,
                          done);
              });
}
