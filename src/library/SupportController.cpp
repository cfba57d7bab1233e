/*
 * Keeps the contact cards in step with one entry of the query cache. refresh asks the cache to
 * fetch, the fetched contacts are stored there as plain JSON, and the cache's entryChanged signal
 * leads to apply, which builds the model rows from the entry. Cards thus never pass straight from
 * the service to the model, and a controller made later can show what the cache already holds.
 */
#include "SupportController.h"

#include "QueryCache.h"
#include "SupportApi.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const QStringList kRoles{"contactId", "title", "desc", "imageUrl"};

QueryOptions supportOptions() {
    QueryOptions options;
    options.staleTimeMs = 0;
    options.refetchOnWindowFocus = true;
    return options;
}

} // namespace

SupportController::SupportController(QObject *parent)
    : SupportController(ServiceClient::instance(), QueryCache::instance(), parent) {}

SupportController::SupportController(ServiceClient &client, QueryCache *cache, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_cache(cache)
    , m_contacts(new VariantRowsModel(kRoles, this)) {
    // The signal comes for every key of the cache, so other queries are filtered out here.
    connect(m_cache, &QueryCache::entryChanged, this, [this](const QString &key) {
        if (key == kKey)
            apply();
    });
    // The cast gives null when the program runs without a GUI application; then only setActive and
    // direct calls of refresh ask the service.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        windowActivated();
                });
    }
    // Fills the model from an entry that is already cached, before the page is first activated.
    apply();
}

// Only the change from false to true asks the service; setting true again does nothing, and
// turning it off keeps the cards.
void SupportController::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    if (m_active)
        refresh();
}

void SupportController::windowActivated() {
    if (m_active)
        refresh();
}

void SupportController::refresh() {
    if (!m_cache)
        return;
    // The fetch captures these two pointers and not `this`, so it does not touch the controller if
    // that is destroyed before the answer comes.
    ServiceClient *client = &m_client;
    QueryCache *cache = m_cache;
    m_cache->fetch(
        kKey,
        [client, cache](const std::function<void(Result<QJsonValue>)> &done) {
            SupportApi(*client).getSupportContacts(cache, [done](SupportContacts answer) {
                QJsonArray items;
                for (const SupportContact &contact : std::as_const(answer.items))
                    items.append(QJsonObject{{"id", contact.id},
                                             {"title", contact.title},
                                             {"desc", contact.desc},
                                             {"image", contact.image}});
                // Reported as success even with no contacts: the empty array then counts as data.
                done(Result<QJsonValue>::success(items));
            });
        },
        supportOptions());
}

QString SupportController::pictureUrl(const QString &address, const QUrl &base) {
    if (address.isEmpty())
        return {};
    for (const char *scheme : {"http://", "https://", "data:"}) {
        if (address.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return address;
    }
    // All trailing slashes of the base go first, so exactly one slash joins the parts: a base
    // ending in "/api/" gives "/api/a.png" for both "a.png" and "/a.png".
    QString joined = base.toString();
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    if (!address.startsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    return joined + address;
}

// An entry holding an empty array has a value, so an answer without contacts ends the loading
// state too.
bool SupportController::loading() const {
    return !m_cache || !m_cache->entry(kKey).data.has_value();
}

// The entry keeps picture addresses as the service sent them; they are resolved here on each call,
// against the client's base address at that moment.
void SupportController::apply() {
    const QueryCache::Entry entry = m_cache ? m_cache->entry(kKey) : QueryCache::Entry{};
    const QJsonArray items = entry.data ? entry.data->toArray() : QJsonArray();
    const QUrl base = m_client.baseUrl();
    QVariantList rows;
    for (const QJsonValue value : items) {
        const QJsonObject item = value.toObject();
        const QString image = item.value(QLatin1String("image")).toString();
        // Goes through QVariant because the id may be a number: 7 becomes "7", where
        // QJsonValue::toString would give an empty text.
        rows.append(QVariantMap{
            {QStringLiteral("contactId"), item.value(QLatin1String("id")).toVariant().toString()},
            {QStringLiteral("title"), item.value(QLatin1String("title")).toString()},
            {QStringLiteral("desc"), item.value(QLatin1String("desc")).toString()},
            {QStringLiteral("imageUrl"), pictureUrl(image, base)}});
    }
    m_contacts->setRows(rows);
    // Emitted even when the rows are unchanged, since `loading` has no other notifier.
    emit contactsChanged();
}
