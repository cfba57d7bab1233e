#pragma once

#include "Result.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

// The folders and files the file service may touch. Entries are path patterns of literal
// levels, "*" (one level) and "**" (any number of levels); wildcards never match a name
// that starts with a dot, so hidden folders such as ~/.ssh or the program's own data stay
// out of reach unless an entry names them literally. A path is checked in its physical form:
// ".." and symbolic links are resolved level by level before matching, so neither can lead
// out of an allowed folder.
class FileScope {
public:
    // The standard entries: home and downloads, each as the folder itself and everything
    // beneath it, resolved for the given folders (canonical where they exist).
    FileScope(const QString &homeFolder, const QString &downloadFolder);
    // The same for the current user's folders.
    static FileScope forCurrentUser();

    FileScope(const FileScope &other);
    FileScope &operator=(const FileScope &) = delete;

    // Ok when the path matches an entry; else the refusal naming the path as given.
    Result<void> check(const QString &path) const;

    // Entries the dialog service adds for the rest of the run: a saved-to file on its own, an
    // opened folder with its direct entries.
    void allowFile(const QString &path);
    void allowFolderEntries(const QString &folder);

    // The path with "." and ".." removed and every symbolic link resolved, or an empty text
    // when it is relative or runs through a link that cannot be resolved.
    static QString physicalPath(const QString &path);

private:
    void addPattern(const QString &folder, const QStringList &wildcards);
    bool matches(const QStringList &levels) const;

    mutable QMutex m_mutex;
    QList<QStringList> m_patterns;
};
