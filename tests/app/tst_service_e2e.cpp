/*
 * Runs one live service process for the whole test object and plays three parts against it: the
 * client through its API classes, a browser opening printed addresses, and an administrator
 * publishing content. The API calls answer through callbacks, which await() turns into plain
 * values so that each flow reads top to bottom. The process, the client and the account counter
 * are shared, so accounts, orders and notices left by one test are still there for the next. Tests
 * stay apart by signing up fresh accounts and by starting without a token.
 */
#include "AccountApi.h"
#include "BillingApi.h"
#include "CatalogApi.h"
#include "DashboardApi.h"
#include "NetworkTransport.h"
#include "NoticeApi.h"
#include "ServiceAddress.h"
#include "ServiceProcess.h"
#include "SupportApi.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

// Turns a callback-style call into a return value by running the event loop until the callback has
// fired or 20 seconds have passed. An empty optional means no answer came; a refusal from the
// service still counts as an answer and sits inside the Result. T has to be spelled out by the
// caller, because it cannot be deduced from a lambda.
template <typename T> std::optional<T> await(std::function<void(std::function<void(T)>)> call) {
    std::optional<T> result;
    // emplace() marks the outer optional as filled whatever the value holds. With T =
    // std::optional<Announcement>, an answer of "no announcement" therefore stays distinct from no
    // answer at all.
    call([&result](T value) { result.emplace(std::move(value)); });
    // qWaitFor() processes events between its checks, which is what lets network replies arrive
    // while this thread waits.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
        qWarning("the call did not end in time");
    return result;
}

