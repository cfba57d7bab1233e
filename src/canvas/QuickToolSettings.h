#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class KeyValueStore;
class QJSEngine;
class QQmlEngine;

// Which items the toolbar of a picture node shows, and whether its buttons carry their text,
// kept as JSON {ids, showLabels} under "canvas-image-quick-tools-v6" in the key-value store. A
// stored bare array is the ids with labels shown; unknown ids are dropped and the rest put in
// canonical order; text that does not parse is removed and the defaults are used. Created by
// the shell before QML loads.
class QuickToolSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// The chosen item ids in canonical order.
    Q_PROPERTY(QStringList ids READ ids NOTIFY changed)
    /// Buttons show their label beside the icon.
    Q_PROPERTY(bool showLabels READ showLabels NOTIFY changed)

public:
    static inline const QString storageKey = QStringLiteral("canvas-image-quick-tools-v6");

    struct Setting {
        QStringList ids;
        bool showLabels = true;
        bool operator==(const Setting &other) const = default;
    };

    /// Reads the stored setting at once; a null store keeps the defaults for the run.
    explicit QuickToolSettings(KeyValueStore *store, QObject *parent = nullptr);
    ~QuickToolSettings() override;

    static QuickToolSettings *instance();
    static QuickToolSettings *create(QQmlEngine *, QJSEngine *);

    QStringList ids() const { return m_setting.ids; }
    bool showLabels() const { return m_setting.showLabels; }

    /// Stores and applies a choice (ids are put in canonical order, unknown ones dropped).
    Q_INVOKABLE void save(const QStringList &ids, bool showLabels);
    /// `ids` with `id` added or removed, in canonical order.
    Q_INVOKABLE static QStringList toggled(const QStringList &ids, const QString &id, bool on);

    /// The base items (info, delete, saveAsset, download, edit), then the quick tools.
    static const QStringList &canonicalOrder();
    static Setting defaults();
    /// The setting a stored text stands for; nothing when the text does not parse.
    static std::optional<Setting> parse(const QString &text);
    /// Known ids of `ids`, each once, in canonical order.
    static QStringList canonical(const QStringList &ids);

signals:
    void changed();

private:
    KeyValueStore *m_store;
    Setting m_setting;
};
