/*
 * Keeps a display-ready view of the service's generation queue. A DashboardSubscription supplies
 * the answers; each change of its entry runs apply(), which rebuilds the view through viewOf() and
 * then signals it. viewOf() works from its arguments alone, so an answer can be turned into a view
 * without a live subscription. Whether the queue is followed is decided by setActive(), and the
 * subscription itself holds that state.
 */
#include "QueueStatus.h"

#include "Clock.h"
#include "DashboardBoard.h"
#include "DashboardSubscription.h"
#include "JsonRead.h"
#include "ServiceClient.h"

#include <cmath>

QueueStatus::View QueueStatus::viewOf(const QJsonValue &answer, const QUrl &serviceBase) {
    View view;
    const QJsonValue queueValue = answer.toObject().value(QLatin1String("queue"));
    // An answer without a queue object gives the default view, not an error.
    if (!queueValue.isObject())
        return view;
    const QJsonObject object = queueValue.toObject();
    const DashboardQueue queue = DashboardQueue::fromJson(object);
    const double total = JsonRead::number(object.value(QLatin1String("total")));
    // The finite test is needed because NaN compares unequal to 0 and would otherwise count as a
    // busy queue.
    const bool busy = std::isfinite(total) && total != 0;
    const bool processing = queue.myStatus == QLatin1String("processing");
    const bool queued = queue.myStatus == QLatin1String("queued");
    // The user's own job is enough to show the queue, even when the total is 0.
    view.shown = busy || processing || queued;
    if (!view.shown)
        return view;

    view.chip = QStringLiteral("⚡%1 · %2排队").arg(queue.processingCount).arg(queue.queuedCount);
    if (processing) {
        view.myState = QStringLiteral("processing");
        view.myTitle = QStringLiteral("⚡ 正在为你生成");
    } else if (queued) {
        // A missing place counts as first, as on the home page.
        const int place = std::max(1, queue.myQueuePosition.value_or(1));
        view.myState = QStringLiteral("queued");
        view.myTitle = QStringLiteral("你排第 %1 位").arg(place);
        // The number ahead is one less than the place: place 3 shows 2 ahead, and place 1 gets its
        // own wording.
        view.myDetail =
            place == 1 ? QStringLiteral("马上轮到你") : QStringLiteral("前面 %1 个").arg(place - 1);
    }
    const QVariantList rows = queue.displayRows(serviceBase);
    // Stops at MaxRows, so the list can be shorter than the counts in the chip.
    for (qsizetype i = 0; i < rows.size() && i < MaxRows; ++i) {
        const QVariantMap row = rows[i].toMap();
        // Copies just the keys named here; a new key from displayRows() stays invisible until it
        // is added.
        view.rows.append(QVariantMap{
            {QStringLiteral("marker"), row.value(QStringLiteral("marker"))},
            {QStringLiteral("avatarUrl"), row.value(QStringLiteral("avatarUrl"))},
            {QStringLiteral("name"), row.value(QStringLiteral("name"))},
            {QStringLiteral("freeUnlimited"), row.value(QStringLiteral("freeUnlimited"))},
            {QStringLiteral("modelLabel"), row.value(QStringLiteral("modelLabel"))},
            {QStringLiteral("processing"), row.value(QStringLiteral("processing"))}});
    }
    return view;
}

// Uses the program-wide client, cache and system clock; the other constructor accepts replacements
// for them.
QueueStatus::QueueStatus(QObject *parent)
    : QueueStatus(ServiceClient::instance(), QueryCache::instance(), Clock::system(), parent) {}

QueueStatus::QueueStatus(ServiceClient &client, QueryCache *cache, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_answer(new DashboardSubscription(client, cache, clock, this)) {
    connect(m_answer, &DashboardSubscription::entryChanged, this, &QueueStatus::apply);
    // Picks up an answer the subscription may already hold, since no change signal would announce
    // it.
    apply();
}

QueueStatus::~QueueStatus() = default;

bool QueueStatus::active() const {
    return m_answer->active();
}

void QueueStatus::setActive(bool active) {
    // Signals only when the subscription reports true for the call.
    if (m_answer->setActive(active))
        emit activeChanged();
}

void QueueStatus::apply() {
    const QueryCache::Entry entry = m_answer->entry();
    // A failed refresh keeps what the last answer showed.
    if (!entry.data)
        return;
    // Replaced before the signal goes out, so its receivers read the new view. The signal is sent
    // even if the new view equals the old one.
    m_view = viewOf(*entry.data, m_client.baseUrl());
    emit queueChanged();
}
