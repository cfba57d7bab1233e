/*
 * Checks the toolbar's rules at two levels. Table-driven tests hand a built node or plain values
 * to static functions and compare the whole result, including the order of lists. The other tests
 * keep state: QuickToolSettings reads and writes the fixture's key-value store, NodeActions
 * changes a Board and reports through toasts, and NodeToolbarController follows the board's hover
 * and selection. The objects a class is given by pointer are declared before it, so they outlive
 * it. Where hiding or loading takes time, the tests wait on the event loop.
 */
#include "../common/ShownToasts.h"
#include "../storage/MediaFixture.h"
#include "AssetStore.h"
#include "EditorBoard.h"
#include "MediaFit.h"
#include "NodeActions.h"
#include "NodeAssetRecord.h"
#include "NodeDownload.h"
#include "NodeInfo.h"
#include "NodeToolbarController.h"
#include "NodeToolbarItems.h"
#include "QuickToolSettings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {
// Reduces the items to their ids in the same order, so comparing the result checks both which
// items appear and where.
QStringList idsOf(const QList<NodeToolbarItems::Item> &items) {
    QStringList ids;
    for (const NodeToolbarItems::Item &item : items)
        ids.append(item.id);
    return ids;
}

// Serves as the expected default choice and is written in canonical order. It is not the full set
// of valid ids: the tables below also accept "angle" and "resize".
const QStringList DefaultIds{"info",       "delete",        "saveAsset", "download", "edit",
                             "copyPrompt", "reversePrompt", "replace",   "maskEdit", "crop",
                             "split",      "upscale",       "view"};
} // namespace

