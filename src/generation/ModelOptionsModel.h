#pragma once

#include "AiConfig.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The options of one model picker: the de-duplicated, non-empty models a capability offers,
// each with its label, provider picture and tag chips, plus what the closed picker shows.
//
// Roles:
//   reference  (string) the model reference the option stands for
//   label      (string) modelOptionLabel of the reference
//   iconSource (string) the provider picture
//   tags       (list)   chips: {text, color (a colour), desc}
class ModelOptionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    /// The configuration the options come from (ConfigStore.config, or a page's own).
    Q_PROPERTY(QVariantMap config READ config WRITE setConfig NOTIFY configChanged)
    /// "image", "video", "text", or empty for every model.
    Q_PROPERTY(QString capability READ capability WRITE setCapability NOTIFY capabilityChanged)
    /// The chosen reference.
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    /// Label of the chosen reference; empty when nothing is chosen.
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY currentChanged)
    Q_PROPERTY(QString currentIconSource READ currentIconSource NOTIFY currentChanged)
    Q_PROPERTY(QVariantList currentTags READ currentTags NOTIFY currentChanged)
    /// The disabled row shown when there is no option.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY currentChanged)
    /// Distinguishes this picker in the "model-picker-open" event.
    Q_PROPERTY(QString pickerId READ pickerId CONSTANT)

public:
    enum Role { ReferenceRole = Qt::UserRole + 1, LabelRole, IconSourceRole, TagsRole };

    static inline const QString openEvent = QStringLiteral("model-picker-open");

    explicit ModelOptionsModel(QObject *parent = nullptr);

    QVariantMap config() const { return m_configMap; }
    void setConfig(const QVariantMap &config);
    QString capability() const { return m_capability; }
    void setCapability(const QString &capability);
    QString value() const { return m_value; }
    void setValue(const QString &value);
    QString currentLabel() const;
    QString currentIconSource() const;
    QVariantList currentTags() const;
    QString emptyText() const;
    QString pickerId() const { return m_pickerId; }

    /// Row of `reference`, or -1.
    Q_INVOKABLE int indexOf(const QString &reference) const;
    /// Reference at `row`, or empty.
    Q_INVOKABLE QString referenceAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The tag chips of `reference` in `config`, as the `tags` role holds them.
    static QVariantList tagList(const AiConfig &config, const QString &reference);

signals:
    void configChanged();
    void capabilityChanged();
    void valueChanged();
    void currentChanged();

private:
    struct Option {
        QString reference;
        QString label;
        QString iconSource;
        QVariantList tags;
    };
    void rebuild();

    QVariantMap m_configMap;
    AiConfig m_config;
    QString m_capability;
    QString m_value;
    QString m_pickerId;
    QList<Option> m_options;
};
