/*
 * Runs board exports and imports one at a time as chains of callbacks, with the heavy steps on a
 * private worker pool and the results handled back on the object's own thread. An export goes from
 * a list snapshot through serialising and blob lookup to writing the archive. An import goes from
 * reading and staging the archive through adopting its blobs to adding the boards. Both keep the
 * blobs they use pinned until the end and must release the pins and the busy flag on every way
 * out.
 */
#include "CanvasTransfer.h"

#include "CanvasStore.h"
#include "CanvasTexts.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QDateTime>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {
// Runs work on the pool and hands its result to done on the owner's thread. The watcher is a child
// of the owner, so destroying the owner first means done is never called. T must be copyable,
// because result() returns a copy.
template <typename T>
void offThread(QObject *owner, QThreadPool *pool, std::function<T()> work,
               std::function<void(T)> done) {
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, done = std::move(done)] {
                         done(watcher->result());
                         watcher->deleteLater();
                     });
    // Set after the connection is made, so that a very short job cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(pool, std::move(work)));
}

// The two lists run in parallel: keys[i] belongs to projects[i].
struct Prepared {
    QList<QJsonObject> projects;
    QList<QStringList> keys;
};

QString busyText() {
    return CanvasTexts::TransferBusy;
}
} // namespace

CanvasTransfer::CanvasTransfer(CanvasStore *store, MediaStore *media, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_media(media) {
    // One thread makes the jobs run in turn, and a pool of its own lets the destructor wait for
    // just this object's work.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("yunque-bundles"));
}

CanvasTransfer::~CanvasTransfer() {
    // The flag is raised before waiting so that a running archive write can see it. The wait is
    // needed because that job holds a pointer to m_cancel, which must outlive it.
    m_cancel = true;
    m_pool.waitForDone();
}

// Progress is reset only at the start, so the last value stays readable after a transfer ends.
void CanvasTransfer::setBusy(bool busy) {
    if (busy)
        m_progress = 0;
    m_busy = busy;
    emit busyChanged();
    emit progressChanged();
}

// The returned function is called from the worker, so it posts the value to this object's thread
// instead of setting m_progress itself.
CanvasBundle::Progress CanvasTransfer::progressReporter() {
    QPointer<CanvasTransfer> self(this);
    // Shared because the lambda cannot change its own captures and may be copied. Starting at -1
    // lets a share of 0 through as the first report.
    auto last = std::make_shared<int>(-1);
    return [self, last](double share) {
        // Whole per mille steps are enough for a progress bar and keep the event queue short.
        const int step = int(share * 1000);
        if (step == *last)
            return;
        *last = step;
        QMetaObject::invokeMethod(
            self.data(),
            [self, share] {
                if (!self)
                    return;
                self->m_progress = share;
                emit self->progressChanged();
            },
            Qt::QueuedConnection);
    };
}

void CanvasTransfer::exportProjects(const QStringList &ids, const QString &path,
                                    std::function<void(Result<void>)> done) {
    // A refused call runs done at once, before this function returns; the transfer already running
    // is not disturbed.
    if (m_busy)
        return done(Result<void>::failure(busyText()));
    // Taking the list also folds in a waiting working copy update. Later edits replace the store's
    // list, so the worker can read this one undisturbed.
    const CanvasStore::ProjectList snapshot = m_store->projects();
    setBusy(true);
    const auto finish = [this, done = std::move(done)](Result<void> result) {
        // Cleared before done runs, so the callback can start the next transfer straight away.
        setBusy(false);
        done(std::move(result));
    };
    offThread<Prepared>(
        this, &m_pool,
        [snapshot, ids] {
            // In the store's order, whatever order the ids came in.
            Prepared prepared;
            for (const CanvasProject &project : *snapshot) {
                // Ids without a board are passed over silently, so the archive can hold fewer
                // boards than were asked for.
                if (!ids.contains(project.id))
                    continue;
                QJsonObject json = project.toJson();
                prepared.keys.append(CanvasBundle::storageKeysOf(json));
                prepared.projects.append(std::move(json));
            }
            return prepared;
        },
        [this, path, finish](Prepared prepared) {
            QStringList allKeys;
            for (const QStringList &keys : prepared.keys)
                allKeys += keys;
            QStringList pictureKeys;
            QStringList mediaKeys;
            for (const QString &key : allKeys)
                (StorageKey::storeOf(key) == StorageKey::Store::Pictures ? pictureKeys : mediaKeys)
                    .append(key);
            // Pinned so that a cleanup pass during the export leaves the files in place.
            m_media->pictures().pin(pictureKeys);
            m_media->media().pin(mediaKeys);
            // Captures the same two lists that were pinned; both failure exits below and the end
            // of the write have to call it once.
            const auto unpin = [this, pictureKeys, mediaKeys] {
                m_media->pictures().unpin(pictureKeys);
                m_media->media().unpin(mediaKeys);
            };
            m_media->pictures().describe(
                pictureKeys, this,
                [this, path, finish, prepared = std::move(prepared), mediaKeys,
                 unpin](Result<QList<BlobStore::Info>> pictures) {
                    if (!pictures.ok()) {
                        unpin();
                        return finish(Result<void>::failureOf(pictures));
                    }
                    m_media->media().describe(
                        mediaKeys, this,
                        [this, path, finish, prepared, pictures = std::move(pictures),
                         unpin](Result<QList<BlobStore::Info>> media) {
                            if (!media.ok()) {
                                unpin();
                                return finish(Result<void>::failureOf(media));
                            }
                            // Keys from both stores are merged into one lookup, so each board can
                            // pick its files without asking which store holds them.
                            QHash<QString, BlobStore::Info> found;
                            for (const BlobStore::Info &info : pictures.value() + media.value())
                                found.insert(info.key, info);
                            QList<CanvasBundle::ExportBoard> boards;
                            for (qsizetype i = 0; i < prepared.projects.size(); ++i) {
                                CanvasBundle::ExportBoard board{prepared.projects[i], {}};
                                for (const QString &key : prepared.keys[i]) {
                                    const auto info = found.constFind(key);
                                    // A key without a described file is skipped: the board is
                                    // still exported, just without that file.
                                    if (info == found.constEnd())
                                        continue;
                                    board.files.append(
                                        {key, info->filePath, info->mimeType, info->bytes});
                                }
                                boards.append(board);
                            }
                            const QString exportedAt =
                                CanvasRecords::isoTime(QDateTime::currentDateTimeUtc());
                            offThread<Result<void>>(
                                this, &m_pool,
                                [path, boards, exportedAt, progress = progressReporter(),
                                 cancel = &m_cancel] {
                                    return CanvasBundle::write(path, boards, exportedAt, progress,
                                                               cancel);
                                },
                                [finish, unpin](Result<void> written) {
                                    // The pins go only after the write has ended, and before
                                    // finish, whose callback may begin other work.
                                    unpin();
                                    finish(std::move(written));
                                });
                        });
                });
        });
}

void CanvasTransfer::importBundle(const QString &path, std::function<void(Result<int>)> done) {
    if (m_busy)
        return done(Result<int>::failure(busyText()));
    setBusy(true);
    const QString staging = m_media->pictures().stagingDirectory();
    // Copied here so that the worker does not read m_limits while a caller changes it through
    // limits().
    const CanvasBundle::Limits limits = m_limits;
    offThread<Result<CanvasBundle::ImportPlan>>(
        this, &m_pool,
        [path, staging, limits, progress = progressReporter()] {
            return CanvasBundle::read(path, staging, limits, progress);
        },
        [this, done = std::move(done)](Result<CanvasBundle::ImportPlan> read) {
            if (!read.ok()) {
                setBusy(false);
                return done(Result<int>::failureOf(read));
            }
            // Shared because the adoption callbacks can run after this function has returned and
            // still need the plan.
            adoptStaged(std::make_shared<CanvasBundle::ImportPlan>(read.takeValue()),
                        [this, done](Result<int> result) {
                            setBusy(false);
                            done(std::move(result));
                        });
        });
}

void CanvasTransfer::adoptStaged(const std::shared_ptr<CanvasBundle::ImportPlan> &plan,
                                 std::function<void(Result<int>)> done) {
    // Every record is checked before any blob is moved, so a failure here adds nothing.
    QList<CanvasProject> projects;
    for (const QJsonObject &json : plan->projects) {
        Result<CanvasProject> project = CanvasProject::fromJson(json);
        if (!project.ok())
            return done(
                Result<int>::failure(CanvasBundle::importFailureText(),
                                     QStringLiteral("a project record has the wrong shape")));
        projects.append(project.takeValue());
    }
    // No board refers to these blobs yet, so without the pins a cleanup pass could remove them
    // between adoption and importProject().
    for (const CanvasBundle::StagedFile &file : plan->files)
        m_media->storeFor(file.storageKey).pin({file.storageKey});

    struct Adopting {
        qsizetype pending = 0;
        bool failed = false;
        QString cause;
    };
    auto adopting = std::make_shared<Adopting>();
    // The extra one stands for this function itself and is released by the last line. With two
    // files the count goes 3, 2, 1, 0. It keeps callbacks that run at once from finishing early,
    // and an import without files still completes.
    adopting->pending = plan->files.size() + 1;
    const auto settle = [this, plan, projects, adopting, done = std::move(done)] {
        if (--adopting->pending > 0)
            return;
        // Boards are added only if every file was adopted. importProject() puts each one first, so
        // records A then B end up with B above A.
        if (!adopting->failed) {
            for (const CanvasProject &project : projects)
                m_store->importProject(project);
        }
        // Runs on success and failure alike, after the boards exist, so their references take over
        // from the pins. Removing a staged file that has already been moved away does nothing.
        // After a failure, blobs already adopted stay in the stores unpinned.
        for (const CanvasBundle::StagedFile &file : plan->files) {
            m_media->storeFor(file.storageKey).unpin({file.storageKey});
            QFile::remove(file.stagedPath);
        }
        if (adopting->failed)
            return done(Result<int>::failure(CanvasBundle::importFailureText(), adopting->cause));
        done(Result<int>::success(int(projects.size())));
    };
    for (const CanvasBundle::StagedFile &file : plan->files) {
        const bool picture = StorageKey::storeOf(file.storageKey) == StorageKey::Store::Pictures;
        // A type from the bundle wins; without one, picture keys count as PNG and other keys as
        // plain binary data.
        const QString mimeType = !file.mimeType.isEmpty() ? file.mimeType
                                 : picture                ? QStringLiteral("image/png")
                                           : QStringLiteral("application/octet-stream");
        m_media->storeFor(file.storageKey)
            .adopt(file.storageKey, file.stagedPath, mimeType, this,
                   [adopting, settle](const Result<QString> &adopted) {
                       if (!adopted.ok()) {
                           // One failure does not stop the other files; the count must still reach
                           // zero. If several fail, the last cause is the one reported.
                           adopting->failed = true;
                           adopting->cause = adopted.cause();
                       }
                       settle();
                   });
    }
    // Releases the extra count once every adoption has been started.
    settle();
}
