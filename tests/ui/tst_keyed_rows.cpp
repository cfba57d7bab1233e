/*
 * Checks that KeyedRows::apply brings a list model from one list of keyed items to another with
 * the expected row signals, and falls back to a reset when surviving rows change order. Each data
 * row writes both lists as short strings, which items() parses. A small model passes its rows to
 * KeyedRows, and signal spies count what a view would be told.
 */
#include "KeyedRows.h"

#include <QAbstractItemModelTester>
#include <QAbstractListModel>
#include <QSignalSpy>
#include <QTest>

namespace {

// `key` is the row's identity and `value` its content. The defaulted comparison covers both, so
// two items with one key can still differ.
struct Item {
    QString key;
    int value = 0;
    bool operator==(const Item &other) const = default;
};

// A list of items keyed by `key`, brought to new lists by KeyedRows.
class ItemModel : public QAbstractListModel {
public:
    int rowCount(const QModelIndex &parent = {}) const override {
        // A flat list: rows have no children, which the model tester checks.
        return parent.isValid() ? 0 : int(rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return QStringLiteral("%1=%2").arg(rows[index.row()].key).arg(rows[index.row()].value);
    }
    // Returns what apply() returns: true when the rows were changed step by step, false after a
    // reset. The second callback records the key of each row dropped.
    bool set(const QList<Item> &next) {
        return KeyedRows::apply(
            *this, rows, next, [](const Item &item) { return item.key; },
            [this](const Item &item) { removed.append(item.key); });
    }

    QList<Item> rows;
    QStringList removed;

private:
    // Lets KeyedRows call the protected begin and end functions of the model. The leading `::`
    // names the global struct; without it a new one in this namespace would be befriended.
    friend struct ::KeyedRows;
};

QList<Item> items(const QString &spec) {
    QList<Item> list;
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // "a b=1" gives a with 0 and b with 1: value(1) is an empty string when there is no "=",
        // and toInt() turns that into 0.
        const QStringList pair = part.split(QLatin1Char('='));
        list.append({pair[0], pair.value(1).toInt()});
    }
    return list;
}

} // namespace

class KeyedRowsTest : public QObject {
    Q_OBJECT

private slots:
    void bringsRowsToTheNewList_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removedRows");
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("reset");

        QTest::newRow("unchanged") << "a b c"
                                   << "a b c" << 0 << 0 << 0 << false;
        QTest::newRow("one changed") << "a b c"
                                     << "a b=1 c" << 0 << 0 << 1 << false;
        QTest::newRow("inserted in the middle") << "a c"
                                                << "a b c" << 1 << 0 << 0 << false;
        QTest::newRow("removed and appended") << "a b c"
                                              << "a c d" << 1 << 1 << 0 << false;
        // Two rows removed count as two signals, so rows are reported one by one and not as a
        // range.
        QTest::newRow("emptied") << "a b"
                                 << "" << 0 << 2 << 0 << false;
        QTest::newRow("from empty") << ""
                                    << "a b" << 2 << 0 << 0 << false;
        QTest::newRow("reordered") << "a b c"
                                   << "c a b" << 0 << 0 << 0 << true;
        // Dropping a and d leaves "b c", which is not the wanted "c b", so the two removals are
        // followed by a reset.
        QTest::newRow("removed then reordered") << "a b c d"
                                                << "c b" << 0 << 2 << 0 << true;
    }

    void bringsRowsToTheNewList() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removedRows);
        QFETCH(int, changed);
        QFETCH(bool, reset);

        ItemModel model;
        // Fills the model before the spies exist and forgets its removals, so that only the second
        // call is counted.
        model.set(items(before));
        model.removed.clear();
        // Watches the model during the update and fails the test if the signals and the row count
        // disagree.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        QCOMPARE(model.set(items(after)), !reset);
        QCOMPARE(model.rows, items(after));
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removals.size(), removedRows);
        QCOMPARE(model.removed.size(), removedRows);
        QCOMPARE(changes.size(), changed);
        QCOMPARE(resets.size(), reset ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(KeyedRowsTest)
#include "tst_keyed_rows.moc"
