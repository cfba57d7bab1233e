/*
 * Serves a flat list of maps, where role number Qt::UserRole + i stands for the i-th key given to
 * the constructor. roleNames and data both rely on that numbering, so the keys stay fixed for the
 * model's life.
 */
#include "VariantRowsModel.h"

VariantRowsModel::VariantRowsModel(QStringList roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles)) {}

int VariantRowsModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant VariantRowsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int key = role - Qt::UserRole;
    if (key < 0 || key >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(m_roles.at(key));
}

QHash<int, QByteArray> VariantRowsModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_roles.at(i).toUtf8());
    return names;
}

void VariantRowsModel::setRows(const QVariantList &rows) {
    // Rows are matched by position, not by identity: removing the first of three rows rewrites the
    // first two and removes the last.
    const qsizetype kept = std::min(rows.size(), m_rows.size());
    for (qsizetype i = 0; i < kept; ++i) {
        const QVariantMap next = rows.at(i).toMap();
        if (next == m_rows.at(i))
            continue;
        m_rows[i] = next;
        emit dataChanged(index(int(i)), index(int(i)));
    }
    // From 3 to 5 rows announces inserting 3 to 4; from 5 to 2 announces removing 2 to 4.
    if (rows.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(rows.size() - 1));
        for (qsizetype i = m_rows.size(); i < rows.size(); ++i)
            m_rows.append(rows.at(i).toMap());
        endInsertRows();
        emit countChanged();
    } else if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size() - 1));
        m_rows.resize(rows.size());
        endRemoveRows();
        emit countChanged();
    }
}
