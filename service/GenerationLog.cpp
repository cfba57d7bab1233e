/*
 * Keeps one database row per generation and computes the dashboard from those rows. start inserts
 * a row and setStatus moves it on, and both fill the finish time only for success or failure.
 * dashboard gathers the totals, the user's own figures, the queue and two leaderboards, each from
 * its own query, so nothing is cached between calls. Names, avatars and membership levels are
 * looked up in the account store while the rows are built.
 */
#include "GenerationLog.h"

#include "AccountRules.h"
#include "AccountStore.h"
#include "BillingCatalog.h"
#include "ServiceDatabase.h"

#include <QJsonArray>

namespace {

constexpr int kLeaderboardSize = 10;
constexpr int kQueueRowsShown = 50;

// What other users see of someone: never the sign-in name.
QString publicName(const UserRow &user) {
    // Without a nickname the name is a fixed prefix and the last four characters of the user
    // number.
    if (!user.nickname.isEmpty())
        return user.nickname;
    return QStringLiteral("用户") + AccountRules::userNumber(user.id).right(4);
}

// Level 0 or below means no active membership and becomes JSON null instead of a level object.
QJsonValue levelOrNull(int level) {
    return level > 0 ? QJsonValue(BillingCatalog::levelJson(level)) : QJsonValue(QJsonValue::Null);
}

struct Tally {
    qint64 total = 0;
    qint64 success = 0;
    qint64 failed = 0;

    QJsonObject json() const {
        // The rate leaves out work still queued or processing: with a total of 10, 6 successes and
        // 2 failures it is 6 / 8 = 0.75. With nothing finished it is 0, which also avoids dividing
        // by zero.
        const qint64 finished = success + failed;
        return {{"total", total},
                {"success", success},
                {"failed", failed},
                {"successRate", finished > 0 ? double(success) / double(finished) : 0.0}};
    }
};

} // namespace

GenerationLog::GenerationLog(ServiceDatabase &db, AccountStore &accounts, Clock clock)
    : m_db(db)
    , m_accounts(accounts)
    , m_clock(std::move(clock)) {}

bool GenerationLog::isKnownStatus(const QString &status) {
    return status == kQueued || status == kProcessing || status == kSuccess || status == kFailed;
}

