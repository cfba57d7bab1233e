/*
 * Opens the QML gallery page in a real window, drives it with synthetic mouse and keyboard input,
 * and checks what a sighted, keyboard or screen reader user would get. Each test starts from a
 * page freshly built in dark mode with no toasts, and fails in cleanup if a warning was logged
 * meanwhile. Controls are looked up by objectName and read through their properties, because the
 * types exist only in QML. The Theme and ToastService singletons and the global message list
 * outlive the page, so they are reset around every test.
 */
#include "Theme.h"
#include "ToastService.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Refers to the statically linked plugin of the QML module so that the linker keeps it; otherwise
// `import Yunque.Ui` would find no types. The macro has to stay outside the namespace.
Q_IMPORT_QML_PLUGIN(Yunque_UiPlugin)

namespace {

// Global because a Qt message handler is a plain function pointer and cannot carry an object.
// showGallery() empties the list and cleanup() requires it to be empty.
QStringList g_messages;
// Set once by initTestCase() and called without a null check, so collectMessages() must only be
// installed there.
QtMessageHandler g_previousHandler = nullptr;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // Warnings and anything more severe are kept for cleanup(); debug and info output never fails
    // a test. Every message is still passed on, so the log stays complete.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_messages << message;
    g_previousHandler(type, context, message);
}

bool isInteractive(QQuickItem *item) {
    // The Qt Quick classes are matched by name because their C++ headers are private. The focus
    // flag catches controls built from plain items.
    return item->activeFocusOnTab() || item->inherits("QQuickAbstractButton") ||
           item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit") ||
           item->inherits("QQuickSlider");
}

bool isEffectivelyVisible(QQuickItem *item) {
    // isVisible() already covers hidden ancestors, but opacity is the item's own. collectUnnamed()
    // makes up for that by skipping the whole subtree of an item that fails here.
    return item->isVisible() && item->opacity() > 0 && item->width() > 0 && item->height() > 0;
}

// Lists every visible interactive item under `root` that a screen reader could not name.
void collectUnnamed(QQuickItem *root, QStringList &unnamed, int &checked) {
    for (QQuickItem *child : root->childItems()) {
        if (!isEffectivelyVisible(child))
            continue;
        if (isInteractive(child)) {
            // Counted so that callers can tell "everything is named" from "nothing was found".
            ++checked;
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
            // An item without an accessible interface falls back to an empty name and NoRole, and
            // so is reported like an unnamed one. Client is a generic role that does not tell the
            // user what kind of control this is.
            const QString name = iface ? iface->text(QAccessible::Name) : QString();
            const QAccessible::Role role = iface ? iface->role() : QAccessible::NoRole;
            if (name.trimmed().isEmpty() || role == QAccessible::NoRole ||
                role == QAccessible::Client) {
                unnamed << QStringLiteral("%1 (%2) role %3")
                               .arg(QString::fromLatin1(child->metaObject()->className()),
                                    child->objectName())
                               .arg(int(role));
            }
        }
        // Descends into interactive items as well, since a field can hold a button of its own.
        collectUnnamed(child, unnamed, checked);
    }
}

bool isInside(QQuickItem *item, QQuickItem *ancestor) {
    // Starts at the item itself, so an item counts as inside itself; a null item gives false.
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

} // namespace

// The slots run in the order declared, with init() and cleanup() around each one and around each
// data row.
class GalleryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void loadsWithoutWarnings_data();
    void loadsWithoutWarnings();
    void flippingTheThemeLive();
    void everyInteractiveControlHasAnAccessibleName();
    void escapeClosesDialogsAndDrawers_data();
    void escapeClosesDialogsAndDrawers();
    void tabStaysInsideAnOpenDialog();
    void enterOnConfirmDialog_data();
    void enterOnConfirmDialog();
    void segmentedChoiceFollowsArrowKeys();
    void selectByKeyboard();
    void numberFieldClampsTypedText();
    void textAreaGrowsThenScrolls();
    void toastsAreAnnouncedAsAlerts();
    void toolTipsStayInsideTheWindow_data();
    void toolTipsStayInsideTheWindow();
    void buttonTipsAndSpinnersAppearWhenNeeded_data();
    void buttonTipsAndSpinnersAppearWhenNeeded();

