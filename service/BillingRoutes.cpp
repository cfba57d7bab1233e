/*
 * Serves the shop: it shows the catalogue, creates recharge and membership orders, and takes them
 * through a simulated payment. A client submits an order, asks prepay for a ticket, shows the QR
 * picture made from that ticket, and polls getPayResult until the order is paid. Payment happens
 * when the address inside the picture is opened on this machine. Prices come from BillingCatalog
 * and never from a request, except the whole-yuan amount of a custom recharge, which is
 * range-checked. Orders, accounts and the clock are reached through the ServiceContext, which the
 * handlers hold by reference.
 */
#include "ApiRouter.h"
#include "QrCodePicture.h"
#include "RequestFields.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

constexpr qint64 kWechatPay = 1;

// The amount leaves as a number in yuan, so 3000 fen becomes 30. The division is only for the
// reply; the order keeps its fen.
QJsonObject orderJson(const OrderRow &order) {
    return {{"orderId", order.id},
            {"orderNo", order.orderNo},
            {"orderAmount", double(order.amountFen) / 100.0}};
}

// Shared by the three routes that create orders, so a refusal by the order store becomes a 400
// with the store's own message in each.
ApiReply orderReply(const Result<OrderRow> &order) {
    if (!order.ok())
        return ApiReply::failure(400, order.error());
    return ApiReply::data(orderJson(order.value()));
}

// Reads the body and checks `payType`; gives the body, or sets the failure.
std::optional<QJsonObject> orderBody(const ApiRequest &request, ApiReply *failure) {
    std::optional<QJsonObject> body = request.jsonBody(failure);
    if (!body)
        return std::nullopt;
    // This compares an optional with a value, so a missing or non-integer payType is unequal as
    // well and gets the same refusal.
    if (RequestFields::integer(*body, "payType") != kWechatPay) {
        *failure = ApiReply::failure(400, QStringLiteral("不支持的支付方式"));
        return std::nullopt;
    }
    return body;
}

// Used for both the announced address and the one in the QR picture, so the two lead to the same
// page. The path starts with a slash, so publicUrl is expected to end without one.
QString payAddress(const ServiceContext &context, const QString &ticket) {
    return context.publicUrl + QStringLiteral("/pay/simulate/") + ticket;
}

