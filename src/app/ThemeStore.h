#pragma once

#include "PersistedStore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>

class KeyValueStore;
class StateStorage;
class QQmlEngine;
class QJSEngine;

// The window's colour scheme, persisted under "skyboard:theme_store".
class ThemeStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// "dark" (the default) or "light".
    Q_PROPERTY(QString theme READ theme NOTIFY themeChanged)

public:
    static inline const QString storageKey = QStringLiteral("skyboard:theme_store");

    /// Restores the stored theme at once; storage must answer synchronously.
    explicit ThemeStore(StateStorage *storage, QObject *parent = nullptr);
    ~ThemeStore() override;

    static ThemeStore *instance();
    static ThemeStore *create(QQmlEngine *, QJSEngine *);

    /// Reads the theme before anything is drawn: "light" only when the stored state says
    /// exactly that; anything else, including an unreadable value, is "dark".
    static QString readStoredTheme(const KeyValueStore &store);

    QString theme() const { return m_theme; }
    Q_INVOKABLE void setTheme(const QString &theme);

signals:
    void themeChanged();

private:
    static QString normalized(const QJsonValue &value);

    QString m_theme = QStringLiteral("dark");
    std::unique_ptr<PersistedStore> m_persisted;
};