private:
    QQuickItem *find(const char *objectName) const;
    QObject *findPopup(const char *objectName) const;
    void openAndWait(QObject *popup);
    void showGallery();

    // Owns the window, the QML engine and the page. Resetting it destroys them all, so pointers
    // from find() and findPopup() are valid only until the next showGallery() or cleanup().
    std::unique_ptr<QQuickView> m_view;
};

void GalleryTest::initTestCase() {
    // Must come before the first Quick window exists, as the graphics API cannot be changed
    // afterwards. Software rendering lets the tests run without a GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    g_previousHandler = qInstallMessageHandler(collectMessages);
}

void GalleryTest::init() {
    // Set before the page is built, so that no colour transition from another mode is running when
    // the test starts.
    Theme::instance()->setMode(QStringLiteral("dark"));
    ToastService::instance()->clear();
    showGallery();
}

void GalleryTest::showGallery() {
    // The old page goes first and the list is emptied after it, so messages from its teardown are
    // not charged to the new page.
    m_view.reset();
    g_messages.clear();
    m_view = std::make_unique<QQuickView>();
    // Needed before setSource(), which resolves the page's imports while loading.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Yunque/Ui/Gallery.qml")));
    QVERIFY2(m_view->status() == QQuickView::Ready, qPrintable(g_messages.join('\n')));
    m_view->resize(1200, 900);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // Flows and columns settle their size on the first polish; then show the whole page.
    QTest::qWait(50);
    // The window becomes as tall as the page, so that controls far down lie inside it and can be
    // clicked. The width stays at 1200 to keep the layout from wrapping anew.
    m_view->resize(1200, int(m_view->rootObject()->implicitHeight()));
    QTest::qWait(50);
}

void GalleryTest::cleanup() {
    // Destroyed before the list is checked, so that warnings raised while the page is torn down
    // also fail the test.
    m_view.reset();
    ToastService::instance()->clear();
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
}

QQuickItem *GalleryTest::find(const char *objectName) const {
    // Gives null when no descendant has the name or when the match is not a visual item; popups
    // are not, which is why findPopup() exists.
    return m_view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

void GalleryTest::toolTipsStayInsideTheWindow_data() {
    QTest::addColumn<QString>("corner");
    QTest::newRow("top left") << "top left";
    QTest::newRow("top right") << "top right";
    QTest::newRow("bottom right") << "bottom right";
    // The value "right" picks the middle of the edge; any value the test does not list falls
    // through to the bottom right corner.
    QTest::newRow("middle of the right edge") << "right";
}

// A control at any edge of the window shows its tip inside the window and clear of its edge,
// with its background, and never over the control itself (a tip with no room above goes
// below).
void GalleryTest::toolTipsStayInsideTheWindow() {
    QFETCH(QString, corner);
    // Uses the view's engine so that the button shares its import path and singletons.
    QQmlComponent component(m_view->engine());
    component.setData(R"(
        import QtQuick
        import Yunque.Ui
        Button {
            text: "边上的按钮"
            ToolTip {
                objectName: "edgeTip"
                text: "一段稍长的提示文字，用来检查窗口边缘"
                visible: true
                delay: 0
            }
        })",
                      QUrl());
    // The test owns the button and it dies at the end of this function, before cleanup() destroys
    // the engine that created it.
    std::unique_ptr<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(button, qPrintable(component.errorString()));
    // Only the visual parent is set, which puts the button into the window; ownership does not
    // move.
    button->setParentItem(m_view->contentItem());
    const QSizeF window = m_view->size();
    // The button's size is taken off so that it touches the edge: one 100 wide in a window of 1200
    // sits at x = 1100.
    const qreal right = window.width() - button->width();
    const qreal bottom = window.height() - button->height();
    button->setPosition(corner == "top left"    ? QPointF(0, 0)
                        : corner == "top right" ? QPointF(right, 0)
                        : corner == "right"     ? QPointF(right, bottom / 2)
                                                : QPointF(right, bottom));
    QObject *tip = button->findChild<QObject *>("edgeTip");
    QVERIFY(tip);
    // `opened` turns true only when the enter transition has ended, so the geometry read below is
    // final and not a frame of the animation.
    QTRY_VERIFY(tip->property("opened").toBool());
    auto *content = tip->property("contentItem").value<QQuickItem *>();
    auto *background = tip->property("background").value<QQuickItem *>();
    QVERIFY(content && background && background->isVisible());
    QTRY_VERIFY(background->width() > 40);
    // Both rectangles are mapped to the scene, because the tip and the button have different
    // parents and their own coordinates cannot be compared.
    const QRectF tipRect = background->mapRectToScene(background->boundingRect());
    const QRectF buttonRect = button->mapRectToScene(button->boundingRect());
    // Clear of the window's edges, where the frame or the screen would cut it.
    QVERIFY2(QRectF(QPointF(0, 0), window).adjusted(4, 4, -4, -4).contains(tipRect),
             qPrintable(QStringLiteral("%1,%2 %3×%4")
                            .arg(tipRect.x())
                            .arg(tipRect.y())
                            .arg(tipRect.width())
                            .arg(tipRect.height())));
    // Rectangles that merely touch do not intersect, so a tip directly against the button passes.
    QVERIFY(!tipRect.intersects(buttonRect));
    QVERIFY(background->mapRectToScene(background->boundingRect())
                .contains(content->mapRectToScene(content->boundingRect())));
}

