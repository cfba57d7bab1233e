#pragma once

#include "Result.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

class QMenu;
class QWindow;

// The tray icon: tooltip with the product name and a menu "显示主窗口" / "退出". A left
// click shows and focuses the main window, like "显示主窗口"; "退出" ends the program
// with exit code 0.
class TrayController : public QObject {
    Q_OBJECT
public:
    // window may be null or go away; showing then does nothing.
    TrayController(QWindow *window, QIcon icon, QObject *parent = nullptr);
    ~TrayController() override;

    // Creates and shows the icon and its menu. Without a tray host the icon still exists
    // and appears once a tray does; only failing to create it fails.
    Result<void> setUp();

    // Whether a tray host shows the icon now. The answer is watched every interval while
    // the program runs; a tray that appears later gets the icon at once.
    bool isAvailable() const { return m_available; }
    void watchAvailability(int intervalMs);
    // Where the answer comes from; the system's tray by default.
    void setAvailabilityProbe(std::function<bool()> probe);
    void recheckAvailability();

    // Runs a menu item by id: "show" or "quit"; any other id does nothing.
    void runMenuItem(const QString &id);

    QSystemTrayIcon *trayIcon() const { return m_tray.get(); }
    QMenu *menu() const { return m_menu.get(); }

signals:
    void availabilityChanged(bool available);

private:
    void showWindow();
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QPointer<QWindow> m_window;
    QIcon m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::function<bool()> m_probe = &QSystemTrayIcon::isSystemTrayAvailable;
    bool m_available = false;
    QTimer m_watch;
};
