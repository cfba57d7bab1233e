/*
 * Exercises prompt packs from raw file to page controller, using real JSON files and a clock the
 * tests move by hand. Most tests build their own library, send a query through fetch, which turns
 * the asynchronous callback into a plain return value, and compare totals, titles and ids. The
 * controller test drives the same library through its model and properties instead, so it waits
 * with QTRY macros. Many expected numbers, such as 16 prompts in one category, describe the
 * built-in packs and must change together with them.
 */
#include "../common/ManualClock.h"
#include "AssetFixture.h"
#include "PromptLibrary.h"
#include "PromptListController.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Titles and prompts are numbered from 1, so the prefix "收藏" with a count of 3 gives 收藏1, 收藏2 and
// 收藏3. Every item carries the same tag, and a count of 0 gives a pack with an empty item list.
QByteArray packJson(const QString &category, int count, const QString &titlePrefix = "条目") {
    QJsonArray items;
    for (int i = 1; i <= count; ++i)
        items.append(QJsonObject{{"title", QStringLiteral("%1%2").arg(titlePrefix).arg(i)},
                                 {"prompt", QStringLiteral("提示词 %1").arg(i)},
                                 {"tags", QJsonArray{"用户"}}});
    return QJsonDocument(QJsonObject{{"category", category}, {"items", items}})
        .toJson(QJsonDocument::Compact);
}

// A failed QVERIFY here returns only from this helper: the test is marked as failed, but its
// caller runs on. The QFile destructor closes and flushes the file, so the bytes are on disk once
// this returns.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs a query to its end.
PromptQueryResult fetch(PromptLibrary &library, const PromptQuery &query) {
    // The optional tells "no answer yet" apart from an answer that happens to be empty, which an
    // ordinary result object could not do.
    std::optional<PromptQueryResult> result;
    QObject context;
    library.fetchPrompts(query, &context, [&result](PromptQueryResult r) { result = r; });
    // Waiting runs the event loop, which lets the callback arrive. After ten seconds there is only
    // a warning, and the caller gets a default-constructed result to compare.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        qWarning("the prompt query did not end");
    return result.value_or(PromptQueryResult{});
}

} // namespace

// The prompt library over the built-in packs and user packs: the packs themselves, search and
// filters, paging, the hour-long cache, broken files and the page's controller.
class PromptLibraryTest : public QObject {
    Q_OBJECT

    ManualClock m_clock;
    // One folder serves the whole test object, so files written here stay for later test
    // functions. Tests that count files or loads make a local folder instead.
    QTemporaryDir m_userDir;

    // The empty user folder keeps the totals dependent on the built-in packs alone. Each call
    // gives a new library, so no test sees a list loaded by another.
    std::unique_ptr<PromptLibrary> builtIn() {
        return std::make_unique<PromptLibrary>(m_clock, PromptLibrary::kBuiltInFolder, QString());
    }

private slots:
    // Reads each pack directly first, then asks the library for everything. Comparing the two
    // totals shows that loading through the library loses and adds nothing.
    void builtInPacksAreWholeAndVaried() {
        QDir folder(PromptLibrary::kBuiltInFolder);
        const QStringList files = folder.entryList({"*.json"}, QDir::Files);
        QVERIFY(files.size() >= 10);
        int total = 0;
        // Declared outside the file loop because ids must be unique across all packs, not just
        // within one.
        QSet<QString> ids;
        for (const QString &name : files) {
            const Result<PromptPack> pack = PromptPack::readFile(folder.filePath(name));
            QVERIFY2(pack.ok(), qPrintable(name + ": " + pack.error()));
            // A pack with some unusable entries still reads as ok, so the skipped count has to be
            // checked separately.
            QCOMPARE(pack.value().skipped, 0);
            for (const PromptItem &item : pack.value().items) {
                QVERIFY2(!ids.contains(item.id), qPrintable(item.id));
                ids.insert(item.id);
                QVERIFY(!item.tags.isEmpty());
                QVERIFY2(item.prompt.size() >= 30, qPrintable(item.title));
                // An unreadable date is formatted as empty text, so this proves that every
                // built-in date can be parsed.
                QVERIFY(!PromptListController::formatPromptDate(item.updatedAt).isEmpty());
            }
            total += int(pack.value().items.size());
        }
        QVERIFY2(total >= 150, qPrintable(QString::number(total)));

        auto library = builtIn();
        const PromptQueryResult all = fetch(*library, {});
        QCOMPARE(all.total, total);
        // An untouched query asks for pages of 20, while the total still counts every match.
        QCOMPARE(all.items.size(), 20);
        for (const char *category : {"摄影", "插画", "产品", "海报", "室内", "角色", "视频运镜",
                                     "视频场景", "文案", "改写"})
            QVERIFY2(all.categories.contains(QString::fromUtf8(category)), category);
        QVERIFY(library->problems().isEmpty());
    }

