/*
 * Runs the asset filter, its search text and the paging helpers over small fixed lists. The page
 * scope lists media but no text and also searches source and MIME type, while the picker scope
 * lists text, pictures and video but no audio and leaves those two fields out. Expected results
 * are lists of ids, so each comparison checks the order as well as the choice.
 */
#include "AssetSearch.h"

#include <QTest>

namespace {
AssetRecord asset(const QString &id, const QString &kind, const QString &title,
                  const QJsonObject &data, const QStringList &tags = {}, const QString &source = {},
                  const std::optional<QString> &note = {}) {
    AssetRecord record;
    record.id = id;
    record.kind = kind;
    record.title = title;
    record.data = data;
    record.tags = tags;
    record.source = source;
    record.note = note;
    return record;
}

// A library as a user builds it, newest first: a prompt kept as text, pictures of two types, a
// video and a piece of audio.
QList<AssetRecord> library() {
    // The search text test picks entries by position, so the poster has to stay at index 1 and the
    // photo at index 2. The prompt's content contains "png" on purpose: a picker that searched
    // content would find it under that word.
    return {
        asset("prompt", "text", "赛博朋克街景", {{"content", "霓虹灯下的雨夜 png 风格"}},
              {"提示词"}, "风景"),
        asset("poster", "image", "新品海报", {{"mimeType", "image/png"}}, {"海报", "红色"},
              "手动添加"),
        asset("photo", "image", "Portrait", {{"mimeType", "image/jpeg"}}, {}, "Canvas",
              QString("逆光人像")),
        asset("clip", "video", "开场动画", {{"mimeType", "video/mp4"}}, {"片头"}, "视频工作台"),
        asset("song", "audio", "背景音乐", {{"mimeType", "audio/mpeg"}}, {"轻快"}),
    };
}

QStringList ids(const QList<AssetRecord> &records) {
    QStringList list;
    for (const AssetRecord &record : records)
        list.append(record.id);
    return list;
}
} // namespace

