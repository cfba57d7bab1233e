#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A list of rows (maps with fixed keys) that QML shows with a Repeater or ListView. Replacing
// the rows updates the rows that stay in place and inserts or removes only the tail, so a
// refresh never rebuilds the delegates on screen.
class VariantRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from a page controller")

    /// Number of rows.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    /// `roles` are the keys of every row, in role order.
    explicit VariantRowsModel(QStringList roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QVariantList &rows);
    QVariantMap row(int index) const { return m_rows.value(index); }

signals:
    void countChanged();

private:
    QStringList m_roles;
    QList<QVariantMap> m_rows;
};