    void searchAndFilters_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("mustInclude");
        QTest::addColumn<QStringList>("mustExclude");
        // A value of -1 means the total is not fixed for that row; 0 is a real expectation, used
        // where nothing may match.
        QTest::addColumn<int>("exactTotal");

        QTest::newRow("everything")
            << "" << QStringList{} << "全部" << QStringList{"晨雾湖面人像"} << QStringList{} << -1;
        QTest::newRow("title") << "银河" << QStringList{} << "全部" << QStringList{"沙漠星空银河"}
                               << QStringList{"北欧客厅"} << -1;
        // The spaces around the keyword are dropped and case is ignored, so "  LOFT " finds
        // 工业风Loft and nothing else.
        QTest::newRow("keyword trimmed and case-insensitive")
            << "  LOFT " << QStringList{} << "全部" << QStringList{"工业风Loft"} << QStringList{}
            << 1;
        QTest::newRow("keyword in the prompt text")
            << "丁达尔" << QStringList{} << "全部" << QStringList{"雨后森林小径"} << QStringList{}
            << -1;
        // Neither expected title contains the keyword, so they can be found only through another
        // field.
        QTest::newRow("keyword matches a category")
            << "视频运镜" << QStringList{} << "全部" << QStringList{"缓慢推镜", "环绕运镜"}
            << QStringList{"樱花飘落"} << -1;
        QTest::newRow("keyword matches a tag")
            << "赛博朋克" << QStringList{} << "全部"
            << QStringList{"赛博朋克城市", "赛博武士", "赛博街头"} << QStringList{} << -1;
        QTest::newRow("category") << "" << QStringList{} << "室内" << QStringList{"北欧客厅"}
                                  << QStringList{"晨雾湖面人像"} << 16;
        // Both "all" and an empty category stand for no category filter, just like 全部. An unknown
        // name is different: it matches nothing.
        QTest::newRow("category all in Latin")
            << "" << QStringList{} << "all" << QStringList{"北欧客厅", "晨雾湖面人像"}
            << QStringList{} << -1;
        QTest::newRow("empty category is all")
            << "" << QStringList{} << "" << QStringList{"北欧客厅"} << QStringList{} << -1;
        QTest::newRow("unknown category")
            << "" << QStringList{} << "不存在" << QStringList{} << QStringList{} << 0;
        // Tags widen each other: one prompt has 水墨 and another 浮世绘, so asking for both gives 2,
        // not 0.
        QTest::newRow("any of two tags")
            << "" << QStringList{"水墨", "浮世绘"} << "全部"
            << QStringList{"国风山水意境", "浮世绘海浪"} << QStringList{"北欧客厅"} << 2;
        // If the empty tag were kept as a filter value it could disturb the match; dropped, it
        // leaves just 浮世绘 and its single prompt.
        QTest::newRow("empty tag values are dropped")
            << "" << QStringList{"", "浮世绘"} << "全部" << QStringList{"浮世绘海浪"}
            << QStringList{} << 1;
        // Keyword, tags and category narrow each other. 赛博朋克城市 has the keyword in its title but
        // must still fall out because of the other filters.
        QTest::newRow("all filters at once")
            << "城市" << QStringList{"霓虹"} << "摄影" << QStringList{"城市夜雨街拍"}
            << QStringList{"赛博朋克城市"} << 1;
        QTest::newRow("nothing matches")
            << "没有这样的词zzz" << QStringList{} << "全部" << QStringList{} << QStringList{} << 0;
    }
    void searchAndFilters() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, tags);
        QFETCH(QString, category);
        QFETCH(QStringList, mustInclude);
        QFETCH(QStringList, mustExclude);
        QFETCH(int, exactTotal);
        auto library = builtIn();
        PromptQuery query;
        query.keyword = keyword;
        query.tags = tags;
        query.category = category;
        // 100 is the largest page the library gives, which keeps the number of queries in the loop
        // below low.
        query.pageSize = 100;
        PromptQueryResult result = fetch(*library, query);
        QStringList titles;
        // Walks the pages until one comes back empty. Only the items are replaced, so the total
        // stays the one from the first query. With 16 matches, the first page gives 16 titles and
        // the next one ends the loop.
        while (!result.items.isEmpty()) {
            for (const PromptItem &item : std::as_const(result.items))
                titles.append(item.title);
            ++query.page;
            result.items = fetch(*library, query).items;
        }
        for (const QString &title : mustInclude)
            QVERIFY2(titles.contains(title), qPrintable(title));
        for (const QString &title : mustExclude)
            QVERIFY2(!titles.contains(title), qPrintable(title));
        if (exactTotal >= 0)
            QCOMPARE(result.total, exactTotal);
        // The announced total must equal the titles collected over all pages, so a prompt repeated
        // or lost at a page border fails here.
        QCOMPARE(result.total, int(titles.size()));
    }

    // The offered tags follow the category but not the chosen tags. Otherwise picking one tag
    // would remove the others from the list and a second could not be added.
    void tagOptionsIgnoreTheTagFilter() {
        auto library = builtIn();
        PromptQuery query;
        query.category = QStringLiteral("插画");
        const QStringList unfiltered = fetch(*library, query).tags;
        query.tags = {QStringLiteral("水彩")};
        const PromptQueryResult filtered = fetch(*library, query);
        QCOMPARE(filtered.tags, unfiltered);
        QCOMPARE(filtered.tags.first(), QStringLiteral("水彩"));
        // 人像 is missing because the category still limits the tag list, even though the tag filter
        // does not.
        QVERIFY(!filtered.tags.contains(QStringLiteral("人像")));
        QCOMPARE(filtered.total, 1);
    }

    // Pages below 1 count as 1 and sizes are held between 1 and 100. The expected first index is
    // (page - 1) * size after that correction.
    void paging_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("count");
        QTest::newRow("first page") << 1 << 20 << 0 << 20;
        QTest::newRow("page zero is page one") << 0 << 20 << 0 << 20;
        QTest::newRow("negative page") << -3 << 10 << 0 << 10;
        QTest::newRow("second page") << 2 << 20 << 20 << 20;
        QTest::newRow("size 500 is 100") << 1 << 500 << 0 << 100;
        // Size 0 becomes 1, so page 3 starts at index (3 - 1) * 1 = 2 and holds one prompt.
        QTest::newRow("size 0 is 1") << 3 << 0 << 2 << 1;
        // A page past the end is empty rather than the last page again; the index in this row is
        // not used.
        QTest::newRow("past the end") << 99 << 20 << 0 << 0;
    }
    void paging() {
        QFETCH(int, page);
        QFETCH(int, pageSize);
        QFETCH(int, firstIndex);
        QFETCH(int, count);
        auto library = builtIn();
        // A single page of 100 is enough as reference, since the highest first index in the table
        // is 20.
        PromptQuery all;
        all.pageSize = 100;
        const QList<PromptItem> everything = fetch(*library, all).items;
        PromptQuery query;
        query.page = page;
        query.pageSize = pageSize;
        const PromptQueryResult result = fetch(*library, query);
        QCOMPARE(result.items.size(), count);
        // first() must not be called on an empty list, which is what the row past the end gives.
        if (count > 0)
            QCOMPARE(result.items.first().id, everything.at(firstIndex).id);
    }

    // One good pack sits among several broken ones. Each broken file must be reported under its
    // own name without stopping the others from loading.
    void userPacksLoadAndBrokenOnesAreNamedAndSkipped() {
        const QDir dir(m_userDir.path());
        writeFile(dir.filePath("好用.json"), packJson("我的收藏", 3, "收藏"));
        writeFile(dir.filePath("坏的.json"), "{ this is not json");
        // Valid JSON, but with an array at the top, so it gets another reason than the file that
        // does not parse.
        writeFile(dir.filePath("数组.json"), "[1, 2, 3]");
        writeFile(dir.filePath("无分类.json"), R"({"items": []})");
        // A pack with too many items is refused as a whole: its category does not appear below,
        // and the reason names the count.
        writeFile(dir.filePath("太多.json"), packJson("巨量", 100000));
        // Only the first of the five entries has both a title and a prompt as text, so one is kept
        // and four are skipped. Its tags lose the number, the empty text and the repeat, which
        // leaves a single 甲.
        writeFile(dir.filePath("残缺.json"), R"({"category": "残缺包", "items": [
            {"title": "完整", "prompt": "可以用的提示词", "tags": ["甲", 3, "", "甲"]},
            {"title": "", "prompt": "没有标题"},
            {"title": "没有内容"},
            {"title": 12, "prompt": ["错"]},
            "不是对象"
        ]})");
        writeFile(dir.filePath("说明.txt"), "不是提示词包");

        PromptLibrary library(m_clock, PromptLibrary::kBuiltInFolder, m_userDir.path());
        PromptQuery query;
        query.pageSize = 100;
        query.category = QStringLiteral("我的收藏");
        const PromptQueryResult mine = fetch(library, query);
        QCOMPARE(mine.total, 3);
        QCOMPARE(mine.items.first().title, QStringLiteral("收藏1"));
        // An id is the file name without its extension, a hyphen and the item's position counted
        // from 1.
        QCOMPARE(mine.items.first().id, QStringLiteral("好用-1"));
        QVERIFY(mine.categories.contains(QStringLiteral("摄影")));
        // User categories come after the built-in ones. A missing 我的收藏 fails as well, because
        // indexOf then gives -1, which is greater than no index.
        QVERIFY(mine.categories.indexOf(QStringLiteral("我的收藏")) >
                mine.categories.indexOf(QStringLiteral("改写")));
        QVERIFY(!mine.categories.contains(QStringLiteral("巨量")));

        query.category = QStringLiteral("残缺包");
        const PromptQueryResult partial = fetch(library, query);
        QCOMPARE(partial.total, 1);
        QCOMPARE(partial.items.first().tags, QStringList{QStringLiteral("甲")});

        QHash<QString, QString> problems;
        for (const PromptPackProblem &problem : library.problems())
            problems.insert(problem.fileName, problem.reason);
        // Four refused packs plus the partly usable one make five. The text file is not listed,
        // since it is not taken for a pack at all.
        QCOMPARE(problems.size(), 5);
        QVERIFY(problems.value("坏的.json").contains(QStringLiteral("不是有效的 JSON")));
        QVERIFY(problems.value("数组.json").contains(QStringLiteral("JSON 对象")));
        QVERIFY(problems.value("无分类.json").contains(QStringLiteral("category")));
        QVERIFY(problems.value("太多.json").contains(QStringLiteral("100000")));
        QVERIFY(problems.value("残缺.json").contains(QStringLiteral("4 条")));
    }

    // Spaces alone are not valid JSON either, so the reason matters: it must name the size, which
    // shows that the limit is checked before parsing.
    void aLargeFileIsRefusedUnread() {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("大.json");
        writeFile(path, QByteArray(PromptPack::kMaxFileBytes + 10, ' '));
        const Result<PromptPack> pack = PromptPack::readFile(path);
        QVERIFY(!pack.ok());
        QVERIFY(pack.error().contains(QStringLiteral("文件过大")));
    }

    void theListIsReadOncePerHour() {
        QTemporaryDir dir;
        PromptLibrary library(m_clock, QString(), dir.path());
        writeFile(QDir(dir.path()).filePath("a.json"), packJson("甲", 2));
        // The spy has to be attached before the first query, or the first load would go uncounted.
        QSignalSpy loads(&library, &PromptLibrary::loaded);
        // Two queries at once share one load.
        int answered = 0;
        QObject context;
        library.fetchPrompts({}, &context, [&answered](PromptQueryResult) { ++answered; });
        library.fetchPrompts({}, &context, [&answered](PromptQueryResult) { ++answered; });
        QTRY_COMPARE(answered, 2);
        QCOMPARE(loads.size(), 1);

        // The new file stays unseen while the cached list is valid; only the age of the list
        // brings it in.
        writeFile(QDir(dir.path()).filePath("b.json"), packJson("乙", 5));
        // One millisecond before the limit the old list of 2 is still used. The next millisecond
        // makes the age equal to the limit, which already counts as expired, so the reload finds 2
        // + 5 = 7.
        m_clock.advance(PromptLibrary::kCacheMs - 1);
        QCOMPARE(fetch(library, {}).total, 2);
        QCOMPARE(loads.size(), 1);
        m_clock.advance(1);
        QCOMPARE(fetch(library, {}).total, 7);
        QCOMPARE(loads.size(), 2);
    }

    void importingAPackCopiesItAndReloads() {
        QTemporaryDir dir;
        // This folder does not exist yet. The library must treat that as having no packs, and the
        // first import has to create it.
        const QString folder = QDir(dir.path()).filePath("prompts");
        PromptLibrary library(m_clock, QString(), folder);
        // This query also fills the cache. As the clock never moves in this test, the later total
        // of 8 can come only from the import discarding that list.
        QCOMPARE(fetch(library, {}).total, 0);
        const QString good = QDir(dir.path()).filePath("新包.json");
        writeFile(good, packJson("新分类", 4));
        const Result<int> first = library.importPack(good);
        QVERIFY2(first.ok(), qPrintable(first.error()));
        QCOMPARE(first.value(), 4);
        // Importing the same file again does not overwrite the first copy: the second gets the
        // suffix -2, and both count, giving 4 + 4 = 8 prompts.
        QVERIFY(library.importPack(good).ok());
        QVERIFY(QFileInfo::exists(QDir(folder).filePath("新包.json")));
        QVERIFY(QFileInfo::exists(QDir(folder).filePath("新包-2.json")));
        QCOMPARE(fetch(library, {}).total, 8);

        const QString bad = QDir(dir.path()).filePath("坏.json");
        writeFile(bad, "nope");
        // A pack that cannot be read is refused before anything is copied, so the folder still
        // holds two files afterwards.
        const Result<int> refused = library.importPack(bad);
        QVERIFY(!refused.ok());
        QVERIFY(refused.error().startsWith(QStringLiteral("坏.json：")));
        QCOMPARE(QDir(folder).entryList({"*.json"}, QDir::Files).size(), 2);
    }

    // Several ways of writing the same day must come out in one form with padded month and day.
    // Text that is no date gives an empty string rather than the raw input.
    void dates_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << "2025-01-05"
                              << "2025/01/05";
        QTest::newRow("local time") << "2025-01-05T10:00:00"
                                    << "2025/01/05";
        QTest::newRow("slashes") << "2025/1/5"
                                 << "2025/01/05";
        QTest::newRow("rfc 2822") << "Sun, 05 Jan 2025 10:00:00 +0000"
                                  << "2025/01/05";
        QTest::newRow("unparsable") << "昨天"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dates() {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QCOMPARE(PromptListController::formatPromptDate(value), text);
    }

    // Follows one controller through a whole visit, each step starting from the state the last one
    // left, so the order of the blocks matters.
    void controllerFiltersPagesCopiesAndSaves() {
        AssetFixture assets;
        // Saving a prompt at the end writes to this store, so the test first waits until its
        // contents are loaded.
        QTRY_VERIFY(assets.store->hydrated());
        auto library = builtIn();
        PromptListController controller(library.get(), assets.store.get());
        // Watches the model for the rest of the test and reports any broken row or signal contract
        // as a test failure.
        QAbstractItemModelTester tester(controller.items(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!controller.started());
        // The keyword is kept while the page is inactive, and the first query after activation
        // uses it.
        controller.setKeyword("城市");
        QTest::qWait(50);
        QVERIFY2(!controller.started(), "nothing is asked while inactive");

        controller.setActive(true);
        QTRY_VERIFY(controller.started());
        const int cityTotal = controller.total();
        QVERIFY(cityTotal > 1);
        QCOMPARE(controller.categoryOptions().first(), QStringLiteral("全部"));
        QCOMPARE(controller.tagOptions().first(), QStringLiteral("全部"));

        // Clearing the keyword starts again from a first page of 20; loading more then appends the
        // second page, giving 40 rows.
        controller.setKeyword(QString());
        QTRY_COMPARE(controller.items()->rowCount(), 20);
        QVERIFY(controller.hasNextPage());
        controller.loadMore();
        QTRY_COMPARE(controller.items()->rowCount(), 40);
        QVERIFY(!controller.loadingMore());

        // Two tags give 2 matches and removing one leaves 1. Toggling 全部 is not a tag of its own
        // but clears the selection.
        controller.toggleTag(QStringLiteral("水墨"));
        controller.toggleTag(QStringLiteral("浮世绘"));
        QTRY_COMPARE(controller.total(), 2);
        QCOMPARE(controller.selectedTags().size(), 2);
        controller.toggleTag(QStringLiteral("浮世绘"));
        QTRY_COMPARE(controller.total(), 1);
        controller.toggleTag(QStringLiteral("全部"));
        QVERIFY(controller.selectedTags().isEmpty());
        controller.setCategory(QStringLiteral("改写"));
        // All 16 prompts fit in one page of 20, so there is no next page.
        QTRY_COMPARE(controller.total(), 16);
        QVERIFY(!controller.hasNextPage());

        const QString text = controller.promptText(0);
        controller.copyPrompt(0);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(AssetFixture::toasts().contains(QStringLiteral("提示词已复制")));

        controller.saveAsAsset(0);
        QVERIFY(AssetFixture::toasts().contains(QStringLiteral("已加入我的素材")));
        QCOMPARE(assets.store->count(), 1);
        const AssetRecord saved = assets.store->assets()->first();
        QCOMPARE(saved.kind, QStringLiteral("text"));
        QCOMPARE(saved.title, controller.details(0).value("title").toString());
        QCOMPARE(saved.source, QStringLiteral("改写"));
        QCOMPARE(saved.data.value("content").toString(), text);
        QCOMPARE(saved.metadata.value("source").toString(), QStringLiteral("prompt-library"));
        // The saved asset keeps the id of the row it came from, which ties it back to its prompt.
        QCOMPARE(saved.metadata.value("promptId").toString(),
                 controller.items()->row(0).value("promptId").toString());
        // Only the presence of the key is required; its value may be empty.
        QVERIFY(saved.metadata.contains("githubUrl"));
    }
};

QTEST_MAIN(PromptLibraryTest)
#include "tst_prompt_library.moc"
