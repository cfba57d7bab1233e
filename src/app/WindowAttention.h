#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

// Tells the background refreshes when the user comes back to the window: it gains focus, or
// it becomes visible again after being hidden (to the tray, or minimised).
class WindowAttention : public QObject {
    Q_OBJECT
public:
    explicit WindowAttention(QWindow *window, QObject *parent = nullptr);

signals:
    void attention();

private:
    QPointer<QWindow> m_window;
    bool m_hidden = false;
};
