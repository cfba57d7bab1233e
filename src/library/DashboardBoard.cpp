/*
 * Reads the dashboard's JSON answer into plain structs and turns those into maps of display texts.
 * DashboardBoard::fromJson() splits the answer among the tally, queue and ranking readers, which
 * replace unusable values with defaults instead of failing. The display methods then work on the
 * structs alone, so they can be called again without the JSON. Avatar addresses are resolved only
 * at that second step, because they need the service's base address.
 */
#include "DashboardBoard.h"

#include "DashboardFormat.h"
#include "JsonRead.h"
#include "LibraryTexts.h"
#include "ServiceAddress.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>
#include <cmath>

namespace {

// A fraction is cut toward zero, so 3.9 gives 3. NaN and infinity become 0 first, because
// converting them to an integer is undefined in C++.
qint64 whole(const QJsonValue &value) {
    const double number = JsonRead::number(value);
    return std::isfinite(number) ? qint64(number) : 0;
}

// Keeps "no value" apart from a real 0, which whole() cannot do. Null, booleans, arrays, objects
// and missing fields give nullopt.
std::optional<int> optionalWhole(const QJsonValue &value) {
    if (!value.isDouble() && !value.isString())
        return std::nullopt;
    // NaN is the fallback so that a string without a usable number is caught by the next check; a
    // fallback of 0 would look like a real position or rank.
    const double number = JsonRead::number(value, std::nan(""));
    if (!std::isfinite(number))
        return std::nullopt;
    return int(number);
}

// A level is read only from an object's name field; a bare string or number gives an empty text.
QString levelName(const QJsonValue &level) {
    if (level.isObject())
        return JsonRead::text(level.toObject().value(QLatin1String("name")));
    return {};
}

QList<DashboardRankingRow> rankingRows(const QJsonValue &value) {
    QList<DashboardRankingRow> rows;
    const QJsonArray array = value.toArray();
    // Entries that are not objects are dropped, so the result can be shorter than the array. The
    // rank comes from the row's own field and is not renumbered.
    for (const QJsonValue entry : array) {
        if (!entry.isObject())
            continue;
        const QJsonObject row = entry.toObject();
        // The values fill DashboardRankingRow by position and must follow its field order. The
        // three counts share a type, so swapping them would still compile.
        rows.append({JsonRead::text(row.value(QLatin1String("userId"))),
                     int(whole(row.value(QLatin1String("rank")))),
                     JsonRead::text(row.value(QLatin1String("avatar"))),
                     JsonRead::text(row.value(QLatin1String("nickname"))),
                     levelName(row.value(QLatin1String("membershipLevel"))),
                     whole(row.value(QLatin1String("videoCount"))),
                     whole(row.value(QLatin1String("imageCount"))),
                     whole(row.value(QLatin1String("count")))});
    }
    return rows;
}

} // namespace

QString DashboardDisplay::avatarLetter(const QString &nickname) {
    const QString trimmed = nickname.trimmed();
    // A nickname of spaces alone counts as empty here.
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // An emoji or a letter with a combining mark can take several UTF-16 units. Cutting at the
    // grapheme boundary keeps it whole, where left(1) could leave half a surrogate pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1);
}

QString DashboardDisplay::name(const QString &nickname) {
    return nickname.isEmpty() ? LibraryTexts::anonymous() : nickname;
}

DashboardTally DashboardTally::fromJson(const QJsonObject &object) {
    // A NaN would pass through the std::clamp() in display(), because all its comparisons are
    // false, so it is turned into 0 here.
    double rate = JsonRead::number(object.value(QLatin1String("successRate")));
    if (!std::isfinite(rate))
        rate = 0;
    return {whole(object.value(QLatin1String("total"))),
            whole(object.value(QLatin1String("success"))),
            whole(object.value(QLatin1String("failed"))), rate};
}

// Only rateValue is held between 0 and 1: a stored rate of 1.2 gives a rateValue of 1, while the
// rate text is made from the stored 1.2.
QVariantMap DashboardTally::display() const {
    return {{QStringLiteral("total"), DashboardFormat::compactCount(total)},
            {QStringLiteral("success"), DashboardFormat::compactCount(success)},
            {QStringLiteral("failed"), DashboardFormat::compactCount(failed)},
            {QStringLiteral("rate"), DashboardFormat::successRate(successRate)},
            {QStringLiteral("rateValue"), std::clamp(successRate, 0.0, 1.0)}};
}

