/*
 * Checks that a list of generation tasks keeps its order and limits, survives storage and feeds a
 * list model for one board. The tests with a database reach the list from two sides: a
 * CanvasGenerationTaskStore that loads and saves it, and put() and stored(), which access the same
 * key directly through the Database. A store reads its list only after ensureLoaded(), so these
 * tests wait for loaded() before they use what was read. The other tests give the store a null
 * database and work in memory.
 */
#include "CanvasGenerationTasks.h"
#include "Database.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

// Task id and node id are the same, and no title is set, so the model test sees the default title
// of an image task. The total of 3 is the ceiling that the progress checks run into.
CanvasGenerationTask task(const QString &id, const QString &project = QStringLiteral("p1"),
                          const QString &status = QStringLiteral("running")) {
    CanvasGenerationTask t;
    t.id = id;
    t.projectId = project;
    t.nodeId = id;
    t.kind = QStringLiteral("image");
    t.status = status;
    t.total = 3;
    return t;
}

// The stored text under the list's key, read through a second handle on the file.
std::optional<QByteArray> stored(Database &database) {
    std::optional<QByteArray> text;
    bool done = false;
    QObject context;
    database.get(CanvasGenerationTaskStore::storeName, CanvasGenerationTaskStore::storageKey,
                 &context, [&](Result<std::optional<Database::StoredValue>> read) {
                     if (read.ok() && read.value())
                         text = read.value()->data;
                     done = true;
                 });
    database.waitForIdle();
    // The callback sets done for a failed read too, so a failure ends the wait at once. A failed
    // read, a missing entry and a timeout all give nullopt, and callers cannot tell them apart.
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return std::nullopt;
    return text;
}

void put(Database &database, const QByteArray &text) {
    database.put(CanvasGenerationTaskStore::storeName, CanvasGenerationTaskStore::storageKey,
                 {text, QStringLiteral("application/json")});
    // Waits for the write to get through, so that a store built next on the same database finds
    // this text when it loads.
    database.waitForIdle();
}

QStringList idsOf(const QList<CanvasGenerationTask> &tasks) {
    QStringList ids;
    for (const CanvasGenerationTask &t : tasks)
        ids.append(t.id);
    return ids;
}

} // namespace

class GenerationTasksTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void addingKeepsNewestSixtyAndReplacesSameId();
    void storedListIsReadBack_data();
    void storedListIsReadBack();
    void finishAndProgress();
    void steadyChangesReachDiskWithinMaximumWait();
    void modelShowsOneBoard();

private:
    QString file() const { return m_dir.filePath(QStringLiteral("skyboard.sqlite")); }
    // Lives as long as the test object, so the test functions share one database file.
    // storedListIsReadBack() therefore writes its own text over the key for each row.
    QTemporaryDir m_dir;
};

void GenerationTasksTest::addingKeepsNewestSixtyAndReplacesSameId() {
    Database database(file());
    CanvasGenerationTaskStore store(&database, nullptr, 0, 0);
    store.ensureLoaded();
    // Loading ends through the event loop, which QTRY_VERIFY keeps running; a plain QVERIFY would
    // look too early.
    QTRY_VERIFY(store.loaded());
    // t0 to t60 make 61 tasks, one more than the list holds, so one has to fall out.
    for (int i = 0; i < 61; ++i)
        store.add(task(QStringLiteral("t%1").arg(i)));
    QCOMPARE(store.tasks().size(), 60);
    QCOMPARE(store.tasks().first().id, QStringLiteral("t60"));
    QCOMPARE(store.tasks().last().id, QStringLiteral("t1")); // t0, the oldest, is gone
    // A new run of the same node replaces its older task and comes first.
    store.add(task(QStringLiteral("t30"), QStringLiteral("p2")));
    QCOMPARE(store.tasks().size(), 60);
    QCOMPARE(store.tasks().first().id, QStringLiteral("t30"));
    QCOMPARE(store.tasks().first().projectId, QStringLiteral("p2"));
    // The size alone would not show a duplicate: with a second t30 in the list, the limit would
    // push out t1 and still leave 60.
    QCOMPARE(idsOf(store.tasks()).count(QStringLiteral("t30")), 1);
    // Sends the pending save off now; stored() then waits for the database before it reads.
    store.flush();
    const std::optional<QByteArray> text = stored(database);
    QVERIFY(text);
    const QJsonArray list = QJsonDocument::fromJson(*text).array();
    QCOMPARE(list.size(), 60);
    QCOMPARE(list.first().toObject().value("id").toString(), QStringLiteral("t30"));
}