// Encodes a real 16 by 16 PNG in memory. The upload test needs the exact bytes later, to compare
// them with what the service hands back.
QByteArray pngBytes() {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The client against a real yunque-service over HTTP: every flow a person goes through.
class ServiceEndToEndTest : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase() and kept running through all the tests.
    ServiceProcess m_service;
    QNetworkAccessManager m_network;
    // Built on m_network and handed to m_client. Members are destroyed in reverse order, so the
    // client goes first, then the transport, then the network manager, and the service process
    // last.
    NetworkTransport m_transport{&m_network};
    // Empty until initTestCase() has started the service, since the base address is read from the
    // running process.
    std::unique_ptr<ServiceClient> m_client;
    // Not reset between tests, because the service keeps the names already taken. The first
    // sign-up gives user_1 and the next user_2, whichever tests they happen in.
    int m_accounts = 0;

    // A new account, signed in on m_client; gives its user name.
    QString signUp() {
        // The pattern keeps to the user name rule checked in registersAndSignsIn(): 3 to 20
        // letters, digits or underscores.
        const QString name = QStringLiteral("user_%1").arg(++m_accounts);
        AccountApi api(*m_client);
        const auto answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.registerAccount(name, "secret1", "secret1", this, done); });
        // An empty name reports the failure, and the client's token is then left as it was.
        if (!answer || !answer->ok())
            return {};
        m_client->setToken(answer->value().token);
        return name;
    }

    // Folds a missing answer and a refusal into an empty object. The caller's comparison then
    // fails on an empty or zero field instead of on a missing value.
    QJsonObject userInfo() {
        AccountApi api(*m_client);
        const auto info =
            await<Result<QJsonObject>>([&](auto done) { api.getUserInfo(this, done); });
        return info && info->ok() ? info->value() : QJsonObject();
    }

    // What a browser on this machine does with an address: GET it, or POST a form to it.
    QByteArray open(const QString &address, const QByteArray &form = {}) {
        QNetworkRequest request{QUrl(address)};
        QNetworkReply *reply = nullptr;
        // The default argument is a null array and selects GET. An empty but non-null form would
        // still be posted.
        if (form.isNull()) {
            reply = m_network.get(request);
        } else {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
            reply = m_network.post(request, form);
        }
        // Aborting finishes the reply, so after 10 seconds the caller gets whatever had arrived,
        // often nothing, and its check on the page text fails.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        // Deletion waits until control is back in the event loop, so reading from the reply on the
        // next line is still valid.
        reply->deleteLater();
        return reply->readAll();
    }

    // Sends an administrator's request past m_client, so the signed-in user's token plays no part
    // in it. sendCustomRequest() takes the verb as text, which lets one helper serve PUT, POST and
    // DELETE. An aborted or non-JSON reply gives an empty object, whose "code" reads as 0 and so
    // fails a comparison with 20000.
    QJsonObject admin(const QByteArray &method, const QString &path, const QJsonObject &body) {
        QNetworkRequest request(m_service.url(path));
        request.setRawHeader("X-Admin-Token", ServiceProcess::kAdminToken.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply =
            m_network.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            reply->abort();
        reply->deleteLater();
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    // Fetches through the client and gives empty bytes on failure. Callers notice this because the
    // bytes differ from the PNG, or because QImage cannot decode them.
    QByteArray download(const QString &address) {
        const auto bytes =
            await<Result<QByteArray>>([&](auto done) { m_client->download(address, this, done); });
        return bytes && bytes->ok() ? bytes->value() : QByteArray();
    }

private slots:
    // Qt Test runs this once before the first test and skips the tests when it fails, so they can
    // rely on m_client being set.
    void initTestCase() {
        QVERIFY2(m_service.start(), qPrintable(m_service.failure()));
        // Read after the start has succeeded and copied into the lambda, which lives longer than
        // this function.
        const QUrl base = m_service.baseUrl();
        m_client = std::make_unique<ServiceClient>(m_transport, [base] { return base; });
    }

    // Runs before each test, so a test that needs an account must call signUp() or sign in itself.
    void init() { m_client->setToken({}); }

    void registersAndSignsIn() {
        AccountApi api(*m_client);
        auto answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.registerAccount("alice_01", "secret1", "secret1", this, done); });
        QVERIFY(answer && answer->ok());
        const QJsonObject user = answer->value().user;
        QCOMPARE(user.value("username").toString(), QStringLiteral("alice_01"));
        // The balance a new account starts with; rechargesAndPaysByScanning() finds the same 200
        // in the account log as a sign-up gift.
        QCOMPARE(user.value("power").toInt(), 200);
        QCOMPARE(user.value("spendablePower").toInt(), 200);
        QVERIFY(!user.value("userNo").toString().isEmpty());
        // Checks that the fields are present, not what they hold, so a null or false value passes.
        // The field name doubles as the failure message.
        for (const char *field :
             {"nickname", "avatar", "membershipLevel", "billingPreference", "isTester"})
            QVERIFY2(user.contains(field), field);

        // Three refusals follow, each with its own message: a name already taken, a name of two
        // characters where three are needed, and a wrong password. The last message does not tell
        // which of name and password was wrong.
        answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.registerAccount("alice_01", "secret1", "secret1", this, done); });
        QCOMPARE(answer->error(), QStringLiteral("用户名已被注册"));
        answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.registerAccount("al", "secret1", "secret1", this, done); });
        QCOMPARE(answer->error(), QStringLiteral("用户名为3-20位字母、数字或下划线"));
        answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.login("alice_01", "wrong-password", this, done); });
        QCOMPARE(answer->error(), QStringLiteral("用户名或密码错误"));

        // The registration above succeeded, but its token was not given to m_client and init() had
        // cleared the old one. The request therefore goes out without a sign-in and must be
        // refused.
        auto info = await<Result<QJsonObject>>([&](auto done) { api.getUserInfo(this, done); });
        QCOMPARE(info->error(), QStringLiteral("登录已失效，请重新登录"));

        answer = await<Result<SignInAnswer>>(
            [&](auto done) { api.login("alice_01", "secret1", this, done); });
        QVERIFY(answer && answer->ok());
        m_client->setToken(answer->value().token);
        QCOMPARE(userInfo().value("username").toString(), QStringLiteral("alice_01"));
    }

    void editsTheProfileWithAnUploadedAvatar() {
        QVERIFY(!signUp().isEmpty());
        AccountApi api(*m_client);
        // Outer spaces are trimmed before the nickname is stored: "  小云  " is read back as "小云".
        // The three spaces tried next trim to nothing and are refused as empty.
        auto changed = await<Result<void>>(
            [&](auto done) { api.updateUserField("nickname", "  小云  ", this, done); });
        QVERIFY(changed && changed->ok());
        QCOMPARE(userInfo().value("nickname").toString(), QStringLiteral("小云"));
        changed = await<Result<void>>(
            [&](auto done) { api.updateUserField("nickname", "   ", this, done); });
        QCOMPARE(changed->error(), QStringLiteral("昵称不能为空"));
        // The balance is not a field the user may edit, so this call must not turn 200 into 999.
        changed = await<Result<void>>(
            [&](auto done) { api.updateUserField("power", "999", this, done); });
        QVERIFY(!changed->ok());

        const QByteArray png = pngBytes();
        // Holds the latest progress report. It is compared with "at least" the file size because
        // the count may cover more of the request than the file's own bytes.
        qint64 sent = 0;
        TransferHooks hooks;
        hooks.uploadProgress = [&sent](qint64 done, qint64) { sent = done; };
        const auto uploaded = await<Result<UploadedFile>>([&](auto done) {
            // The file name tries to climb out of the upload folder. The returned address must not
            // contain "avatar", which shows that the stored name is not taken from the client.
            api.uploadFile({"../../avatar.png", "image/png", png, {}}, this, done, hooks);
        });
        QVERIFY(uploaded && uploaded->ok());
        QCOMPARE(uploaded->value().size, png.size());
        QCOMPARE(uploaded->value().mimetype, QStringLiteral("image/png"));
        QVERIFY(!uploaded->value().url.contains(QStringLiteral("avatar")));
        QVERIFY(sent >= png.size());
        // The bytes must come back unchanged, so the service may not re-encode the picture.
        QCOMPARE(download(uploaded->value().url), png);

        changed = await<Result<void>>(
            [&](auto done) { api.updateUserField("avatar", uploaded->value().url, this, done); });
        QVERIFY(changed && changed->ok());
        // The profile keeps a path relative to the service, such as /uploads/ followed by a name,
        // so it has to be resolved against the base address before it can be downloaded.
        const QString avatar = userInfo().value("avatar").toString();
        QVERIFY2(avatar.startsWith(QStringLiteral("/uploads/")), qPrintable(avatar));
        QCOMPARE(download(ServiceAddress::resolveAvatarUrl(avatar, m_client->baseUrl())), png);

        // A picture address on another host is refused; the accepted one above came from
        // uploadFile().
        changed = await<Result<void>>([&](auto done) {
            api.updateUserField("avatar", "https://elsewhere.test/a.png", this, done);
        });
        QVERIFY(!changed->ok());

        const auto refused = await<Result<UploadedFile>>([&](auto done) {
            api.uploadFile({"note.txt", "text/plain", "just text", {}}, this, done);
        });
        QCOMPARE(refused->error(), QStringLiteral("不支持的文件类型"));
    }

    // Follows one order from price list to account log. The order is created, prepaid to get a QR
    // picture, seen as unpaid, paid by opening the printed address, and then seen as paid and
    // credited. These steps build on each other and cannot be reordered.
    void rechargesAndPaysByScanning() {
        const QString name = signUp();
        BillingApi billing(*m_client);
        const auto center = await<Result<RechargeCenter>>(
            [&](auto done) { billing.getRechargeCenter(this, done); });
        QVERIFY(center && center->ok());
        QVERIFY(center->value().rechargeStatus);
        // A shorter list ends the test here, before at(1) is reached.
        QVERIFY(center->value().rechargeRule.size() >= 3);
        const RechargePackage package = center->value().rechargeRule.at(1);
        QVERIFY(package.sellPrice > 0);

        const auto order = await<Result<PaymentOrder>>(
            [&](auto done) { billing.submitRecharge(package.id, this, done); });
        QVERIFY(order && order->ok());
        // The order was placed with the package id alone, so the service must have looked up the
        // price itself.
        QCOMPARE(order->value().orderAmount, package.sellPrice);
        QVERIFY(!order->value().orderNo.isEmpty());

        const auto codeUrl = await<Result<QString>>([&](auto done) {
            billing.prepayOrder(order->value().orderId, OrderOrigin::Recharge, this, done);
        });
        QVERIFY(codeUrl && codeUrl->ok());
        // The prepay answer is the address of a picture. A failed download gives empty bytes,
        // which decode to a null image.
        QVERIFY(!QImage::fromData(download(codeUrl->value())).isNull());
        // An unpaid order is a normal answer, ok() with paid false, and not an error.
        auto result = await<Result<PayResult>>([&](auto done) {
            billing.getRechargePayResult(order->value().orderId, OrderOrigin::Recharge, this, done);
        });
        QVERIFY(result && result->ok() && !result->value().paid);

        const QString payAddress = m_service.nextPrintedAddress("pay");
        QVERIFY(!payAddress.isEmpty());
        QVERIFY(open(payAddress).contains("支付成功"));
        QVERIFY(open(payAddress).contains("支付成功")); // a second scan pays nothing more
        result = await<Result<PayResult>>([&](auto done) {
            billing.getRechargePayResult(order->value().orderId, OrderOrigin::Recharge, this, done);
        });
        QVERIFY(result && result->value().paid);
        // Proves that the second scan credited nothing: the sum holds one package on top of the
        // 200 from sign-up, where a double credit would add power and givePower twice.
        QCOMPARE(userInfo().value("power").toDouble(), 200 + package.power + package.givePower);

        AccountApi account(*m_client);
        auto logs = await<Result<QList<AccountLogEntry>>>([&](auto done) {
            account.getAccountLogs({1, 20, {}}, this, done);
        });
        QVERIFY(logs && logs->ok());
        // Two entries are expected: the sign-up gift and the recharge. The newest comes first, and
        // the package's power and its bonus are booked together as one amount.
        QCOMPARE(logs->value().size(), 2);
        QCOMPARE(logs->value().first().amount, package.power + package.givePower);
        // Leaves the first two fields unset and filters by kind, which drops the recharge and
        // keeps the gift.
        logs = await<Result<QList<AccountLogEntry>>>([&](auto done) {
            account.getAccountLogs({{}, {}, "gift"}, this, done);
        });
        QCOMPARE(logs->value().size(), 1);
        QCOMPARE(logs->value().first().amount, 200.0);
        QCOMPARE(logs->value().first().accountTypeDesc, QStringLiteral("注册赠送"));

        // 19 and 20 sit on either side of the smallest custom amount: 19 is refused, and 20 gives
        // an order for exactly 20.0.
        auto custom = await<Result<PaymentOrder>>(
            [&](auto done) { billing.submitCustomRecharge(19, this, done); });
        QVERIFY(!custom->ok());
        custom = await<Result<PaymentOrder>>(
            [&](auto done) { billing.submitCustomRecharge(20, this, done); });
        QVERIFY(custom && custom->ok());
        QCOMPARE(custom->value().orderAmount, 20.0);
        // An order must be prepaid under the origin it was created with; this one is a recharge,
        // so the membership origin is refused.
        const auto wrongOrigin = await<Result<QString>>([&](auto done) {
            billing.prepayOrder(custom->value().orderId, OrderOrigin::Membership, this, done);
        });
        QVERIFY(!wrongOrigin->ok());
        Q_UNUSED(name)
    }

    // Buys level 2 first and then tries level 1, to show that a purchase raises the level and that
    // a lower one cannot be bought afterwards.
    void buysAMembership() {
        QVERIFY(!signUp().isEmpty());
        BillingApi billing(*m_client);
        const auto center = await<Result<MembershipCenter>>(
            [&](auto done) { billing.getMembershipCenter(this, done); });
        QVERIFY(center && center->ok());
        QCOMPARE(center->value().currentLevel, 0);
        // An order needs the plan's id as well as the price's levelId, so each match keeps both.
        // The first price found for a level wins, and an empty optional means none has been seen
        // yet.
        std::optional<std::pair<QJsonValue, MembershipPrice>> levelTwo;
        std::optional<std::pair<QJsonValue, MembershipPrice>> levelOne;
        for (const MembershipPlan &plan : center->value().plans) {
            for (const MembershipPrice &price : plan.billing) {
                // Checked before the level is dereferenced below; each price on offer must carry a
                // level from 1 to 3.
                QVERIFY(price.level);
                QVERIFY(price.level->level >= 1 && price.level->level <= 3);
                if (price.level->level == 2 && !levelTwo)
                    levelTwo = std::pair(plan.id, price);
                if (price.level->level == 1 && !levelOne)
                    levelOne = std::pair(plan.id, price);
            }
        }
        QVERIFY(levelOne && levelTwo);

        const auto order = await<Result<PaymentOrder>>([&](auto done) {
            billing.submitMembershipOrder(levelTwo->first, levelTwo->second.levelId, this, done);
        });
        QVERIFY(order && order->ok());
        QVERIFY(await<Result<QString>>([&](auto done) {
                    billing.prepayOrder(order->value().orderId, OrderOrigin::Membership, this,
                                        done);
                })->ok());
        QVERIFY(open(m_service.nextPrintedAddress("pay")).contains("支付成功"));
        // Each retry sends a new pay-result request, so the test tolerates a short delay between
        // the payment page and the order's new state.
        QTRY_VERIFY(await<Result<PayResult>>([&](auto done) {
                        billing.getRechargePayResult(order->value().orderId,
                                                     OrderOrigin::Membership, this, done);
                    })
                        ->value()
                        .paid);
        // The profile carries the level as an object with number and name, and the name must match
        // the one shown in the price list.
        const QJsonObject level = userInfo().value("membershipLevel").toObject();
        QCOMPARE(level.value("level").toInt(), 2);
        QCOMPARE(level.value("name").toString(), levelTwo->second.level->name);

        // The account now holds level 2, so an order for level 1 is refused and the level must
        // still read 2 afterwards.
        const auto lower = await<Result<PaymentOrder>>([&](auto done) {
            billing.submitMembershipOrder(levelOne->first, levelOne->second.levelId, this, done);
        });
        QVERIFY(!lower->ok());
        const auto again = await<Result<MembershipCenter>>(
            [&](auto done) { billing.getMembershipCenter(this, done); });
        QCOMPARE(again->value().currentLevel, 2);
    }

    // Walks one code through its states: not scanned, scanned but not confirmed, confirmed with
    // token and user, and finally collected.
    void signsInWithWechat() {
        AccountApi api(*m_client);
        const auto code =
            await<Result<WechatQrcode>>([&](auto done) { api.getWechatQrcode(60, this, done); });
        QVERIFY(code && code->ok());
        QCOMPARE(code->value().expireSeconds, 60);
        QVERIFY(!QImage::fromData(download(code->value().url)).isNull());
        const QString key = code->value().key;
        // Each call is a real request, and the first one after confirmation uses up the sign-in.
        // That answer is therefore kept in a variable and not asked for again.
        auto status = [&] {
            return await<Result<WechatScanStatus>>(
                       [&](auto done) { api.getWechatQrcodeStatus(key, this, done); })
                ->value();
        };
        QVERIFY(!status().isScan);

        const QString scanAddress = m_service.nextPrintedAddress("scan");
        // The printed address ends with the code's key, which ties it to the code requested above.
        QVERIFY(scanAddress.endsWith(key));
        // Opening the page with GET counts as the scan; it asks for consent but does not yet sign
        // anyone in.
        QVERIFY(open(scanAddress).contains("确认授权"));
        WechatScanStatus scanned = status();
        QVERIFY(scanned.isScan);
        QVERIFY(!scanned.signedIn());

        // The posted form is the user's consent, and openid says which WeChat account gave it.
        QVERIFY(open(m_service.url("/wechat/confirm/" + key).toString(), "openid=wx-alice")
                    .contains("已确认授权"));
        const WechatScanStatus done = status();
        QVERIFY(done.signedIn());
        QVERIFY(!done.error);
        m_client->setToken(done.token);
        // Asks the service who the new token belongs to, so token and user in the scan answer are
        // shown to agree.
        QCOMPARE(userInfo().value("username"), done.user->value("username"));
        QVERIFY(status().error.has_value()); // collected once only
    }

    // The code is requested and confirmed while signed in, then read through the bind status call,
    // which attaches the WeChat account to the current user. A later sign-in with the same openid
    // must give that user's name.
    void linksWechatToAnAccount() {
        const QString name = signUp();
        AccountApi api(*m_client);
        const auto code =
            await<Result<WechatQrcode>>([&](auto done) { api.getWechatQrcode(60, this, done); });
        const QString key = code->value().key;
        open(m_service.nextPrintedAddress("scan"));
        // This openid differs from wx-alice in the sign-in test, since that one has already been
        // used to sign in on the same running service.
        open(m_service.url("/wechat/confirm/" + key).toString(), "openid=wx-linked");
        const auto linked = await<Result<WechatScanStatus>>(
            [&](auto done) { api.getWechatQrcodeBindStatus(key, this, done); });
        QVERIFY(linked && linked->ok() && linked->value().linked());

        // Signing in with that WeChat now reaches the linked account.
        m_client->setToken({});
        const auto next =
            await<Result<WechatQrcode>>([&](auto done) { api.getWechatQrcode(60, this, done); });
        open(m_service.nextPrintedAddress("scan"));
        open(m_service.url("/wechat/confirm/" + next->value().key).toString(), "openid=wx-linked");
        const auto signedIn = await<Result<WechatScanStatus>>(
            [&](auto done) { api.getWechatQrcodeStatus(next->value().key, this, done); });
        QVERIFY(signedIn->value().signedIn());
        QCOMPARE(signedIn->value().user->value("username").toString(), name);
    }

    // Uses a one-second lifetime so that the code runs out during the test.
    void aWechatCodeExpires() {
        AccountApi api(*m_client);
        const auto code =
            await<Result<WechatQrcode>>([&](auto done) { api.getWechatQrcode(1, this, done); });
        QCOMPARE(code->value().expireSeconds, 1);
        std::optional<QString> error;
        // The condition asks again on each retry and stores the latest error, so the text can
        // still be checked after the loop. Five seconds leave ample room for the one-second
        // lifetime.
        QTRY_VERIFY_WITH_TIMEOUT((error = await<Result<WechatScanStatus>>([&](auto done) {
                                              api.getWechatQrcodeStatus(code->value().key, this,
                                                                        done);
                                          })
                                              ->value()
                                              .error)
                                     .has_value(),
                                 5000);
        QVERIFY2(error->contains(QStringLiteral("过期")), qPrintable(*error));
        // A scan that comes too late must not be offered the consent page.
        QVERIFY(!open(m_service.nextPrintedAddress("scan")).contains("确认授权"));
    }

    // Needs no account, so notices can be read without signing in. It expects no announcement and
    // no maintenance at the start, and withdraws both again before it ends.
    void showsWhatTheAdminPublishes() {
        NoticeApi notices(*m_client);
        // The outer optional says whether an answer came, the inner one whether an announcement
        // exists.
        auto announcement = await<std::optional<Announcement>>(
            [&](auto done) { notices.getCurrentAnnouncement(this, done); });
        QVERIFY(announcement && !announcement->has_value());
        const QJsonObject published =
            admin("PUT", "/api/admin/announcement",
                  {{"title", "新模型上线"}, {"content", "第一行\n第二行"}});
        QCOMPARE(published.value("code").toInt(), 20000);
        announcement = await<std::optional<Announcement>>(
            [&](auto done) { notices.getCurrentAnnouncement(this, done); });
        QVERIFY(announcement->has_value());
        QCOMPARE((*announcement)->title, QStringLiteral("新模型上线"));
        QCOMPARE((*announcement)->content, QStringLiteral("第一行\n第二行"));
        // The client must see the same id that the administrator received when publishing.
        QCOMPARE((*announcement)->id, published.value("data").toObject().value("id").toString());
        admin("DELETE", "/api/admin/announcement", {});
        announcement = await<std::optional<Announcement>>(
            [&](auto done) { notices.getCurrentAnnouncement(this, done); });
        QVERIFY(!announcement->has_value());

        auto maintenance =
            await<MaintenanceNotice>([&](auto done) { notices.getDesktopMaintenance(this, done); });
        QVERIFY(!maintenance->enabled);
        admin("PUT", "/api/admin/maintenance",
              {{"enabled", true}, {"title", "系统维护中"}, {"content", "稍后再来"}});
        maintenance =
            await<MaintenanceNotice>([&](auto done) { notices.getDesktopMaintenance(this, done); });
        QVERIFY(maintenance->enabled);
        QCOMPARE(maintenance->title, QStringLiteral("系统维护中"));
        QVERIFY(!maintenance->updatedAt.isEmpty());
        // Sends just the flag; title and content are not needed to end maintenance.
        admin("PUT", "/api/admin/maintenance", {{"enabled", false}});
        maintenance =
            await<MaintenanceNotice>([&](auto done) { notices.getDesktopMaintenance(this, done); });
        QVERIFY(!maintenance->enabled);
    }

    void servesTheModelCatalogue() {
        CatalogApi catalog(*m_client);
        // The catalogue is served without a token, as init() has cleared it and nobody signs up
        // here.
        const auto config = await<Result<QJsonObject>>(
            [&](auto done) { catalog.getClientModelConfig(CatalogApi::kClientId, this, done); });
        QVERIFY(config && config->ok());
        for (const char *list : {"llm", "text-to-image", "video", "audio"}) {
            QVERIFY2(config->value().value(list).isArray(), list);
            const QJsonArray entries = config->value().value(list).toArray();
            // Counts the entries marked as default. A list with entries must have exactly one, so
            // flags of false, true, false add up to 1; an empty list must have none.
            int defaults = 0;
            for (const QJsonValue &entry : entries) {
                QVERIFY(!entry.toObject().value("model").toString().isEmpty());
                QVERIFY(!entry.toObject().value("name").toString().isEmpty());
                defaults += entry.toObject().value("isDefault").toBool() ? 1 : 0;
            }
            QCOMPARE(defaults, entries.isEmpty() ? 0 : 1);
        }
        const QJsonObject image =
            config->value().value("text-to-image").toArray().first().toObject();
        QVERIFY(!image.value("paramSchema").toObject().value("ratios").toArray().isEmpty());
        QVERIFY(
            !image.value("tags").toArray().first().toObject().value("text").toString().isEmpty());
    }

    void listsSupportContactsWithPictures() {
        SupportApi support(*m_client);
        const auto contacts =
            await<SupportContacts>([&](auto done) { support.getSupportContacts(this, done); });
        QVERIFY(contacts && !contacts->items.isEmpty());
        // Contact pictures may be relative paths, like avatars, so the same resolver is used, and
        // each picture has to decode.
        for (const SupportContact &contact : contacts->items) {
            QVERIFY(!contact.title.isEmpty());
            const QImage picture = QImage::fromData(
                download(ServiceAddress::resolveAvatarUrl(contact.image, m_client->baseUrl())));
            QVERIFY(!picture.isNull());
        }
    }

    // Adds five records for a new account and checks the figures derived from them. Two images and
    // one video succeed, one video fails and one image is queued: 5 for today, 3 in the ranking, 1
    // failed and 1 waiting.
    void computesTheDashboardFromItsRecords() {
        const QString name = signUp();
        for (const auto &[kind, status] :
             {std::pair("image", "success"), std::pair("image", "success"),
              std::pair("video", "success"), std::pair("video", "failed"),
              std::pair("image", "queued")})
            QCOMPARE(admin("POST", "/api/admin/generations",
                           {{"username", name}, {"kind", kind}, {"status", status}, {"model", "m"}})
                         .value("code")
                         .toInt(),
                     20000);
        DashboardApi dashboard(*m_client);
        const auto board =
            await<Result<QJsonObject>>([&](auto done) { dashboard.fetchDashboard(this, done); });
        QVERIFY(board && board->ok());
        const QJsonObject today = board->value().value("todayOverview").toObject();
        // This total covers the whole service and may include other records, while todayCount
        // below belongs to the new account and must be exactly 5.
        QVERIFY(today.value("total").toInt() >= 5);
        QCOMPARE(today.value("video").toObject().value("failed").toInt(), 1);
        const QJsonObject mine = board->value().value("myOverview").toObject();
        QCOMPARE(mine.value("todayCount").toInt(), 5);
        // Records added by the administrator cost the user nothing, so the balance is still 200.
        QCOMPARE(mine.value("power").toInt(), 200);
        QCOMPARE(mine.value("myRank").toInt(), 1);
        const QJsonObject queue = board->value().value("queue").toObject();
        QCOMPARE(queue.value("myStatus").toString(), QStringLiteral("queued"));
        QCOMPARE(queue.value("myQueuePosition").toInt(), 1);
        QCOMPARE(queue.value("queuedCount").toInt(), 1);
        const QJsonObject top = board->value().value("todayTop").toArray().first().toObject();
        // The ranking counts successes: 2 images plus 1 video make 3, without the failed and the
        // queued record.
        QCOMPARE(top.value("count").toInt(), 3);
        QCOMPARE(top.value("imageCount").toInt(), 2);
        QCOMPARE(top.value("videoCount").toInt(), 1);
        QCOMPARE(top.value("rank").toInt(), 1);
        // Rankings show other people's entries, so the user name must not appear in the nickname.
        QVERIFY(!top.value("nickname").toString().contains(name));
        QCOMPARE(
            board->value().value("allTimeTop").toArray().first().toObject().value("count").toInt(),
            3);
    }

    // Starts 40 calls without waiting in between, so that they overlap at the service. Odd numbers
    // ask for the user and even ones for the dashboard, 20 of each.
    void servesManyClientsAtOnce() {
        QVERIFY(!signUp().isEmpty());
        AccountApi api(*m_client);
        DashboardApi dashboard(*m_client);
        int succeeded = 0;
        int finished = 0;
        constexpr int kCalls = 40;
        for (int i = 0; i < kCalls; ++i) {
            // Failed calls raise finished too, so an error shows up as a low succeeded count and
            // not as a timeout. The callbacks copy this lambda because it goes out of scope at the
            // end of each loop pass.
            auto count = [&](bool ok) {
                ++finished;
                succeeded += ok ? 1 : 0;
            };
            if (i % 2)
                api.getUserInfo(this, [count](Result<QJsonObject> r) { count(r.ok()); });
            else
                dashboard.fetchDashboard(this, [count](Result<QJsonObject> r) { count(r.ok()); });
        }
        // Waits for all the answers first; succeeded is not final before that.
        QTRY_COMPARE_WITH_TIMEOUT(finished, kCalls, 30000);
        QCOMPARE(succeeded, kCalls);
    }
};

// Supplies a main() with the application object that the event loop needs, and runs the test slots
// in declaration order. The .moc file is included below because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(ServiceEndToEndTest)
#include "tst_service_e2e.moc"
