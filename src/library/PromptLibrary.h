#pragma once

#include "LibraryTexts.h"
#include "PromptPack.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class Clock;

/// The option that stands for no category and no tag filter.
inline const QString kAllPromptsOption = LibraryTexts::all();

// A query of fetchPrompts: all members optional.
struct PromptQuery {
    QString keyword;
    QStringList tags;
    QString category = kAllPromptsOption;
    int page = 1;
    int pageSize = 20;
};

struct PromptQueryResult {
    QList<PromptItem> items;
    /// Distinct non-empty tags of the items that match keyword and category, first seen first.
    QStringList tags;
    /// Categories of all sources, in source order.
    QStringList categories;
    /// Items that match every filter.
    int total = 0;
};

// A pack file that could not be read, and why.
struct PromptPackProblem {
    QString fileName;
    QString reason;
};

// The prompt library: the packs built into the program (the resource folder ":/prompts") and
// the user's packs (the `prompts` folder of the profile). The joined list is read off the UI
// thread, kept for an hour and shared by every query; requests during a load wait for it.
// Files that cannot be read are reported by name and contribute nothing.
class PromptLibrary : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kCacheMs = 3'600'000;
    static inline const QString kBuiltInFolder = QStringLiteral(":/prompts");

    PromptLibrary(Clock &clock, QString builtInFolder, QString userFolder,
                  QObject *parent = nullptr);

    /// The program's library; the shell sets its user folder at start.
    static PromptLibrary *instance();

    QString userFolder() const { return m_userFolder; }
    void setUserFolder(const QString &folder);

    /// Runs `done` with the whole list, loading it when the hour is over.
    void load(QObject *context, std::function<void()> done);
    /// Filters and pages the loaded list (loading it first when needed).
    void fetchPrompts(const PromptQuery &query, QObject *context,
                      const std::function<void(PromptQueryResult)> &done);
    /// The next load reads every file again.
    void invalidate();

    const QList<PromptItem> &items() const { return m_items; }
    QStringList categories() const { return m_categories; }
    /// Pack files of the last load that were skipped.
    QList<PromptPackProblem> problems() const { return m_problems; }

    /// Copies a pack file into the user folder after checking it; gives the number of prompts
    /// it adds, or the failure text.
    Result<int> importPack(const QString &path);

    /// Filtering and paging over `items` (the rules of fetchPrompts).
    static PromptQueryResult query(const QList<PromptItem> &items, const QStringList &categories,
                                   const PromptQuery &query);
    static bool matches(const PromptItem &item, const QString &keyword, const QStringList &tags,
                        const QString &category);

signals:
    /// A load finished; problems() may have changed.
    void loaded();

private:
    struct Loaded {
        QList<PromptItem> items;
        QStringList categories;
        QList<PromptPackProblem> problems;
    };
    static Loaded readAll(const QString &builtInFolder, const QString &userFolder);
    void startLoad();

    Clock &m_clock;
    QString m_builtInFolder;
    QString m_userFolder;
    QList<PromptItem> m_items;
    QStringList m_categories;
    QList<PromptPackProblem> m_problems;
    qint64 m_loadedAtMs = 0;
    bool m_hasLoaded = false;
    bool m_loading = false;
    int m_generation = 0;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};
