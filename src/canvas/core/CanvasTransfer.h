#pragma once

#include "CanvasBundle.h"
#include "Result.h"

#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>

class CanvasStore;
class MediaStore;

// Exports boards to a bundle file and imports bundles, with the archive work off the UI thread.
// Export: the records are serialised and their storage keys collected on a worker, the blob
// files are looked up, then the archive streams them into the chosen file. Import: the archive
// is checked and its blobs staged on a worker, then moved into the stores under their keys
// (pinned until the boards exist), and only when every blob is in place are the boards added.
class CanvasTransfer : public QObject {
    Q_OBJECT
public:
    CanvasTransfer(CanvasStore *store, MediaStore *media, QObject *parent = nullptr);
    ~CanvasTransfer() override;

    bool isBusy() const { return m_busy; }
    /// Share of the running export or import (0 to 1).
    double progress() const { return m_progress; }
    CanvasBundle::Limits &limits() { return m_limits; }

    /// `done` gets nothing or the failure text.
    void exportProjects(const QStringList &ids, const QString &path,
                        std::function<void(Result<void>)> done);
    /// `done` gets the number of boards added or the failure text.
    void importBundle(const QString &path, std::function<void(Result<int>)> done);

signals:
    void busyChanged();
    void progressChanged();

private:
    void setBusy(bool busy);
    CanvasBundle::Progress progressReporter();
    void adoptStaged(const std::shared_ptr<CanvasBundle::ImportPlan> &plan,
                     std::function<void(Result<int>)> done);

    CanvasStore *m_store;
    MediaStore *m_media;
    CanvasBundle::Limits m_limits;
    bool m_busy = false;
    double m_progress = 0;
    std::atomic_bool m_cancel = false;
    QThreadPool m_pool;
};