void GalleryTest::buttonTipsAndSpinnersAppearWhenNeeded_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("canLoad");
    // hoverEnabled is set explicitly because its default depends on the platform's style hints.
    // The flag tells the test whether the type has a `loading` property to try.
    QTest::newRow("button") << R"(Button { text: "保存"; toolTip: "保存草稿"; hoverEnabled: true })"
                            << true;
    QTest::newRow("icon button")
        << R"(IconButton { iconName: "close"; toolTip: "保存草稿"; hoverEnabled: true })" << false;
}

// Buttons make their tip on the first hover and their spinner only while loading; both still
// show when wanted: the tip above the button with its text, the spinner as a named indicator.
void GalleryTest::buttonTipsAndSpinnersAppearWhenNeeded() {
    QFETCH(QString, source);
    QFETCH(bool, canLoad);
    QQmlComponent component(m_view->engine());
    component.setData(QStringLiteral("import QtQuick\nimport Yunque.Ui\n%1").arg(source).toUtf8(),
                      QUrl());
    std::unique_ptr<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(button, qPrintable(component.errorString()));
    button->setParentItem(m_view->contentItem());
    button->setPosition(QPointF(300, 300));
    // Searches anew on each call, because the tip does not exist until the first hover and a
    // stored pointer would stay null.
    const auto tipOf = [&]() -> QObject * {
        for (QObject *child : button->findChildren<QObject *>()) {
            if (child->inherits("QQuickToolTip"))
                return child;
        }
        return nullptr;
    };
    const auto spinnerShown = [&] {
        for (QQuickItem *child : button->findChildren<QQuickItem *>()) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(child);
            if (child->isVisible() && node && node->role() == QAccessible::Indicator)
                return true;
        }
        return false;
    };
    // The starting point matters: without it, a tip or spinner that is always there would pass the
    // checks below.
    QCOMPARE(tipOf(), nullptr);
    QVERIFY(!spinnerShown());

    // Hover starts with the pointer entering the button from outside it.
    QTest::mouseMove(m_view.get(), QPoint(20, 20));
    QTest::qWait(50);
    QTest::mouseMove(m_view.get(), button->mapToScene(QPointF(button->width() / 2, 8)).toPoint());
    QTRY_VERIFY(button->property("hovered").toBool());
    // The first operand guards the second, as the tip may still be missing on early polls.
    QTRY_VERIFY(tipOf() && tipOf()->property("opened").toBool());
    QCOMPARE(tipOf()->property("text").toString(), QStringLiteral("保存草稿"));
    auto *background = tipOf()->property("background").value<QQuickItem *>();
    QVERIFY(background);
    // The button's top is at y = 300, so the tip's lower edge must come to rest at 300 or less.
    QTRY_VERIFY(background->mapRectToScene(background->boundingRect()).bottom() <=
                button->mapToScene(QPointF(0, 0)).y());
    QTest::mouseMove(m_view.get(), QPoint(20, 20));
    // The tip is hidden but not destroyed when the pointer leaves; this line reads it through
    // tipOf() without a null check.
    QTRY_VERIFY(!tipOf()->property("visible").toBool());

    if (canLoad) {
        button->setProperty("loading", true);
        QTRY_VERIFY(spinnerShown());
        button->setProperty("loading", false);
        QTRY_VERIFY(!spinnerShown());
    }
}

