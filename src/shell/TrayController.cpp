#include "TrayController.h"

#include "AppIdentity.h"
#include "ShellTexts.h"

#include <QApplication>
#include <QMenu>
#include <QWindow>

TrayController::TrayController(QWindow *window, QIcon icon, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_icon(std::move(icon)) {}

TrayController::~TrayController() = default;

Result<void> TrayController::setUp() {
    if (m_tray)
        return Result<void>::success();
    // Menus are widgets: they need a QApplication, not only a QGuiApplication.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Result<void>::failure(ShellTexts::trayMenuWithoutWindow());
    if (m_icon.isNull())
        return Result<void>::failure(ShellTexts::trayIconMissing());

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
    tray->setContextMenu(menu.get());
    connect(tray.get(), &QSystemTrayIcon::activated, this, &TrayController::onActivated);
    tray->show();

    m_menu = std::move(menu);
    m_tray = std::move(tray);
    return Result<void>::success();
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
    m_window->requestActivate();
}

void TrayController::onActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
        showWindow();
}