// The node toolbar's rules without a window: the quick-tool setting, which items a node shows,
// the media-fit rule, download names, the asset a node becomes, the information dialog's text,
// font size steps and the hover timing.
class NodeToolbarTest : public QObject {
    Q_OBJECT

private slots:
    void theQuickToolSettingIsReadAsStored_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("showLabels");
        // Tells whether the stored text is still in the key-value store after it was read; text
        // that cannot be used is deleted instead of being parsed again at the next start.
        QTest::addColumn<bool>("kept");
        // A bare array is accepted as well as an object. The stored order crop, info comes back as
        // info, crop because the canonical order wins over the stored one.
        QTest::newRow("bare array, canonical order, labels on")
            << "[\"crop\",\"info\"]" << QStringList{"info", "crop"} << true << true;
        // "nope" is unknown, the second "view" is a repeat and 3 is not a string, which leaves
        // view and delete, then put in canonical order.
        QTest::newRow("unknown and repeated ids dropped")
            << "{\"ids\":[\"view\",\"nope\",\"view\",3,\"delete\"],\"showLabels\":false}"
            << QStringList{"delete", "view"} << false << true;
        // 0 is a number and not the JSON value false, so it does not switch the labels off.
        QTest::newRow("labels are on unless stored as false")
            << "{\"ids\":[\"info\"],\"showLabels\":0}" << QStringList{"info"} << true << true;
        // An empty list is a deliberate choice and must not be mistaken for an absent one, which
        // falls back to the defaults two rows below.
        QTest::newRow("an empty choice stays empty")
            << "{\"ids\":[]}" << QStringList{} << true << true;
        // "angle" is accepted although it is not among the defaults, while "retry" is dropped.
        QTest::newRow("retry is never a quick tool")
            << "[\"retry\",\"angle\"]" << QStringList{"angle"} << true << true;
        // An object without ids is still a valid setting: its showLabels value counts and the text
        // stays in the store.
        QTest::newRow("no list keeps the defaults")
            << "{\"showLabels\":false}" << DefaultIds << false << true;
        QTest::newRow("broken text is removed") << "{ids:" << DefaultIds << true << false;
        // 42 is well-formed JSON but neither a list nor an object, so it is treated like broken
        // text: defaults, and the entry is removed.
        QTest::newRow("a number is not a setting") << "42" << DefaultIds << true << false;
    }
    void theQuickToolSettingIsReadAsStored() {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(bool, showLabels);
        QFETCH(bool, kept);
        MediaFixture fixture;
        // The text goes into the store before the settings object is created, so the object finds
        // it on its first read.
        fixture.keyValues->setValue(QuickToolSettings::storageKey, stored);
        QuickToolSettings settings(fixture.keyValues.get());
        QCOMPARE(settings.ids(), ids);
        QCOMPARE(settings.showLabels(), showLabels);
        QCOMPARE(fixture.keyValues->value(QuickToolSettings::storageKey).has_value(), kept);
    }

    void savingStoresTheCanonicalChoiceAndAppliesIt() {
        MediaFixture fixture;
        QuickToolSettings settings(fixture.keyValues.get());
        // With nothing stored, the choice starts from the defaults.
        QCOMPARE(settings.ids(), DefaultIds);
        QSignalSpy changed(&settings, &QuickToolSettings::changed);
        // The ids are given out of order and with an unknown one, so saving has to clean its input
        // just as reading does.
        settings.save({"view", "crop", "bogus"}, false);
        // One save gives one signal, even though the ids and the label flag both change.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(settings.ids(), (QStringList{"crop", "view"}));
        // Saving writes the object form with ids and showLabels; the bare array is a form that is
        // only read.
        const QJsonObject stored =
            QJsonDocument::fromJson(
                fixture.keyValues->value(QuickToolSettings::storageKey)->toUtf8())
                .object();
        QCOMPARE(stored.value("ids").toArray(), (QJsonArray{"crop", "view"}));
        QCOMPARE(stored.value("showLabels"), QJsonValue(false));
        // A second object on the same store shows that the choice survives beyond the instance
        // that saved it.
        QuickToolSettings reread(fixture.keyValues.get());
        QCOMPARE(reread.ids(), (QStringList{"crop", "view"}));
        // toggled() is static and leaves the saved setting alone: it returns the given choice with
        // one id added or removed, again in canonical order.
        QCOMPARE(QuickToolSettings::toggled({"view", "info"}, "download", true),
                 (QStringList{"info", "download", "view"}));
        QCOMPARE(QuickToolSettings::toggled({"view", "info"}, "info", false), QStringList{"view"});
    }

    void eachNodeShowsTheItemsOfItsTypeAndState_data() {
        QTest::addColumn<CanvasNode>("node");
        QTest::addColumn<QStringList>("quickTools");
        QTest::addColumn<QStringList>("items");
        const QJsonObject picture{{"content", "file:///a.png"}, {"status", "success"}};
        // The quick-tool column is empty here and the node still gets its items, so a text node's
        // list does not come from the setting.
        QTest::newRow("text") << make("text", "t", {0, 0, 340, 240}) << QStringList{}
                              << QStringList{"info",         "delete",      "saveAsset",
                                             "edit",         "editText",    "generateImage",
                                             "decreaseFont", "increaseFont"};
        // Without content a picture offers a short fixed list with the upload item, even when no
        // quick tool is chosen.
        QTest::newRow("empty picture") << make("image", "i", {0, 0, 340, 240}) << QStringList{}
                                       << QStringList{"info", "delete", "uploadImage"};
        // The choice is given out of order on purpose. The result is canonical, with "resize"
        // falling between "download" and "crop".
        QTest::newRow("picture follows the setting")
            << make("image", "i", {0, 0, 340, 240}, picture)
            << QStringList{"view", "crop", "download", "resize", "info"}
            << QStringList{"info", "download", "resize", "crop", "view"};
        // A picture that failed but still has content gets no retry item; the chosen tools are
        // shown as they are.
        QTest::newRow("failed picture keeps its quick tools")
            << make("image", "i", {0, 0, 340, 240},
                    {{"content", "file:///a.png"}, {"status", "error"}})
            << QStringList{"info", "replace"} << QStringList{"info", "replace"};
        QTest::newRow("empty video") << make("video", "v", {0, 0, 420, 236}) << QStringList{}
                                     << QStringList{"info", "delete", "edit", "uploadVideo"};
        // Content adds saveAsset and download compared with the empty video. uploadVideo stays,
        // since it also replaces the media.
        QTest::newRow("video with media")
            << make("video", "v", {0, 0, 420, 236}, {{"content", "file:///a.mp4"}}) << QStringList{}
            << QStringList{"info", "delete", "saveAsset", "download", "edit", "uploadVideo"};
        // Audio with content can be downloaded but, unlike video, offers neither saveAsset nor
        // edit.
        QTest::newRow("audio with media")
            << make("audio", "a", {0, 0, 340, 120}, {{"content", "file:///a.mp3"}}) << QStringList{}
            << QStringList{"info", "delete", "download", "uploadAudio"};
        QTest::newRow("config") << make("config", "c", {0, 0, 384, 300}) << QStringList{}
                                << QStringList{"info", "delete", "config"};
        // The error status inserts "retry" after "delete" and leaves the rest of the text node's
        // list unchanged.
        QTest::newRow("failed text offers retry")
            << make("text", "t", {0, 0, 340, 240}, {{"status", "error"}}) << QStringList{}
            << QStringList{"info",     "delete",        "retry",        "saveAsset",   "edit",
                           "editText", "generateImage", "decreaseFont", "increaseFont"};
    }
    void eachNodeShowsTheItemsOfItsTypeAndState() {
        QFETCH(CanvasNode, node);
        QFETCH(QStringList, quickTools);
        QFETCH(QStringList, items);
        // The comparison is exact, so adding or moving an item means updating the rows of each
        // affected type.
        QCOMPARE(idsOf(NodeToolbarItems::forNode(node, quickTools)), items);
    }

    void itemTextsFollowTheNode() {
        const CanvasNode video = make("video", "v", {0, 0, 420, 236}, {{"content", "file:///a"}});
        QCOMPARE(NodeToolbarItems::item(video, "download").title, QStringLiteral("下载视频"));
        // The item id stays "uploadVideo" in both states; only its text switches, from upload for
        // an empty node to replace for one that has media.
        QCOMPARE(NodeToolbarItems::item(video, "uploadVideo").label, QStringLiteral("替换视频"));
        QCOMPARE(NodeToolbarItems::item(make("video", "e", {0, 0, 1, 1}), "uploadVideo").title,
                 QStringLiteral("上传视频"));
        CanvasNode picture = make("image", "i", {0, 0, 340, 240}, {{"content", "file:///a"}});
        // While the ratio is locked, the title names what a click would do, which is to switch to
        // free proportions.
        const NodeToolbarItems::Item locked = NodeToolbarItems::item(picture, "resize");
        QCOMPARE(locked.title, QStringLiteral("切换为自由比例"));
        QVERIFY(!locked.pressed);
        picture.setMetadataField("freeResize", true);
        // Once freeResize is set, the title offers the way back, while the label and the pressed
        // state describe the current mode.
        const NodeToolbarItems::Item free = NodeToolbarItems::item(picture, "resize");
        QCOMPARE(free.title, QStringLiteral("切换为等比缩放"));
        QCOMPARE(free.label, QStringLiteral("自由比例"));
        QVERIFY(free.pressed);
        QVERIFY(NodeToolbarItems::item(picture, "delete").danger);
    }

    void mediaFitsItsBoxAndIsNeverEnlarged_data() {
        QTest::addColumn<QSizeF>("natural");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QSizeF>("size");
        // The scale is the smaller of the two box-to-picture ratios and at most 1: 640 / 4000 =
        // 0.16 turns 4000 x 2000 into 640 x 320.
        QTest::newRow("wide picture")
            << QSizeF(4000, 2000) << MediaFit::PictureBox << QSizeF(640, 320);
        QTest::newRow("small picture stays")
            << QSizeF(300, 200) << MediaFit::PictureBox << QSizeF(300, 200);
        // Here the height is the limiting side: 640 / 4000 = 0.16 gives 160 x 640.
        QTest::newRow("tall picture")
            << QSizeF(1000, 4000) << MediaFit::PictureBox << QSizeF(160, 640);
        // 420 / 1280 = 0.328125, and 720 times that is 236.25. The result is not rounded to whole
        // units.
        QTest::newRow("hd video") << QSizeF(1280, 720) << MediaFit::VideoBox << QSizeF(420, 236.25);
        // Media whose size is unknown may report 0. Counting it as 1 keeps the ratio defined and
        // the node's size above zero.
        QTest::newRow("zero size counts as 1")
            << QSizeF(0, 0) << MediaFit::VideoBox << QSizeF(1, 1);
        // Each side is corrected on its own: the width that is not a number becomes 1, while the
        // valid 500 is kept and already fits the box.
        QTest::newRow("not a number counts as 1")
            << QSizeF(qQNaN(), 500) << MediaFit::PictureBox << QSizeF(1, 500);
    }
    void mediaFitsItsBoxAndIsNeverEnlarged() {
        QFETCH(QSizeF, natural);
        QFETCH(QSizeF, box);
        QFETCH(QSizeF, size);
        QCOMPARE(MediaFit::fit(natural, box), size);
    }

    void downloadsAreNamedAfterTypeIdAndMedia_data() {
        QTest::addColumn<CanvasNode>("node");
        QTest::addColumn<QString>("name");
        // The extension is the MIME subtype as written, so image/jpeg gives .jpeg and not .jpg.
        QTest::newRow("stored jpeg")
            << make("image", "image-1-abcde", {}, {{"mimeType", "image/jpeg"}, {"content", "x"}})
            << "canvas-image-image-1-abcde.jpeg";
        // With no mimeType field, the type is read from the head of the data: address.
        QTest::newRow("type of an inline picture")
            << make("image", "p", {}, {{"content", "data:image/webp;base64,AAAA"}})
            << "canvas-image-p.webp";
        QTest::newRow("picture without a type")
            << make("image", "p", {}, {{"content", "x"}}) << "canvas-image-p.png";
        // The subtype here is "../x". Used as it is, it would put path separators into the file
        // name, so the name gets .png instead.
        QTest::newRow("odd subtype falls back")
            << make("image", "p", {}, {{"mimeType", "image/../x"}}) << "canvas-image-p.png";
        QTest::newRow("video is always mp4")
            << make("video", "v", {}, {{"mimeType", "video/webm"}}) << "canvas-video-v.mp4";
        QTest::newRow("wav audio")
            << make("audio", "a", {}, {{"mimeType", "audio/x-wav"}}) << "canvas-audio-a.wav";
        // The container type alone would suggest ogg; the codecs parameter is what leads to .opus.
        QTest::newRow("opus audio")
            << make("audio", "a", {}, {{"mimeType", "audio/ogg; codecs=opus"}})
            << "canvas-audio-a.opus";
        QTest::newRow("flac audio")
            << make("audio", "a", {}, {{"mimeType", "audio/flac"}}) << "canvas-audio-a.flac";
        QTest::newRow("other audio is mp3")
            << make("audio", "a", {}, {{"mimeType", "audio/mpeg"}}) << "canvas-audio-a.mp3";
        // Each dot and slash becomes one underscore: the six characters of "../../" give six
        // underscores, then "etc", one for the slash, and "x".
        QTest::newRow("an id cannot leave the folder")
            << make("video", "../../etc/x", {}) << "canvas-video-______etc_x.mp4";
    }
    void downloadsAreNamedAfterTypeIdAndMedia() {
        QFETCH(CanvasNode, node);
        QFETCH(QString, name);
        QCOMPARE(NodeDownload::fileName(node), name);
    }

    void aNodeBecomesAnAssetFromTheCanvas_data() {
        QTest::addColumn<CanvasNode>("node");
        QTest::addColumn<QString>("json");
        // With a storage key the record refers to the stored picture, so dataUrl stays empty. The
        // size is the natural 1280 x 800 and not the node's 320 x 200. The title is the trimmed
        // prompt, while the prompt in the metadata keeps its spaces.
        QTest::newRow("stored picture shares its key")
            << make("image", "pic", {0, 0, 320, 200},
                    {{"content", "file:///blob"},
                     {"storageKey", "image:abc"},
                     {"naturalWidth", 1280},
                     {"naturalHeight", 800},
                     {"bytes", 5000},
                     {"mimeType", "image/jpeg"},
                     {"prompt", "  一只在雪地里奔跑的小狐狸，背景是夕阳下的松林  "}})
            << "{\"kind\":\"image\",\"title\":\"一只在雪地里奔跑的小狐狸，背景是夕阳下的松林\","
               "\"coverUrl\":\"file:///blob\", "
               "\"source\":\"Canvas\",\"data\":{\"dataUrl\":\"\",\"storageKey\":\"image:abc\","
               "\"width\":1280, \"height\":800,\"bytes\":5000,\"mimeType\":\"image/jpeg\"}, "
               "\"metadata\":{\"source\":\"canvas\",\"nodeId\":\"pic\",\"prompt\":\"  "
               "一只在雪地里奔跑的小狐狸，背景是夕阳下的松林  \"}}";
        // Without a key the data: address is the only copy of the picture and has to go into
        // dataUrl. Size and type fall back to the node's 320 x 200 and the type in the address;
        // the four base64 characters AAAA decode to 3 bytes. With no prompt the title is a fixed
        // one.
        QTest::newRow("inline picture keeps its address")
            << make("image", "pic", {0, 0, 320, 200}, {{"content", "data:image/png;base64,AAAA"}})
            << "{\"kind\":\"image\",\"title\":\"画布图片\",\"coverUrl\":\"data:image/"
               "png;base64,AAAA\", "
               "\"source\":\"Canvas\",\"data\":{\"dataUrl\":\"data:image/"
               "png;base64,AAAA\",\"storageKey\":\"\", "
               "\"width\":320,\"height\":200,\"bytes\":3,\"mimeType\":\"image/png\"}, "
               "\"metadata\":{\"source\":\"canvas\",\"nodeId\":\"pic\",\"prompt\":\"\"}}";
        // Nothing is known about this file beyond its address, so bytes is 0, the type defaults to
        // video/mp4 and the cover stays empty.
        QTest::newRow("video")
            << make("video", "vid", {0, 0, 420, 236}, {{"content", "file:///v"}})
            << "{\"kind\":\"video\",\"title\":\"画布视频\",\"coverUrl\":\"\",\"source\":\"Canvas\","
               " \"data\":{\"url\":\"file:///"
               "v\",\"storageKey\":\"\",\"width\":420,\"height\":236,\"bytes\":0, "
               "\"mimeType\":\"video/"
               "mp4\"},\"metadata\":{\"source\":\"canvas\",\"nodeId\":\"vid\",\"prompt\":\"\"}}";
        // The content is saved trimmed, the title is the fixed one although there is content, and
        // a text asset's metadata has no prompt field.
        QTest::newRow("text")
            << make("text", "txt", {0, 0, 340, 240}, {{"content", "  海边  "}})
            << "{\"kind\":\"text\",\"title\":\"画布文本\",\"coverUrl\":\"\",\"source\":\"Canvas\", "
               "\"data\":{\"content\":\"海边\"},\"metadata\":{\"source\":\"canvas\",\"nodeId\":"
               "\"txt\"}}";
    }
    void aNodeBecomesAnAssetFromTheCanvas() {
        QFETCH(CanvasNode, node);
        QFETCH(QString, json);
        const Result<AssetRecord> record = NodeAssetRecord::fromNode(node);
        QVERIFY2(record.ok(), qPrintable(record.error()));
        const QJsonObject expected = QJsonDocument::fromJson(json.toUtf8()).object();
        // A typing error in a row's JSON would parse to an empty object; this check reports it
        // here instead of as a confusing mismatch below.
        QVERIFY(!expected.isEmpty());
        QJsonObject actual = record.value().toJson();
        // The rows do not describe these fields, so they are taken out before the objects are
        // compared. The rest must match exactly, so a field added to the record fails the rows
        // until they list it.
        for (const char *key : {"id", "createdAt", "updatedAt", "tags", "note"})
            actual.remove(key);
        QCOMPARE(actual, expected);
    }

    void emptyNodesAreNotSaved_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << "text"
                              << "没有可保存的文本";
        QTest::newRow("image") << "image"
                               << "没有可保存的图片";
        QTest::newRow("video") << "video"
                               << "没有可保存的视频";
    }
    void emptyNodesAreNotSaved() {
        QFETCH(QString, type);
        QFETCH(QString, message);
        const CanvasNode node = make(type, "n", {0, 0, 100, 100}, {{"content", "   "}});
        const CanvasNode empty = make(type, "n", {0, 0, 100, 100});
        // Text is tried with three spaces, which trim to nothing, while pictures and videos are
        // tried with no content at all.
        QCOMPARE(NodeAssetRecord::fromNode(type == "text" ? node : empty).error(), message);
    }

    void savingToTheLibraryAddsOneCanvasAsset() {
        MediaFixture fixture;
        RecordingStateStorage assetStorage;
        AssetStore assets(&assetStorage, fixture.media.get(), nullptr);
        // The asset store loads through the event loop, so the test waits for that to end before
        // it saves into the store and counts the entries.
        QTRY_VERIFY(assets.hydrated());
        Board board({make("text", "t", {0, 0, 340, 240}, {{"content", "海边"}}),
                     make("text", "blank", {400, 0, 340, 240})});
        NodeActions actions(board.editor.get(), &assets, fixture.media.get());
        actions.saveToAssets("t");
        QCOMPARE(assets.count(), 1);
        // The asset keeps the id of the node it came from, which ties the entry to the right node
        // and not just to the count.
        QCOMPARE(assets.assets()->first().metadata.value("nodeId").toString(), QStringLiteral("t"));
        QCOMPARE(shownToasts().last(), QStringLiteral("success: 已加入我的素材"));
        actions.saveToAssets("blank");
        // The blank node is refused before anything is added, so the count stays at 1.
        QCOMPARE(assets.count(), 1);
        QCOMPARE(shownToasts().last(), QStringLiteral("error: 没有可保存的文本"));
    }

    void theInformationDialogShowsTheNode() {
        // The fractional position and size are there to show rounding to whole numbers: 300.5 x
        // 199.5 is shown as 301 x 200, and (10.4, 20.6) as 10, 21.
        const CanvasNode root = make("image", "root", {10.4, 20.6, 300.5, 199.5},
                                     {{"content", "data:image/png;base64,AAAAAAAA"},
                                      {"status", "error"},
                                      {"errorDetails", "失败"},
                                      {"prompt", "猫"},
                                      {"isBatchRoot", true},
                                      {"batchChildIds", QJsonArray{"a", "b"}}});
        // The order of the rows is part of the check, and other lookups in these tests rely on it:
        // row 1 is the type and row 4 the status. The picture size comes from the inline data,
        // where 8 base64 characters without padding make 6 bytes.
        QVariantList expected{QVariantMap{{"label", "ID"}, {"value", "root"}},
                              QVariantMap{{"label", "类型"}, {"value", "图片"}},
                              QVariantMap{{"label", "尺寸"}, {"value", "301 x 200"}},
                              QVariantMap{{"label", "位置"}, {"value", "10, 21"}},
                              QVariantMap{{"label", "状态"}, {"value", "失败"}},
                              QVariantMap{{"label", "图片组"}, {"value", "2 张"}},
                              QVariantMap{{"label", "提示词"}, {"value", "猫"}},
                              QVariantMap{{"label", "图片大小"}, {"value", "6 B"}}};
        QCOMPARE(NodeInfo::rows(root), expected);
        const QString json = NodeInfo::json(root);
        QVERIFY(json.contains("\n  \"metadata\": {\n    \""));
        // Inline picture data is replaced by a short marker, as it could otherwise fill the dialog
        // with megabytes of text.
        QVERIFY(json.contains("\"content\": \"[base64 image]\""));
        QVERIFY(!json.contains("\"title\""));
        // A node without a stored status is shown as idle.
        QCOMPARE(NodeInfo::rows(make("config", "c", {}))[4].toMap().value("value").toString(),
                 QStringLiteral("空闲"));
        QCOMPARE(NodeInfo::rows(make("config", "c", {}))[1].toMap().value("value").toString(),
                 QStringLiteral("生成配置"));
    }

    void theInformationDialogNamesStatusesInChinese_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unset") << QString() << QStringLiteral("空闲");
        QTest::newRow("idle") << QStringLiteral("idle") << QStringLiteral("空闲");
        QTest::newRow("loading") << QStringLiteral("loading") << QStringLiteral("生成中");
        QTest::newRow("success") << QStringLiteral("success") << QStringLiteral("已完成");
        QTest::newRow("error") << QStringLiteral("error") << QStringLiteral("失败");
        // A status the dialog has no word for is shown as it was stored, so nothing is hidden or
        // mislabelled.
        QTest::newRow("unknown") << QStringLiteral("paused") << QStringLiteral("paused");
    }

    void theInformationDialogNamesStatusesInChinese() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // A null string means the status key is left out altogether, which is a different case
        // from a key holding an empty string.
        const QJsonObject metadata =
            stored.isNull() ? QJsonObject() : QJsonObject{{"status", stored}};
        const QVariantList rows = NodeInfo::rows(make("text", "t", {0, 0, 340, 240}, metadata));
        QCOMPARE(rows[4].toMap().value("value").toString(), shown);
    }

    void fontSizeStepsByTwoBetweenTenAndThirtyTwo_data() {
        QTest::addColumn<double>("current");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("size");
        // 0 stands for no stored size, and the step is then counted from 14: up to 16, or down to
        // 12 in the next row.
        QTest::newRow("unset grows from 14") << 0.0 << 1 << 16;
        QTest::newRow("unset shrinks from 14") << 0.0 << -1 << 12;
        QTest::newRow("stops at 10") << 10.0 << -1 << 10;
        // A full step would give 9, so the result is held at the lower limit of 10; in the same
        // way 31 + 2 = 33 is held at 32.
        QTest::newRow("11 goes to 10") << 11.0 << -1 << 10;
        QTest::newRow("stops at 32") << 32.0 << 1 << 32;
        QTest::newRow("31 goes to 32") << 31.0 << 1 << 32;
    }
    void fontSizeStepsByTwoBetweenTenAndThirtyTwo() {
        QFETCH(double, current);
        QFETCH(int, direction);
        QFETCH(int, size);
        QCOMPARE(NodeActions::steppedFontSize(current, direction), size);
    }

    void fontSizeAndFreeAspectChangeTheBoard() {
        Board board(
            {make("text", "t", {0, 0, 340, 240}),
             make("image", "p", {0, 100, 400, 400},
                  {{"content", "file:///p"}, {"naturalWidth", 1000}, {"naturalHeight", 500}})});
        // These two actions touch only the board, so no asset store or media library is passed.
        NodeActions actions(board.editor.get(), nullptr, nullptr);
        // The steps run 14, 12, 10 and then stay at 10 for the last two, so the limit also holds
        // when it is reached through the board.
        for (int i = 0; i < 4; ++i)
            actions.stepFontSize("t", -1);
        QCOMPARE(board.node("t").metadata.value("fontSize").toInt(), 10);
        actions.toggleFreeResize("p");
        QVERIFY(board.node("p").metadata.value("freeResize").toBool());
        // Unlocking changes only the flag; the 400 x 400 node keeps its size although the picture
        // is 2:1.
        QCOMPARE(board.node("p").height, 400.0);
        // Locking again follows the picture's 2:1 ratio around the same vertical centre.
        actions.toggleFreeResize("p");
        QVERIFY(!board.node("p").metadata.value("freeResize").toBool());
        QCOMPARE(board.node("p").height, 200.0);
        // The width of 400 is kept and the height becomes 400 * 500 / 1000 = 200. The centre stays
        // at y = 300: 100 + 400 / 2 before, 200 + 200 / 2 after.
        QCOMPARE(board.node("p").position, QPointF(0, 200));
    }

    void copyPromptPutsTheTrimmedPromptOnTheClipboard() {
        Board board({make("image", "p", {0, 0, 340, 240}, {{"content", "x"}, {"prompt", " 猫 "}}),
                     make("image", "q", {400, 0, 340, 240}, {{"content", "x"}})});
        NodeActions actions(board.editor.get(), nullptr, nullptr);
        actions.copyPrompt("p");
        // The clipboard gets the prompt without its surrounding spaces; the spaces in the node's
        // own field are what make this check meaningful.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("猫"));
        QCOMPARE(shownToasts().last(), QStringLiteral("success: 提示词已复制"));
        actions.copyPrompt("q");
        // Having no prompt is reported as a warning and not as an error.
        QCOMPARE(shownToasts().last(), QStringLiteral("warning: 暂无可复制的提示词"));
    }

    void theToolbarFollowsHoverWithAShortGrace() {
        Board board(
            {make("text", "a", {0, 100, 300, 200}), make("text", "b", {400, 100, 300, 200})});
        NodeToolbarController toolbar;
        toolbar.setEditor(board.editor.get());
        board.editor->hoverMove({100, 150});
        QCOMPARE(toolbar.nodeId(), QStringLiteral("a"));
        QVERIFY(toolbar.shown());
        // The bar's bottom centre sits 14 pixels above the middle of the top edge.
        QCOMPARE(toolbar.anchor(), QPointF(150, 86));
        // This point is above the node. The bar stays for the moment, because the pointer has to
        // cross that gap to reach it.
        board.editor->hoverMove({100, 50});
        QCOMPARE(toolbar.nodeId(), QStringLiteral("a"));
        toolbar.toolbarEntered();
        // Twice the hide delay passes with the pointer on the bar. If entering it did not stop the
        // pending hide, the node id would be empty by now.
        QTest::qWait(NodeToolbarController::HideDelayMs * 2);
        QCOMPARE(toolbar.nodeId(), QStringLiteral("a"));
        toolbar.toolbarLeft();
        // Leaving the bar starts the delay again, so the empty id is waited for and not expected
        // at once.
        QTRY_COMPARE(toolbar.nodeId(), QString());
        // Moving straight to another node switches at once.
        QSignalSpy switched(&toolbar, &NodeToolbarController::nodeLeft);
        board.editor->hoverMove({100, 150});
        board.editor->hoverMove({500, 150});
        // No wait comes between the two moves, so the grace period applies to leaving for empty
        // board and not to moving onto another node.
        QCOMPARE(toolbar.nodeId(), QStringLiteral("b"));
        QCOMPARE(switched.size(), 1);
        // Hidden while a node is dragged; hovering the selected node shows it again.
        board.press({500, 150});
        QVERIFY(!toolbar.shown());
        board.release({500, 150});
        QVERIFY(toolbar.shown());
        // The pointer leaves and returns without any wait between, inside the grace period, and
        // the bar must still belong to "b".
        board.editor->hoverMove({100, 50});
        board.editor->hoverMove({500, 150});
        QCOMPARE(toolbar.nodeId(), QStringLiteral("b"));
    }

    void withoutHoverTheToolbarRestsOnTheOneSelectedNode() {
        Board board(
            {make("text", "a", {0, 100, 300, 200}), make("text", "b", {400, 100, 300, 200})});
        NodeToolbarController toolbar;
        toolbar.setEditor(board.editor.get());
        QSignalSpy focus(board.editor.get(), &CanvasEditor::toolbarFocusRequested);
        // Tab asks for the toolbar only with exactly one node selected.
        QVERIFY(!board.editor->handleKey(Qt::Key_Tab, Qt::NoModifier, nullptr));
        board.editor->setSelection({"a"});
        QCOMPARE(toolbar.nodeId(), QStringLiteral("a"));
        QVERIFY(board.editor->handleKey(Qt::Key_Tab, Qt::NoModifier, nullptr));
        QCOMPARE(focus.size(), 1);
        // The signal carries the node's id, so a listener knows which node's toolbar should take
        // the focus.
        QCOMPARE(focus.constFirst().constFirst().toString(), QStringLiteral("a"));
        // Hover wins, and leaving brings the bar back to the selected node after the grace.
        board.editor->hoverMove({500, 150});
        QCOMPARE(toolbar.nodeId(), QStringLiteral("b"));
        board.editor->hoverMove({500, 50});
        // The bar does not jump back when the pointer leaves: "b" holds it through the grace, and
        // only then does the next line see the selected node "a".
        QCOMPARE(toolbar.nodeId(), QStringLiteral("b"));
        QTRY_COMPARE(toolbar.nodeId(), QStringLiteral("a"));
        board.editor->setSelection({"a", "b"});
        // Two selected nodes leave no single one to rest on, so the bar goes away; the check waits
        // because this may take the hide delay.
        QTRY_COMPARE(toolbar.nodeId(), QString());
        QVERIFY(!board.editor->handleKey(Qt::Key_Tab, Qt::NoModifier, nullptr));
        board.editor->setSelection({"b"});
        // Going back to one selected node brings the bar up at once, without hover and without a
        // delay.
        QCOMPARE(toolbar.nodeId(), QStringLiteral("b"));
    }
};

// QTEST_MAIN defines main(), so each of these test files builds as its own program. It also
// creates the application object that the clipboard and the timers used above depend on.
QTEST_MAIN(NodeToolbarTest)
#include "tst_node_toolbar.moc"
