// Edit storms through the real stores in a child process that is killed with SIGKILL at random
// moments and reopened after each kill. After every kill: both SQLite files pass their integrity
// check, every store reads back without setting text aside, every storage key a record names
// has its blob, and no edit older than the lost-edit limit is missing. YUNQUE_STORM_KILLS sets
// the number of kills (20 by default; 200 for the long run).
#include "AppStateStorage.h"
#include "AssetStore.h"
#include "BlobCleanup.h"
#include "CanvasStore.h"
#include "Database.h"
#include "GenerationLogs.h"
#include "KeyValueStore.h"
#include "MediaStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// Checks in rounds, all on one temporary folder, what a killed storm leaves behind. runUntilKilled
// starts the driver and turns its output into a list of Edit; check then reopens the folder and
// reads it into a Snapshot. What must be there is the previous round's Snapshot with the edits
// older than this limit replayed on it. The state just read becomes the base for the next round,
// so data has to survive the later kills too. Findings are gathered as text and asserted after the
// last round, while a timeout in check ends the test at once.
constexpr qint64 kLostEditLimitMs = 1500;

struct Edit {
    qint64 at = 0;
    QString kind;
    QStringList args;
};

// What the stores held at the last check, as far as the storm tracks it.
struct Snapshot {
    QHash<QString, QHash<QString, qint64>> boards; // board id -> node id -> x
    QHash<QString, qint64> assets;                 // asset id -> title number
    QSet<QString> generations;
};

