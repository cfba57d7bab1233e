#pragma once

#include "AssetRecords.h"
#include "Result.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class MediaStore;
class ServiceClient;

// Saving an asset's file: the name it is offered under and the file itself. The bytes come from
// the blob of the storage key (copied file to file), from a data address, or from the service
// for an https address; any other address is refused.
class AssetDownload : public QObject {
    Q_OBJECT
public:
    AssetDownload(MediaStore *media, ServiceClient &client, QObject *parent = nullptr);

    /// The title (or "asset") made safe as a file name, then "." and the part of the MIME type
    /// after "/", else "png", "mp4" or "mp3" by kind.
    static QString fileName(const AssetRecord &asset);

    void save(const AssetRecord &asset, const QString &path,
              std::function<void(Result<void>)> done);

    static QString failureText();

private:
    MediaStore *m_media;
    ServiceClient &m_client;
};
