/*
 * Serves sign-in and account linking by WeChat QR code, with local pages standing in for the
 * phone. A desktop client asks for a code, shows its PNG and polls one of two status addresses.
 * Opening the address inside the picture marks the code scanned, and submitting the form there
 * confirms it with a WeChat identity. The next poll collects that identity, either to issue a
 * token or to link it to the signed-in user. The handlers share nothing but the context, whose
 * sessions hold each code's progress.
 */
#include "AccountRules.h"
#include "ApiRouter.h"
#include "QrCodePicture.h"
#include "Routes.h"
#include "ServiceContext.h"

namespace {

constexpr int kDesktopTerminal = 1;
// Prefills the confirm form and also replaces a blank submitted identity. It goes through
// AccountRules::checkOpenId like typed input, so a new value must satisfy that check.
const char *const kDefaultOpenId = "wx-demo-user";

// Used for both the announced line and the picture, so the two lead to the same page. The path
// must stay in step with the scan route below.
QString scanAddress(const ServiceContext &context, const QString &key) {
    return context.publicUrl + QStringLiteral("/wechat/scan/") + key;
}

// The status answer both variants share while the code is not yet confirmed; nothing when
// it is confirmed and ready to be collected.
std::optional<QJsonObject> pendingStatus(WechatSessions::State state) {
    switch (state) {
    case WechatSessions::State::Missing:
        // Dead codes are reported as an "error" field inside a data reply, not through
        // ApiReply::failure, so a poller has to look for that field.
        return QJsonObject{{"error", QStringLiteral("二维码无效，请刷新")}};
    case WechatSessions::State::Expired:
        return QJsonObject{{"error", QStringLiteral("二维码已过期，请刷新")}};
    case WechatSessions::State::Waiting:
        return QJsonObject{{"is_scan", false}, {"is_processing", false}};
    case WechatSessions::State::Scanned:
        return QJsonObject{{"is_scan", true}, {"is_processing", true}};
    case WechatSessions::State::Confirmed:
        break;
    }
    // Reached for Confirmed: the empty result tells the status handlers to go on to collect().
    return std::nullopt;
}

ApiReply expiredPage() {
    return ApiReply::html(QStringLiteral("二维码已过期"),
                          QStringLiteral("<p>请回到云雀工坊刷新二维码后重新扫码。</p>"), 410);
}

} // namespace

