/*
 * Lists the support contacts as JSON and draws each one's QR code when its picture is requested.
 * Both routes walk the same built-in list, so the picture address in a list item leads back to its
 * entry through the id. Nothing is stored, and the service context goes unused.
 */
#include "ApiRouter.h"
#include "QrCodePicture.h"
#include "Routes.h"
#include "ServiceContext.h"

namespace {

struct Contact {
    // Also the file name in the picture address, so it must fit the route's pattern of 1 to 32
    // lower-case letters or hyphens.
    const char *id;
    QString title;
    QString desc;
    /// What the contact's QR code holds.
    QString code;
};

QList<Contact> contacts() {
    return {
        {"wechat-service", QStringLiteral("客服微信"),
         QStringLiteral("工作日 9:00–18:00 在线\n扫码添加，备注「云雀工坊」"),
         QStringLiteral("yunque-support")},
        {"wechat-group", QStringLiteral("用户交流群"),
         QStringLiteral("分享作品与玩法\n第一时间获取新模型上线通知"),
         QStringLiteral("yunque-community")},
    };
}

// Sent unchanged with the list; editing contacts() does not move it.
const char *const kUpdatedAt = "2025-01-01T00:00:00.000Z";

} // namespace

void addSupportRoutes(ApiRouter &router, ServiceContext &) {
    router.get("/api/ai-models/support-contact", Access::Public, [](const ApiRequest &) {
        QJsonArray items;
        for (const Contact &contact : contacts())
            items.append(QJsonObject{
                {"id", contact.id},
                {"title", contact.title},
                {"desc", contact.desc},
                {"image", QStringLiteral("/support/qr/%1.png").arg(QLatin1String(contact.id))}});
        return ApiReply::data(QJsonObject{{"items", items}, {"updatedAt", kUpdatedAt}});
    });

    router.get(R"(/support/qr/([a-z-]{1,32})\.png)", Access::Public, [](const ApiRequest &request) {
        for (const Contact &contact : contacts()) {
            // Part 1 is the pattern's first group: /support/qr/wechat-group.png gives
            // "wechat-group".
            if (request.pathPart(1) == QLatin1String(contact.id))
                return ApiReply::content(QrCodePicture::png(contact.code).toStdString(),
                                         "image/png");
        }
        return ApiReply::failure(404, QStringLiteral("联系方式不存在"));
    });
}
