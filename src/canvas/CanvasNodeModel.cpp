/*
 * Keeps a list of reusable delegate slots in step with the node views it is given. Each sync first
 * frees slots whose node left or changed kind, then updates the nodes still shown and places new
 * ones, and last trims the free slots. A slot with an empty id is free. The id-to-row map covers
 * only occupied slots, so its size is the shown count, and it must be corrected whenever rows
 * shift.
 */
#include "CanvasNodeModel.h"

#include <QSet>

CanvasNodeModel::CanvasNodeModel(QObject *parent)
    : QAbstractListModel(parent) {}

int CanvasNodeModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_slots.size());
}

QVariant CanvasNodeModel::data(const QModelIndex &index, int role) const {
    // Rejects indexes of another model and rows past the end, which keeps the slot access below in
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NodeView &view = m_slots[index.row()];
    switch (role) {
#define YUNQUE_ROLE_DATA(role, name, field)                                                        \
    case role:                                                                                     \
        return QVariant::fromValue(view.field);
        YUNQUE_NODE_ROLES(YUNQUE_ROLE_DATA)
#undef YUNQUE_ROLE_DATA
    default:
        return {};
    }
}

QHash<int, QByteArray> CanvasNodeModel::roleNames() const {
    return {
#define YUNQUE_ROLE_NAME(role, name, field) {role, name},
        YUNQUE_NODE_ROLES(YUNQUE_ROLE_NAME)
#undef YUNQUE_ROLE_NAME
    };
}

const NodeView *CanvasNodeModel::viewOf(const QString &nodeId) const {
    const int row = rowOf(nodeId);
    // The pointer leads into the slot list, so it must not be kept across a sync, which can grow,
    // shrink or overwrite that list.
    return row < 0 ? nullptr : &m_slots[row];
}

// Compares field by field so that dataChanged names only the roles that differ: a node that moved
// sideways reports XRole alone. The caller keeps the id-to-row map right.
void CanvasNodeModel::setSlot(int row, const NodeView &view) {
    NodeView &slot = m_slots[row];
    if (slot == view)
        return;
    QList<int> roles;
#define YUNQUE_ROLE_DIFF(role, name, field)                                                        \
    if (!(slot.field == view.field))                                                               \
        roles.append(role);
    YUNQUE_NODE_ROLES(YUNQUE_ROLE_DIFF)
#undef YUNQUE_ROLE_DIFF
    slot = view;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

QStringList CanvasNodeModel::sync(const QList<NodeView> &views, int creationBudget,
                                  const std::function<bool()> &mayPlaceMore) {
    // Compared at the end, so one node leaving while another enters gives no signal.
    const int shownBefore = shownCount();
    // Holds pointers into `views`, which stays untouched during the call.
    QHash<QString, const NodeView *> wanted;
    wanted.reserve(views.size());
    for (const NodeView &view : views)
        wanted.insert(view.id, &view);

    // Free the slots of nodes that left the view or changed their body.
    for (int row = 0; row < m_slots.size(); ++row) {
        const QString id = m_slots[row].id;
        if (id.isEmpty())
            continue;
        const NodeView *next = wanted.value(id);
        if (next && next->kind == m_slots[row].kind)
            continue;
        // A node whose kind changed also loses its slot, since a slot's kind is fixed. With its
        // map entry gone, the loop further down treats it as new.
        m_rowByNode.remove(id);
        NodeView freed;
        freed.kind = m_slots[row].kind;
        setSlot(row, freed);
    }

    QHash<QString, QList<int>> freeByKind;
    // Walks upwards from the last row so that takeLast() hands out the lowest one: free rows 2, 5
    // and 7 are stored as 7, 5, 2 and row 2 goes first.
    for (int row = int(m_slots.size()) - 1; row >= 0; --row) {
        if (m_slots[row].id.isEmpty())
            freeByKind[m_slots[row].kind].append(row);
    }

    // A node new to the view takes a free slot of its kind or, within the creation budget, a new
    // one. Either builds the node's body, so before each but the first the frame is asked for
    // time; nodes that find none wait for the next call.
    qsizetype placed = 0;
    int created = 0;
    QStringList waiting;
    for (const NodeView &view : views) {
        const int row = m_rowByNode.value(view.id, -1);
        if (row >= 0) {
            setSlot(row, view);
            continue;
        }
        if (placed > 0 && mayPlaceMore && !mayPlaceMore()) {
            waiting.append(view.id);
            continue;
        }
        QList<int> &free = freeByKind[view.kind];
        if (!free.isEmpty()) {
            const int reused = free.takeLast();
            m_rowByNode.insert(view.id, reused);
            setSlot(reused, view);
        } else if (created < creationBudget) {
            // Slot and map entry are both in place before endInsertRows(), when attached views
            // learn of the row and may ask for its data.
            const int added = int(m_slots.size());
            beginInsertRows({}, added, added);
            m_rowByNode.insert(view.id, added);
            m_slots.append(view);
            endInsertRows();
            ++created;
        } else {
            waiting.append(view.id);
            continue;
        }
        ++placed;
    }

    // Runs after placement so that new nodes get the first chance at free slots.
    removeSurplusFreeSlots();
    if (shownCount() != shownBefore)
        emit shownCountChanged();
    return waiting;
}

void CanvasNodeModel::removeSurplusFreeSlots() {
    int free = 0;
    for (const NodeView &slot : m_slots)
        free += slot.id.isEmpty() ? 1 : 0;
    if (free <= MaxFreeSlots)
        return;
    int surplus = free - MaxFreeSlots;
    // From the end, one contiguous run of free rows at a time.
    int row = int(m_slots.size()) - 1;
    while (surplus > 0 && row >= 0) {
        if (!m_slots[row].id.isEmpty()) {
            --row;
            continue;
        }
        int first = row;
        // Stops once the run covers the surplus. With rows 6 to 9 free and a surplus of 3, `first`
        // goes from 9 to 7, rows 7 to 9 are removed and row 6 stays for reuse.
        while (first > 0 && m_slots[first - 1].id.isEmpty() && row - first + 1 < surplus)
            --first;
        beginRemoveRows({}, first, row);
        m_slots.remove(first, row - first + 1);
        endRemoveRows();
        surplus -= row - first + 1;
        row = first - 1;
    }
    // Occupied rows behind a removed run have moved down, so their stored row numbers no longer
    // hold.
    reindex();
}

void CanvasNodeModel::reindex() {
    m_rowByNode.clear();
    for (int row = 0; row < m_slots.size(); ++row) {
        if (!m_slots[row].id.isEmpty())
            m_rowByNode.insert(m_slots[row].id, row);
    }
}