QObject *GalleryTest::findPopup(const char *objectName) const {
    // Looks for a QObject because a popup is not an item in the visual tree; only its content
    // becomes one once open.
    return m_view->rootObject()->findChild<QObject *>(QString::fromLatin1(objectName));
}

void GalleryTest::openAndWait(QObject *popup) {
    // Callers may pass the result of findPopup() directly, since a null popup fails here before it
    // is used.
    QVERIFY(popup);
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    // A popup template has no implicit size of its own; an open one must have a real area.
    QVERIFY(popup->property("width").toReal() > 0);
    QVERIFY(popup->property("height").toReal() > 0);
    QQuickItem *content = popup->property("contentItem").value<QQuickItem *>();
    QVERIFY(content && content->height() > 0);
    // ...and it must end up inside the window (a drawer slides in from outside).
    const QRectF window(QPointF(0, 0), m_view->size());
    // Polled rather than checked once, so that content still moving into place has time to arrive.
    QTRY_VERIFY(window.contains(content->mapRectToScene(content->boundingRect())));
}

void GalleryTest::loadsWithoutWarnings_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("dark") << "dark";
    QTest::newRow("light") << "light";
}

void GalleryTest::loadsWithoutWarnings() {
    QFETCH(QString, mode);
    // Build the page in the mode under test, not by switching a page built in the other one.
    Theme::instance()->setMode(mode);
    showGallery();
    QTest::qWait(700); // let the always-shown tooltip and colour transitions settle
    QObject *toolTip = findPopup("demoToolTip");
    QVERIFY(toolTip && toolTip->property("opened").toBool());
    QVERIFY(toolTip->property("height").toReal() > 10);
    QVERIFY(toolTip->property("width").toReal() > 40);

    // The pictures are for looking at; the test only requires that the first one can be taken and
    // saved. The mode is part of the file name, so the two rows do not overwrite each other.
    const QImage shot = m_view->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QStringLiteral("/tmp/gallery-%1.png").arg(mode)));

    openAndWait(findPopup("dangerConfirm"));
    QTest::qWait(300);
    m_view->grabWindow().save(QStringLiteral("/tmp/gallery-%1-dialog.png").arg(mode));
    QMetaObject::invokeMethod(findPopup("dangerConfirm"), "close");

    openAndWait(findPopup("leftDrawer"));
    ToastService::instance()->success(QStringLiteral("作品已保存"));
    ToastService::instance()->error(QStringLiteral("网络连接失败，请检查网络设置后重试"));
    QTest::qWait(400);
    // Taken with the drawer and both toasts on screen. The check for warnings itself happens in
    // cleanup(), so everything opened in this test is covered by it.
    m_view->grabWindow().save(QStringLiteral("/tmp/gallery-%1-drawer.png").arg(mode));
}

void GalleryTest::flippingTheThemeLive() {
    QQuickItem *themeSwitch = find("themeSwitch");
    QVERIFY(themeSwitch);
    // Mouse events take window coordinates, hence the mapping. The click lands 18 pixels from the
    // left edge of the switch, at half its height.
    const QPointF centre = themeSwitch->mapToScene(QPointF(18, themeSwitch->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    // init() leaves the theme dark, so the first click must give light and the second dark again,
    // with the switch checked.
    QCOMPARE(Theme::instance()->mode(), QStringLiteral("light"));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centre.toPoint());
    QCOMPARE(Theme::instance()->mode(), QStringLiteral("dark"));
    QVERIFY(themeSwitch->property("checked").toBool());
    // Lets the colour transitions run, so that a warning raised during them is still seen by
    // cleanup().
    QTest::qWait(300);
}

void GalleryTest::everyInteractiveControlHasAnAccessibleName() {
    QStringList unnamed;
    int checked = 0;
    collectUnnamed(m_view->contentItem(), unnamed, checked);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
    // A lower bound, so that a page that failed to lay out cannot pass with nothing checked.
    QVERIFY(checked > 40);

    // Popups only join the item tree once open.
    for (const char *name : {"dialog", "dangerConfirm", "leftDrawer", "rightDrawer"}) {
        QObject *popup = findPopup(name);
        openAndWait(popup);
        const int before = checked;
        collectUnnamed(m_view->contentItem(), unnamed, checked);
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QString::fromLatin1(name) + ": " + unnamed.join('\n')));
        QVERIFY(checked > before);
        QMetaObject::invokeMethod(popup, "close");
        // Waits for the popup to be gone, so that the next one is opened on its own.
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    // The drop-down list is reached through the select's `popup` property, not by an objectName of
    // its own.
    QQuickItem *select = find("ratioSelect");
    QObject *list = select->property("popup").value<QObject *>();
    openAndWait(list);
    collectUnnamed(m_view->contentItem(), unnamed, checked);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
}

