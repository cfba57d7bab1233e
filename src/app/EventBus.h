#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Window-wide named events ("open-user-center", "open-wechat-recharge"): any part raises,
// the owners of the shared dialogs listen. An event nobody listens for has no effect.
class EventBus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static inline const QString openUserCenter = QStringLiteral("open-user-center");
    static inline const QString openWechatRecharge = QStringLiteral("open-wechat-recharge");
    /// Opens the settings dialog "配置与用户偏好" (payload: true to invite repeating a request),
    /// for parts that cannot reach the configuration store.
    static inline const QString openConfigDialog = QStringLiteral("open-config-dialog");
    /// Switches the theme with the reveal growing from the payload, the toggle that was pressed.
    static inline const QString toggleTheme = QStringLiteral("toggle-theme");

    static EventBus *instance();
    static EventBus *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void raise(const QString &name, const QVariant &payload = {});

private:
    // One bus for the whole program; QML reaches it through create().
    EventBus() = default;

signals:
    /// Emitted for every raised event.
    void raised(const QString &name, const QVariant &payload);
};
