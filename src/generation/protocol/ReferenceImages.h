#pragma once

#include "CancelToken.h"
#include "GenerationTexts.h"
#include "Result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class MediaStore;
class QObject;
class ServiceClient;

// A reference picture as every caller hands it in.
struct ReferenceImage {
    QString id;
    /// File name, e.g. the node title and ".png".
    QString name;
    /// Media type; "image/png" when not known.
    QString type = QStringLiteral("image/png");
    /// An inline data address, a local file address or a remote address.
    QString dataUrl;
    /// Key in the picture store, used when `dataUrl` is empty.
    QString storageKey;
    /// A remote address, used when both fields above are empty.
    QString url;

    static ReferenceImage fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
};

// Turns reference pictures into inline data addresses, reading stored, local and remote
// pictures as needed.
class ReferenceImages {
public:
    /// The text of a reference picture that cannot be read.
    static inline const QString kUnreadableText = GenerationTexts::referencePictureUnreadable();

    /// `media` may be null when every reference is already inline.
    ReferenceImages(ServiceClient &client, MediaStore *media);

    /// The picture as "data:<type>;base64,…".
    void toDataUrl(const ReferenceImage &reference, const CancelToken &cancel, QObject *context,
                   std::function<void(Result<QString>)> done);
    /// Every picture, in order; the first failure ends the whole.
    void toDataUrls(const QList<ReferenceImage> &references, const CancelToken &cancel,
                    QObject *context, std::function<void(Result<QStringList>)> done);

private:
    void collect(const QList<ReferenceImage> &references, const QStringList &collected,
                 const CancelToken &cancel, QObject *context,
                 std::function<void(Result<QStringList>)> done);

    ServiceClient &m_client;
    MediaStore *m_media;
};
