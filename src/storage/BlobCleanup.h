#pragma once

#include "Result.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <functional>

class Database;
class MediaStore;

// The cleanup pass (cleanupImages): removes every stored picture and media blob that no root
// refers to. Roots are every object, at any depth, with a text member `storageKey`: the canvas
// projects, the asset list, the image and video generation logs, the caller's extra roots and
// every key pinned in the blob stores. The stores are listed before the roots are gathered, so a
// blob stored and referenced meanwhile is never taken. Any failure stops the pass before it
// removes more and logs "[cleanupImages] 跳过清理以保护用户数据".
class BlobCleanup : public QObject {
    Q_OBJECT
public:
    struct Report {
        QStringList removedPictures;
        QStringList removedMedia;
    };
    /// Delivers the roots of one holder at scan time, or a failure that stops the pass.
    using RootSource =
        std::function<void(QObject *context, std::function<void(Result<QJsonArray>)> done)>;

    BlobCleanup(MediaStore *media, Database *database, QObject *parent = nullptr);

    /// Adds a holder of roots (the canvas store, the asset store).
    void addRootSource(RootSource source);

    /// Starts a pass once the current work is finished and returns at once. `done` is for
    /// callers that wait for the outcome.
    void cleanupImages(const QJsonArray &extra = {}, std::function<void(Result<Report>)> done = {});

    /// Every `storageKey` text found in objects at any depth of `roots`.
    static QSet<QString> referencedKeys(const QJsonValue &roots);
    /// Storage-key shaped texts in text that could not be read as JSON, as {storageKey} roots.
    static QJsonArray rootsInText(const QString &text);

    static QString warningText();

private:
    void run(const QJsonArray &extra, const std::function<void(Result<Report>)> &done);
    QList<RootSource> builtInSources() const;

    MediaStore *m_media;
    Database *m_database;
    QList<RootSource> m_sources;
};
