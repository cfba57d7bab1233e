/*
 * Reads prompt packs from two folders on a worker thread, keeps the joined result in memory and
 * answers filtered, paged queries from it. A query goes through load(), which either runs its
 * callback at once from the cache or queues it until startLoad() has finished. A generation
 * counter, raised by invalidate(), marks results of reads that began before a change as outdated.
 * Members are touched only on the object's own thread; the worker gets copies of the folder paths
 * and returns a value.
 */
#include "PromptLibrary.h"

#include "Clock.h"
#include "LibraryTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QStringList packFiles(const QString &folder) {
    // QDir takes an empty path as the working directory, so without this check an unset folder
    // would pick up unrelated JSON files.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList files;
    // Sorting by name fixes the order of the packs, and with it the order of prompts and
    // categories.
    const QStringList names =
        dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names)
        files.append(dir.filePath(name));
    return files;
}

} // namespace

PromptLibrary::PromptLibrary(Clock &clock, QString builtInFolder, QString userFolder,
                             QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_builtInFolder(std::move(builtInFolder))
    , m_userFolder(std::move(userFolder)) {}

PromptLibrary *PromptLibrary::instance() {
    static PromptLibrary library(Clock::system(), kBuiltInFolder, QString());
    return &library;
}

void PromptLibrary::setUserFolder(const QString &folder) {
    if (m_userFolder == folder)
        return;
    m_userFolder = folder;
    invalidate();
}

// Callbacks already waiting stay queued. The items also stay readable until the next load replaces
// them.
void PromptLibrary::invalidate() {
    m_loadedAtMs = 0;
    m_hasLoaded = false;
    // An answer of a load already running would be older than this request.
    ++m_generation;
    m_loading = false;
}

PromptLibrary::Loaded PromptLibrary::readAll(const QString &builtInFolder,
                                             const QString &userFolder) {
    Loaded loaded;
    QStringList files = packFiles(builtInFolder);
    // Built-in files come first, so an index at or above this count marks a user's file.
    const qsizetype builtInCount = files.size();
    files += packFiles(userFolder);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        const Result<PromptPack> pack = PromptPack::readFile(path);
        if (!pack.ok()) {
            loaded.problems.append({QFileInfo(path).fileName(), pack.error()});
            continue;
        }
        // A pack with some unusable prompts still contributes the rest; only for a user's pack is
        // the gap reported.
        if (i >= builtInCount && pack.value().skipped > 0)
            loaded.problems.append({QFileInfo(path).fileName(),
                                    LibraryTexts::promptsSkipped().arg(pack.value().skipped)});
        if (!loaded.categories.contains(pack.value().category))
            loaded.categories.append(pack.value().category);
        loaded.items += pack.value().items;
    }
    return loaded;
}

void PromptLibrary::load(QObject *context, std::function<void()> done) {
    // A list loaded at 1,000,000 ms is served up to 4,599,999 and read again from 4,600,000. On
    // this path `done` runs before load() returns, so callers must have their state ready
    // beforehand.
    if (m_hasLoaded && m_clock.nowMs() - m_loadedAtMs < kCacheMs) {
        done();
        return;
    }
    m_waiting.append({QPointer<QObject>(context), std::move(done)});
    if (!m_loading)
        startLoad();
}

void PromptLibrary::startLoad() {
    m_loading = true;
    // If this is 3 when reading starts and invalidate() makes it 4 meanwhile, the result is
    // dropped.
    const int generation = m_generation;
    auto *watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation) {
            // The files changed while they were read: read them again for those waiting.
            if (!m_loading && !m_waiting.isEmpty())
                startLoad();
            return;
        }
        Loaded loaded = watcher->result();
        m_items = std::move(loaded.items);
        m_categories = std::move(loaded.categories);
        m_problems = std::move(loaded.problems);
        m_loadedAtMs = m_clock.nowMs();
        m_hasLoaded = true;
        m_loading = false;
        emit this->loaded();
        // The queue is emptied before the callbacks run, so one that calls load() again cannot
        // alter the list being walked.
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto &[waitingContext, callback] : waiting) {
            // A context that has been destroyed, or was null when queued, gets no callback.
            if (waitingContext)
                callback();
        }
    });
    watcher->setFuture(QtConcurrent::run(&PromptLibrary::readAll, m_builtInFolder, m_userFolder));
}

