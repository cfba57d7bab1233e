/*
 * Shows three settings panels in a real window and checks what they display, what they ask for
 * when clicked, and that their controls have accessible names. Configurations enter as page
 * properties; a panel's request goes through the page's record() into its changes list, which the
 * tests read back. init() builds a fresh window before each test and cleanup() destroys it, then
 * fails the test if a warning was logged meanwhile. The last three tests call the option models
 * and the submit cooldown directly, without using the page.
 */
#include "AiConfig.h"
#include "ImageSettingsModel.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "ManualClock.h"
#include "Theme.h"
#include "VideoCooldownStore.h"
#include "VideoSettingsModel.h"
#include "VideoSubmitCooldown.h"

#include <QAccessible>
#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// The QML modules are linked in statically. Without these references the linker may drop the
// plugins, and the imports in the page would fail.
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)
Q_IMPORT_QML_PLUGIN(Yunque_GenerationPlugin)

namespace {

// Filled by collectMessages(), emptied by init() and checked by cleanup(). It is global because a
// Qt message handler is a plain function without an object.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Records warnings and worse, since QML reports binding errors as warnings and carries on.
// Messages of every type are passed on, so the usual test output stays complete.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
    g_previousHandler(type, context, message);
}

// The three panels side by side: images, a Seedance model, another video model.
const QByteArray kPage = R"(
import QtQuick
import Yunque.Ui as Ui
import Yunque.Generation

Rectangle {
    property var imageConfig: ({})
    property var seedanceConfig: ({})
    property var otherConfig: ({})
    property var changes: []

    color: Ui.Theme.windowBackground
    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 32

    function record(panel, field, value) { changes = changes.concat([panel + ":" + field + "=" + value]) }

    Row {
        id: row
        x: 16
        y: 16
        spacing: 16
        ImageSettingsPanel {
            objectName: "imagePanel"
            config: imageConfig
            onChangeRequested: (field, value) => record("image", field, value)
        }
        VideoSettingsPanel {
            objectName: "seedancePanel"
            config: seedanceConfig
            onChangeRequested: (field, value) => record("seedance", field, value)
        }
        VideoSettingsPanel {
            objectName: "otherPanel"
            showTitle: false
            config: otherConfig
            onChangeRequested: (field, value) => record("other", field, value)
        }
    }
}
)";

// The page's properties are plain QML values, so a configuration crosses over as a map with the
// same keys as its JSON form.
QVariantMap configMap(const AiConfig &config) {
    return config.toJson(false).toVariantMap();
}

// Control types are compared by class name through the meta-object, which needs none of Qt's
// private headers.
bool isInteractive(QQuickItem *item) {
    return item->activeFocusOnTab() || item->inherits("QQuickAbstractButton") ||
           item->inherits("QQuickTextInput") || item->inherits("QQuickSlider");
}

// Walks the visual tree and lists controls a screen reader could not announce. It also descends
// into the controls themselves, as these may contain further ones.
void collectUnnamed(QQuickItem *root, QStringList &unnamed) {
    for (QQuickItem *child : root->childItems()) {
        // A hidden or zero-width item is skipped together with everything below it.
        if (!child->isVisible() || child->width() <= 0)
            continue;
        if (isInteractive(child)) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
            // A control without an accessibility interface counts as unnamed too.
            if (!iface || iface->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(child->metaObject()->className()) + " " +
                               child->objectName();
        }
        collectUnnamed(child, unnamed);
    }
}

} // namespace

