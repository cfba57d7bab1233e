/*
 * Exercises the asset page's list, the picker's list, the download helper and the zoom steps.
 * Tests add records to the fixture's store and read back what the controllers derive from it: the
 * rows of the current page, totals, details and insertion items. The controllers follow the store
 * by themselves, so no refresh call is needed after adding or removing. Newer assets come first,
 * which fixes the expected titles. List changes are checked at once, whereas downloads finish
 * later and are awaited.
 */
#include "AssetDownload.h"
#include "AssetFixture.h"
#include "AssetListController.h"
#include "AssetPickerController.h"
#include "ZoomController.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// Builds a record with the given parts and leaves cover, note, source and metadata at their
// defaults; tests that need those set them afterwards.
AssetRecord record(const QString &kind, const QString &title, const QJsonObject &data = {},
                   const QStringList &tags = {}) {
    AssetRecord asset;
    asset.kind = kind;
    asset.title = title;
    asset.data = data;
    asset.tags = tags;
    return asset;
}

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// the file exists.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The model holds just the current page, so this lists that page and not the whole search result.
QStringList titles(const AssetCardModel *model) {
    QStringList list;
    for (int row = 0; row < model->rowCount(); ++row)
        list.append(model->index(row).data(AssetCardModel::TitleRole).toString());
    return list;
}
} // namespace

