#pragma once

#include <QObject>

class QWindow;

// Turns a close request on a watched window into hiding it, so closing never ends the
// program; only the tray's "退出" does. Start-up must also call
// QGuiApplication::setQuitOnLastWindowClosed(false): while the main window is hidden,
// closing any other window (a file dialog) would otherwise end the program.
class WindowCloseHider : public QObject {
    Q_OBJECT
public:
    explicit WindowCloseHider(QObject *parent = nullptr);

    void watch(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