// A round badge in the level's colour, for the membership icons.
QByteArray levelIcon(int level) {
    static const QColor colours[] = {QColor(0x0e, 0xa5, 0xe9), QColor(0x8b, 0x5c, 0xf6),
                                     QColor(0xf5, 0x9e, 0x0b)};
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The clamp keeps the index inside the three colours whatever level is passed.
    painter.setBrush(colours[std::clamp(level, 1, 3) - 1]);
    painter.drawEllipse(4, 4, 56, 56);
    painter.setBrush(Qt::white);
    // The level can be read from the number of white dots: 3, 4 or 5 for levels 1, 2 and 3. They
    // sit evenly on a circle of radius 16 around the centre (32, 32), the first at (48, 32);
    // 6.2832 is a full turn in radians.
    const int points = 2 + std::clamp(level, 1, 3);
    for (int i = 0; i < points; ++i)
        painter.drawEllipse(QPointF(32 + 16 * std::cos(i * 6.2832 / points),
                                    32 + 16 * std::sin(i * 6.2832 / points)),
                            4, 4);
    // Painting must be finished before the image is saved below.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void addBillingRoutes(ApiRouter &router, ServiceContext &context) {
    // Needs no context, since the packages are the same for every account.
    router.get("/api/recharge/center", Access::User, [](const ApiRequest &) {
        return ApiReply::data(BillingCatalog::rechargeCenterJson());
    });

    router.post("/api/recharge/submitRecharge", Access::User,
                [&context](const ApiRequest &request) {
                    ApiReply failure = ApiReply::failure(400, {});
                    const std::optional<QJsonObject> body = orderBody(request, &failure);
                    if (!body)
                        return failure;
                    const std::optional<qint64> id = RequestFields::integer(*body, "id");
                    if (!id)
                        return RequestFields::invalid("id");
                    const auto package = BillingCatalog::package(int(*id));
                    if (!package)
                        return ApiReply::failure(400, QStringLiteral("充值套餐不存在"));
                    // The client chooses only the id; power and price come from the catalogue
                    // entry passed here, so other numbers in the body have no effect.
                    return orderReply(context.orders.createRecharge(request.userId(), *package));
                });

    router.post("/api/recharge/submitCustomRecharge", Access::User,
                [&context](const ApiRequest &request) {
                    ApiReply failure = ApiReply::failure(400, {});
                    const std::optional<QJsonObject> body = orderBody(request, &failure);
                    if (!body)
                        return failure;
                    const QJsonValue amount = body->value(QLatin1String("amount"));
                    // Refuses a missing amount and a quoted one such as "50"; only a JSON number
                    // goes on to the check.
                    if (!amount.isDouble())
                        return RequestFields::invalid("amount");
                    if (const auto problem = BillingCatalog::checkCustomAmount(amount.toDouble()))
                        return ApiReply::failure(400, *problem);
                    // The conversion loses nothing, because checkCustomAmount() has let through
                    // only whole numbers from 20 to 10000.
                    return orderReply(context.orders.createCustomRecharge(request.userId(),
                                                                          int(amount.toDouble())));
                });

    router.get("/api/membership/center", Access::User, [&context](const ApiRequest &request) {
        const std::optional<UserRow> user = context.accounts.user(request.userId());
        // The level is taken as of the context's clock, and a missing account counts as level 0.
        const int level = user ? user->activeLevel(context.clock()) : 0;
        // `user` is dereferenced only when the level is above 0, which can only be so when the
        // account was found.
        return ApiReply::data(BillingCatalog::membershipCenterJson(
            level, level > 0 ? isoTime(user->membershipExpireMs) : QString()));
    });

    router.post("/api/membership/submitOrder", Access::User, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = orderBody(request, &failure);
        if (!body)
            return failure;
        const std::optional<QString> planId = RequestFields::text(*body, "planId");
        const std::optional<qint64> levelId = RequestFields::integer(*body, "levelId");
        if (!planId)
            return RequestFields::invalid("planId");
        if (!levelId)
            return RequestFields::invalid("levelId");
        // An unknown plan, a level id of another plan and an entry off sale all end in the one
        // message below.
        const auto choice = BillingCatalog::planPrice(*planId, int(*levelId));
        if (!choice)
            return ApiReply::failure(400, QStringLiteral("会员套餐不存在或已下架"));
        return orderReply(
            context.orders.createMembership(request.userId(), choice->first, choice->second));
    });

    router.post("/api/pay/prepay", Access::User, [&context](const ApiRequest &request) {
        ApiReply failure = ApiReply::failure(400, {});
        const std::optional<QJsonObject> body = orderBody(request, &failure);
        if (!body)
            return failure;
        const std::optional<QString> orderId = RequestFields::text(*body, "orderId");
        if (!orderId)
            return RequestFields::invalid("orderId");
        // Names the origin the order must have and defaults to "recharge", so an order of another
        // origin is found only when the client sends its `from`.
        const QString from =
            RequestFields::text(*body, "from").value_or(QStringLiteral("recharge"));
        const std::optional<OrderRow> order = context.orders.order(*orderId, request.userId());
        // A wrong origin is answered like an unknown order, so the reply does not tell the two
        // apart.
        if (!order || order->origin != from)
            return ApiReply::failure(404, QStringLiteral("订单不存在"));
        // Checked before a ticket is made, so no new payment code is handed out for an order
        // already paid.
        if (order->paid)
            return ApiReply::failure(400, QStringLiteral("订单已支付"));
        // The ticket comes first because both addresses are built from it. The announcement
        // carries the payment address itself, while the client gets only the address of a picture
        // that encodes it.
        const QString ticket = context.orders.createTicket(order->id);
        context.announce(QStringLiteral("pay ") + payAddress(context, ticket));
        return ApiReply::data(QJsonObject{
            {"orderId", order->id},
            {"qrCode", QJsonObject{{"code_url", context.publicUrl + QStringLiteral("/pay/qr/") +
                                                    ticket + QStringLiteral(".png")}}}});
    });

    router.get("/api/pay/getPayResult", Access::User, [&context](const ApiRequest &request) {
        const QString from =
            request.hasParameter("from") ? request.parameter("from") : QStringLiteral("recharge");
        const std::optional<OrderRow> order =
            context.orders.order(request.parameter("orderId"), request.userId());
        if (!order || order->origin != from)
            return ApiReply::failure(404, QStringLiteral("订单不存在"));
        // Both reply fields carry the same number, 1 once the order is paid and 0 before. The
        // route only reads, so it can be polled.
        const int paid = order->paid ? 1 : 0;
        return ApiReply::data(QJsonObject{{"orderId", order->id},
                                          {"orderNo", order->orderNo},
                                          {"payStatus", paid},
                                          {"payState", paid}});
    });

    // No sign-in is needed; the ticket in the path selects the order. The capture takes 1 to 64
    // letters, digits, "_" or "-" and no dot, so ".png" is never part of the ticket.
    router.get(R"(/pay/qr/([A-Za-z0-9_-]{1,64})\.png)", Access::Public,
               [&context](const ApiRequest &request) {
                   const QString ticket = request.pathPart(1);
                   // Looked up before drawing, so an unknown ticket gives a JSON 404 and not a
                   // picture of a useless address.
                   if (!context.orders.orderForTicket(ticket))
                       return ApiReply::failure(404, QStringLiteral("支付二维码不存在"));
                   return ApiReply::content(
                       QrCodePicture::png(payAddress(context, ticket)).toStdString(), "image/png");
               });

    // The simulated WeChat Pay: opening the payment QR code's address pays the order.
    router.get(
        R"(/pay/simulate/([A-Za-z0-9_-]{1,64}))", Access::Loopback,
        [&context](const ApiRequest &request) {
            // A plain GET changes the order here, so merely loading the address pays. Loopback
            // access limits that to peers on this machine.
            const Result<OrderRow> paid = context.orders.pay(request.pathPart(1));
            // The result is a page for a browser, not an envelope, and each payment error gets
            // status 404. The error text is escaped because html() inserts the body as it is.
            if (!paid.ok())
                return ApiReply::html(QStringLiteral("支付失败"),
                                      QStringLiteral("<p>%1</p>").arg(paid.error().toHtmlEscaped()),
                                      404);
            // The three values are filled in by one arg() call, so a "%3" inside a description
            // stays as text. The amount needs no escaping, being digits and a point.
            return ApiReply::html(QStringLiteral("支付成功"),
                                  QStringLiteral("<p>订单 %1：%2，¥%3。请回到云雀工坊。</p>")
                                      .arg(paid.value().orderNo.toHtmlEscaped(),
                                           paid.value().description.toHtmlEscaped(),
                                           BillingCatalog::yuanText(paid.value().amountFen)));
        });

    // The pattern admits only 1 to 3, so toInt() cannot fail and /static/levels/4.png is an
    // unknown path. The icon is drawn anew for each request.
    router.get(R"(/static/levels/([1-3])\.png)", Access::Public, [](const ApiRequest &request) {
        return ApiReply::content(levelIcon(request.pathPart(1).toInt()).toStdString(), "image/png");
    });
}