void GalleryTest::escapeClosesDialogsAndDrawers_data() {
    QTest::addColumn<QString>("popup");
    QTest::newRow("dialog") << "dialog";
    QTest::newRow("confirm dialog") << "confirmDialog";
    QTest::newRow("left drawer") << "leftDrawer";
    QTest::newRow("right drawer") << "rightDrawer";
}

void GalleryTest::escapeClosesDialogsAndDrawers() {
    QFETCH(QString, popup);
    QObject *p = findPopup(popup.toLatin1());
    openAndWait(p);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    // `visible` stays true during the exit transition, so it has to be polled.
    QTRY_VERIFY(!p->property("visible").toBool());
}

void GalleryTest::tabStaysInsideAnOpenDialog() {
    QObject *dialog = findPopup("dialog");
    openAndWait(dialog);
    // The content's parent is the popup's own item, which also holds a header and footer, so
    // buttons there count as inside.
    QQuickItem *popupItem = dialog->property("contentItem").value<QQuickItem *>()->parentItem();
    QVERIFY(popupItem);

    // Collects distinct items: focus stuck on a single control would satisfy every step of the
    // loop, but not the size check after it.
    QSet<QQuickItem *> visited;
    for (int i = 0; i < 10; ++i) {
        // Steps 2, 5 and 8 go backwards, the other seven forwards, so both directions are tried.
        QTest::keyClick(m_view.get(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        QQuickItem *focused = m_view->activeFocusItem();
        QVERIFY(focused);
        QVERIFY2(isInside(focused, popupItem), focused->metaObject()->className());
        visited.insert(focused);
    }
    // The name field, its clear button, the close button and both footer buttons.
    QVERIFY(visited.size() >= 3);
}

void GalleryTest::enterOnConfirmDialog_data() {
    QTest::addColumn<QString>("popup");
    QTest::addColumn<bool>("accepts");
    QTest::newRow("ordinary confirm focuses the confirm button") << "confirmDialog" << true;
    QTest::newRow("danger confirm focuses cancel") << "dangerConfirm" << false;
}

void GalleryTest::enterOnConfirmDialog() {
    QFETCH(QString, popup);
    QFETCH(bool, accepts);
    QObject *dialog = findPopup(popup.toLatin1());
    // Connected before the dialog opens so that nothing is missed. The string form of SIGNAL is
    // needed because the C++ side knows the dialog only as a QObject.
    QSignalSpy accepted(dialog, SIGNAL(accepted()));
    QSignalSpy rejected(dialog, SIGNAL(rejected()));
    openAndWait(dialog);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    // Both counts are checked: Enter must trigger exactly one outcome, and for the danger dialog
    // that is the rejecting one.
    QCOMPARE(accepted.count(), accepts ? 1 : 0);
    QCOMPARE(rejected.count(), accepts ? 0 : 1);
}

void GalleryTest::segmentedChoiceFollowsArrowKeys() {
    QQuickItem *choice = find("typeChoice");
    QVERIFY(choice);
    QSignalSpy activated(choice, SIGNAL(activated(QVariant)));
    choice->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    QCOMPARE(choice->property("currentValue").toString(), QStringLiteral("video"));
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    QCOMPARE(choice->property("currentValue").toString(), QStringLiteral("prompt"));
    // Three presses but two activations: the last Right meets the end of the choice, where neither
    // the value changes nor the signal fires.
    QCOMPARE(activated.count(), 2);
    QTest::keyClick(m_view.get(), Qt::Key_Left);
    QCOMPARE(choice->property("currentValue").toString(), QStringLiteral("video"));
}

void GalleryTest::selectByKeyboard() {
    QQuickItem *select = find("ratioSelect");
    QObject *popup = select->property("popup").value<QObject *>();
    select->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(popup->property("opened").toBool());
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(select->property("currentValue").toString(), QStringLiteral("9:16"));
    QCOMPARE(select->property("currentLabel").toString(), QStringLiteral("9:16 手机竖屏"));
    // Focus has to return to the select after the list closes, or the Up key below would go
    // elsewhere.
    QVERIFY(select->hasActiveFocus());

    // Closed, Up/Down change the choice directly.
    QTest::keyClick(m_view.get(), Qt::Key_Up);
    QCOMPARE(select->property("currentValue").toString(), QStringLiteral("16:9"));
}

void GalleryTest::numberFieldClampsTypedText() {
    QQuickItem *field = find("countField");
    QVERIFY(field);
    QSignalSpy modified(field, SIGNAL(valueModified()));
    field->forceActiveFocus(Qt::TabFocusReason);
    // Selects the present text so that the digits replace it; otherwise they would be added to the
    // old number.
    QTest::keyClick(m_view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_view.get(), Qt::Key_9);
    QTest::keyClick(m_view.get(), Qt::Key_9);
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    // The typed 99 is cut to 8 on Return, and the editor must show 8 too, not the text as typed.
    QCOMPARE(field->property("value").toDouble(), 8.0);
    QCOMPARE(m_view->activeFocusItem()->property("text").toString(), QStringLiteral("8"));
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QCOMPARE(field->property("value").toDouble(), 7.0);
    QCOMPARE(m_view->activeFocusItem()->property("text").toString(), QStringLiteral("7"));
    // One signal for the committed entry and one for the Down step; typing the digits alone sends
    // none.
    QCOMPARE(modified.count(), 2);
}

void GalleryTest::textAreaGrowsThenScrolls() {
    QQuickItem *area = find("promptArea");
    QVERIFY(area);
    const qreal minHeight = area->property("minHeight").toReal();
    const qreal maxHeight = area->property("maxHeight").toReal();
    const qreal empty = area->height();
    // The label above the editor stays; only the editor's frame grows.
    const qreal capped = empty - minHeight + maxHeight;

    area->setProperty("text", QStringLiteral("江南水乡\n薄雾\n水墨风格\n清晨"));
    QTRY_VERIFY(area->height() > empty);
    // Four lines must grow the area without reaching the cap, while the 30 lines below must stop
    // exactly at it.
    QVERIFY(area->height() < capped);

    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QStringLiteral("第 %1 行").arg(i);
    area->setProperty("text", lines.join('\n'));
    QTRY_COMPARE(area->height(), capped);
    area->setProperty("text", QString());
    // Clearing the text must bring back the first height, so growth is not one-way.
    QTRY_COMPARE(area->height(), empty);
}

void GalleryTest::toastsAreAnnouncedAsAlerts() {
    ToastService::instance()->error(QStringLiteral("网络连接失败"));
    ToastService::instance()->success(QStringLiteral("作品已保存"));

    QStringList alerts;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The macro evaluates this lambda again on each poll, so the list starts empty every
            // time; otherwise names found earlier would be counted twice.
            alerts.clear();
            // A std::function because the lambda has to call itself by name.
            std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
                for (QQuickItem *child : item->childItems()) {
                    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
                    if (child->isVisible() && iface && iface->role() == QAccessible::AlertMessage)
                        alerts << iface->text(QAccessible::Name);
                    walk(child);
                }
            };
            walk(m_view->contentItem());
            return alerts.size() == 2;
        }(),
        2000);
    // Checks order as well as text: the toast raised first comes first in the item tree.
    QCOMPARE(alerts, (QStringList{"网络连接失败", "作品已保存"}));
}

QTEST_MAIN(GalleryTest)
#include "tst_gallery.moc"
