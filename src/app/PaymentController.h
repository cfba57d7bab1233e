#pragma once

#include "BillingApi.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AuthStore;
class Clock;
class ClockTimer;
class ServiceClient;

// One membership level on sale: a price entry of a plan that is on sale and names a level.
struct MembershipOption {
    QJsonValue planId;
    QJsonValue levelId;
    QString planName;
    QString planLabel;
    double price = 0;
    QString priceLabel;
    QString levelName;
    int levelNo = 0;
    QString icon;
};

// The custom recharge amount as typed: rounded to whole yuan, valid from 20 to 10000.
struct CustomAmount {
    bool empty = true;
    int amount = 0;
    bool valid = false;
    /// Above the largest amount.
    bool tooLarge = false;
};

// The payment dialog "会员开通 · 积分充值": loads the recharge and membership centres, lets the
// user choose a package, a custom amount or a membership level, creates the order, shows the
// WeChat Pay QR code and polls the payment result every 2 s for at most 60 s. A paid order is
// acted on once: the user record is refreshed, the success toast shown and the dialog closed.
// QML opens and closes the dialog; this object asks for closing through closeRequested().
class PaymentController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(State state READ state NOTIFY changed)
    /// "会员开通 · 积分充值" while choosing, "微信扫码支付" while paying.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    /// Packages: {total, give, price, label, selected} as display texts.
    Q_PROPERTY(QVariantList packages READ packages NOTIFY changed)
    Q_PROPERTY(bool rechargeOpen READ rechargeOpen NOTIFY changed)
    Q_PROPERTY(QString rechargeExplain READ rechargeExplain NOTIFY changed)
    /// Points per yuan of a custom recharge.
    Q_PROPERTY(int rate READ rate NOTIFY changed)
    /// Membership options sorted by level: {levelName, planName, price, priceLabel, icon,
    /// border, background, nameColor, glyph}.
    Q_PROPERTY(QVariantList membershipOptions READ membershipOptionList NOTIFY changed)
    Q_PROPERTY(bool membershipVisible READ membershipVisible NOTIFY changed)
    Q_PROPERTY(bool customChosen READ customChosen NOTIFY changed)
    Q_PROPERTY(QString customText READ customText WRITE setCustomText NOTIFY changed)
    /// The line under the custom amount field.
    Q_PROPERTY(QString customHint READ customHint NOTIFY changed)
    /// True while the rounded custom amount is below the minimum.
    Q_PROPERTY(bool customHintWarns READ customHintWarns NOTIFY changed)
    Q_PROPERTY(QString payButtonText READ payButtonText NOTIFY changed)
    Q_PROPERTY(bool payEnabled READ payEnabled NOTIFY changed)
    /// An order is being submitted or its payment prepared.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// A recharge (not a membership) order is being submitted.
    Q_PROPERTY(bool submittingRecharge READ submittingRecharge NOTIFY changed)
    Q_PROPERTY(QString orderNo READ orderNo NOTIFY changed)
    /// Address of the payment QR picture; empty while there is none.
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY changed)
    /// The red text of the QR area; empty when there is none.
    Q_PROPERTY(QString qrError READ qrError NOTIFY changed)
    /// "支付 ¥… ，开通「…」" or "支付 ¥… ，到账 … 积分".
    Q_PROPERTY(QString amountLine READ amountLine NOTIFY changed)