// The asset page's and the picker's lists: cards, paging, details, deleting, downloading, and
// the insertion items the picker hands out.
class AssetListsTest : public QObject {
    Q_OBJECT

private slots:
    void cardsDescribeTheirAssets_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expectedCover");
        // The cover argument is empty, so a picture falls back to its dataUrl. The size shows 1536
        // / 1024 = 1.5 KB.
        QTest::newRow("picture") << "image"
                                 << QJsonObject{{"dataUrl", "file:///p"},
                                                {"width", 1920},
                                                {"height", 1080},
                                                {"bytes", 1536},
                                                {"mimeType", "image/png"}}
                                 << ""
                                 << "1920x1080 · 1.5 KB · image/png"
                                 << "file:///p";
        // A size of 0 by 0 counts as unknown and is left out of the text. 10485760 / 1024 / 1024
        // is 10, shown without a decimal. A video has no cover to fall back to.
        QTest::newRow("video of unknown size") << "video"
                                               << QJsonObject{{"url", "https://v"},
                                                              {"width", 0},
                                                              {"height", 0},
                                                              {"bytes", 10485760},
                                                              {"mimeType", "video/mp4"}}
                                               << ""
                                               << "10 MB · video/mp4"
                                               << "";
        QTest::newRow("audio") << "audio"
                               << QJsonObject{{"url", "https://a"},
                                              {"bytes", 500},
                                              {"mimeType", "audio/mpeg"}}
                               << ""
                               << "500 B · audio/mpeg"
                               << "";
        // For text the description is the content itself, and a cover set on the record is used as
        // it stands.
        QTest::newRow("text with a cover")
            << "text" << QJsonObject{{"content", "雨夜的霓虹"}} << "https://cover"
            << "雨夜的霓虹"
            << "https://cover";
    }
    void cardsDescribeTheirAssets() {
        QFETCH(QString, kind);
        QFETCH(QJsonObject, data);
        QFETCH(QString, cover);
        QFETCH(QString, description);
        QFETCH(QString, expectedCover);
        AssetRecord asset = record(kind, "t", data);
        asset.coverUrl = cover;
        QCOMPARE(AssetCardModel::descriptionOf(asset), description);
        QCOMPARE(AssetCardModel::coverOf(asset), expectedCover);
    }

    void cardRoles() {
        AssetFixture f;
        AssetListController list(f.store.get(), f.client);
        // The tester has to be attached before assets are added, because it checks the model's
        // signals while rows change and reports breaches as test failures.
        QAbstractItemModelTester tester(list.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        f.store->addAsset(record("image", "无来源", {}, {"a", "b", "c", "d"}));
        const QModelIndex card = list.model()->index(0);
        QCOMPARE(card.data(AssetCardModel::SourceTextRole).toString(),
                 QStringLiteral("未标注来源"));
        QCOMPARE(card.data(AssetCardModel::KindLabelRole).toString(), QStringLiteral("图片"));
        // Four tags are stored, but a card previews the first three.
        QCOMPARE(card.data(AssetCardModel::TagsPreviewRole).toStringList(),
                 (QStringList{"a", "b", "c"}));
        QVERIFY(card.data(AssetCardModel::HasTagsRole).toBool());
    }

    void pagingFollowsSearchTypeAndShrinking() {
        AssetFixture f;
        AssetListController list(f.store.get(), f.client);
        QAbstractItemModelTester tester(list.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<QString> ids;
        for (int i = 1; i <= 25; ++i)
            ids.append(f.store->addAsset(
                record(i % 5 == 0 ? "video" : "image", QString("素材 %1").arg(i))));
        // Text assets stay out of this list, so the total below is 25 although the store holds 26.
        f.store->addAsset(record("text", "文本不在此页", {{"content", "c"}}));
        QCOMPARE(list.total(), 25);
        // 25 assets at 10 a page make pages of 10, 10 and 5.
        QCOMPARE(list.pageCount(), 3);
        QCOMPARE(list.model()->rowCount(), 10);
        QCOMPARE(titles(list.model()).first(), QStringLiteral("素材 25"));

        list.setPage(3);
        QCOMPARE(titles(list.model()),
                 (QStringList{"素材 5", "素材 4", "素材 3", "素材 2", "素材 1"}));
        // A page past the end is lowered to the last page instead of leaving the list empty.
        list.setPage(9);
        QCOMPARE(list.page(), 3);

        list.setSearch("素材 1");
        QCOMPARE(list.page(), 1);
        // The text is matched anywhere in the title: "素材 1" finds 1 and 10 to 19, which is 11.
        QCOMPARE(list.total(), 11);
        // Moves off page 1 so that the change of type has a page to reset.
        list.setPage(2);
        list.setType("video");
        QCOMPARE(list.page(), 1);
        // Search and type apply together: of the five videos, just 10 and 15 contain "素材 1".
        QCOMPARE(titles(list.model()), (QStringList{"素材 15", "素材 10"}));

        list.setType("all");
        list.setSearch("");
        list.setPageSize(20);
        list.setPage(2);
        QCOMPARE(list.model()->rowCount(), 5);
        // 33 is not an accepted page size, so the call changes nothing and 20 stays.
        list.setPageSize(33);
        QCOMPARE(list.pageSize(), 20);
        // Deleting lowers the page to the last one that exists.
        for (int i = 0; i < 6; ++i)
            f.store->removeAsset(ids.takeFirst());
        QCOMPARE(list.total(), 19);
        QCOMPARE(list.page(), 1);
        QCOMPARE(list.model()->rowCount(), 19);
    }

    // Deleting takes two steps: requestDelete prepares the question with the title in it, and the
    // store changes on confirmDelete. The details of the asset are open meanwhile, to show that
    // they are cleared with it.
    void deleteAsksThenRemoves() {
        AssetFixture f;
        AssetListController list(f.store.get(), f.client);
        const QString id = f.store->addAsset(record("image", "海报"));
        list.openDetails(id);
        QCOMPARE(list.details()["title"].toString(), QStringLiteral("海报"));
        list.requestDelete(id);
        QCOMPARE(list.deleteConfirmText(),
                 QStringLiteral("确定删除「海报」吗？删除后会从我的素材中移除。"));
        list.cancelDelete();
        QCOMPARE(f.store->count(), 1);
        // The cancelled request is forgotten, so the id has to be given again before confirming.
        list.requestDelete(id);
        list.confirmDelete();
        QCOMPARE(f.store->count(), 0);
        QVERIFY(list.details().isEmpty());
        QCOMPARE(AssetFixture::toasts().last(), QStringLiteral("素材已删除"));
    }

    // Opens one asset of each kind in turn. Each openDetails replaces the details before it, so no
    // closing step is needed in between.
    void detailsPerKind() {
        AssetFixture f;
        AssetListController list(f.store.get(), f.client);
        AssetRecord picture = record("image", "图",
                                     {{"dataUrl", "file:///p"},
                                      {"width", 3},
                                      {"height", 2},
                                      {"bytes", 2048},
                                      {"mimeType", "image/jpeg"}});
        picture.note = "留档";
        list.openDetails(f.store->addAsset(picture));
        QCOMPARE(list.details()["actionText"].toString(), QStringLiteral("下载图片"));
        QCOMPARE(list.details()["infoLines"].toStringList(),
                 (QStringList{"尺寸：3 x 2", "大小：2.0 KB", "类型：image/jpeg"}));
        QCOMPARE(list.details()["note"].toString(), QStringLiteral("留档"));
        list.openDetails(f.store->addAsset(record("video", "片", {{"url", "https://v"}})));
        QCOMPARE(list.details()["actionText"].toString(), QStringLiteral("下载视频"));
        QCOMPARE(list.details()["mediaUrl"].toString(), QStringLiteral("https://v"));
        list.openDetails(f.store->addAsset(record("audio", "声", {{"url", "https://a"}})));
        QCOMPARE(list.details()["actionText"].toString(), QStringLiteral("下载音频"));
        const QString text = f.store->addAsset(record("text", "字", {{"content", "一段提示词"}}));
        list.openDetails(text);
        QCOMPARE(list.details()["actionText"].toString(), QStringLiteral("复制文本"));
        // Copying goes to the application's real clipboard, so this test overwrites what was
        // there.
        list.copyText(text);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("一段提示词"));
        QCOMPARE(AssetFixture::toasts().last(), QStringLiteral("文本已复制"));
    }

    void downloadNames_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("name");
        // The extension is the part of the type after the slash, taken literally: image/jpeg gives
        // .jpeg, not .jpg.
        QTest::newRow("type names the extension") << "image"
                                                  << "海报"
                                                  << "image/jpeg"
                                                  << "海报.jpeg";
        QTest::newRow("no title") << "video"
                                  << ""
                                  << "video/webm"
                                  << "asset.webm";
        // Without a type the kind decides the extension: png for pictures, mp4 for video and mp3
        // for audio.
        QTest::newRow("no type, picture") << "image"
                                          << "a"
                                          << ""
                                          << "a.png";
        QTest::newRow("no type, video") << "video"
                                        << "a"
                                        << ""
                                        << "a.mp4";
        QTest::newRow("no type, audio") << "audio"
                                        << "a"
                                        << ""
                                        << "a.mp3";
        // Slashes become underscores, giving ".._.._etc_passwd", and the leading dots are dropped,
        // which leaves "_.._etc_passwd". The name can then no longer point to another folder.
        QTest::newRow("path in the title") << "image"
                                           << "../../etc/passwd"
                                           << "image/png"
                                           << "_.._etc_passwd.png";
        // Each unwanted character turns into one underscore, so "*" and the line break at the end
        // give two.
        QTest::newRow("separators and controls") << "audio"
                                                 << "a/b\\c:d*\n"
                                                 << "audio/mpeg"
                                                 << "a_b_c_d__.mpeg";
        // A type whose second part is not a plain name is ignored, and the extension falls back to
        // that of the kind.
        QTest::newRow("path in the type") << "image"
                                          << "a"
                                          << "image/../../x"
                                          << "a.png";
        // Once the dots are dropped nothing is left, so the name is "asset", as with an empty
        // title.
        QTest::newRow("only dots") << "image"
                                   << "..."
                                   << "image/gif"
                                   << "asset.gif";
    }
    void downloadNames() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, mimeType);
        QFETCH(QString, name);
        QCOMPARE(AssetDownload::fileName(record(kind, title, {{"mimeType", mimeType}})), name);
    }

    void downloadReadsTheStoredBlob() {
        AssetFixture f;
        const QByteArray png = MediaFixture::png();
        const QString key = f.media.storeImage(png);
        AssetListController list(f.store.get(), f.client);
        const QString id = f.store->addAsset(
            record("image", "图", {{"dataUrl", "file:///x"}, {"storageKey", key}}));
        QSignalSpy ready(&list, &AssetListController::downloadFinished);
        QTemporaryDir chosen;
        const QString path = chosen.filePath("图.png");
        list.download(id, path);
        QTRY_COMPARE(ready.size(), 1);
        // The signal carries the path that was written.
        QCOMPARE(ready[0][0].toString(), path);
        QCOMPARE(readFile(path), png);
    }

    void downloadFetchesServiceAddressesAndRefusesOthers() {
        AssetFixture f;
        AssetListController list(f.store.get(), f.client);
        QSignalSpy ready(&list, &AssetListController::downloadFinished);
        QTemporaryDir chosen;
        // Must be queued before download sends its request, or the transport would answer with a
        // network failure.
        f.transport.answerBytes("video bytes");
        list.download(
            f.store->addAsset(record("video", "v", {{"url", "https://service.test/u/1"}})),
            chosen.filePath("v.mp4"));
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(readFile(ready[0][0].toString()), QByteArray("video bytes"));
        QCOMPARE(f.transport.requests.last().url, QUrl("https://service.test/u/1"));

        // An address outside the service is refused, even though it names a local file that could
        // be read directly. No second finished signal is sent, and the user sees the failure text.
        list.download(f.store->addAsset(record("audio", "a", {{"url", "file:///etc/passwd"}})),
                      chosen.filePath("a.mp3"));
        QTRY_VERIFY(!list.downloading());
        QCOMPARE(ready.size(), 1);
        QVERIFY(AssetFixture::toasts().last().startsWith("下载失败"));
    }

    void pickerOffersAndInserts() {
        AssetFixture f;
        AssetPickerController picker(f.store.get());
        QAbstractItemModelTester tester(picker.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        AssetRecord text = record("text", "提示词", {{"content", "霓虹雨夜"}});
        // The metadata is there to show that it does not leak into the insertion item below.
        text.metadata = {{"source", "prompt-library"}, {"promptId", "p1"}};
        const QString textId = f.store->addAsset(text);
        const QString imageId = f.store->addAsset(record(
            "image", "图",
            {{"dataUrl", "file:///p"}, {"storageKey", "image:k"}, {"width", 5}, {"height", 6}}));
        const QString videoId = f.store->addAsset(record("video", "片",
                                                         {{"url", "https://v"},
                                                          {"storageKey", ""},
                                                          {"width", 640},
                                                          {"height", 360},
                                                          {"bytes", 9}}));
        const QString audioId = f.store->addAsset(record("audio", "声", {{"url", "https://a"}}));
        // Four assets were added, but the picker does not offer audio, so 3 are counted.
        QCOMPARE(picker.total(), 3);
        QVERIFY(!picker.pagerVisible());
        picker.setType("text");
        QCOMPARE(titles(picker.model()), QStringList{"提示词"});

        QCOMPARE(picker.insertionItem(textId),
                 (QVariantMap{{"kind", "text"}, {"content", "霓虹雨夜"}, {"title", "提示词"}}));
        // insertionItem looks the asset up by id, so it also answers for a picture while the list
        // is filtered to text. A picture's item carries no width or height.
        QCOMPARE(picker.insertionItem(imageId), (QVariantMap{{"kind", "image"},
                                                             {"dataUrl", "file:///p"},
                                                             {"storageKey", "image:k"},
                                                             {"title", "图"}}));
        // A video's item does carry its dimensions. An empty storageKey is passed on as an empty
        // entry rather than dropped, and bytes is left out.
        QCOMPARE(picker.insertionItem(videoId), (QVariantMap{{"kind", "video"},
                                                             {"url", "https://v"},
                                                             {"storageKey", ""},
                                                             {"title", "片"},
                                                             {"width", 640},
                                                             {"height", 360}}));
        QVERIFY(picker.insertionItem(audioId).isEmpty());

        QSignalSpy inserted(&picker, &AssetPickerController::inserted);
        // Choosing an asset without an insertion item emits nothing, so the one signal below
        // belongs to the picture.
        picker.choose(audioId);
        picker.choose(imageId);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][0].toMap()["kind"].toString(), QStringLiteral("image"));
    }

    void pickerPagesByEight() {
        AssetFixture f;
        AssetPickerController picker(f.store.get());
        QList<QString> ids;
        for (int i = 1; i <= 9; ++i)
            ids.append(f.store->addAsset(record("image", QString("图 %1").arg(i), {}, {"风景"})));
        // Nine pictures at 8 a page leave the oldest, "图 1", alone on page 2.
        QCOMPARE(picker.model()->rowCount(), 8);
        QVERIFY(picker.pagerVisible());
        picker.setPage(2);
        QCOMPARE(titles(picker.model()), QStringList{"图 1"});
        // The word stands in the tags and not in the titles, so this shows that the search covers
        // tags. All nine match and the list starts again at page 1.
        picker.setSearch("风景");
        QCOMPARE(picker.page(), 1);
        picker.setPage(2);
        // Eight are left and fit on one page, so the picker falls back from page 2 and hides the
        // pager.
        f.store->removeAsset(ids.first());
        QCOMPARE(picker.page(), 1);
        QVERIFY(!picker.pagerVisible());
        // No videos exist here, so a total of 8 after reset proves that the type filter was
        // lifted.
        picker.setType("video");
        picker.reset();
        QCOMPARE(picker.type(), QStringLiteral("all"));
        QCOMPARE(picker.total(), 8);
    }

    // Zoom starts at its lower bound of 1.0, and one step in adds a quarter.
    void zoomSteps() {
        ZoomController zoom;
        QVERIFY(!zoom.canZoomOut());
        zoom.zoomIn();
        QCOMPARE(zoom.zoomText(), QStringLiteral("125%"));
        // Turning back by 240, two ordinary wheel notches, starts at 1.25 and must stop at 1.0
        // instead of going below it.
        zoom.wheel(-240);
        QCOMPARE(zoom.zoom(), 1.0);
        // More steps than the range needs, so the value has to stop exactly at MaxZoom.
        for (int i = 0; i < 20; ++i)
            zoom.wheel(120);
        QCOMPARE(zoom.zoom(), ZoomController::MaxZoom);
        QVERIFY(!zoom.canZoomIn());
        // NaN compares false with everything and could slip through a range check, so scaleBy has
        // to leave the zoom unchanged.
        zoom.scaleBy(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(zoom.zoom(), ZoomController::MaxZoom);
        zoom.reset();
        QCOMPARE(zoom.zoomText(), QStringLiteral("100%"));
    }
};

// The clipboard check needs a GUI application object, which this macro creates when the test links
// Qt Gui. The moc include follows the class because its Q_OBJECT stands in a source file.
QTEST_MAIN(AssetListsTest)
#include "tst_asset_lists.moc"
