/*
 * Decides whether a path lies within a list of allowed patterns. Patterns and checked paths both
 * go through physicalPath() and are split into levels, so that matchFrom() compares like with
 * like. The constructor adds the standard folders, and allowFile() and allowFolderEntries() extend
 * the list later through the same addPattern(). A mutex guards the list, since checks and
 * additions may come from different threads.
 */
#include "FileScope.h"

#include "ShellTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

const QString kOneLevel = QStringLiteral("*");
const QString kAnyLevels = QStringLiteral("**");

QStringList levelsOf(const QString &physical) {
    return physical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool isHidden(const QString &level) {
    return level.startsWith(QLatin1Char('.'));
}

bool matchFrom(const QStringList &pattern, qsizetype p, const QStringList &levels, qsizetype l) {
    // The pattern must use up the whole path: ["data"] matches /data but not /data/a.png.
    if (p == pattern.size())
        return l == levels.size();
    const QString &part = pattern.at(p);
    if (part == kAnyLevels) {
        // Starting at skip = l lets "**" stand for no level at all; each further turn lets it take
        // one more.
        for (qsizetype skip = l; skip <= levels.size(); ++skip) {
            if (matchFrom(pattern, p + 1, levels, skip))
                return true;
            // Before "**" takes another level, a hidden one ends the search. With the pattern
            // home, u, ** the path /home/u/docs/a.txt matches once both levels are taken, while
            // /home/u/.ssh/id stops at ".ssh".
            if (skip < levels.size() && isHidden(levels.at(skip)))
                return false;
        }
        return false;
    }
    if (l == levels.size())
        return false;
    // Only wildcards refuse hidden names; a literal level may start with a dot.
    const bool levelMatches = part == kOneLevel ? !isHidden(levels.at(l)) : part == levels.at(l);
    return levelMatches && matchFrom(pattern, p + 1, levels, l + 1);
}

// Literal levels of a folder, canonical when it exists so links in it are already resolved.
QStringList folderLevels(const QString &folder) {
    const QString physical = FileScope::physicalPath(folder);
    return physical.isEmpty() ? QStringList() : levelsOf(physical);
}

} // namespace

FileScope::FileScope(const QString &homeFolder, const QString &downloadFolder) {
    for (const QString &folder : {downloadFolder, homeFolder}) {
        // A standard folder may be unknown to the system and come back as an empty text.
        if (folder.isEmpty())
            continue;
        addPattern(folder, {});
        addPattern(folder, {kAnyLevels});
    }
}

FileScope FileScope::forCurrentUser() {
    return FileScope(QDir::homePath(),
                     QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

FileScope::FileScope(const FileScope &other) {
    // A QMutex cannot be copied, so the copy gets its own; the other's is held while its list is
    // read.
    const QMutexLocker lock(&other.m_mutex);
    m_patterns = other.m_patterns;
}

void FileScope::addPattern(const QString &folder, const QStringList &wildcards) {
    // Links are resolved before the lock is taken, so file system access does not hold up other
    // threads. The root folder has no levels and is turned away below as well.
    QStringList pattern = folderLevels(folder);
    if (pattern.isEmpty())
        return; // a relative or unresolvable folder allows nothing, not the root
    pattern += wildcards;
    const QMutexLocker lock(&m_mutex);
    if (!m_patterns.contains(pattern))
        m_patterns.append(pattern);
}

void FileScope::allowFile(const QString &path) {
    // Without wildcards this matches exactly one path, even if the file does not exist yet.
    addPattern(path, {});
}

void FileScope::allowFolderEntries(const QString &folder) {
    addPattern(folder, {});
    // For /data/out this admits /data/out/a.png, but neither /data/out/sub/a.png nor /data/out/.a.
    addPattern(folder, {kOneLevel});
}

Result<void> FileScope::check(const QString &path) const {
    const QString physical = physicalPath(path);
    // An empty physical path means it could not be resolved and is refused without matching.
    if (!physical.isEmpty() && matches(levelsOf(physical)))
        return Result<void>::success();
    return Result<void>::failure(ShellTexts::forbiddenPath().arg(path));
}

bool FileScope::matches(const QStringList &levels) const {
    const QMutexLocker lock(&m_mutex);
    for (const QStringList &pattern : m_patterns) {
        if (matchFrom(pattern, 0, levels, 0))
            return true;
    }
    return false;
}

QString FileScope::physicalPath(const QString &path) {
    const QString native = QDir::fromNativeSeparators(path);
    // A null character would end the name early in system calls, so the file opened could differ
    // from the one checked.
    if (native.isEmpty() || !QDir::isAbsolutePath(native) || native.contains(QChar(0)))
        return {};
    // Windows paths keep their drive ("C:") as the first level.
    const qsizetype rootEnd = native.startsWith(QLatin1Char('/')) ? 1 : native.indexOf('/') + 1;
    if (rootEnd <= 0)
        return {};
    const QString root = native.left(rootEnd);
    QString current = root;
    for (const QString &level : native.mid(rootEnd).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (level == QLatin1String("."))
            continue;
        if (level == QLatin1String("..")) {
            // From "/a/b" this goes to "/a", and from "/a" to the root, which ".." cannot leave.
            // Links are already resolved in current, so ".." climbs from the link's target, as the
            // file system does.
            const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
            current = slash < rootEnd ? root : current.left(slash);
            continue;
        }
        // The root already ends in a slash; the other values of current do not.
        const QString next = current == root ? current + level : current + QLatin1Char('/') + level;
        const QFileInfo info(next);
        if (info.isSymLink()) {
            // A dangling link could be created on the other side later; it is refused.
            const QString target = info.canonicalFilePath();
            if (target.isEmpty())
                return {};
            // The canonical target replaces everything gathered so far, and later levels are
            // appended to it.
            current = target;
            continue;
        }
        // A level that does not exist is no link and is kept as written, so the path of a new file
        // can be checked.
        current = next;
    }
    return current;
}
