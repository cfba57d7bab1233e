#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class CanvasStore;

// The boards of the canvas store as cards, in the store's order, with the list page's selection
// and rename state. Follows the store with row inserts, removals and changes.
class CanvasListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("由 CanvasListController 提供")

public:
    enum Role {
        /// The board's id (text).
        ProjectIdRole = Qt::UserRole + 1,
        /// The board's title (text).
        TitleRole,
        /// Number of nodes (int).
        NodeCountRole,
        /// Number of connections (int).
        ConnectionCountRole,
        /// "<n> 个节点 · <m> 条连线".
        CountsTextRole,
        /// "更新于 MM/dd HH:mm" in local time.
        UpdatedTextRole,
        /// True while the card is selected.
        SelectedRole,
        /// True while the card's title is being edited.
        RenamingRole,
    };
    Q_ENUM(Role)

    explicit CanvasListModel(CanvasStore *store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QStringList ids() const;
    QStringList selectedIds() const;
    void setSelected(const QString &id, bool selected);
    void deselect(const QStringList &ids);
    QString renamingId() const { return m_renamingId; }
    void setRenamingId(const QString &id);

    /// "更新于 " and the time as the card shows it.
    static QString updatedText(const QString &isoTime);

signals:
    void selectionChanged();

private:
    friend struct KeyedRows;

    struct Row {
        QString id;
        QString title;
        int nodeCount = 0;
        int connectionCount = 0;
        QString updatedAt;
        bool operator==(const Row &other) const = default;
    };
    void sync();
    qsizetype rowOf(const QString &id) const;
    void changed(const QString &id, const QList<int> &roles);

    QPointer<CanvasStore> m_store;
    QList<Row> m_rows;
    QSet<QString> m_selected;
    QString m_renamingId;
};
