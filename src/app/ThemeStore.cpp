/*
 * Holds the window's colour scheme and keeps it in storage through a PersistedStore, which gets
 * one callback that reads the state and one that applies it. Stored and newly set values alike
 * pass through normalized, so the theme is either "light" or "dark". The store must be constructed
 * before QML asks for it, because create only hands out the existing object.
 */
#include "ThemeStore.h"

#include "KeyValueStore.h"
#include "StoreEnvelope.h"

#include <QJSEngine>
#include <QJsonObject>

namespace {
ThemeStore *s_instance = nullptr;
const QString kTheme = QStringLiteral("theme");
} // namespace

ThemeStore::ThemeStore(StateStorage *storage, QObject *parent)
    : QObject(parent) {
    s_instance = this;
    PersistedStoreOptions options;
    options.key = storageKey;
    options.storage = storage;
    options.fields = {kTheme};
    // A stored value other than "light" (a typo, an old value) falls back to dark rather than
    // leaving an unknown scheme in the store.
    options.merge = [](const QJsonObject &current, const QJsonObject &persisted) {
        // Starting from the current state keeps the present theme when the stored state has no
        // theme field.
        QJsonObject merged = current;
        if (persisted.contains(kTheme))
            merged.insert(kTheme, normalized(persisted.value(kTheme)));
        return merged;
    };
    m_persisted = std::make_unique<PersistedStore>(
        options,
        [this] {
            return QJsonObject{{kTheme, m_theme}};
        },
        [this](const QJsonObject &state) {
            const QString theme = normalized(state.value(kTheme));
            if (theme != m_theme) {
                m_theme = theme;
                emit themeChanged();
            }
        });
    m_persisted->restore();
}

ThemeStore::~ThemeStore() {
    if (s_instance == this)
        s_instance = nullptr;
}

ThemeStore *ThemeStore::instance() {
    return s_instance;
}

ThemeStore *ThemeStore::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "ThemeStore", "created by the shell before QML loads");
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

QString ThemeStore::normalized(const QJsonValue &value) {
    // The match is exact: "Light" becomes dark, and so does a value that is not a string, since
    // toString then returns empty text.
    return value.toString() == QLatin1String("light") ? QStringLiteral("light")
                                                      : QStringLiteral("dark");
}

QString ThemeStore::readStoredTheme(const KeyValueStore &store) {
    // Read by the same rules as the restore, so the first frame never disagrees with it.
    const auto state = StoreEnvelope::readState(store.value(storageKey).value_or(QString()));
    // Missing or unreadable state is passed on as a null value, which normalizes to dark.
    return normalized(state ? state->value(kTheme) : QJsonValue());
}

void ThemeStore::setTheme(const QString &theme) {
    const QString next = normalized(theme);
    if (next == m_theme)
        return;
    m_theme = next;
    emit themeChanged();
    // Written after m_theme is assigned, because the store's callback reads the theme from that
    // member.
    m_persisted->write();
}
