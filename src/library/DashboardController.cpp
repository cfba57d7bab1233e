#include "DashboardController.h"

#include "Clock.h"
#include "DashboardFormat.h"
#include "DashboardQuery.h"
#include "EventBus.h"
#include "LibraryTexts.h"
#include "ServiceClient.h"

namespace {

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
    , m_cache(cache)
    , m_timer(clock.createTimer(this))
    , m_queueRows(new VariantRowsModel(kQueueRoles, this))
    , m_todayTop(new VariantRowsModel(kRankingRoles, this))
    , m_allTimeTop(new VariantRowsModel(kRankingRoles, this)) {
    connect(m_timer, &ClockTimer::timeout, this, &DashboardController::refresh);
    connect(m_cache, &QueryCache::entryChanged, this, [this](const QString &key) {
        if (key == DashboardQuery::kKey)
            apply();
    });
    apply();
}

DashboardController::~DashboardController() = default;

void DashboardController::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    if (m_active) {
        if (m_cache)
            m_cache->fetch(DashboardQuery::kKey, DashboardQuery::fetcher(m_client, m_cache),
                           DashboardQuery::options());
        m_timer->start(DashboardQuery::kRefetchIntervalMs);
    } else {
        m_timer->stop();
    }
    emit activeChanged();
}

void DashboardController::refresh() {
    if (m_cache)
        m_cache->refetch(DashboardQuery::kKey, DashboardQuery::fetcher(m_client, m_cache),
                         DashboardQuery::options());
}

void DashboardController::openUserCenter() {
    EventBus::instance()->raise(EventBus::openUserCenter);
}

void DashboardController::setFeaturedUserId(const QString &id) {
    if (m_featuredUserId == id)
        return;
    m_featuredUserId = id;
    apply();
}

QString DashboardController::state() const {
    if (m_hasBoard)
        return QStringLiteral("ready");
    const QueryCache::Entry entry =
        m_cache ? m_cache->entry(DashboardQuery::kKey) : QueryCache::Entry{};
    if (!entry.error.isEmpty() && !entry.data)
        return QStringLiteral("error");
    if (entry.data)
        return QStringLiteral("empty");
    return QStringLiteral("loading");
}

QString DashboardController::errorText() const {
    const QString error = m_cache ? m_cache->entry(DashboardQuery::kKey).error : QString();
    return error.isEmpty() ? LibraryTexts::dashboardFetchFailed() : error;
}

void DashboardController::apply() {
    const QueryCache::Entry entry =
        m_cache ? m_cache->entry(DashboardQuery::kKey) : QueryCache::Entry{};
    const QJsonObject answer =
        entry.data && entry.data->isObject() ? entry.data->toObject() : QJsonObject();
    m_hasBoard = !answer.isEmpty();
    // Before the first answer the figures are zeros, so bindings always find their fields.
    if (m_hasBoard || m_overview.isEmpty()) {
        const DashboardBoard board = DashboardBoard::fromJson(answer);
        const QUrl base = m_client.baseUrl();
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