void GenerationTasksTest::storedListIsReadBack_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("savedAgain");
    // No run outlives the application, so a task stored as running comes back as an error. Task c
    // already carries an error text and keeps it, while a gets the default one; b is finished and
    // stays as it is.
    const QByteArray running =
        R"([{"id":"a","projectId":"p1","nodeId":"a","kind":"image","status":"running","completed":1,"total":3},)"
        R"({"id":"b","projectId":"p1","nodeId":"b","kind":"text","status":"success","completed":1,"total":1},)"
        R"({"id":"c","projectId":"p1","nodeId":"c","kind":"video","status":"running","error":"旧错误"}])";
    QTest::newRow("running becomes interrupted")
        << running << QStringList{"a", "b", "c"} << QStringList{"error", "success", "error"}
        << QStringList{"页面已关闭，生成已中断", "", "旧错误"} << true;
    // Nothing changes while this list loads, so the stored text has to stay byte for byte the
    // same, even though fields such as total are absent from it.
    const QByteArray finished =
        R"([{"id":"b","projectId":"p1","nodeId":"b","kind":"text","status":"success"}])";
    QTest::newRow("finished list is left alone")
        << finished << QStringList{"b"} << QStringList{"success"} << QStringList{""} << false;
    QTest::newRow("not json") << QByteArray("{{{") << QStringList{} << QStringList{}
                              << QStringList{} << false;
    QTest::newRow("not a list") << QByteArray(R"({"id":"a"})") << QStringList{} << QStringList{}
                                << QStringList{} << false;
    // A number, a string and an object without id are dropped, which leaves k. Dropping them does
    // not count as a change, so the stored text keeps them.
    QTest::newRow("entries without id are skipped")
        << QByteArray(R"([1, "x", {"status":"running"}, {"id":"k","status":"success"}])")
        << QStringList{"k"} << QStringList{"success"} << QStringList{""} << false;
}

void GenerationTasksTest::storedListIsReadBack() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, errors);
    QFETCH(bool, savedAgain);
    Database database(file());
    put(database, text);
    CanvasGenerationTaskStore store(&database, nullptr, 0, 0);
    // Building the store reads nothing; the list stays empty until ensureLoaded().
    QVERIFY(store.tasks().isEmpty());
    store.ensureLoaded();
    QTRY_VERIFY(store.loaded());
    // Comes before the loop because a mismatch returns from the test here, which keeps at(i) below
    // within the list.
    QCOMPARE(idsOf(store.tasks()), ids);
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(store.tasks().at(i).status, statuses.at(i));
        QCOMPARE(store.tasks().at(i).error, errors.at(i));
    }
    // QTRY_COMPARE evaluates its first argument again on each try, so the running row rereads the
    // database until the corrected list has been saved.
    QTRY_COMPARE(stored(database).value_or(QByteArray()) != text, savedAgain);
    if (savedAgain) {
        const QJsonArray list = QJsonDocument::fromJson(*stored(database)).array();
        for (const QJsonValue value : list)
            QCOMPARE(value.toObject().value("status").toString() == "running", false);
    }
}

