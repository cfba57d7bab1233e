#pragma once

#include <QObject>
#include <functional>

class QWindow;

// Turns a close request on a watched window into hiding it while a tray icon can bring it
// back; only the tray's "退出" ends the program then. Without a tray (asked at each close
// request) nothing could show the window again, so the request ends the program the way
// "退出" does: the event loop exits with code 0 and the pending writes are flushed on the way
// out. Start-up must also call QGuiApplication::setQuitOnLastWindowClosed(false): while the
// main window is hidden, closing any other window (a file dialog) would otherwise end the
// program.
class WindowCloseHider : public QObject {
    Q_OBJECT
public:
    explicit WindowCloseHider(QObject *parent = nullptr);

    void watch(QWindow *window);
    // Whether a tray can show a hidden window again; without one set, hiding is always allowed.
    void setTrayAvailable(std::function<bool()> available);

signals:
    // A close request ends the program because no tray could bring the window back.
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool()> m_trayAvailable;
};
