/*
 * Mirrors the store's boards as rows for the list view. Selection and rename state are kept beside
 * the rows by board id, not by row number, so they stay with their board when rows move. Each
 * projectsChanged leads to sync(), which builds a fresh list and has KeyedRows bring the old one
 * in line with it. The setters touch only their own state and announce the affected rows by role.
 */
#include "CanvasListModel.h"

#include "CanvasStore.h"
#include "KeyedRows.h"

#include <QDateTime>

CanvasListModel::CanvasListModel(CanvasStore *store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store) {
    // sync() dereferences m_store, so it is reached only with a store; without one the model stays
    // empty. The direct call picks up boards that were loaded before this model existed.
    if (m_store) {
        connect(m_store, &CanvasStore::projectsChanged, this, &CanvasListModel::sync);
        sync();
    }
}

// A valid parent has no children in a flat list, so Qt expects 0 for it.
int CanvasListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CanvasListModel::data(const QModelIndex &index, int role) const {
    // Turns away invalid indexes, rows out of range and indexes of other models, so the row access
    // below stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case ProjectIdRole:
        return row.id;
    case TitleRole:
    case Qt::DisplayRole:
        return row.title;
    case NodeCountRole:
        return row.nodeCount;
    case ConnectionCountRole:
        return row.connectionCount;
    case CountsTextRole:
        // The chained arg() calls fill %1 first and then %2: 3 nodes and 2 connections give "3 个节点
        // · 2 条连线".
        return QStringLiteral("%1 个节点 · %2 条连线").arg(row.nodeCount).arg(row.connectionCount);
    case UpdatedTextRole:
        return updatedText(row.updatedAt);
    case SelectedRole:
        return m_selected.contains(row.id);
    case RenamingRole:
        return m_renamingId == row.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> CanvasListModel::roleNames() const {
    return {{ProjectIdRole, "projectId"},   {TitleRole, "title"},
            {NodeCountRole, "nodeCount"},   {ConnectionCountRole, "connectionCount"},
            {CountsTextRole, "countsText"}, {UpdatedTextRole, "updatedText"},
            {SelectedRole, "selected"},     {RenamingRole, "renaming"}};
}

// Shows the time in the local zone, so 08:30 UTC reads 16:30 at UTC+8. Text that does not parse as
// an ISO time is shown unchanged.
QString CanvasListModel::updatedText(const QString &isoTime) {
    const QDateTime time = QDateTime::fromString(isoTime, Qt::ISODateWithMs);
    const QString shown =
        time.isValid() ? time.toLocalTime().toString(QStringLiteral("MM/dd HH:mm")) : isoTime;
    return QStringLiteral("更新于 ") + shown;
}

QStringList CanvasListModel::ids() const {
    QStringList list;
    for (const Row &row : m_rows)
        list.append(row.id);
    return list;
}

// Walks the rows instead of the selection itself, so the ids come out in the order of the list.
QStringList CanvasListModel::selectedIds() const {
    QStringList list;
    for (const Row &row : m_rows) {
        if (m_selected.contains(row.id))
            list.append(row.id);
    }
    return list;
}

// Ids without a row are refused, so the selection cannot pick up a board that is not listed.
// Setting the state a card already has emits nothing.
void CanvasListModel::setSelected(const QString &id, bool selected) {
    if (rowOf(id) < 0 || m_selected.contains(id) == selected)
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    changed(id, {SelectedRole});
    emit selectionChanged();
}

// Each row is announced on its own, but selectionChanged comes once for the whole list, and not at
// all if none of the ids was selected.
void CanvasListModel::deselect(const QStringList &ids) {
    bool any = false;
    for (const QString &id : ids) {
        if (m_selected.remove(id)) {
            any = true;
            changed(id, {SelectedRole});
        }
    }
    if (any)
        emit selectionChanged();
}

void CanvasListModel::setRenamingId(const QString &id) {
    if (id == m_renamingId)
        return;
    // The new id is stored before either signal, so views that read RenamingRole in response get
    // the new state. Both the old and the new card are announced; an empty id matches no row and
    // is passed over by changed().
    const QString previous = std::exchange(m_renamingId, id);
    changed(previous, {RenamingRole});
    changed(id, {RenamingRole});
}

qsizetype CanvasListModel::rowOf(const QString &id) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return i;
    }
    return -1;
}

void CanvasListModel::changed(const QString &id, const QList<int> &roles) {
    const qsizetype row = rowOf(id);
    if (row >= 0)
        emit dataChanged(index(int(row)), index(int(row)), roles);
}

void CanvasListModel::sync() {
    QList<Row> next;
    for (const CanvasProject &project : *m_store->projects())
        next.append({project.id, project.title, int(project.nodes.size()),
                     int(project.connections.size()), project.updatedAt});

    // Rows are matched by id. The last function runs for a row that disappears and forgets its
    // selection and rename state, so neither can refer to a board that is gone. It sends no signal
    // itself.
    KeyedRows::apply(
        *this, m_rows, next, [](const Row &row) { return row.id; },
        [this](const Row &row) {
            m_selected.remove(row.id);
            if (m_renamingId == row.id)
                m_renamingId.clear();
        });
    // Sent after every sync, even if the selection stayed the same, because the removals above do
    // not report themselves.
    emit selectionChanged();
}
