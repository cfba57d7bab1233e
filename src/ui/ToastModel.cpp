/*
 * Stores the toasts as a flat list, adding at the end and removing by id. Every change sits
 * between the begin and end calls that attached views rely on, and the count is announced once the
 * row change is complete.
 */
#include "ToastModel.h"

int ToastModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children, so a valid parent has to report zero.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ToastModel::data(const QModelIndex &index, int role) const {
    // Rejects invalid and out-of-range indexes before at() is reached, which would assert on them.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return e.id;
    case KindRole:
        return e.kind;
    case TextRole:
    case Qt::DisplayRole:
        return e.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastModel::roleNames() const {
    return {{IdRole, "id"}, {KindRole, "kind"}, {TextRole, "text"}};
}

void ToastModel::append(const Entry &entry) {
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(entry);
    endInsertRows();
    emit countChanged();
}

bool ToastModel::remove(int id) {
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_entries.removeAt(row);
        endRemoveRows();
        emit countChanged();
        return true;
    }
    return false;
}
