#pragma once

#include "AssetFileRules.h"
#include "CancelToken.h"
#include "Result.h"

#include <QJsonObject>
#include <QObject>
#include <functional>

class MediaStore;
class ServiceClient;

// Turns one chosen file into the `data` of an asset: a picture is checked to decode and stored
// in the picture store as it is (no compression), a video or audio file is uploaded to the
// service. Reading and decoding run off the UI thread; an upload streams from the file.
class AssetIntake : public QObject {
    Q_OBJECT
public:
    AssetIntake(MediaStore *media, ServiceClient &client, QObject *parent = nullptr);

    /// Delivers the `data` members of `kind` for the file, or the failure text ("上传失败" when
    /// the failure has none, kRequestCancelledText after cancel()). The type is not checked here.
    void store(const ChosenFile &file, const QString &kind,
               std::function<void(Result<QJsonObject>)> done);
    /// Stops the running upload; its `done` gets kRequestCancelledText.
    void cancel();

    static QString undecodableText();

signals:
    /// Share done of the running upload (0 to 1).
    void progress(double share);

private:
    void storePicture(const ChosenFile &file, std::function<void(Result<QJsonObject>)> done);
    void upload(const ChosenFile &file, const QString &kind,
                std::function<void(Result<QJsonObject>)> done);

    MediaStore *m_media;
    ServiceClient &m_client;
    CancelToken m_cancel;
};