// The image and video parameter panels as a user meets them, their option rules, and the video
// submit cooldown's countdown.
class SettingsPanelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The graphics backend has to be chosen before the first window exists. Software rendering
        // lets the tests run without a GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        g_previousHandler = qInstallMessageHandler(collectMessages);
    }

    // The configurations are set after the page is created, so the panels first run with empty
    // objects and must do so without warnings. The window is resized last, once the content has a
    // size to fit.
    void init() {
        g_messages.clear();
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        // The view is the component's parent, so both are released together by m_view.reset().
        auto *component = new QQmlComponent(m_view->engine(), m_view.get());
        // The page text comes from memory; the URL just gives it a base address and a name in
        // error messages.
        component->setData(kPage, QUrl(QStringLiteral("qrc:/test/PanelsPage.qml")));
        QObject *root = component->create();
        QVERIFY2(root, qPrintable(component->errorString()));
        m_view->setContent(component->url(), component, root);

        // The three setups differ in how the size is stored: a ratio for images, and pixels for
        // both video panels. The third also uses "low" as its quality, which its panel has to show
        // as 480.
        AiConfig image = AiDefaults::config();
        image.size = "16:9";
        image.count = "3";
        AiConfig seedance = AiDefaults::config();
        seedance.size = "1280x720";
        AiConfig other = AiDefaults::config();
        other.videoModel = "kling-v2";
        other.size = "1792x1024";
        other.vquality = "low";
        root->setProperty("imageConfig", configMap(image));
        root->setProperty("seedanceConfig", configMap(seedance));
        root->setProperty("otherConfig", configMap(other));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTest::qWait(50);
        // Clicks go to window coordinates, so the window must be large enough to contain all three
        // panels.
        m_view->resize(int(m_view->rootObject()->implicitWidth()),
                       int(m_view->rootObject()->implicitHeight()));
        QTest::qWait(50);
    }

    void cleanup() {
        // The window goes first, so that warnings logged during its destruction are still counted
        // below.
        m_view.reset();
        QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    }

    void looksRightAndNamesEveryControl_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void looksRightAndNamesEveryControl() {
        QFETCH(QString, mode);
        Theme::instance()->setMode(mode);
        QTest::qWait(50);
        // Pictures are saved on request for viewing by eye. The test compares no pixels.
        const QString folder = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(m_view->grabWindow().save(folder + "/settings-panels-" + mode + ".png"));
        }
        QStringList unnamed;
        collectUnnamed(m_view->rootObject(), unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    }

    // A panel reports a wish and does not change its own configuration. The page records the wish
    // without writing it back, so the size is still 16:9 after the click on 9:16. That is why the
    // width reads 1280 and the custom button asks for 1280x720.
    void imagePanelReportsChoices() {
        QQuickItem *ratio = findIn("imagePanel", "ratio-9:16");
        QVERIFY(ratio);
        QVERIFY(findIn("imagePanel", "ratio-16:9")->property("selected").toBool());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, center(ratio));
        QCOMPARE(changes().last(), "image:size=9:16");

        // Inputs are off while the size is a ratio; they show the ratio's pixel size.
        QQuickItem *width = find("widthField");
        QVERIFY(!width->isEnabled());
        QCOMPARE(width->property("value").toInt(), 1280);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, center(find("customSizeButton")));
        QCOMPARE(changes().last(), "image:size=1280x720");
    }

    // A Seedance panel offers ratios with their pixel size, so the stored 1280x720 appears as
    // 16:9. The other video panel offers pixel presets instead.
    void seedancePanelShowsPixelsAndFixesTheOnlyDuration() {
        QQuickItem *ratio = findIn("seedancePanel", "ratio-21:9");
        QVERIFY(ratio);
        QCOMPARE(ratio->property("detail").toString(), "1470x630");
        QVERIFY(findIn("seedancePanel", "ratio-16:9")->property("selected").toBool());
        QVERIFY(findIn("otherPanel", "quality-480")->property("selected").toBool());
        QVERIFY(findIn("otherPanel", "preset-1792x1024")->property("selected").toBool());

        AiConfig seedance = AiDefaults::config();
        // The entry -1 is not offered as a choice, which leaves 5 as the single duration. The
        // panel then requests it without a click.
        seedance.videoParamSchemas = {
            {"rada-seedance-2-fast", QJsonObject{{"durations", QJsonArray{-1, 5}}}}};
        m_view->rootObject()->setProperty("seedanceConfig", configMap(seedance));
        // The request may arrive after a turn of the event loop, hence the retrying comparison.
        // value() returns an empty text while the list is empty, where last() would assert.
        QTRY_COMPARE(changes().value(changes().size() - 1), "seedance:videoSeconds=5");
    }

    void imageOptionsAndCustomSize() {
        ImageSettingsModel model;
        AiConfig config = AiDefaults::config();
        config.imageParamSchemas = {
            {"rada-gpt-i2i", QJsonObject{{"qualities", QJsonArray{"high", "ultra"}},
                                         {"ratios", QJsonArray{"4:3", "2:3"}},
                                         {"outputFormats", QJsonArray{"webp"}}}}};
        config.size = "1000x700";
        model.setConfig(configMap(config));
        // Known qualities are translated, while "ultra" has no translation and is shown as
        // written.
        QCOMPARE(labels(model.qualityOptions()), QStringList({"高", "ultra"}));
        QCOMPARE(labels(model.formatOptions()), QStringList({"WEBP"}));
        QCOMPARE(model.ratioOptions().at(1).toMap().value("shape").toString(), "portrait");
        // 1000x700 is about 1.43 to 1 and matches no offered ratio exactly. A ratio is still
        // reported, and customSize() tells that the size was entered freely.
        QCOMPARE(model.currentRatio(), "4:3");
        QVERIFY(model.customSize());
        // The unreadable height gives way to the current 700, then both sides move to multiples of
        // 16: 63 * 16 = 1008 and 44 * 16 = 704.
        QCOMPARE(model.customSizeValue("1000.9", "abc", true), "1008x704");
        // Without alignment 1000 stays as it is, and a negative height is raised to 1.
        QCOMPARE(model.customSizeValue("1000", "-5", false), "1000x1");
        QCOMPARE(model.summary(), "自动 · 1000x700 · 1 张");
    }

    void videoOptionsForOtherModels() {
        VideoSettingsModel model;
        AiConfig config = AiDefaults::config();
        config.videoModel = "kling-v2";
        config.size = "auto";
        config.videoParamSchemas = {
            {"kling-v2", QJsonObject{{"resolutions", QJsonArray{"1080p", "720p"}},
                                     {"durations", QJsonArray{-1, 5, 10}}}}};
        model.setConfig(configMap(config));
        QVERIFY(!model.seedance());
        QCOMPARE(labels(model.qualityOptions()), QStringList({"1080p", "720p"}));
        // The entry -1 gets no label, and the upper limit below is the largest listed duration.
        QCOMPARE(labels(model.secondsOptions()), QStringList({"5s", "10s"}));
        QCOMPARE(model.maxSeconds(), 10);
        QCOMPARE(model.currentSize(), "auto");
        QCOMPARE(model.sizeValue("abc", "800.5"), "1280x800");
        // The summary shows the configured 6 seconds although the schema lists 5 and 10; it is not
        // adjusted to the offered choices.
        QCOMPARE(model.summary(), "720p · 自适应 · 6s");
    }

    // The hand-driven clock lets a minute pass without waiting. Locals are destroyed in reverse
    // order, so the cooldown goes before the store, clock and database it refers to.
    void cooldownCountsDown() {
        QTemporaryDir dir;
        auto store = KeyValueStore::open(dir.filePath("settings.sqlite")).takeValue();
        KeyValueStateStorage storage(store.get());
        ManualClock clock;
        VideoCooldownStore cooldowns(&storage, clock);
        VideoSubmitCooldown cooldown(&cooldowns, nullptr);
        QVERIFY(!cooldown.cooling());
        cooldowns.markVideoSubmitted();
        QVERIFY(cooldown.cooling());
        QCOMPARE(cooldown.remainingSec(), 60);
        QCOMPARE(cooldown.waitText(), "请等待 60s 后再提交视频");
        clock.advance(1500);
        QCOMPARE(cooldown.remainingMs(), 58500);
        // 60000 - 1500 leaves 58500 ms, and 58.5 is rounded up to 59, so the display does not
        // reach zero while the wait is still on.
        QCOMPARE(cooldown.remainingSec(), 59);
        clock.advance(58500);
        QVERIFY(!cooldown.cooling());
        // The ticking has to stop with the countdown, or an idle program would keep waking up.
        QCOMPARE(clock.activeTimers(), 0);
    }

private:
    // Repeater delegates are items of the row, not QObject children: walk the item tree.
    static QQuickItem *findItem(QQuickItem *root, const QString &name) {
        // The search is depth-first and returns the first match in child order; the root itself is
        // not tested.
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *find(const char *name) const {
        return findItem(m_view->rootObject(), QString::fromLatin1(name));
    }
    // Panels share item names such as "ratio-16:9", so the search must start inside the right one.
    // The panel has to exist on the page.
    QQuickItem *findIn(const char *panel, const char *name) const {
        return findItem(find(panel), QString::fromLatin1(name));
    }
    QPoint center(QQuickItem *item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    QStringList changes() const { return m_view->rootObject()->property("changes").toStringList(); }
    static QStringList labels(const QVariantList &options) {
        QStringList result;
        for (const QVariant &option : options)
            result.append(option.toMap().value("label").toString());
        return result;
    }

    // Rebuilt by init() for each test, so item pointers taken from it are valid within one test.
    std::unique_ptr<QQuickView> m_view;
};

// As the test class is defined in this .cpp file, its moc output is included right after the
// generated main().
QTEST_MAIN(SettingsPanelsTest)
#include "tst_settings_panels.moc"