qint64 GenerationLog::start(qint64 userId, const QString &kind, const QString &model,
                            const QString &status, qint64 queuedMs) {
    Statement insert(m_db, "INSERT INTO generations (user_id, kind, model, status, created_ms, "
                           "finished_ms, starts_ms) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // A row may be recorded as already finished; its finish time is then its creation time.
    const bool finished = status == kSuccess || status == kFailed;
    // Read once, so that created_ms, finished_ms and starts_ms are based on the same instant.
    const qint64 now = m_clock();
    insert.bind(1, userId)
        .bind(2, kind)
        .bind(3, model)
        .bind(4, status)
        .bind(5, now)
        .bind(6, finished ? Statement::Value(now) : Statement::Value(nullptr))
        .bind(7, queuedMs > 0 ? Statement::Value(now + queuedMs) : Statement::Value(nullptr))
        .run();
    return insert.lastInsertId();
}

// Moving a row back to an unfinished status clears its finish time. starts_ms is left alone, so a
// processing row with a start time still ahead goes on showing as queued.
void GenerationLog::setStatus(qint64 id, const QString &status) {
    const bool finished = status == kSuccess || status == kFailed;
    Statement update(m_db, "UPDATE generations SET status = ?, finished_ms = ? WHERE id = ?");
    update.bind(1, status)
        .bind(2, finished ? Statement::Value(m_clock()) : Statement::Value(nullptr))
        .bind(3, id)
        .run();
}

QJsonObject GenerationLog::overview(qint64 sinceMs) {
    Tally all;
    Tally video;
    Tally image;
    Statement query(m_db, "SELECT kind, status, COUNT(*) FROM generations WHERE created_ms >= ? "
                          "GROUP BY kind, status");
    query.bind(1, sinceMs);
    while (query.next()) {
        const QString kind = query.text(0);
        const QString status = query.text(1);
        const qint64 count = query.integer(2);
        // Each group is added to the overall tally and to one kind's tally. Whatever is not
        // "video" counts as image, so video and image always add up to the total.
        for (Tally *tally : {&all, kind == QLatin1String("video") ? &video : &image}) {
            tally->total += count;
            if (status == kSuccess)
                tally->success += count;
            else if (status == kFailed)
                tally->failed += count;
        }
    }
    QJsonObject result = all.json();
    result.insert("video", video.json());
    result.insert("image", image.json());
    return result;
}

// Walks the whole queue in display order, processing rows first and then waiting ones by age, with
// the id settling equal times. The status words inside the SQL must stay equal to the class
// constants.
QJsonObject GenerationLog::queue(qint64 userId) {
    const qint64 now = m_clock();
    qint64 processing = 0;
    qint64 queued = 0;
    QString myStatus = QStringLiteral("none");
    QJsonValue myPosition = QJsonValue::Null;
    QJsonArray rows;
    // A processing generation that has not reached its start time is still waiting.
    Statement query(m_db, "SELECT user_id, CASE WHEN status = 'processing' AND starts_ms > ?1 "
                          "THEN 'queued' ELSE status END AS shown, model FROM generations "
                          "WHERE status IN ('queued', 'processing') "
                          "ORDER BY shown = 'processing' DESC, created_ms, id");
    query.bind(1, now);
    while (query.next()) {
        const qint64 owner = query.integer(0);
        const bool isProcessing = query.text(1) == kProcessing;
        // Processing rows have position 0 and waiting ones count from 1: two processing and three
        // waiting rows give 0, 0, 1, 2, 3. It must be read before the counter below goes up.
        const qint64 position = isProcessing ? 0 : queued + 1;
        (isProcessing ? processing : queued) += 1;
        if (owner == userId) {
            // Processing wins over queued, and since such rows come first, a user with both gets
            // no position. Of several waiting rows the first, and so the best placed, sets it.
            if (isProcessing)
                myStatus = kProcessing;
            else if (myStatus != kProcessing && myPosition.isNull()) {
                myStatus = kQueued;
                myPosition = position;
            }
        }
        // Only the list is cut at 50 rows. The loop goes on, so the totals and the user's own
        // position still cover the whole queue.
        if (rows.size() >= kQueueRowsShown)
            continue;
        // A row whose user is not found stays in the list with an empty name and avatar, because
        // it still takes a place in the queue.
        const std::optional<UserRow> user = m_accounts.user(owner);
        rows.append(QJsonObject{
            {"rank", rows.size() + 1},
            {"status", isProcessing ? kProcessing : kQueued},
            {"queuePosition", position},
            {"avatar", user ? user->avatar : QString()},
            {"nickname", user ? publicName(*user) : QString()},
            {"freeUnlimited", user && user->activeLevel(now) > 0},
            {"model", query.text(2)},
            {"statusText", isProcessing ? QStringLiteral("生成中") : QStringLiteral("排队中")}});
    }
    return {{"total", processing + queued},  {"processingCount", processing},
            {"queuedCount", queued},         {"myStatus", myStatus},
            {"myQueuePosition", myPosition}, {"list", rows}};
}

// Ranks users by successful generations since `sinceMs`; on equal counts the one whose first
// counted generation is older comes first.
QJsonArray GenerationLog::leaderboard(qint64 sinceMs, int limit) {
    const qint64 now = m_clock();
    QJsonArray rows;
    Statement query(m_db, "SELECT user_id, SUM(kind = 'video'), SUM(kind = 'image'), COUNT(*) "
                          "FROM generations WHERE status = 'success' AND created_ms >= ? "
                          "GROUP BY user_id ORDER BY COUNT(*) DESC, MIN(created_ms), user_id "
                          "LIMIT ?");
    query.bind(1, sinceMs).bind(2, limit);
    while (query.next()) {
        const std::optional<UserRow> user = m_accounts.user(query.integer(0));
        if (!user)
            continue;
        // The rank comes from the rows already added, so users skipped above leave no gap in the
        // numbers.
        rows.append(QJsonObject{{"userId", user->publicId},
                                {"rank", rows.size() + 1},
                                {"avatar", user->avatar},
                                {"nickname", publicName(*user)},
                                {"membershipLevel", levelOrNull(user->activeLevel(now))},
                                {"videoCount", query.integer(1)},
                                {"imageCount", query.integer(2)},
                                {"count", query.integer(3)}});
    }
    return rows;
}

QJsonObject GenerationLog::dashboard(qint64 userId, qint64 dayStartMs) {
    const qint64 now = m_clock();
    // These defaults are what the client gets when no user is found for `userId`; the block below
    // replaces them one by one.
    QJsonObject mine{{"power", 0},
                     {"todayCount", 0},
                     {"myRank", QJsonValue::Null},
                     {"membershipExpireAt", QJsonValue::Null},
                     {"membershipLevel", QJsonValue::Null},
                     {"timePass", QJsonValue::Null}};
    if (const std::optional<UserRow> user = m_accounts.user(userId)) {
        const int level = user->activeLevel(now);
        mine.insert("power", user->power);
        mine.insert("membershipLevel", levelOrNull(level));
        if (level > 0)
            mine.insert("membershipExpireAt", isoTime(user->membershipExpireMs));
        // Counts the user's generations of every status, while the rank below counts successes
        // only.
        Statement count(m_db,
                        "SELECT COUNT(*) FROM generations WHERE user_id = ? AND created_ms >= ?");
        count.bind(1, userId).bind(2, dayStartMs);
        if (count.next())
            mine.insert("todayCount", count.integer(0));
        // Uses the leaderboard's ordering, so a change to one must be made in the other. It has no
        // LIMIT, so a user outside the top ten still gets a rank; one without a success today
        // keeps null.
        Statement rank(
            m_db, "SELECT user_id FROM generations WHERE status = 'success' AND created_ms >= ? "
                  "GROUP BY user_id ORDER BY COUNT(*) DESC, MIN(created_ms), user_id");
        rank.bind(1, dayStartMs);
        for (int position = 1; rank.next(); ++position) {
            if (rank.integer(0) == userId) {
                mine.insert("myRank", position);
                break;
            }
        }
    }
    // A start of 0 takes in every row with a creation time from the epoch on, which makes the
    // second leaderboard the all-time one.
    return {{"todayOverview", overview(dayStartMs)},
            {"myOverview", mine},
            {"queue", queue(userId)},
            {"todayTop", leaderboard(dayStartMs, kLeaderboardSize)},
            {"allTimeTop", leaderboard(0, kLeaderboardSize)}};
}
