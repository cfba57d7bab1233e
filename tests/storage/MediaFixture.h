/*
 * Builds a profile in a temporary folder and wraps the asynchronous store and cleanup calls in
 * blocking helpers. A helper hands await a function that starts the work, and await runs the event
 * loop until the callback delivers a result. A picture or media file that cannot be stored, or an
 * answer that does not come, ends the test program through qFatal.
 */
#pragma once

#include "BlobCleanup.h"
#include "Database.h"
#include "KeyValueStore.h"
#include "MediaStore.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <sqlite3.h>

// Answers every probe with what the test set, at once.
class FakeProbe : public MediaProbe {
public:
    explicit FakeProbe(Metadata answer = {})
        : m_answer(std::move(answer)) {}
    // Calls back before returning and ignores both the path and the context object.
    void probe(const QString &, QObject *, std::function<void(Metadata)> done) override {
        done(m_answer);
    }

private:
    Metadata m_answer;
};

// A profile folder with the database, the media stores and the cleanup pass, as the program
// builds them.
struct MediaFixture {
    explicit MediaFixture(MediaProbe::Metadata probeAnswer = {},
                          std::unique_ptr<ImageMetaReader> metaReader = nullptr) {
        database = std::make_unique<Database>(dir.filePath("skyboard.sqlite"));
        auto opened = KeyValueStore::open(dir.filePath("settings.sqlite"));
        keyValues = opened.takeValue();
        // The media store and the cleanup pass receive plain pointers to objects owned here, so
        // those must be built first.
        media = std::make_unique<MediaStore>(database.get(), dir.filePath("blobs"),
                                             std::make_unique<FakeProbe>(probeAnswer),
                                             std::move(metaReader));
        cleanup = std::make_unique<BlobCleanup>(media.get(), database.get());
    }

    // Runs the event loop until `start` hands its callback a value.
    template <typename T> static T await(const std::function<void(std::function<void(T)>)> &start) {
        std::optional<T> value;
        // The callback writes into a local variable. That holds because await returns only after
        // the value has arrived and otherwise ends the program.
        start([&value](T result) { value.emplace(std::move(result)); });
        QDeadlineTimer deadline(20000);
        while (!value && !deadline.hasExpired())
            QTest::qWait(5);
        if (!value)
            qFatal("no answer within 20 s");
        return std::move(*value);
    }

    QString storeImage(const QByteArray &given = {}) {
        const QByteArray bytes = given.isEmpty() ? png() : given;
        auto stored = await<Result<MediaStore::PictureResult>>(
            [&](auto done) { media->uploadImage(bytes, "image/png", false, nullptr, done); });
        if (!stored.ok())
            qFatal("storing a picture failed");
        return stored.value().storageKey;
    }

    QString storeMedia(const QString &prefix = "video", const QByteArray &bytes = "media bytes") {
        auto stored = await<Result<MediaStore::MediaResult>>(
            [&](auto done) { media->uploadMediaFile(bytes, "video/mp4", prefix, nullptr, done); });
        if (!stored.ok())
            qFatal("storing media failed");
        return stored.value().storageKey;
    }

    QStringList keys(BlobStore &store) {
        auto listed = await<Result<QStringList>>([&](auto done) { store.listKeys(nullptr, done); });
        // A failed listing becomes a visible marker, so a test that expects an empty store does
        // not pass by mistake.
        return listed.ok() ? listed.value() : QStringList{"<failed>"};
    }

    QSet<QString> keySet(BlobStore &store) {
        const QStringList list = keys(store);
        return QSet<QString>(list.begin(), list.end());
    }

    Result<BlobCleanup::Report> runCleanup(const QJsonArray &extra = {}) {
        return await<Result<BlobCleanup::Report>>(
            [&](auto done) { cleanup->cleanupImages(extra, done); });
    }

    // Runs SQL on the database file beside the program's own connection.
    void execute(const char *sql) {
        // Lets queued work finish first, so that the SQL sees earlier writes and does not compete
        // with them.
        database->waitForIdle();
        sqlite3 *db = nullptr;
        sqlite3_open(dir.filePath("skyboard.sqlite").toUtf8().constData(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    static QByteArray png(QSize size = {4, 3}, QColor colour = Qt::red) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Declared first and so destroyed last: members go in reverse order, which closes the stores
    // before their folder is deleted. The cleanup pass likewise goes before the media store and
    // database it points to.
    QTemporaryDir dir;
    std::unique_ptr<Database> database;
    std::unique_ptr<KeyValueStore> keyValues;
    std::unique_ptr<MediaStore> media;
    std::unique_ptr<BlobCleanup> cleanup;
};
