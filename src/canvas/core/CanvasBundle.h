#pragma once

#include "Result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// Reading and writing canvas bundles: ZIP archives whose first entry is the manifest
// `projects.json` (app "skyboard", version 3, exportedAt, projects[{project, files}]) followed by
// one stored entry per blob at projects/<project id>/files/<file name>. Both directions stream
// blob bytes between files and the archive in chunks and never hold a whole blob in memory.
// Everything here blocks: run it off the UI thread.
namespace CanvasBundle {

/// Called now and then with the share of the work done (0 to 1).
using Progress = std::function<void(double)>;

struct ExportFile {
    QString storageKey;
    QString sourcePath;
    QString mimeType;
    qint64 bytes = 0;
};
struct ExportBoard {
    QJsonObject project;
    QList<ExportFile> files;
};

/// The blob file name: the key with \ / : * ? " < > | turned into "_", a dot and an extension
/// from the type (png, jpg, webp, gif, mp4, webm; else png for "image:" keys, else bin).
QString blobFileName(const QString &storageKey, const QString &mimeType);
/// The same character replacement, for the suggested archive name.
QString safeName(const QString &name);
/// "<title>.zip" (or "云雀工坊.zip") for one board, "云雀工坊-<N>个项目.zip" for N boards.
QString archiveFileName(const QStringList &titles);
/// Every text `storageKey` containing ":" at any depth of a project record, each once.
QStringList storageKeysOf(const QJsonObject &project);

/// Writes the bundle to `path` through a temporary file that replaces `path` only when
/// complete. Fails with the failure text when a blob cannot be read or the file not written.
Result<void> write(const QString &path, const QList<ExportBoard> &boards, const QString &exportedAt,
                   const Progress &progress = {}, const std::atomic_bool *cancel = nullptr);

struct Limits {
    qint64 maxEntries = 100000;
    qint64 maxManifestBytes = 256LL * 1024 * 1024;
    qint64 maxEntryBytes = 16LL * 1024 * 1024 * 1024;
    qint64 maxTotalBytes = 64LL * 1024 * 1024 * 1024;
    /// Space kept free on the disk that receives the blobs.
    qint64 reserveBytes = 256LL * 1024 * 1024;
    /// Free bytes on the disk holding a folder; the real disk unless a test says otherwise.
    std::function<qint64(const QString &folder)> availableBytes;
};

struct StagedFile {
    QString storageKey;
    QString stagedPath;
    QString mimeType;
};
struct ImportPlan {
    QList<QJsonObject> projects;
    QList<StagedFile> files;
};

/// Reads a bundle: checks the archive and its manifest, then extracts every file entry once
/// per storage key into `stagingDirectory`. On failure nothing staged is left behind.
Result<ImportPlan> read(const QString &path, const QString &stagingDirectory,
                        const Limits &limits = {}, const Progress &progress = {});

/// The text every failed import shows.
QString importFailureText();

} // namespace CanvasBundle
