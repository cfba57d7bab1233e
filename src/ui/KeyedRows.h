#pragma once

#include <QList>
#include <QModelIndex>
#include <QSet>
#include <type_traits>

// Brings the rows of a list model to a new list with as little as possible for the views to
// redo: rows whose key is gone are removed, new rows are inserted where they stand, rows that
// kept their key and place but changed announce a change. When rows changed places the model is
// reset instead. A model that uses it says `friend struct KeyedRows;`, so the helper may make
// the model's row announcements.
struct KeyedRows {
    /// keyOf(row) gives a row's key; removing(row) runs for each row about to be removed (not on
    /// a reset). Returns false when the model was reset.
    template <typename Model, typename Row, typename KeyOf, typename Removing>
    static bool apply(Model &model, QList<Row> &rows, const QList<Row> &next, KeyOf keyOf,
                      Removing removing) {
        QSet<std::decay_t<decltype(keyOf(next.first()))>> nextKeys;
        for (const Row &row : next)
            nextKeys.insert(keyOf(row));
        for (qsizetype i = rows.size() - 1; i >= 0; --i) {
            if (nextKeys.contains(keyOf(rows[i])))
                continue;
            model.beginRemoveRows({}, int(i), int(i));
            removing(rows[i]);
            rows.removeAt(i);
            model.endRemoveRows();
        }

        QSet<std::decay_t<decltype(keyOf(next.first()))>> currentKeys;
        for (const Row &row : std::as_const(rows))
            currentKeys.insert(keyOf(row));
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (i < rows.size() && keyOf(rows[i]) == keyOf(next[i])) {
                if (!(rows[i] == next[i])) {
                    rows[i] = next[i];
                    emit model.dataChanged(model.index(int(i)), model.index(int(i)));
                }
                continue;
            }
            if (currentKeys.contains(keyOf(next[i]))) {
                // The same rows in another order: start over.
                model.beginResetModel();
                rows = next;
                model.endResetModel();
                return false;
            }
            model.beginInsertRows({}, int(i), int(i));
            rows.insert(i, next[i]);
            model.endInsertRows();
        }
        return true;
    }

    template <typename Model, typename Row, typename KeyOf>
    static bool apply(Model &model, QList<Row> &rows, const QList<Row> &next, KeyOf keyOf) {
        return apply(model, rows, next, keyOf, [](const Row &) {});
    }
};
