/*
 * Feeds the home page from a subscription to the dashboard answer. Each entryChanged signal runs
 * apply(), which parses the cached answer, stores the finished texts, refills the three row models
 * and emits boardChanged(). The state is not stored but worked out on request from m_hasBoard and
 * the current cache entry.
 */
#include "DashboardController.h"

#include "Clock.h"
#include "DashboardFormat.h"
#include "DashboardSubscription.h"
#include "EventBus.h"
#include "LibraryTexts.h"
#include "ServiceClient.h"

namespace {

// These names match the map keys built by DashboardQueue::displayRows(), and kRankingRoles those
// of DashboardBoard::rankingDisplay(); a key changed there must be changed here too.
const QStringList kQueueRoles{"marker",     "avatarUrl",     "avatarLetter",
                              "name",       "freeUnlimited", "modelLabel",
                              "statusText", "statusActive",  "processing"};
const QStringList kRankingRoles{"rankMark", "top3",      "featured", "avatarUrl", "avatarLetter",
                                "name",     "levelName", "figures",  "total"};

} // namespace

DashboardController::DashboardController(QObject *parent)
    : DashboardController(ServiceClient::instance(), QueryCache::instance(), Clock::system(),
                          parent) {}

DashboardController::DashboardController(ServiceClient &client, QueryCache *cache, Clock &clock,
                                         QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_answer(new DashboardSubscription(client, cache, clock, this))
    , m_queueRows(new VariantRowsModel(kQueueRoles, this))
    , m_todayTop(new VariantRowsModel(kRankingRoles, this))
    , m_allTimeTop(new VariantRowsModel(kRankingRoles, this)) {
    connect(m_answer, &DashboardSubscription::entryChanged, this, &DashboardController::apply);
    // Run once by hand so that the cached answer, or a board of zeros, is in place before any
    // signal arrives. The row models must already exist by then.
    apply();
}

DashboardController::~DashboardController() = default;

bool DashboardController::active() const {
    return m_answer->active();
}

void DashboardController::setActive(bool active) {
    if (m_answer->setActive(active))
        emit activeChanged();
}

void DashboardController::refresh() {
    m_answer->refetch();
}

void DashboardController::openUserCenter() {
    EventBus::instance()->raise(EventBus::openUserCenter);
}

void DashboardController::setFeaturedUserId(const QString &id) {
    if (m_featuredUserId == id)
        return;
    m_featuredUserId = id;
    // The highlight and the decorated name are built into the ranking rows, so these must be made
    // anew. The boardChanged() from apply() also announces the new id.
    apply();
}

QString DashboardController::state() const {
    if (m_hasBoard)
        return QStringLiteral("ready");
    const QueryCache::Entry entry = m_answer->entry();
    // An error counts only while there is no data, so a failed refresh over a held answer does not
    // switch the page to the error state.
    if (!entry.error.isEmpty() && !entry.data)
        return QStringLiteral("error");
    // Data without a board means the answer was an empty object or not an object at all.
    if (entry.data)
        return QStringLiteral("empty");
    return QStringLiteral("loading");
}

QString DashboardController::errorText() const {
    const QString error = m_answer->entry().error;
    return error.isEmpty() ? LibraryTexts::dashboardFetchFailed() : error;
}

void DashboardController::apply() {
    const QueryCache::Entry entry = m_answer->entry();
    const QJsonObject answer =
        entry.data && entry.data->isObject() ? entry.data->toObject() : QJsonObject();
    m_hasBoard = !answer.isEmpty();
    // Before the first answer the figures are zeros, so bindings always find their fields.
    if (m_hasBoard || m_overview.isEmpty()) {
        // After the first pass m_overview always has its two keys, so a later answer without a
        // board skips this block and the earlier texts and rows stay.
        const DashboardBoard board = DashboardBoard::fromJson(answer);
        const QUrl base = m_client.baseUrl();
        // The zero board shown before an answer carries no time.
        m_updatedAt = m_hasBoard ? DashboardFormat::updateTime(entry.fetchedAtMs) : QString();
        m_overview = board.overviewDisplay();
        m_mine = board.mineDisplay();
        m_queueBadge = board.queue.badge();
        m_myQueue = board.queue.myState();
        m_queueRows->setRows(board.queue.displayRows(base));
        m_todayTop->setRows(DashboardBoard::rankingDisplay(board.todayTop, m_featuredUserId, base));
        m_allTimeTop->setRows(
            DashboardBoard::rankingDisplay(board.allTimeTop, m_featuredUserId, base));
    }
    emit boardChanged();
}