void GenerationTasksTest::finishAndProgress() {
    // Without a database there is nothing to wait for: tasks can be added straight after
    // ensureLoaded().
    CanvasGenerationTaskStore store(nullptr);
    store.ensureLoaded();
    store.add(task(QStringLiteral("a")));
    store.setCompleted(QStringLiteral("a"), 2);
    QCOMPARE(store.task("a")->completed, 2);
    // Progress is held to the task's total: 9 of 3 becomes 3.
    store.setCompleted(QStringLiteral("a"), 9);
    QCOMPARE(store.task("a")->completed, 3);
    store.finish(QStringLiteral("a"), true);
    QCOMPARE(store.task("a")->status, QStringLiteral("success"));
    QCOMPARE(store.task("a")->completed, 3);
    store.add(task(QStringLiteral("b")));
    // A failure without a message gets the default text; the next one brings its own, which is
    // kept.
    store.finish(QStringLiteral("b"), false);
    QCOMPARE(store.task("b")->error, QStringLiteral("生成失败"));
    store.add(task(QStringLiteral("c")));
    store.finish(QStringLiteral("c"), false, QStringLiteral("余额不足"));
    QCOMPARE(store.task("c")->error, QStringLiteral("余额不足"));
    // The default titles by kind.
    CanvasGenerationTask untitled = task(QStringLiteral("d"));
    // A title of blanks counts as none, so shownTitle() falls back to the kind.
    untitled.title = QStringLiteral("   ");
    // std::pair deduces const char * for both members, so the entries share one type although
    // their texts differ in length.
    for (const auto &[kind, title] :
         {std::pair{"image", "图片生成"}, std::pair{"video", "视频生成"},
          std::pair{"text", "文本生成"}}) {
        untitled.kind = QString::fromLatin1(kind);
        QCOMPARE(untitled.shownTitle(), QString::fromUtf8(title));
    }
}

void GenerationTasksTest::steadyChangesReachDiskWithinMaximumWait() {
    Database database(file());
    // A quiet period of 150 ms that a change every 40 ms never reaches; the maximum wait is
    // 400 ms.
    CanvasGenerationTaskStore store(&database, nullptr, 150, 400);
    store.ensureLoaded();
    QTRY_VERIFY(store.loaded());
    store.add(task(QStringLiteral("a")));
    QElapsedTimer stream;
    stream.start();
    int completed = 0;
    bool written = false;
    while (stream.elapsed() < 1500 && !written) {
        // Gives 1, 2, 0, 1 and so on: each call differs from the one before, so each is a real
        // change, and the value stays below the total of 3.
        store.setCompleted(QStringLiteral("a"), ++completed % 3);
        QTest::qWait(40);
        written = stored(database).has_value();
    }
    QVERIFY2(written, "a steady stream of changes was never written");
    QVERIFY(stream.elapsed() < 1500);
}

void GenerationTasksTest::modelShowsOneBoard() {
    CanvasGenerationTaskStore store(nullptr);
    CanvasTaskListModel model(&store);
    // Checks the model's signals and indexes after each change below and reports a broken rule as
    // a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Chosen while the store is still empty, so the tasks below reach the model as live changes
    // that the tester can follow.
    model.setProjectId(QStringLiteral("p1"));
    store.add(task(QStringLiteral("a")));
    store.add(task(QStringLiteral("other"), QStringLiteral("p2")));
    store.add(task(QStringLiteral("b")));
    store.finish(QStringLiteral("b"), false, QStringLiteral("坏了"));
    // Three tasks are stored, but other belongs to p2. Of the two left, b has failed, so one is
    // running.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.runningCount(), 1);
    QVERIFY(model.hasFinished());
    const QModelIndex first = model.index(0, 0);
    QCOMPARE(first.data(CanvasTaskListModel::TaskIdRole).toString(), QStringLiteral("b"));
    QCOMPARE(first.data(CanvasTaskListModel::StatusRole).toString(), QStringLiteral("error"));
    QCOMPARE(first.data(CanvasTaskListModel::ErrorRole).toString(), QStringLiteral("坏了"));
    QCOMPARE(first.data(CanvasTaskListModel::TitleRole).toString(), QStringLiteral("图片生成"));
    QCOMPARE(model.roleNames().value(CanvasTaskListModel::TotalRole), QByteArray("total"));
    // A running task has no remove control.
    model.removeTask(QStringLiteral("a"));
    QCOMPARE(model.rowCount(), 2);
    model.clearFinished();
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.hasFinished());
    QVERIFY(store.task(QStringLiteral("other"))); // another board's tasks stay
    // The same removal that was ignored while a was running works once it has finished.
    store.finish(QStringLiteral("a"), true);
    model.removeTask(QStringLiteral("a"));
    QCOMPARE(model.rowCount(), 0);
}

// A QCoreApplication is enough: nothing is drawn here, and timers and database callbacks still get
// an event loop.
QTEST_GUILESS_MAIN(GenerationTasksTest)
#include "tst_generation_tasks.moc"