void PromptLibrary::fetchPrompts(const PromptQuery &request, QObject *context,
                                 const std::function<void(PromptQueryResult)> &done) {
    QPointer<QObject> guard(context);
    load(context, [this, request, guard, done] {
        if (guard)
            done(query(m_items, m_categories, request));
    });
}

// The filters must all pass, but one shared tag is enough for `tags`. An empty argument switches
// its test off. `keyword` must already be lower case, since only the item's text is lowered here.
bool PromptLibrary::matches(const PromptItem &item, const QString &keyword, const QStringList &tags,
                            const QString &category) {
    if (!category.isEmpty() && category != kAllPromptsOption && category != QLatin1String("all") &&
        category != item.category)
        return false;
    if (!tags.isEmpty() && std::none_of(tags.cbegin(), tags.cend(), [&item](const QString &tag) {
            return item.tags.contains(tag);
        }))
        return false;
    if (keyword.isEmpty())
        return true;
    // Joining with spaces lets a keyword match across fields: "red cat" finds title "Red" followed
    // by prompt "cat".
    const QString haystack =
        (QStringList{item.title, item.prompt, item.category} + item.tags).join(QLatin1Char(' '));
    return haystack.toLower().contains(keyword);
}

PromptQueryResult PromptLibrary::query(const QList<PromptItem> &items,
                                       const QStringList &categories, const PromptQuery &request) {
    const QString keyword = request.keyword.trimmed().toLower();
    QStringList tags;
    for (const QString &tag : request.tags) {
        if (!tag.isEmpty())
            tags.append(tag);
    }
    const int page = std::max(1, request.page);
    const int pageSize = std::clamp(request.pageSize, 1, 100);
    // Page 3 with 20 per page starts at match 40. Widening before the multiplication keeps a large
    // page number from overflowing int.
    const qsizetype first = qsizetype(page - 1) * pageSize;

    PromptQueryResult result;
    result.categories = categories;
    for (const PromptItem &item : items) {
        // The tag filter is left out of this first test, so the offered tags include those that
        // the current tag choice would hide.
        if (!matches(item, keyword, {}, request.category))
            continue;
        for (const QString &tag : item.tags) {
            if (!tag.isEmpty() && !result.tags.contains(tag))
                result.tags.append(tag);
        }
        if (!matches(item, {}, tags, {}))
            continue;
        // Before the increment, `total` is the zero-based index of this match. Counting goes on
        // after the page is full, to give the full total.
        if (result.total >= first && result.items.size() < pageSize)
            result.items.append(item);
        ++result.total;
    }
    return result;
}

Result<int> PromptLibrary::importPack(const QString &path) {
    const QString fileName = QFileInfo(path).fileName();
    const Result<PromptPack> pack = PromptPack::readFile(path);
    if (!pack.ok())
        return Result<int>::failure(LibraryTexts::namedProblem().arg(fileName, pack.error()));
    if (pack.value().items.isEmpty())
        return Result<int>::failure(LibraryTexts::packWithoutPrompts().arg(fileName));
    if (m_userFolder.isEmpty() || !QDir().mkpath(m_userFolder))
        return Result<int>::failure(LibraryTexts::promptFolderFailed());
    QString target =
        QDir(m_userFolder).filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".json"));
    // An existing pack is not overwritten: with "cats.json" and "cats-2.json" present, the copy
    // becomes "cats-3.json".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target =
            QDir(m_userFolder)
                .filePath(
                    QStringLiteral("%1-%2.json").arg(QFileInfo(path).completeBaseName()).arg(n));
    QFile source(path);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves no half-written pack under the target name.
    QSaveFile copy(target);
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly) ||
        copy.write(source.read(PromptPack::kMaxFileBytes)) < 0 || !copy.commit())
        return Result<int>::failure(LibraryTexts::packSaveFailed().arg(fileName));
    // Must follow the commit, so that the next load finds the new file.
    invalidate();
    return Result<int>::success(int(pack.value().items.size()));
}