// Which assets the asset page and the picker list, and how both are paged.
class AssetSearchTest : public QObject {
    Q_OBJECT

private slots:
    void assetPageFindsMedia_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("everything but text")
            << "all"
            << "" << QStringList{"poster", "photo", "clip", "song"};
        QTest::newRow("png by MIME type") << "all"
                                          << "png" << QStringList{"poster"};
        // The search is trimmed and lower-cased to "png" before it is compared.
        QTest::newRow("trimmed and any case") << "all"
                                              << "  PNG " << QStringList{"poster"};
        QTest::newRow("image/ matches every picture") << "all"
                                                      << "image/" << QStringList{"poster", "photo"};
        QTest::newRow("tag") << "all"
                             << "红色" << QStringList{"poster"};
        // The poster's two tags are joined with a space, so a search that spans both of them
        // matches.
        QTest::newRow("tags joined by a space") << "all"
                                                << "海报 红色" << QStringList{"poster"};
        QTest::newRow("note") << "all"
                              << "逆光" << QStringList{"photo"};
        QTest::newRow("source") << "all"
                                << "canvas" << QStringList{"photo"};
        QTest::newRow("title lower-cased") << "all"
                                           << "portrait" << QStringList{"photo"};
        // The word occurs in the prompt's content, but the page leaves out text assets altogether.
        QTest::newRow("text content stays off the page") << "all"
                                                         << "霓虹" << QStringList{};
        QTest::newRow("type video") << "video"
                                    << "" << QStringList{"clip"};
        QTest::newRow("type audio with search") << "audio"
                                                << "音乐" << QStringList{"song"};
        // The tag belongs to the clip, which is a video. Type and search must both match, so
        // nothing is left.
        QTest::newRow("type and search disagree") << "image"
                                                  << "片头" << QStringList{};
        // A type the page does not offer gives an empty list and does not fall back to everything.
        QTest::newRow("text is no page type") << "text"
                                              << "" << QStringList{};
    }
    void assetPageFindsMedia() {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(AssetSearch::filter(library(), AssetSearch::Scope::Page, type, search)),
                 expected);
    }

    void pickerOffersTextPicturesAndVideo_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all but audio") << "all"
                                       << "" << QStringList{"prompt", "poster", "photo", "clip"};
        QTest::newRow("text from the prompt library") << "text"
                                                      << "" << QStringList{"prompt"};
        QTest::newRow("title") << "all"
                               << "赛博" << QStringList{"prompt"};
        QTest::newRow("tag") << "all"
                             << "片头" << QStringList{"clip"};
        // Neither the poster's MIME type nor the prompt's content, which both contain "png", may
        // match here.
        QTest::newRow("MIME type is not searched") << "all"
                                                   << "png" << QStringList{};
        QTest::newRow("source is not searched") << "all"
                                                << "canvas" << QStringList{};
        // Asking for audio by name does not get round the picker's own choice of kinds.
        QTest::newRow("audio is never offered") << "audio"
                                                << "" << QStringList{};
    }
    void pickerOffersTextPicturesAndVideo() {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(AssetSearch::filter(library(), AssetSearch::Scope::Picker, type, search)),
                 expected);
    }

    void searchTextJoinsWithSingleSpaces() {
        const AssetRecord photo = library().at(2);
        // The parts are title, source, note, tags and MIME type, all in lower case. The photo has
        // no tags, yet the empty part keeps its separator, which gives the two spaces before
        // "image/jpeg".
        QCOMPARE(AssetSearch::searchText(photo, AssetSearch::Scope::Page),
                 QStringLiteral("portrait canvas 逆光人像  image/jpeg"));
        // The picker's text ends after the tags: the poster's source and MIME type are missing
        // from it.
        QCOMPARE(AssetSearch::searchText(library().at(1), AssetSearch::Scope::Picker),
                 QStringLiteral("新品海报 海报 红色"));
    }

    void paging_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("clamped");
        // Zero items still count as one page, so page 1 is valid for an empty list.
        QTest::newRow("empty list has one page") << 0 << 10 << 1 << 1 << 1;
        QTest::newRow("exactly full") << 20 << 10 << 2 << 2 << 2;
        // The page count rounds up: 21 items at 10 per page need a third page for the last one.
        QTest::newRow("one over") << 21 << 10 << 3 << 3 << 3;
        // 12 items fill two pages, so a stale page 5 is brought back to 2, the last one that
        // exists.
        QTest::newRow("list shrank below the page") << 12 << 10 << 5 << 2 << 2;
        QTest::newRow("shrank to nothing") << 0 << 20 << 4 << 1 << 1;
        // Pages count from 1, so 0 is raised to 1 even though three pages exist.
        QTest::newRow("page below one") << 30 << 10 << 0 << 3 << 1;
        QTest::newRow("picker pages of eight") << 9 << 8 << 2 << 2 << 2;
    }
    void paging() {
        QFETCH(int, total);
        QFETCH(int, pageSize);
        QFETCH(int, page);
        QFETCH(int, pageCount);
        QFETCH(int, clamped);
        QCOMPARE(AssetSearch::pageCount(total, pageSize), pageCount);
        QCOMPARE(AssetSearch::clampPage(page, total, pageSize), clamped);
    }

    void pageOfSlicesInOrder() {
        QList<AssetRecord> items;
        for (int i = 0; i < 23; ++i)
            items.append(asset(QString::number(i), "image", {}, {}));
        // Page 3 starts at index (3 - 1) × 10 = 20, and 23 items leave three for it.
        QCOMPARE(ids(AssetSearch::pageOf(items, 3, 10)), (QStringList{"20", "21", "22"}));
        QCOMPARE(ids(AssetSearch::pageOf(items, 1, 10)).first(), QStringLiteral("0"));
        // Page 4 would start at index 30, past the end. The slice is empty and is not clamped, so
        // a caller that wants a valid page has to use clampPage first.
        QVERIFY(AssetSearch::pageOf(items, 4, 10).isEmpty());
    }
};

// These functions need neither an application object nor an event loop, so the test runs without
// one.
QTEST_APPLESS_MAIN(AssetSearchTest)
#include "tst_asset_search.moc"
