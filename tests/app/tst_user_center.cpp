/*
 * Tests the account side of the app without a network: membership badge tiers, the name and
 * balance lines, nickname and avatar changes, and the paged account log. Requests are held by the
 * transport until a test answers or fails them by path, which lets it check the state between the
 * steps of one action. Each test, and each data row, starts with a new in-memory store, client and
 * signed-in user. Saving a nickname or avatar is a chain: the field update is sent first, then the
 * user record is fetched again, and only then is success reported.
 */
#include "AccountLogModel.h"
#include "AuthStore.h"
#include "HeldServiceTransport.h"
#include "KeyValueStateStorage.h"
#include "KeyValueStore.h"
#include "MembershipTier.h"
#include "MemorySecretStore.h"
#include "ServiceClient.h"
#include "ShownToasts.h"
#include "UserCenter.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJSEngine>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Requests are held and never sent to this host. It matters as the base that relative avatar paths
// are joined to.
const QUrl kBase(QStringLiteral("https://service.test"));
const QString kUpdateField = QStringLiteral("/api/user/update-field");
const QString kUserInfo = QStringLiteral("/api/user/info");
const QString kAccountLog = QStringLiteral("/api/user/account-log");
const QString kUpload = QStringLiteral("/api/upload/file");

// Builds a page of count entries whose amounts run on from first, so an amount names its own row:
// logPage(20, 5) ends with 24, which belongs in row 24.
QByteArray logPage(int first, int count) {
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"accountTypeDesc", "充值"}, {"amount", first + i}});
    return QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
}

} // namespace

// What the status bar and the user centre show of a user record, the membership badge's tiers,
// the nickname and avatar actions, and the account log with its pages.
class UserCenterTest : public QObject {
    Q_OBJECT

private:
    // Each object below works on the ones above it by pointer or reference. The declaration order
    // matters because members are destroyed from the last to the first, so the users go before
    // what they use.
    std::unique_ptr<KeyValueStore> m_values;
    std::unique_ptr<KeyValueStateStorage> m_storage;
    MemorySecretStore m_secrets;
    std::unique_ptr<HeldServiceTransport> m_transport;
    std::unique_ptr<ServiceClient> m_client;
    std::unique_ptr<AuthStore> m_auth;

private slots:
    // Qt Test calls this before each test function and each data row. The order follows the
    // dependencies: values, storage, transport, client, then the auth store that needs them.
    void init() {
        auto opened = KeyValueStore::open(":memory:");
        QVERIFY(opened.ok());
        m_values = opened.takeValue();
        m_storage = std::make_unique<KeyValueStateStorage>(m_values.get());
        m_transport = std::make_unique<HeldServiceTransport>();
        m_client = std::make_unique<ServiceClient>(*m_transport, [] { return kBase; });
        m_auth = std::make_unique<AuthStore>(m_storage.get(), &m_secrets, *m_client);
        m_auth->setAuth("token-uc", QJsonObject{{"username", "lark"}, {"nickname", "云雀"}});
        ToastService::instance()->clear();
    }

    void badgeTiers_data() {
        QTest::addColumn<QVariant>("level");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("crown");
        QTest::newRow("none") << QVariant() << false << "#0e7bbf" << false;
        // Whether the badge is shown depends on the name, while colour and crown depend on the
        // level alone. That is why a nameless level 3 is hidden but still has the top tier's
        // colour and crown.
        QTest::newRow("no name") << QVariant(QVariantMap{{"level", 3}}) << false << "#a7680a"
                                 << true;
        // A missing level gets the same look as level 1.
        QTest::newRow("level missing")
            << QVariant(QVariantMap{{"name", "会员"}}) << true << "#0e7bbf" << false;
        QTest::newRow("1") << QVariant(QVariantMap{{"name", "白银"}, {"level", 1}}) << true
                           << "#0e7bbf" << false;
        QTest::newRow("2") << QVariant(QVariantMap{{"name", "黄金"}, {"level", 2}}) << true
                           << "#8556f6" << false;
        QTest::newRow("3") << QVariant(QVariantMap{{"name", "钻石"}, {"level", 3}}) << true
                           << "#a7680a" << true;
        // The level may arrive as text and is converted. Levels above 3 look like 3, so "7" gets
        // the crown.
        QTest::newRow("7 as text")
            << QVariant(QVariantMap{{"name", "至尊"}, {"level", "7"}}) << true << "#a7680a" << true;
    }
    void badgeTiers() {
        QFETCH(QVariant, level);
        QFETCH(bool, shown);
        QFETCH(QString, from);
        QFETCH(bool, crown);
        MembershipTier tier;
        tier.setLevel(level);
        QCOMPARE(tier.shown(), shown);
        // QColor::name() gives lower-case #rrggbb, so the expected values have to be written that
        // way.
        QCOMPARE(tier.gradientFrom().name(), from);
        QCOMPARE(tier.crown(), crown);
    }