// Returns "ok" for a sound file and otherwise SQLite's findings or its error text. A healthy
// database answers with the single row "ok"; an empty answer, as when the first step fails,
// differs from that and counts as corrupt too.
QString integrityOf(const QString &path) {
    sqlite3 *db = nullptr;
    // Opening read-write lets SQLite recover from the journal a killed process left. Without the
    // create flag a missing file is an error and not a new, empty database.
    if (sqlite3_open_v2(qPrintable(path), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. A handle from a
        // failed open still has to be closed.
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return error;
    }
    QString answer;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            answer += QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    } else {
        answer = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return answer;
}

// The real stores of one data folder, opened as the program opens them.
class Reopened : public QObject {
public:
    // If the settings do not open, openError is set and the store pointers stay null, so openError
    // must be looked at before any store is used.
    explicit Reopened(const QString &folder) {
        auto settings =
            KeyValueStore::open(QDir(folder).filePath(QStringLiteral("settings.sqlite")));
        if (settings.ok())
            m_settings = settings.takeValue();
        else
            openError = settings.error();
        if (!m_settings)
            return;
        m_database =
            std::make_unique<Database>(QDir(folder).filePath(QStringLiteral("skyboard.sqlite")));
        m_state = std::make_unique<AppStateStorage>(m_database.get(), m_settings.get());
        media = std::make_unique<MediaStore>(m_database.get(),
                                             QDir(folder).filePath(QStringLiteral("blobs")));
        m_cleanup = std::make_unique<BlobCleanup>(media.get(), m_database.get());
        boards = std::make_unique<CanvasStore>(m_state.get(), media.get(), m_cleanup.get());
        assets = std::make_unique<AssetStore>(m_state.get(), media.get(), m_cleanup.get());
        generations = std::make_unique<GenerationLogStore>(WorkbenchRecords::Kind::Image,
                                                           m_database.get(), media.get());
    }
    // These three are declared before the private members and would be destroyed after them, so
    // they are reset while the state, cleanup and database they point to still exist. The wait
    // lets queued writes finish before the next round opens the files. m_database is null if the
    // settings failed to open.
    ~Reopened() override {
        generations.reset();
        assets.reset();
        boards.reset();
        if (m_database)
            m_database->waitForIdle();
    }

    // Makes the asynchronous read blocking by running the event loop for up to ten seconds. An
    // empty result can mean that the key is not set or that time ran out; the second case also
    // sets openError.
    std::optional<QString> stored(const QString &key) {
        std::optional<QString> text;
        bool done = false;
        m_state->getItem(key, this, [&](std::optional<QString> value) {
            text = std::move(value);
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            openError = QStringLiteral("%1 could not be read in time").arg(key);
        return text;
    }

    QString openError;
    std::unique_ptr<MediaStore> media;
    std::unique_ptr<CanvasStore> boards;
    std::unique_ptr<AssetStore> assets;
    std::unique_ptr<GenerationLogStore> generations;

private:
    std::unique_ptr<KeyValueStore> m_settings;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<AppStateStorage> m_state;
    std::unique_ptr<BlobCleanup> m_cleanup;
};

// Totals over all rounds, for the closing line. The verdict rests on m_failures and on the number
// of kills.
struct Figures {
    int kills = 0;
    qint64 edits = 0;
    qint64 editsDue = 0;
    qint64 editsDueLost = 0;
    // Counts kills and not edits: a round that lost five young edits adds one.
    int killsLosingRecentEdits = 0;
    int corruptStores = 0;
    int orphanedKeys = 0;
    qint64 keysChecked = 0;
    qint64 longestRoundMs = 0;
};

} // namespace

class CrashStormTest : public QObject {
    Q_OBJECT

private slots:
    void killedStormsLoseNothingOld();

private:
    QList<Edit> runUntilKilled(const QString &folder, int round, qint64 *killedAt);
    void check(const QString &folder, const QList<Edit> &edits, qint64 killedAt);

    // Replaced at the end of each completed check; empty before the first round, when the folder
    // is empty too.
    Snapshot m_snapshot;
    Figures m_figures;
    QStringList m_failures;
};

// Returns the edits the storm reported. killedAt is written only if the storm became ready; the
// caller passes 0 and takes an unchanged 0 as a round that did not happen.
QList<Edit> CrashStormTest::runUntilKilled(const QString &folder, int round, qint64 *killedAt) {
    QProcess storm;
    storm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const quint32 seed = QRandomGenerator::global()->generate();
    // Round 0 starts from 1000000 and round 1 from 2000000. A storm lives about three seconds with
    // at least 15 ms between steps, so it makes a few hundred steps at most and never reaches the
    // next round's numbers.
    storm.start(QStringLiteral(STORM_DRIVER_PATH),
                {folder, QString::number(seed), QString::number(qint64(round + 1) * 1000000)});
    if (!storm.waitForStarted())
        return {};
    QList<Edit> edits;
    QByteArray pending;
    // Handles complete lines only; a partial one waits in pending for the next read, and one cut
    // off by the kill is dropped. "5000 move b text-7 9" becomes time 5000, kind move and the
    // arguments b, text-7 and 9.
    auto take = [&] {
        pending += storm.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList parts = QString::fromUtf8(pending.left(end)).split(QLatin1Char(' '));
            pending.remove(0, end + 1);
            if (parts.size() >= 2 && parts[1] != QLatin1String("ready"))
                edits.append({parts[0].toLongLong(), parts[1], parts.mid(2)});
        }
    };
    QElapsedTimer started;
    started.start();
    while (!pending.contains("ready") && storm.state() == QProcess::Running &&
           started.elapsed() < 20000) {
        storm.waitForReadyRead(100);
        pending += storm.readAllStandardOutput();
    }
    if (!pending.contains("ready")) {
        m_failures << QStringLiteral("round %1: the stores did not open (%2)")
                          .arg(round)
                          .arg(QString::fromUtf8(pending));
        storm.kill();
        storm.waitForFinished();
        return {};
    }
    // Six is the five letters of ready and the line break; edits that arrived in the same read
    // stay. If the line break has not come yet, it later forms an empty line, which take skips for
    // having fewer than two words.
    pending.remove(0, pending.indexOf("ready") + 6);
    // Most kills come after some edits have had time to be written, some come right away.
    const int liveMs = int(QRandomGenerator::global()->bounded(50, 3000));
    // The storm lives 50 to 2999 ms. In a life well under 1500 ms no edit gets old enough to be
    // due, so such a round tests integrity, blobs and the survival of the earlier state.
    QElapsedTimer live;
    live.start();
    while (live.elapsed() < liveMs && storm.state() == QProcess::Running) {
        // The time may run out between the loop's test and this line. A result of -1 would make Qt
        // wait without limit, hence the minimum of 1.
        storm.waitForReadyRead(int(qMax<qint64>(1, liveMs - live.elapsed())));
        take();
    }
    *killedAt = QDateTime::currentMSecsSinceEpoch();
    // The clock was read just before, so an edit that slips in ahead of the kill gets an age of
    // zero or less and counts as recent.
    storm.kill();
    storm.waitForFinished();
    // Lines flushed before the kill can still be in the pipe, and they are edits to be checked
    // like the others.
    take();
    // A killed process reports CrashExit. A normal exit means the driver gave up, with code 1 for
    // a store that failed or 2 for missing arguments.
    if (storm.exitStatus() != QProcess::CrashExit)
        m_failures << QStringLiteral("round %1: the storm stopped by itself (exit code %2)")
                          .arg(round)
                          .arg(storm.exitCode());
    m_figures.longestRoundMs = qMax(m_figures.longestRoundMs, qint64(started.elapsed()));
    return edits;
}

// The QTRY macros return from this method on a timeout and leave m_snapshot as it was, so the
// caller has to ask whether the test has failed.
void CrashStormTest::check(const QString &folder, const QList<Edit> &edits, qint64 killedAt) {
    for (const QString &file :
         {QStringLiteral("settings.sqlite"), QStringLiteral("skyboard.sqlite")}) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo::exists(path))
            continue;
        // Has to run before the stores are opened below, so that it judges the file as the kill
        // left it and not after the program has worked on it.
        const QString integrity = integrityOf(path);
        if (integrity != QLatin1String("ok")) {
            ++m_figures.corruptStores;
            m_failures << QStringLiteral("%1: %2").arg(file, integrity);
        }
    }

    Reopened stores(folder);
    if (!stores.openError.isEmpty()) {
        ++m_figures.corruptStores;
        m_failures << stores.openError;
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(stores.boards->hydrated() && stores.assets->hydrated(), 20000);
    // Text under one of these keys means a store could not read its saved state. A key that cannot
    // be read in time is reported in the same way.
    for (const QString &key : {CanvasStore::unreadableKey, AssetStore::unreadableKey}) {
        if (stores.stored(key) || !stores.openError.isEmpty()) {
            ++m_figures.corruptStores;
            m_failures
                << QStringLiteral("%1 was set aside as unreadable %2").arg(key, stores.openError);
        }
    }

    Snapshot now;
    QJsonArray roots;
    for (const CanvasProject &board : *stores.boards->projects()) {
        // The index operator creates the entry, so a board without nodes is still recorded as
        // present.
        auto &nodes = now.boards[board.id];
        for (const CanvasNode &node : board.nodes)
            nodes.insert(node.id, qint64(node.position.x()));
        // roots gathers boards, assets and generation records in one array, so the storage keys of
        // all three can be collected in a single pass.
        roots.append(board.toJson());
    }
    for (const AssetRecord &asset : *stores.assets->assets()) {
        now.assets.insert(asset.id, asset.title.toLongLong());
        roots.append(asset.toJson());
    }
    bool loaded = false;
    stores.generations->loadAll(this, [&](QList<QJsonObject> records) {
        for (const QJsonObject &record : records) {
            now.generations.insert(record.value(QStringLiteral("id")).toString());
            roots.append(record);
        }
        loaded = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(loaded, 20000);

    // Every key a record names must have its blob, in the database and on disk.
    const QSet<QString> keys = BlobCleanup::referencedKeys(roots);
    m_figures.keysChecked += keys.size();
    const QStringList keyList(keys.begin(), keys.end());
    // Empty until the answer arrives, which keeps "no answer yet" apart from an answer that
    // carries an error.
    std::optional<Result<QList<BlobStore::Info>>> described;
    stores.media->pictures().describe(keyList, this, [&](Result<QList<BlobStore::Info>> infos) {
        described.emplace(std::move(infos));
    });
    QTRY_VERIFY_WITH_TIMEOUT(described.has_value(), 20000);
    QSet<QString> present;
    // A key counts as present if the database describes it and its file has the recorded size, so
    // a half-written file fails. If the query itself fails, present stays empty and each key is
    // reported below as well.
    if (described->ok()) {
        for (const BlobStore::Info &info : described->value())
            if (QFileInfo(info.filePath).size() == info.bytes)
                present.insert(info.key);
    } else {
        m_failures << described->error();
    }
    for (const QString &key : keys) {
        if (!present.contains(key)) {
            ++m_figures.orphanedKeys;
            QString holder;
            // Looks through the records one by one again to name a holder for the message; if
            // several name the key, the last one is shown.
            for (const QJsonValue &root : roots)
                if (BlobCleanup::referencedKeys(root).contains(key))
                    holder = root.toObject().value(QStringLiteral("id")).toString() +
                             (root.toObject().contains(QStringLiteral("nodes"))
                                  ? QStringLiteral(" (board)")
                              : root.toObject().contains(QStringLiteral("kind"))
                                  ? QStringLiteral(" (asset)")
                                  : QStringLiteral(" (generation)"));
            // A file that is present points to a missing database entry or a wrong size, and a
            // missing one to a lost file.
            const QString file = stores.media->pictures().filePath(key);
            m_failures << QStringLiteral("%1, named by %2, has no blob (file %3)")
                              .arg(key, holder,
                                   QFileInfo::exists(file) ? QStringLiteral("present")
                                                           : QStringLiteral("missing"));
        }
    }

    // The edits made before the limit must all be there; later ones may be missing.
    QSet<QString> deletedBoards;
    // Deletes of any age are collected, because a young one may have reached the disk. A board
    // made 2000 ms before the kill and deleted 200 ms before it is due, yet may rightly be gone.
    for (const Edit &edit : edits)
        if (edit.kind == QLatin1String("delete"))
            deletedBoards.insert(edit.args.value(0));
    // Starts from what the last check read from disk, so a round without due edits still has to
    // keep all of that.
    Snapshot due = m_snapshot;
    for (const Edit &edit : edits) {
        ++m_figures.edits;
        // With a kill at 10000, an edit at 8500 is 1500 ms old and may be missing; one at 8499 is
        // due.
        if (killedAt - edit.at <= kLostEditLimitMs)
            continue;
        ++m_figures.editsDue;
        const QString first = edit.args.value(0);
        if (edit.kind == QLatin1String("board")) {
            due.boards.insert(first, {});
        } else if (edit.kind == QLatin1String("delete")) {
            due.boards.remove(first);
        } else if (edit.kind == QLatin1String("node") || edit.kind == QLatin1String("move")) {
            due.boards[first][edit.args.value(1)] = edit.args.value(2).toLongLong();
        } else if (edit.kind == QLatin1String("asset")) {
            due.assets[first] = edit.args.value(1).toLongLong();
        } else if (edit.kind == QLatin1String("generation")) {
            due.generations.insert(first);
        }
    }
    auto lost = [&](const QString &what) {
        ++m_figures.editsDueLost;
        m_failures << QStringLiteral("lost %1 (killed at %2)").arg(what).arg(killedAt);
    };
    for (auto board = due.boards.cbegin(); board != due.boards.cend(); ++board) {
        if (!now.boards.contains(board.key())) {
            if (!deletedBoards.contains(board.key()))
                lost(QStringLiteral("board %1").arg(board.key()));
            continue;
        }
        const auto &stored = now.boards.value(board.key());
        // A node that is not there reads as -1, below any step. If 1000005 is due, 1000009 on disk
        // is fine, as a younger move got through, while 1000003 is a loss.
        for (auto node = board->cbegin(); node != board->cend(); ++node) {
            // Positions only grow, so a smaller one is an older state.
            if (stored.value(node.key(), -1) < node.value())
                lost(QStringLiteral("node %1 at %2").arg(node.key()).arg(node.value()));
        }
    }
    // Titles grow like positions, so a higher number than the due one is a younger rename that was
    // saved.
    for (auto asset = due.assets.cbegin(); asset != due.assets.cend(); ++asset)
        if (now.assets.value(asset.key(), -1) < asset.value())
            lost(QStringLiteral("asset %1 title %2").arg(asset.key()).arg(asset.value()));
    for (const QString &id : due.generations)
        if (!now.generations.contains(id))
            lost(QStringLiteral("generation %1").arg(id));

    // Recent edits that did not reach the disk: allowed, counted.
    Snapshot replayed = m_snapshot;
    // The same replay without the age limit gives the state the storm had reported by the time it
    // died.
    for (const Edit &edit : edits) {
        const QString first = edit.args.value(0);
        if (edit.kind == QLatin1String("board"))
            replayed.boards.insert(first, {});
        else if (edit.kind == QLatin1String("delete"))
            replayed.boards.remove(first);
        else if (edit.kind == QLatin1String("node") || edit.kind == QLatin1String("move"))
            replayed.boards[first][edit.args.value(1)] = edit.args.value(2).toLongLong();
        else if (edit.kind == QLatin1String("asset"))
            replayed.assets[first] = edit.args.value(1).toLongLong();
        else if (edit.kind == QLatin1String("generation"))
            replayed.generations.insert(first);
    }
    if (replayed.boards != now.boards || replayed.assets != now.assets ||
        replayed.generations != now.generations)
        ++m_figures.killsLosingRecentEdits;
    // The base is what was read and not what was replayed, so a young edit lost in this round is
    // not demanded in the next.
    m_snapshot = now;
}

void CrashStormTest::killedStormsLoseNothingOld() {
    const int kills = qEnvironmentVariableIsSet("YUNQUE_STORM_KILLS")
                          ? qEnvironmentVariableIntValue("YUNQUE_STORM_KILLS")
                          : 20;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QElapsedTimer total;
    total.start();
    // All rounds share the folder, so the stores keep growing. Twenty findings are enough to stop
    // early.
    for (int round = 0; round < kills && m_failures.size() < 20; ++round) {
        qint64 killedAt = 0;
        const QList<Edit> edits = runUntilKilled(folder.path(), round, &killedAt);
        if (killedAt == 0)
            break;
        ++m_figures.kills;
        check(folder.path(), edits, killedAt);
        // A failed macro inside check returns only from check, so without this the rounds would go
        // on.
        if (QTest::currentTestFailed())
            return;
    }
    qint64 nodes = 0;
    for (const auto &board : std::as_const(m_snapshot.boards))
        nodes += board.size();
    std::printf(
        "crash storm: %d kills in %.1f s, %lld edits, %lld older than %lld ms at their kill "
        "(%lld of those lost), %d kills lost younger edits; %d corrupt stores, %d orphaned "
        "keys of %lld checked; at the end %lld boards, %lld nodes, %lld assets, %lld "
        "generation records\n",
        m_figures.kills, total.elapsed() / 1000.0, m_figures.edits, m_figures.editsDue,
        kLostEditLimitMs, m_figures.editsDueLost, m_figures.killsLosingRecentEdits,
        m_figures.corruptStores, m_figures.orphanedKeys, m_figures.keysChecked,
        qint64(m_snapshot.boards.size()), nodes, qint64(m_snapshot.assets.size()),
        qint64(m_snapshot.generations.size()));
    std::fflush(stdout);
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join(QLatin1Char('\n'))));
    // Catches a driver that could not be started at all: that ends the loop without adding a
    // message.
    QCOMPARE(m_figures.kills, kills);
}

// The timeout must be in the environment before the test runs, and a value set by the user is
// kept. It allows ten seconds per kill and counts at least 300: 200 kills give 3000000 ms, or 50
// minutes, and 400 give 4000000 ms.
int main(int argc, char *argv[]) {
    // The long run takes longer than Qt Test's five minutes for one test function.
    if (qEnvironmentVariableIsSet("YUNQUE_STORM_KILLS") &&
        !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT",
                QByteArray::number(qMax(300, qEnvironmentVariableIntValue("YUNQUE_STORM_KILLS")) *
                                   10000));
    QGuiApplication app(argc, argv);
    CrashStormTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_crash_storm.moc"
