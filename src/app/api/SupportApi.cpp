/*
 * Fetches the support contacts through ServiceClient and turns the envelope's data into plain
 * structs, so a caller gets a possibly empty list and no error.
 */
#include "SupportApi.h"

#include "JsonRead.h"

#include <QJsonArray>

SupportContacts SupportApi::contactsFromJson(const QJsonValue &data) {
    const QJsonObject object = data.toObject();
    SupportContacts contacts;
    for (const QJsonValue value : object.value(QLatin1String("items")).toArray()) {
        const QJsonObject item = value.toObject();
        // An entry that is not an object converts to an empty one, so both kinds are skipped; a
        // missing "items" gives no entries at all.
        if (item.isEmpty())
            continue;
        contacts.items.append({item.value(QLatin1String("id")),
                               JsonRead::text(item.value(QLatin1String("title"))),
                               JsonRead::text(item.value(QLatin1String("desc"))),
                               JsonRead::text(item.value(QLatin1String("image")))});
    }
    contacts.updatedAt = JsonRead::text(object.value(QLatin1String("updatedAt")));
    return contacts;
}

void SupportApi::getSupportContacts(QObject *context, std::function<void(SupportContacts)> done) {
    m_client.request(ServiceCall::get(QStringLiteral("/api/ai-models/support-contact")), context,
                     [done = std::move(done)](Result<QJsonValue> result) {
                         // Failure and cancellation both become an empty SupportContacts. Only
                         // `done` is captured, so this SupportApi need not outlive the request.
                         done(result.ok() ? contactsFromJson(result.value()) : SupportContacts{});
                     });
}