public:
    enum class State { Closed, Loading, Choosing, Paying, Expired };
    Q_ENUM(State)

    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kQrLifetimeMs = 60'000;
    static constexpr int kMinimumAmount = 20;
    static constexpr int kMaximumAmount = 10000;
    static constexpr int kFallbackRate = 100;

    /// The program's service client, sign-in store and clock.
    explicit PaymentController(QObject *parent = nullptr);
    PaymentController(ServiceClient &client, AuthStore *auth, Clock &clock,
                      QObject *parent = nullptr);
    ~PaymentController() override;

    /// Points per yuan: the cheapest package's points over its price, rounded; 100 when there
    /// is no package, it is free or the result is not a positive number.
    static int pointsPerYuan(const QList<RechargePackage> &packages);
    /// The options of every plan, sorted by level, lowest first.
    static QList<MembershipOption> membershipOptions(const MembershipCenter &center);
    static CustomAmount customAmount(const QString &typed);
    static QString customHint(const QString &typed, int rate);
    /// "¥" and the price to two decimals.
    static QString priceText(double yuan);

    State state() const { return m_state; }
    QString title() const;
    QVariantList packages() const;
    bool rechargeOpen() const { return m_recharge.rechargeStatus; }
    QString rechargeExplain() const { return m_recharge.rechargeExplain; }
    int rate() const { return m_rate; }
    QVariantList membershipOptionList() const;
    bool membershipVisible() const;
    bool customChosen() const { return m_customChosen; }
    QString customText() const { return m_customText; }
    void setCustomText(const QString &text);
    QString customHint() const { return customHint(m_customText, m_rate); }
    bool customHintWarns() const;
    QString payButtonText() const;
    bool payEnabled() const;
    bool busy() const { return m_busy; }
    bool submittingRecharge() const { return m_busy && !m_order && m_chosenOption < 0; }
    QString orderNo() const { return m_order ? m_order->orderNo : QString(); }
    QString qrUrl() const { return m_qrUrl; }
    QString qrError() const { return m_qrError; }
    QString amountLine() const;

    /// Loads both centres; does nothing unless closed.
    Q_INVOKABLE void open();
    /// Stops the poll and forgets the order and every choice.
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectPackage(int index);
    Q_INVOKABLE void chooseCustom();
    /// Submits the chosen package or custom amount and prepares its payment.
    Q_INVOKABLE void pay();
    /// Buys the membership option at `index` unless the user already holds a higher level.
    Q_INVOKABLE void chooseOption(int index);
    /// "刷新二维码": a new prepay, poll and time limit for the same order.
    Q_INVOKABLE void refreshQr();
    /// "← 返回重选": forgets the order; the choices stay.
    Q_INVOKABLE void back();
    /// The QR address did not give a picture.
    Q_INVOKABLE void qrPictureFailed();

signals:
    void changed();
    /// The chosen level is below the user's own: show "无法购买" with `message`.
    void cannotBuy(const QString &message);
    /// Paid and taken in: the dialog closes.
    void closeRequested();

private:
    struct Order {
        QJsonValue orderId;
        QString orderNo;
        OrderOrigin origin = OrderOrigin::Recharge;
        double amount = 0;
        QString levelName;
        qint64 points = 0;
    };

    void setState(State state);
    void stopPayment();
    void fail(const QString &text);
    void startOrder(const Order &pending, const Result<PaymentOrder> &answer);
    void prepay(bool refreshing);
    void poll();
    void expire();
    void paid();
    std::optional<RechargePackage> selectedPackage() const;

    ServiceClient &m_client;
    QPointer<AuthStore> m_auth;
    ClockTimer *m_pollTimer;
    ClockTimer *m_expiryTimer;
    // Requests of the open dialog, and of the current order; dropping one aborts its calls.
    std::unique_ptr<QObject> m_openContext;
    std::unique_ptr<QObject> m_orderContext;
    quint64 m_orderRun = 0;

    State m_state = State::Closed;
    RechargeCenter m_recharge;
    int m_rate = kFallbackRate;
    QList<MembershipOption> m_options;
    bool m_membershipOnSale = false;
    int m_currentLevel = 0;
    int m_selectedPackage = -1;
    bool m_customChosen = false;
    QString m_customText;
    int m_chosenOption = -1;
    bool m_busy = false;
    std::optional<Order> m_order;
    QString m_qrUrl;
    QString m_qrError;
    bool m_handled = false;
};