DashboardQueue DashboardQueue::fromJson(const QJsonObject &object) {
    DashboardQueue queue;
    queue.processingCount = whole(object.value(QLatin1String("processingCount")));
    queue.queuedCount = whole(object.value(QLatin1String("queuedCount")));
    queue.myStatus = JsonRead::text(object.value(QLatin1String("myStatus")));
    // Stays empty when the answer gives no position, which myState() shows as a dash.
    queue.myQueuePosition = optionalWhole(object.value(QLatin1String("myQueuePosition")));
    const QJsonArray list = object.value(QLatin1String("list")).toArray();
    for (const QJsonValue entry : list) {
        if (!entry.isObject())
            continue;
        const QJsonObject row = entry.toObject();
        // Filled by position, in the field order of DashboardQueueRow. The model label is settled
        // here from the two model fields, so the row does not keep the raw model name.
        queue.rows.append(
            {JsonRead::text(row.value(QLatin1String("status"))),
             optionalWhole(row.value(QLatin1String("queuePosition"))),
             JsonRead::text(row.value(QLatin1String("avatar"))),
             JsonRead::text(row.value(QLatin1String("nickname"))),
             JsonRead::truthy(row.value(QLatin1String("freeUnlimited"))),
             DashboardFormat::modelLabel(JsonRead::text(row.value(QLatin1String("modelLabel"))),
                                         JsonRead::text(row.value(QLatin1String("model")))),
             JsonRead::text(row.value(QLatin1String("statusText")))});
    }
    return queue;
}

QString DashboardQueue::badge() const {
    return LibraryTexts::queueRunningAndWaiting().arg(processingCount).arg(queuedCount);
}

// Each branch returns the same four keys, with empty texts where there is nothing to say, so a
// binding finds its field in every state.
QVariantMap DashboardQueue::myState() const {
    if (myStatus == QLatin1String("processing"))
        return {{QStringLiteral("state"), QStringLiteral("processing")},
                {QStringLiteral("title"), LibraryTexts::queueRunningForYou()},
                {QStringLiteral("detail"), QString()},
                {QStringLiteral("position"), QString()}};
    if (myStatus == QLatin1String("queued")) {
        const QString place =
            myQueuePosition ? QString::number(*myQueuePosition) : QStringLiteral("—");
        // Position 3 gives "#3" with 2 ahead, and position 1 gives 0 ahead and the "next" text.
        // With no position, value_or(1) also leads to 0 ahead, under the mark "#—". The max()
        // keeps a position of 0 or less from giving a negative count.
        const int ahead = std::max(0, myQueuePosition.value_or(1) - 1);
        return {{QStringLiteral("state"), QStringLiteral("queued")},
                {QStringLiteral("title"), LibraryTexts::queuePosition().arg(place)},
                {QStringLiteral("detail"),
                 ahead == 0 ? LibraryTexts::queueNext() : LibraryTexts::queueAhead().arg(ahead)},
                {QStringLiteral("position"), QLatin1Char('#') + place}};
    }
    return {{QStringLiteral("state"), QStringLiteral("none")},
            {QStringLiteral("title"), LibraryTexts::queueNothing()},
            {QStringLiteral("detail"), QString()},
            {QStringLiteral("position"), QString()}};
}

QVariantList DashboardQueue::displayRows(const QUrl &serviceBase) const {
    QVariantList list;
    for (const DashboardQueueRow &row : rows) {
        // A waiting row without a position gets a bare "#".
        const QString marker =
            row.processing()
                ? QStringLiteral("⚡")
                : QLatin1Char('#') +
                      (row.queuePosition ? QString::number(*row.queuePosition) : QString());
        // The flag statusActive is judged by words in the status text, while processing depends on
        // the status code, so the two can differ for one row.
        list.append(QVariantMap{
            {QStringLiteral("marker"), marker},
            {QStringLiteral("avatarUrl"),
             ServiceAddress::resolveAvatarUrl(row.avatar, serviceBase)},
            {QStringLiteral("avatarLetter"), DashboardDisplay::avatarLetter(row.nickname)},
            {QStringLiteral("name"), DashboardDisplay::name(row.nickname)},
            {QStringLiteral("freeUnlimited"), row.freeUnlimited},
            {QStringLiteral("modelLabel"), row.modelLabel},
            {QStringLiteral("statusText"), row.statusText},
            {QStringLiteral("statusActive"), row.statusText.contains(QStringLiteral("处理")) ||
                                                 row.statusText.contains(QStringLiteral("生成"))},
            {QStringLiteral("processing"), row.processing()}});
    }
    return list;
}