    void badgeFromScript() {
        QJSEngine engine;
        MembershipTier tier;
        // Wraps a script value in the variant instead of a plain map, so setLevel() has to unwrap
        // it before it can read the name and level.
        tier.setLevel(QVariant::fromValue(
            engine.toScriptValue(QVariantMap{{"name", "钻石会员"}, {"level", 3}})));
        QVERIFY(tier.shown());
        QCOMPARE(tier.name(), QStringLiteral("钻石会员"));
        QVERIFY(tier.crown());
    }

    void userLines_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("balance");
        // With a nickname, the username moves to the handle. Without one, the username becomes the
        // display name and the handle stays empty, so the same name is not shown twice.
        QTest::newRow("nickname") << QJsonObject{{"username", "lark"},
                                                 {"nickname", "云雀"},
                                                 {"spendablePower", 12345}}
                                  << "云雀"
                                  << "lark"
                                  << "12,345";
        QTest::newRow("no nickname") << QJsonObject{{"username", "lark"}, {"power", 500}} << "lark"
                                     << ""
                                     << "500";
        // The presence of spendablePower decides, not its value: a real 0 must not fall through to
        // the 500 in power.
        QTest::newRow("spendable 0 wins over power")
            << QJsonObject{{"username", "lark"}, {"spendablePower", 0}, {"power", 500}} << "lark"
            << ""
            << "0";
        QTest::newRow("nobody") << QJsonObject{} << "未登录"
                                << ""
                                << "0";
        // A balance sent as text is converted to a number before the thousands separators are put
        // in.
        QTest::newRow("balance as text")
            << QJsonObject{{"nickname", "n"}, {"power", "1234567"}} << "n"
            << ""
            << "1,234,567";
    }
    void userLines() {
        QFETCH(QJsonObject, user);
        QFETCH(QString, display);
        QFETCH(QString, handle);
        QFETCH(QString, balance);
        // Replaces the user that init() signed in, so the row's record is the one shown.
        m_auth->setAuth("token-uc", user);
        UserCenter center(*m_client, m_auth.get());
        QCOMPARE(center.displayName(), display);
        QCOMPARE(center.handle(), handle);
        QCOMPARE(center.balanceText(), balance);
    }

    void userChangesReachTheBar() {
        UserCenter center(*m_client, m_auth.get());
        QSignalSpy changed(&center, &UserCenter::userChanged);
        m_auth->refreshUserInfo();
        m_transport->answerData(
            kUserInfo, R"({"membershipLevel":{"name":"黄金","level":2},"avatar":"/u/a.png"})");
        // One refresh must give exactly one signal, although both the level and the avatar
        // changed.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(center.levelName(), QStringLiteral("黄金"));
        QCOMPARE(center.avatarUrl(), QStringLiteral("https://service.test/u/a.png"));
        // Signing out must clear the level as well as the name, so nothing of the previous user
        // stays on the bar.
        m_auth->logout();
        QCOMPARE(center.displayName(), QStringLiteral("未登录"));
        QCOMPARE(center.levelName(), QString());
    }

    void nickname() {
        UserCenter center(*m_client, m_auth.get());
        QSignalSpy saved(&center, &UserCenter::nicknameSaved);
        // A name of spaces is empty after trimming. It is refused at once with a warning, and no
        // request is sent.
        QVERIFY(!center.saveNickname("   "));
        QCOMPARE(shownToasts(), QStringList("warning: 昵称不能为空"));
        QVERIFY(m_transport->held.isEmpty());

        ToastService::instance()->clear();
        QVERIFY(center.saveNickname("  百灵  "));
        QVERIFY(center.savingNickname());
        // The spaces around the name are gone from the request body, so what is saved is the
        // trimmed text.
        QVERIFY(m_transport->held.last().body.contains("\"value\":\"百灵\""));
        m_transport->fail(kUpdateField, "昵称含有敏感词");
        QCOMPARE(shownToasts(), QStringList("error: 昵称含有敏感词"));
        // A failure must end the saving state, or the next attempt could not be told from one
        // still running.
        QVERIFY(!center.savingNickname());
        QCOMPARE(saved.count(), 0);

        ToastService::instance()->clear();
        center.saveNickname("百灵");
        m_transport->answerData(kUpdateField, "null");
        // The update was accepted, but the signal waits for the user record to be fetched again.
        // By the time it is emitted, displayName() already gives the new name.
        QCOMPARE(saved.count(), 0);
        m_transport->answerData(kUserInfo, R"({"nickname":"百灵"})");
        QCOMPARE(saved.count(), 1);
        QCOMPARE(center.displayName(), QStringLiteral("百灵"));
        QCOMPARE(shownToasts(), QStringList("success: 昵称已更新"));
    }

    void avatarPictures() {
        QTemporaryDir dir;
        // The name says PNG but the content is plain text, so the file has to be judged by what is
        // in it.
        const QString text = dir.filePath("note.png");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
        file.close();
        QVERIFY(UserCenter::prepareAvatarOffThread(text).error().contains("不是可用的图片"));

        const QString huge = dir.filePath("huge.jpg");
        QFile big(huge);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Gives the file a size of 100 MiB without writing a picture into it. The size error, not
        // the "not a picture" one, is expected, so the limit has to be checked before decoding.
        QVERIFY(big.resize(100LL * 1024 * 1024));
        big.close();
        QCOMPARE(UserCenter::prepareAvatarOffThread(huge).error(),
                 QStringLiteral("头像图片不能超过 20 MB"));

        QCOMPARE(UserCenter::prepareAvatarOffThread(dir.filePath("missing.png")).error(),
                 QStringLiteral("找不到所选的图片文件"));

        // A wide picture: its centred square, scaled down.
        QImage wide(900, 600, QImage::Format_RGB32);
        wide.fill(Qt::red);
        // Paints the centred 600 x 600 square blue: (900 - 600) / 2 = 150 is its left edge and 750
        // its right. The red that remains on both sides must be cut off.
        for (int y = 0; y < 600; ++y)
            for (int x = 150; x < 750; ++x)
                wide.setPixel(x, y, qRgb(0, 0, 255));
        const QString widePath = dir.filePath("wide.jpg");
        QVERIFY(wide.save(widePath, "JPG", 95));
        const Result<QByteArray> prepared = UserCenter::prepareAvatarOffThread(widePath);
        QVERIFY(prepared.ok());
        const QImage avatar = QImage::fromData(prepared.value(), "PNG");
        QCOMPARE(avatar.size(), QSize(256, 256));
        // Column 2 of 256 comes from about x = 155 in the source, which is blue. If the whole
        // width were squeezed in, it would come from about x = 7, which is red. The limits leave
        // room for JPEG loss and scaling.
        QVERIFY(qBlue(avatar.pixel(2, 128)) > 200 && qRed(avatar.pixel(2, 128)) < 60);
        QVERIFY(qBlue(avatar.pixel(253, 128)) > 200);
    }

    void avatarUpload() {
        QTemporaryDir dir;
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const QString path = dir.filePath("me.png");
        QVERIFY(picture.save(path));
        UserCenter center(*m_client, m_auth.get());
        // Passes a file URL, as a file dialog gives it; the second upload below passes a plain
        // path. Both forms have to work.
        center.uploadAvatar(QUrl::fromLocalFile(path).toString());
        QVERIFY(center.uploadingAvatar());
        // The picture is prepared first, so the request may appear only after the event loop has
        // run. The uploading state, however, is set at once.
        QTRY_COMPARE(m_transport->waiting(kUpload), 1);
        m_transport->answerData(kUpload, R"({"url":"/uploads/a1.png"})");
        // The address returned by the upload is what goes into the field update. The file itself
        // is sent only in the first request.
        QVERIFY(m_transport->held.last().body.contains("\"value\":\"/uploads/a1.png\""));
        m_transport->answerData(kUpdateField, "null");
        m_transport->answerData(kUserInfo, R"({"avatar":"/uploads/a1.png"})");
        QVERIFY(!center.uploadingAvatar());
        QCOMPARE(shownToasts(), QStringList("success: 头像已更新"));

        ToastService::instance()->clear();
        center.uploadAvatar(path);
        QTRY_COMPARE(m_transport->waiting(kUpload), 1);
        m_transport->fail(kUpload, "上传的文件不是图片");
        QCOMPARE(shownToasts(), QStringList("error: 上传的文件不是图片"));
        // A failed upload ends the action there, with the server's text as the toast.
        QVERIFY(!center.uploadingAvatar());
    }

    void logLines_data() {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("gain");
        // The title is the first of consumeSourceDesc, accountTypeDesc and the bare accountType
        // that is present. The detail holds accountTypeDesc only when it is not already the title,
        // as the recharge row shows.
        QTest::newRow("spent") << QJsonObject{{"consumeSourceDesc", "图片生成"},
                                              {"accountTypeDesc", "消费"},
                                              {"accountType", 2},
                                              {"amount", -30}}
                               << "图片生成"
                               << "消费"
                               << "-30 分" << false;
        QTest::newRow("recharge") << QJsonObject{{"accountTypeDesc", "充值"}, {"amount", 1000}}
                                  << "充值"
                                  << ""
                                  << "+1000 分" << true;
        // Zero counts as a gain and gets a plus sign; only negative amounts are spending.
        QTest::newRow("zero, type only") << QJsonObject{{"accountType", 7}, {"amount", 0}} << "7"
                                         << ""
                                         << "+0 分" << true;
    }
    void logLines() {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(QString, amount);
        QFETCH(bool, gain);
        const AccountLogLine line = AccountLogLine::of(AccountLogEntry::fromJson(entry));
        QCOMPARE(line.title, title);
        QCOMPARE(line.detail, detail);
        QCOMPARE(line.amountText, amount);
        QCOMPARE(line.gain, gain);
        // None of the rows has a creation time, and the time text must then be empty rather than
        // some default date.
        QCOMPARE(line.timeText, QString());
    }

    void logTime() {
        // The time is given in UTC and expected in local time. The expected text is converted in
        // the same way, so the test holds in whatever time zone it runs.
        const QDateTime at(QDate(2024, 5, 1), QTime(14, 5, 9), Qt::UTC);
        const AccountLogLine line = AccountLogLine::of(AccountLogEntry::fromJson(
            {{"amount", 1}, {"createdAt", at.toString(Qt::ISODateWithMs)}}));
        QCOMPARE(line.timeText, at.toLocalTime().toString("yyyy/M/d HH:mm:ss"));
    }

    void logPages() {
        AccountLogModel log(*m_client);
        // Checks the model's signals and row counts on every change from here on. It may also call
        // fetchMore() itself, so the test cannot assume that loadMore() is the first to ask.
        QAbstractItemModelTester tester(&log);
        log.reload();
        QVERIFY(log.loading());
        QVERIFY(m_transport->held.last().path == kAccountLog);
        m_transport->answerData(kAccountLog, logPage(0, 20));
        QCOMPARE(log.rowCount(), 20);
        // A page of 20 entries leaves more to be expected, while the page of 5 below marks the
        // end.
        QVERIFY(!log.atEnd());
        // The model tester may already have asked for the next page; never twice at once.
        log.loadMore();
        log.loadMore();
        QCOMPARE(m_transport->waiting(kAccountLog), 1);
        // While a page is on its way the model offers no more, which keeps a view from asking for
        // the same page again.
        QVERIFY(!log.canFetchMore({}));
        m_transport->answerData(kAccountLog, logPage(20, 5));
        QCOMPARE(log.rowCount(), 25);
        QVERIFY(log.atEnd());
        // Row 24 holds amount 24, so the second page was appended behind the first in the right
        // order.
        QCOMPARE(log.data(log.index(24), AccountLogModel::AmountTextRole).toString(),
                 QStringLiteral("+24 分"));

        // Reloading drops the list; the answer of the dropped list is ignored.
        log.reload();
        QCOMPARE(log.rowCount(), 0);
        // Two reloads leave two requests waiting. The rows starting at 100 answer the first, which
        // the second has replaced, so they must not appear; the failure then belongs to the
        // second.
        log.reload();
        m_transport->answerData(kAccountLog, logPage(100, 3));
        m_transport->fail(kAccountLog, "服务繁忙");
        QCOMPARE(log.rowCount(), 0);
        // After a failure the list counts as ended although it is empty, so a view does not keep
        // asking a server that has just failed.
        QVERIFY(log.atEnd());
        QVERIFY(!log.loading());
    }
};

QTEST_MAIN(UserCenterTest)
#include "tst_user_center.moc"
