/*
 * Exercises the asset page, its dialogs and the picker in a small window built from inline QML,
 * over a real store from AssetFixture. Tests act by clicking items, calling the page's controllers
 * or invoking dialog methods, then check both the QML properties and the store. The slots build on
 * each other: the library starts empty, mixedCards fills it, addDialogWithPreview adds the picture
 * that detailsDrawer opens and deleteAsksFirst removes, and picker uses the text from mixedCards.
 */
#include "../common/QuickItems.h"
#include "AssetEditorController.h"
#include "AssetFixture.h"
#include "AssetListController.h"
#include "KeyValueStateStorage.h"
#include "ThemeStore.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Yunque_AppPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_ShellPlugin)

namespace {

// The page as the router shows it, with a picker beside it and the toasts on top.
const QByteArray WindowQml = R"(
import QtQuick
import QtQuick.Window
import Yunque.Ui as Ui
import Yunque.Library

Window {
    width: 1400
    height: 900
    visible: true
    color: Ui.Theme.windowBackground

    AssetsPage { anchors.fill: parent }
    AssetPickerModal { objectName: "picker" }
    Ui.ToastHost {}
}
)";
} // namespace

// The asset page as a user meets it: empty, a page of mixed cards, the add dialog with its
// preview, the details drawer and the picker.
class AssetsPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AssetFixture> m_f;
    std::unique_ptr<KeyValueStateStorage> m_settings;
    std::unique_ptr<ThemeStore> m_theme;
    // The window is created from a component, so the test owns it and not the engine. It is
    // declared after the engine to be destroyed before it, since QML objects must not outlive
    // their engine.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // Two lookups are needed: item() walks the visual tree, while object() follows QObject
    // parentage and so also finds dialogs and drawers, which are not items themselves.
    QQuickItem *item(const QString &name) { return findItem(m_window->contentItem(), name); }
    QObject *object(const QString &name) { return m_window->findChild<QObject *>(name); }
    // Read from the page on each call, so the page has to exist already; a missing item would be
    // dereferenced.
    AssetListController *controller() {
        return item("assetsPage")->property("controller").value<AssetListController *>();
    }
    AssetEditorController *editor() {
        return object("editorDialog")->property("editor").value<AssetEditorController *>();
    }
    void click(QQuickItem *target) {
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, settledCentre(target));
    }
    void saveScreenshot(const QString &name) {
        const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Stores a real PNG first and then uses its cached address both as cover and as data, so the
    // card has a picture to load. The byte count is a fixed figure that does not follow the size.
    QString addPicture(const QString &title, QSize size, QColor colour, const QStringList &tags) {
        const QString key = m_f->media.storeImage(MediaFixture::png(size, colour));
        const QString address = m_f->media.media->pictures().cachedAddress(key);
        AssetRecord asset;
        asset.kind = "image";
        asset.title = title;
        asset.coverUrl = address;
        asset.tags = tags;
        asset.source = "手动添加";
        asset.metadata = {{"source", "manual"}};
        asset.data = {{"dataUrl", address},      {"storageKey", key}, {"width", size.width()},
                      {"height", size.height()}, {"bytes", 182044},   {"mimeType", "image/png"}};
        return m_f->store->addAsset(asset);
    }

private slots:
    void initTestCase() {
        qInstallMessageHandler(collectQmlProblems);
        m_f = std::make_unique<AssetFixture>();
        m_settings = std::make_unique<KeyValueStateStorage>(m_f->media.keyValues.get());
        m_theme = std::make_unique<ThemeStore>(m_settings.get());
        // The store loads asynchronously; waiting here means the page starts from a loaded store,
        // so the empty state really means no assets.
        QTRY_VERIFY(m_f->store->hydrated());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_engine->addImportPath("qrc:/");
        // The component may go out of scope once create() has returned, as the window does not
        // depend on it. If creation fails, the null window is reported with the component's own
        // error text.
        QQmlComponent component(m_engine.get());
        component.setData(WindowQml, QUrl("qrc:/tst_assets_page/Window.qml"));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString() + qmlProblems().join('\n')));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Takes the QML down in the order it needs, window before engine, while the store and settings
    // it uses are still alive.
    void cleanupTestCase() {
        m_window.reset();
        m_engine.reset();
    }

    void cleanup() {
        // Taking the list and emptying it in one step keeps a problem from being reported again
        // after the next slot. It has to come before the check, which returns on failure.
        const QStringList problems = std::exchange(qmlProblems(), {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // Must stay the first test, before any slot adds an asset.
    void emptyLibrary() {
        QTRY_VERIFY(item("emptyState")->isVisible());
        QCOMPARE(item("emptyState")->property("title").toString(), QStringLiteral("没有找到素材"));
        QVERIFY(!item("pager")->isVisible());
        QVERIFY(item("addButton")->isEnabled());
        saveScreenshot("assets-empty");

        // The empty state offers its action: "新增素材" opens the add dialog.
        QCOMPARE(item("emptyAddButton")->property("text").toString(), QStringLiteral("新增素材"));
        click(item("emptyAddButton"));
        QTRY_VERIFY(object("editorDialog")->property("opened").toBool());
        QCOMPARE(object("editorDialog")->property("title").toString(), QStringLiteral("新增素材"));
        QMetaObject::invokeMethod(object("editorDialog"), "close");
        // visible turns false only when the closing animation is over, whereas opened drops as
        // soon as it starts. Waiting for it keeps the dialog's overlay from catching the next
        // slot's clicks.
        QTRY_VERIFY(!object("editorDialog")->property("visible").toBool());
    }

    void mixedCards() {
        addPicture("夏日海报", {1200, 800}, QColor("#e07a5f"), {"海报", "夏季", "促销", "红色"});
        AssetRecord text;
        text.kind = "text";
        text.title = "赛博朋克提示词";
        text.source = "提示词库";
        text.data = {{"content", "霓虹灯下的雨夜街道"}};
        m_f->store->addAsset(text);
        AssetRecord video;
        video.kind = "video";
        video.title = "开场动画";
        video.source = "视频工作台";
        video.tags = {"片头"};
        video.data = {{"url", "https://service.test/uploads/v.mp4"},
                      {"width", 1280},
                      {"height", 720},
                      {"bytes", 5242880},
                      {"mimeType", "video/mp4"}};
        m_f->store->addAsset(video);
        AssetRecord audio;
        audio.kind = "audio";
        audio.title = "背景音乐";
        audio.data = {{"url", "https://service.test/uploads/a.mp3"},
                      {"bytes", 3145728},
                      {"mimeType", "audio/mpeg"}};
        m_f->store->addAsset(audio);
        addPicture("产品白底图", {800, 800}, QColor("#3d405b"), {});
        QTRY_VERIFY(item("cardGrid")->isVisible());
        QCOMPARE(controller()->total(), 4);
        QTRY_VERIFY(item("pager")->isVisible());
        QCOMPARE(item("pageText")->property("text").toString(), QStringLiteral("1 / 1"));
        QTest::qWait(300);
        saveScreenshot("assets-cards");

        QQuickItem *search = item("searchField");
        // No title, tag or source contains "PNG", so the two hits are the pictures, whose mimeType
        // is "image/png": the search looks further than the visible names. Clearing the text lets
        // the type filter be counted alone.
        search->setProperty("text", "PNG");
        QCOMPARE(controller()->total(), 2);
        search->setProperty("text", "");
        click(item("type-audio"));
        QCOMPARE(controller()->type(), QStringLiteral("audio"));
        QCOMPARE(controller()->total(), 1);
        QVERIFY(item("type-audio")->property("checked").toBool());
        QVERIFY(!item("type-all")->property("checked").toBool());
        // Back to all types, because the controller keeps its filter for the slots that follow.
        click(item("type-all"));
        QVERIFY(item("type-all")->property("checked").toBool());
    }

    void addDialogWithPreview() {
        click(item("addButton"));
        // The item may not exist until the dialog has been built, so the null check comes first on
        // every poll.
        QTRY_VERIFY(item("previewBox") && item("previewBox")->isVisible());
        QCOMPARE(object("editorDialog")->property("title").toString(), QStringLiteral("新增素材"));
        QCOMPARE(item("statusText")->property("text").toString(), QStringLiteral("未选择文件"));
        // Hands the file to the editor directly, as a native file dialog cannot be driven from
        // here.
        editor()->chooseFiles(
            {m_f->file("城市夜景.png", MediaFixture::png({960, 540}, QColor("#81b29a")))});
        QTRY_VERIFY(editor()->hasFile());
        editor()->addTags("夜景，城市");
        QTRY_VERIFY(item("previewImage")->isVisible());
        // The test sets no title: it comes from the file name, "城市夜景.png" without its suffix.
        QCOMPARE(item("previewTitle")->property("text").toString(), QStringLiteral("城市夜景"));
        QTest::qWait(400);
        saveScreenshot("assets-add-dialog");
        click(item("saveButton"));
        QTRY_VERIFY(!object("editorDialog")->property("visible").toBool());
        // A new asset goes to the front of the list, which is why the next two slots take first()
        // to mean this picture.
        QCOMPARE(m_f->store->assets()->first().title, QStringLiteral("城市夜景"));
    }

    void detailsDrawer() {
        const QString id = m_f->store->assets()->first().id;
        QQuickItem *card = item("card-" + id);
        QVERIFY(card);
        // Searched within the card, since the button name is not unique to one card.
        click(findItem(card, "viewButton"));
        QTRY_VERIFY(item("detailsTitle") && item("detailsTitle")->isVisible());
        QCOMPARE(item("detailsTitle")->property("text").toString(), QStringLiteral("城市夜景"));
        QCOMPARE(item("detailsActionButton")->property("text").toString(),
                 QStringLiteral("下载图片"));
        QTRY_COMPARE(object("detailsDrawer")->property("position").toDouble(), 1.0);
        QTest::qWait(300);
        saveScreenshot("assets-details");

        click(item("zoomCoverArea"));
        QTRY_VERIFY(object("imagePreviewDialog")->property("opened").toBool());
        QQuickItem *picture = item("zoomImage");
        // The width is 0 until the picture is laid out, so the baseline is read only afterwards.
        // One step multiplies it by 1.25: a fitted width of 800 would become 1000.
        QTRY_VERIFY(picture->width() > 0);
        const qreal fitted = picture->width();
        click(item("zoomInButton"));
        QTRY_COMPARE(picture->width(), fitted * 1.25);
        saveScreenshot("assets-zoom");
        QMetaObject::invokeMethod(object("imagePreviewDialog"), "close");
        QTRY_VERIFY(!object("imagePreviewDialog")->property("visible").toBool());

        QString videoId;
        for (const AssetRecord &asset : *m_f->store->assets()) {
            if (asset.kind == "video")
                videoId = asset.id;
        }
        // Opens another asset while the drawer is still showing the picture, so the action text
        // and play button have to follow the new kind.
        controller()->openDetails(videoId);
        QTRY_COMPARE(item("detailsActionButton")->property("text").toString(),
                     QStringLiteral("下载视频"));
        QTRY_VERIFY(item("playButton") && item("playButton")->isVisible());
        QTest::qWait(300);
        saveScreenshot("assets-details-video");
        QMetaObject::invokeMethod(object("detailsDrawer"), "close");
        QTRY_VERIFY(!object("detailsDrawer")->property("visible").toBool());
    }

    void deleteAsksFirst() {
        // A copy, because the id and title are needed after the record has left the store.
        const AssetRecord first = m_f->store->assets()->first();
        click(findItem(item("card-" + first.id), "deleteButton"));
        QTRY_VERIFY(object("deleteConfirmDialog")->property("visible").toBool());
        QCOMPARE(object("deleteConfirmDialog")->property("text").toString(),
                 "确定删除「" + first.title + "」吗？删除后会从我的素材中移除。");
        QMetaObject::invokeMethod(object("deleteConfirmDialog"), "accept");
        QTRY_VERIFY(!m_f->store->asset(first.id));
    }

    void picker() {
        QObject *picker = object("picker");
        // insert is declared in QML, so there is no C++ member to point at and the spy has to use
        // the signal's text signature.
        QSignalSpy inserted(picker, SIGNAL(insert(QVariant)));
        QMetaObject::invokeMethod(picker, "open");
        QTRY_VERIFY(item("pickerGrid") && item("pickerGrid")->isVisible());
        QTRY_COMPARE(item("pickerGrid")->property("count").toInt(), 4);
        QTest::qWait(300);
        saveScreenshot("assets-picker");
        // If no text asset were left, the empty id would match no card and click() would fail on
        // the null item.
        const QString textId = [this] {
            for (const AssetRecord &asset : *m_f->store->assets())
                if (asset.kind == "text")
                    return asset.id;
            return QString();
        }();
        click(item("pickerCard-" + textId));
        // One click inserts once and without delay, and the payload carries the content stored in
        // mixedCards, not just the id.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted[0][0].toMap()["content"].toString(),
                 QStringLiteral("霓虹灯下的雨夜街道"));
        QMetaObject::invokeMethod(picker, "close");
    }
};

QTEST_MAIN(AssetsPageTest)
#include "tst_assets_page.moc"