DashboardBoard DashboardBoard::fromJson(const QJsonObject &answer) {
    DashboardBoard board;
    const QJsonObject today = answer.value(QLatin1String("todayOverview")).toObject();
    const QJsonValue video = today.value(QLatin1String("video"));
    // When video is not an object, its figures are read from todayOverview itself. Image has no
    // such fallback and keeps its zeros.
    board.video = DashboardTally::fromJson(video.isObject() ? video.toObject() : today);
    const QJsonValue image = today.value(QLatin1String("image"));
    if (image.isObject())
        board.image = DashboardTally::fromJson(image.toObject());

    const QJsonObject mine = answer.value(QLatin1String("myOverview")).toObject();
    board.power = whole(mine.value(QLatin1String("power")));
    board.todayCount = whole(mine.value(QLatin1String("todayCount")));
    board.myRank = optionalWhole(mine.value(QLatin1String("myRank")));
    board.membershipExpireAt = JsonRead::text(mine.value(QLatin1String("membershipExpireAt")));
    board.membershipLevelName = levelName(mine.value(QLatin1String("membershipLevel")));

    // A missing queue or list reads as empty, so the board then holds zero counts and no rows.
    board.queue = DashboardQueue::fromJson(answer.value(QLatin1String("queue")).toObject());
    board.todayTop = rankingRows(answer.value(QLatin1String("todayTop")));
    board.allTimeTop = rankingRows(answer.value(QLatin1String("allTimeTop")));
    return board;
}

QVariantMap DashboardBoard::overviewDisplay() const {
    return {{QStringLiteral("video"), video.display()}, {QStringLiteral("image"), image.display()}};
}

QVariantMap DashboardBoard::mineDisplay() const {
    return {{QStringLiteral("points"), DashboardFormat::points(power)},
            {QStringLiteral("todayCount"), QString::number(todayCount)},
            {QStringLiteral("rank"), DashboardFormat::myRank(myRank)},
            {QStringLiteral("expiry"), DashboardFormat::membershipExpiry(membershipExpireAt)},
            {QStringLiteral("levelName"), membershipLevelName}};
}

QVariantList DashboardBoard::rankingDisplay(const QList<DashboardRankingRow> &rows,
                                            const QString &featuredUserId,
                                            const QUrl &serviceBase) {
    QVariantList list;
    for (const DashboardRankingRow &row : rows) {
        // The check for an empty id keeps rows without a userId from matching when no user is
        // featured.
        const bool featured = !featuredUserId.isEmpty() && row.userId == featuredUserId;
        const QString name = DashboardDisplay::name(row.nickname);
        // A missing rank was read as 0, so top3 needs the lower bound as well. The avatar letter
        // is taken from the plain nickname, since the crown in a featured name would otherwise
        // become the letter.
        list.append(QVariantMap{
            {QStringLiteral("rankMark"), DashboardFormat::rankMark(row.rank)},
            {QStringLiteral("top3"), row.rank >= 1 && row.rank <= 3},
            {QStringLiteral("featured"), featured},
            {QStringLiteral("avatarUrl"),
             ServiceAddress::resolveAvatarUrl(row.avatar, serviceBase)},
            {QStringLiteral("avatarLetter"), DashboardDisplay::avatarLetter(row.nickname)},
            {QStringLiteral("name"), featured ? QStringLiteral("👑 %1 ✨").arg(name) : name},
            {QStringLiteral("levelName"), row.levelName},
            {QStringLiteral("figures"), LibraryTexts::videoAndPictureCounts().arg(
                                            DashboardFormat::compactCount(row.videoCount),
                                            DashboardFormat::compactCount(row.imageCount))},
            {QStringLiteral("total"),
             LibraryTexts::totalRows().arg(DashboardFormat::compactCount(row.count))}});
    }
    return list;
}