// The handlers keep a reference to `context`, so it must outlive the router. They read publicUrl
// and announce at request time, so values assigned after registration still take effect.
void addWechatRoutes(ApiRouter &router, ServiceContext &context) {
    router.get("/api/auth/wechat-qrcode", Access::Public, [&context](const ApiRequest &request) {
        int seconds = WechatSessions::kDefaultSeconds;
        if (request.hasParameter("expire_seconds")) {
            // An absent parameter means 60 seconds, but a given one must be a positive integer:
            // "abc", "0" and "-5" all get 400 rather than the default.
            bool ok = false;
            seconds = request.parameter("expire_seconds").toInt(&ok);
            if (!ok || seconds < 1)
                return ApiReply::failure(400, QStringLiteral("参数错误：expire_seconds"));
        }
        // Clamped here although create() clamps too, because the reply repeats the value: a
        // request for 3600 is answered with 600, the real lifetime.
        seconds = WechatSessions::clampExpiry(seconds);
        const std::optional<QString> key = context.wechat.create(seconds);
        if (!key)
            return ApiReply::failure(503, QStringLiteral("二维码请求过多，请稍后再试"));
        context.announce(QStringLiteral("scan ") + scanAddress(context, *key));
        return ApiReply::data(
            QJsonObject{{"url", context.publicUrl + QStringLiteral("/wechat/qrcode/") + *key +
                                    QStringLiteral(".png")},
                        {"key", *key},
                        {"expire_seconds", seconds}});
    });

    router.get(R"(/wechat/qrcode/([A-Za-z0-9_-]{1,64})\.png)", Access::Public,
               [&context](const ApiRequest &request) {
                   const QString key = request.pathPart(1);
                   // Only an unknown key is refused. A recently expired one still gets its
                   // picture, and the status poll is what reports the expiry.
                   if (context.wechat.state(key) == WechatSessions::State::Missing)
                       return ApiReply::failure(404, QStringLiteral("二维码不存在"));
                   return ApiReply::content(
                       QrCodePicture::png(scanAddress(context, key)).toStdString(), "image/png");
               });

    router.get(R"(/api/auth/wechat-qrcode-status/([^/]+))", Access::Public,
               [&context](const ApiRequest &request) {
                   const QString key = request.pathPart(1);
                   // state() and collect() lock separately, so the code can expire or be taken by
                   // another poll between them. An empty collect() is therefore answered as a
                   // missing code.
                   if (auto pending = pendingStatus(context.wechat.state(key)))
                       return ApiReply::data(*pending);
                   const std::optional<QString> openId = context.wechat.collect(key);
                   if (!openId)
                       return ApiReply::data(*pendingStatus(WechatSessions::State::Missing));
                   // The code is already used up here, so if the user lookup below fails, the
                   // client needs a new QR code.
                   const qint64 userId = context.accounts.userForOpenId(*openId);
                   const std::optional<UserRow> user = context.accounts.user(userId);
                   if (!user)
                       return ApiReply::failure(500, QStringLiteral("服务内部错误"));
                   return ApiReply::data(
                       QJsonObject{{"is_scan", true},
                                   {"is_processing", false},
                                   {"token", context.accounts.issueToken(userId, kDesktopTerminal)},
                                   {"user", context.accounts.userJson(*user)}});
               });

    router.get(R"(/api/auth/wechat-qrcode-bind-status/([^/]+))", Access::User,
               [&context](const ApiRequest &request) {
                   const QString key = request.pathPart(1);
                   if (auto pending = pendingStatus(context.wechat.state(key)))
                       return ApiReply::data(*pending);
                   // Collecting comes before linking, so a refused link also uses up the code and
                   // another attempt starts with a fresh one.
                   const std::optional<QString> openId = context.wechat.collect(key);
                   if (!openId)
                       return ApiReply::data(*pendingStatus(WechatSessions::State::Missing));
                   // The identity is linked to the user making this request, not to whoever opened
                   // the scan page.
                   const Result<void> linked =
                       context.accounts.linkOpenId(request.userId(), *openId);
                   if (!linked.ok())
                       return ApiReply::data(QJsonObject{{"error", linked.error()}});
                   return ApiReply::data(
                       QJsonObject{{"is_scan", true}, {"is_processing", false}, {"success", true}});
               });

    // The simulated phone: opening the QR code's address scans it, the form confirms it.
    router.get(
        R"(/wechat/scan/([A-Za-z0-9_-]{1,64}))", Access::Loopback,
        [&context](const ApiRequest &request) {
            const QString key = request.pathPart(1);
            // Also succeeds for a code already scanned or confirmed, so reloading the page shows
            // the form again instead of the expired page.
            if (!context.wechat.markScanned(key))
                return expiredPage();
            return ApiReply::html(
                QStringLiteral("已扫码"),
                QStringLiteral("<p>模拟微信扫码：填写要使用的微信标识，然后点击「确认授权」。</p>"
                               "<form method=\"post\" action=\"/wechat/confirm/%1\">"
                               "<p><label>微信标识 <input name=\"openid\" value=\"%2\" "
                               "maxlength=\"64\" pattern=\"[A-Za-z0-9_-]{1,64}\"></label></p>"
                               "<p><button type=\"submit\">确认授权</button></p></form>")
                    .arg(key.toHtmlEscaped(), QLatin1String(kDefaultOpenId)));
        });

    router.post(R"(/wechat/confirm/([A-Za-z0-9_-]{1,64}))", Access::Loopback,
                [&context](const ApiRequest &request) {
                    QString openId = request.parameter("openid").trimmed();
                    if (openId.isEmpty())
                        openId = QLatin1String(kDefaultOpenId);
                    // Checked again on the server because the form's pattern and maxlength bind
                    // only a browser that honours them.
                    if (const auto problem = AccountRules::checkOpenId(openId))
                        return ApiReply::html(
                            QStringLiteral("无法确认"),
                            QStringLiteral("<p>%1</p>").arg(problem->toHtmlEscaped()), 400);
                    // Fails for a code already confirmed as well, so submitting the form twice
                    // shows the expired page the second time.
                    if (!context.wechat.confirm(request.pathPart(1), openId))
                        return expiredPage();
                    return ApiReply::html(QStringLiteral("已确认授权"),
                                          QStringLiteral("<p>请回到云雀工坊。</p>"));
                });
}
