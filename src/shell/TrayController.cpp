/*
 * Keeps a tray icon with its menu and follows whether the desktop has a tray to show it. setUp()
 * builds both once; menu items and clicks end in showWindow() or an exit of the event loop.
 * Availability is a cached answer of m_probe, refreshed by a timer that runs after
 * watchAvailability() is called.
 */
#include "TrayController.h"

#include "AppIdentity.h"
#include "ShellTexts.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

TrayController::TrayController(QWindow *window, QIcon icon, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_icon(std::move(icon)) {
    m_available = m_probe();
    connect(&m_watch, &QTimer::timeout, this, &TrayController::recheckAvailability);
}

TrayController::~TrayController() = default;

Result<void> TrayController::setUp() {
    if (m_tray)
        return Result<void>::success();
    // Menus are widgets: they need a QApplication, not only a QGuiApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Result<void>::failure(ShellTexts::trayMenuWithoutWindow());
    if (m_icon.isNull())
        return Result<void>::failure(ShellTexts::trayIconMissing());

    // Menu and icon stay local until everything has worked, so a failure leaves m_tray null and
    // setUp() can be called again.
    auto menu = std::make_unique<QMenu>();
    for (const auto &[id, text] : {std::pair{"show", "显示主窗口"}, std::pair{"quit", "退出"}}) {
        QAction *action = menu->addAction(QString::fromUtf8(text));
        if (!action)
            return Result<void>::failure(ShellTexts::trayItemFailed().arg(QString::fromUtf8(text)));
        action->setObjectName(QString::fromLatin1(id));
        connect(action, &QAction::triggered, this,
                [this, id = QString::fromLatin1(id)] { runMenuItem(id); });
    }

    auto tray = std::make_unique<QSystemTrayIcon>(m_icon);
    tray->setToolTip(AppIdentity::productName());
    // The icon does not take ownership of the menu. m_tray is declared after m_menu and so is
    // destroyed first, while the menu still exists.
    tray->setContextMenu(menu.get());
    connect(tray.get(), &QSystemTrayIcon::activated, this, &TrayController::onActivated);
    tray->show();

    m_menu = std::move(menu);
    m_tray = std::move(tray);
    return Result<void>::success();
}

void TrayController::watchAvailability(int intervalMs) {
    m_watch.start(intervalMs);
}

void TrayController::setAvailabilityProbe(std::function<bool()> probe) {
    m_probe = std::move(probe);
    // The new probe's answer is stored without a signal; later checks report changes against it.
    m_available = m_probe();
}

void TrayController::recheckAvailability() {
    const bool available = m_probe();
    // Only a change goes further, so listeners hear nothing from rounds with the same answer.
    if (available == m_available)
        return;
    m_available = available;
    // Showing the icon again docks it in the tray that has just appeared.
    if (available && m_tray) {
        m_tray->hide();
        m_tray->show();
    }
    emit availabilityChanged(available);
}

void TrayController::runMenuItem(const QString &id) {
    if (id == QLatin1String("show"))
        showWindow();
    else if (id == QLatin1String("quit"))
        QCoreApplication::exit(0);
}

void TrayController::showWindow() {
    if (!m_window)
        return;
    // A minimized window stays minimized: it is still visible, and QWindow::show() would
    // restore it on some platforms.
    if (!m_window->isVisible())
        m_window->show();
    // Showing alone does not bring forward a window that is already visible behind others.
    m_window->requestActivate();
}

void TrayController::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Trigger is a plain click; the right click that opens the menu and the double and middle
    // clicks have reasons of their own and are ignored here.
    if (reason == QSystemTrayIcon::Trigger)
        showWindow();
}
