/*
 * Runs a purchase from loading the offers to the paid order. open() fetches both centres, a choice
 * leads through pay() or chooseOption() to startOrder(), and prepay() fetches the QR address and
 * starts the poll and expiry timers. poll() ends in paid(), which refreshes the user and asks for
 * closing; expire() ends the wait. Requests hang on a context object for the dialog or the order,
 * and m_orderRun lets answers to an abandoned order be recognised. State changes are announced
 * through the single changed() signal, so fields are set before it is emitted.
 */
#include "PaymentController.h"

#include "AppTexts.h"
#include "AuthStore.h"
#include "Clock.h"
#include "ServiceAddress.h"
#include "ServiceClient.h"
#include "ToastService.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kSubmitFailedText = AppTexts::paymentStartFailed();
const QString kRefreshFailedText = AppTexts::paymentQrRefreshFailed();
const QString kNoQrText = AppTexts::paymentQrMissing();
const QString kBadPictureText = AppTexts::paymentQrUnshowable();
const QString kBadAmountText = AppTexts::paymentAmountWrong();
// Prices, points and order amounts beyond this are taken for broken answers.
constexpr double kAbsurd = 1e9;

// Zero passes, so free entries stay; negative numbers, NaN, infinities and 1e9 itself do not.
bool sane(double value) {
    return std::isfinite(value) && value >= 0 && value < kAbsurd;
}

QString orFallback(const QString &text, const QString &fallback) {
    return text.isEmpty() ? fallback : text;
}

// The colours of an option card by level: amber from 3, purple for 2, cyan otherwise.
QVariantMap optionTier(int level) {
    // Each background is its border colour behind an alpha of 0x1a in Qt's #AARRGGBB form: 26 of
    // 255, about a tenth opaque.
    if (level >= 3)
        return {{"border", "#f59e0b"},
                {"background", "#1af59e0b"},
                {"nameColor", "#b45309"},
                {"glyph", QStringLiteral("👑")}};
    if (level == 2)
        return {{"border", "#a855f7"},
                {"background", "#1aa855f7"},
                {"nameColor", "#7e22ce"},
                {"glyph", QStringLiteral("💎")}};
    return {{"border", "#06b6d4"},
            {"background", "#1a06b6d4"},
            {"nameColor", "#0e7490"},
            {"glyph", QStringLiteral("⭐")}};
}

} // namespace

PaymentController::PaymentController(QObject *parent)
    : PaymentController(ServiceClient::instance(), AuthStore::instance(), Clock::system(), parent) {
}

PaymentController::PaymentController(ServiceClient &client, AuthStore *auth, Clock &clock,
                                     QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_auth(auth)
    , m_pollTimer(clock.createTimer(this))
    , m_expiryTimer(clock.createTimer(this)) {
    // One time limit per QR code; prepay() starts it again for the next one.
    m_expiryTimer->setSingleShot(true);
    connect(m_pollTimer, &ClockTimer::timeout, this, &PaymentController::poll);
    connect(m_expiryTimer, &ClockTimer::timeout, this, &PaymentController::expire);
}

PaymentController::~PaymentController() {
    stopPayment();
}

// Bonus points are left out of the rate. With 1000 points for 10 yuan and 6000 for 50, the first
// is cheapest and gives 1000 / 10 = 100. On equal prices the first package counts. A rate that
// rounds to 0 falls back too, and the upper bound keeps the conversion to int in range.
int PaymentController::pointsPerYuan(const QList<RechargePackage> &packages) {
    const RechargePackage *cheapest = nullptr;
    for (const RechargePackage &package : packages) {
        if (std::isfinite(package.sellPrice) &&
            (!cheapest || package.sellPrice < cheapest->sellPrice))
            cheapest = &package;
    }
    if (!cheapest || cheapest->sellPrice <= 0)
        return kFallbackRate;
    const double rate = std::round(cheapest->power / cheapest->sellPrice);
    return std::isfinite(rate) && rate > 0 && rate < kAbsurd ? int(rate) : kFallbackRate;
}

QList<MembershipOption> PaymentController::membershipOptions(const MembershipCenter &center) {
    QList<MembershipOption> options;
    for (const MembershipPlan &plan : center.plans) {
        for (const MembershipPrice &entry : plan.billing) {
            if (!entry.status || !entry.level || !sane(entry.salesPrice))
                continue;
            options.append({plan.id, entry.levelId, plan.name, plan.label, entry.salesPrice,
                            entry.label, entry.level->name, entry.level->level, entry.level->icon});
        }
    }
    // Stable, so options of the same level keep the order in which the service listed their plans.
    std::stable_sort(
        options.begin(), options.end(),
        [](const MembershipOption &a, const MembershipOption &b) { return a.levelNo < b.levelNo; });
    return options;
}

CustomAmount PaymentController::customAmount(const QString &typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0)
        return {false, 0, false, false};
    // Compared before rounding, so 10000.4 is too large although it would round to 10000; this
    // also keeps the int conversion in range. Below that, halves round up: 19.5 becomes 20 and is
    // valid, 19.4 becomes 19 and is not.
    if (number > kMaximumAmount)
        return {false, 0, false, true};
    const int amount = int(std::lround(number));
    return {false, amount, amount >= kMinimumAmount, false};
}

QString PaymentController::customHint(const QString &typed, int rate) {
    const CustomAmount custom = customAmount(typed);
    if (custom.empty)
        return AppTexts::customAmountHint().arg(kMinimumAmount);
    // Has to come before the minimum test: a too large entry carries amount 0 and would be
    // reported as too low. Unreadable text such as "abc" also carries 0 and does get the too low
    // message.
    if (custom.tooLarge)
        return AppTexts::customAmountTooHigh().arg(kMaximumAmount);
    if (custom.amount < kMinimumAmount)
        return AppTexts::customAmountTooLow().arg(kMinimumAmount).arg(custom.amount);
    // Widened before multiplying, since 10000 yuan at a high rate exceeds an int. 50 yuan at rate
    // 100 gives 5000 points.
    return AppTexts::customAmountSummary().arg(custom.amount).arg(qint64(custom.amount) * rate);
}

QString PaymentController::priceText(double yuan) {
    return QStringLiteral("¥") + QString::number(yuan, 'f', 2);
}

QString PaymentController::title() const {
    return m_state == State::Paying || m_state == State::Expired ? AppTexts::paymentTitle()
                                                                 : AppTexts::paymentSubtitle();
}

QVariantList PaymentController::packages() const {
    QVariantList list;
    const bool packageChosen = !m_customChosen && m_chosenOption < 0;
    for (int i = 0; i < m_recharge.rechargeRule.size(); ++i) {
        const RechargePackage &package = m_recharge.rechargeRule.at(i);
        list.append(QVariantMap{
            {"total", AppTexts::pointsAmount().arg(qint64(package.power + package.givePower))},
            {"give", package.givePower > 0
                         ? AppTexts::bonusIncluded().arg(qint64(package.givePower))
                         : QString()},
            {"price", priceText(package.sellPrice)},
            {"label", package.label},
            {"selected", packageChosen && i == m_selectedPackage}});
    }
    return list;
}

QVariantList PaymentController::membershipOptionList() const {
    QVariantList list;
    for (const MembershipOption &option : m_options) {
        QVariantMap item = optionTier(option.levelNo);
        item.insert("levelName", option.levelName);
        item.insert("planName", option.planName);
        item.insert("price", priceText(option.price));
        item.insert("priceLabel", option.priceLabel);
        item.insert("icon", option.icon.isEmpty() ? QString()
                                                  : ServiceAddress::resolveAvatarUrl(
                                                        option.icon, m_client.baseUrl()));
        list.append(item);
    }
    return list;
}

bool PaymentController::membershipVisible() const {
    return m_membershipOnSale && !m_options.isEmpty();
}

void PaymentController::setCustomText(const QString &text) {
    if (text == m_customText)
        return;
    m_customText = text;
    emit changed();
}

bool PaymentController::customHintWarns() const {
    const CustomAmount custom = customAmount(m_customText);
    return !custom.empty && !custom.valid;
}

std::optional<RechargePackage> PaymentController::selectedPackage() const {
    // A custom amount or membership option overrides the package, and the index is checked against
    // the current list before it is used.
    if (m_customChosen || m_chosenOption >= 0 || m_selectedPackage < 0 ||
        m_selectedPackage >= m_recharge.rechargeRule.size())
        return std::nullopt;
    return m_recharge.rechargeRule.at(m_selectedPackage);
}

QString PaymentController::payButtonText() const {
    if (m_customChosen) {
        const CustomAmount custom = customAmount(m_customText);
        return custom.valid ? AppTexts::payCustomAmount().arg(custom.amount)
                            : AppTexts::enterValidAmount();
    }
    if (const auto package = selectedPackage())
        return AppTexts::payPackagePrefix() + priceText(package->sellPrice);
    return AppTexts::choosePackage();
}

bool PaymentController::payEnabled() const {
    if (m_busy || m_state != State::Choosing || !m_recharge.rechargeStatus)
        return false;
    return m_customChosen ? customAmount(m_customText).valid : selectedPackage().has_value();
}

QString PaymentController::amountLine() const {
    if (!m_order)
        return {};
    // The amount may have been replaced by the service's own in startOrder(); the points remain
    // those worked out in pay().
    const QString line = AppTexts::payPrefix() + priceText(m_order->amount);
    return m_order->origin == OrderOrigin::Membership
               ? line + AppTexts::opensMembership().arg(m_order->levelName)
               : line + AppTexts::creditsPoints().arg(m_order->points);
}

// Emits even when the state stays the same, because callers also rely on it to announce other
// fields they have just changed.
void PaymentController::setState(State state) {
    m_state = state;
    emit changed();
}

void PaymentController::open() {
    if (m_state != State::Closed)
        return;
    m_openContext = std::make_unique<QObject>();
    setState(State::Loading);
    // Shared by both answers, which may come in either order. A failed one counts down as well, so
    // one broken centre does not hold the dialog in Loading. Neither answer emits changed()
    // itself; the second one announces the data of both.
    auto pending = std::make_shared<int>(2);
    auto answered = [this, pending] {
        if (--*pending == 0 && m_state == State::Loading)
            setState(State::Choosing);
    };
    BillingApi api(m_client);
    api.getRechargeCenter(m_openContext.get(), [this, answered](Result<RechargeCenter> answer) {
        if (answer.ok()) {
            m_recharge = answer.value();
            // A package without a usable price or with negative points cannot be sold.
            m_recharge.rechargeRule.removeIf([](const RechargePackage &package) {
                return !sane(package.sellPrice) || !sane(package.power) || !sane(package.givePower);
            });
            // Worked out after the removal, so a package that cannot be sold does not set the
            // rate.
            m_rate = pointsPerYuan(m_recharge.rechargeRule);
            m_selectedPackage = m_recharge.rechargeRule.isEmpty() ? -1 : 0;
        } else {
            ToastService::instance()->error(AppTexts::packagesLoadFailed());
        }
        answered();
    });
    api.getMembershipCenter(m_openContext.get(), [this, answered](Result<MembershipCenter> answer) {
        if (answer.ok()) {
            m_options = membershipOptions(answer.value());
            m_membershipOnSale = answer.value().membershipStatus;
            m_currentLevel = answer.value().currentLevel;
        }
        answered();
    });
}

void PaymentController::close() {
    stopPayment();
    // Released first and deleted later, so the context is not destroyed in the middle of a call
    // that is using it.
    if (m_openContext)
        m_openContext.release()->deleteLater();
    m_recharge = {};
    m_rate = kFallbackRate;
    m_options.clear();
    m_membershipOnSale = false;
    m_currentLevel = 0;
    m_selectedPackage = -1;
    m_customChosen = false;
    m_customText.clear();
    m_chosenOption = -1;
    m_busy = false;
    m_order.reset();
    m_qrUrl.clear();
    m_qrError.clear();
    m_handled = false;
    setState(State::Closed);
}

void PaymentController::selectPackage(int index) {
    if (m_busy || m_state != State::Choosing || index < 0 ||
        index >= m_recharge.rechargeRule.size())
        return;
    // Package, custom amount and membership option exclude one another: each chooser sets its own
    // field and clears the other two.
    m_selectedPackage = index;
    m_customChosen = false;
    m_chosenOption = -1;
    emit changed();
}

void PaymentController::chooseCustom() {
    if (m_busy || m_state != State::Choosing)
        return;
    m_customChosen = true;
    m_selectedPackage = -1;
    m_chosenOption = -1;
    emit changed();
}

void PaymentController::pay() {
    if (!payEnabled())
        return;
    // Filled now and captured by value. The custom text can still be edited while the request
    // runs, but the order keeps the amount that was submitted.
    Order pending;
    pending.origin = OrderOrigin::Recharge;
    m_busy = true;
    m_qrError.clear();
    emit changed();
    BillingApi api(m_client);
    if (m_customChosen) {
        const int amount = customAmount(m_customText).amount;
        pending.amount = amount;
        pending.points = qint64(amount) * m_rate;
        api.submitCustomRecharge(
            amount, m_openContext.get(),
            [this, pending](const Result<PaymentOrder> &answer) { startOrder(pending, answer); });
    } else {
        // payEnabled() has already made sure that a package is selected, so the optional holds a
        // value.
        const RechargePackage package = *selectedPackage();
        pending.amount = package.sellPrice;
        pending.points = qint64(package.power + package.givePower);
        api.submitRecharge(
            package.id, m_openContext.get(),
            [this, pending](const Result<PaymentOrder> &answer) { startOrder(pending, answer); });
    }
}

void PaymentController::chooseOption(int index) {
    if (m_busy || m_state != State::Choosing || index < 0 || index >= m_options.size())
        return;
    const MembershipOption option = m_options.at(index);
    // Only a strictly higher level blocks the purchase: a user at level 2 is refused level 1 but
    // may buy level 2 again.
    if (m_currentLevel > option.levelNo) {
        emit cannotBuy(AppTexts::membershipAlreadyHigher().arg(option.levelName));
        return;
    }
    m_chosenOption = index;
    m_selectedPackage = -1;
    m_customChosen = false;
    m_busy = true;
    m_qrError.clear();
    emit changed();
    Order pending;
    pending.origin = OrderOrigin::Membership;
    pending.amount = option.price;
    pending.levelName = option.levelName;
    BillingApi(m_client).submitMembershipOrder(
        option.planId, option.levelId, m_openContext.get(),
        [this, pending](const Result<PaymentOrder> &answer) { startOrder(pending, answer); });
}

// Called before an order is stored, so the state is still Choosing. A package or custom choice
// survives for another try; a membership choice is dropped, and since chooseOption() cleared the
// package, nothing is selected afterwards.
void PaymentController::fail(const QString &text) {
    ToastService::instance()->error(text);
    m_qrError = text;
    m_busy = false;
    m_chosenOption = -1;
    emit changed();
}

void PaymentController::startOrder(const Order &pending, const Result<PaymentOrder> &answer) {
    if (!answer.ok())
        return fail(orFallback(answer.error(), kSubmitFailedText));
    const double amount = answer.value().orderAmount;
    if (!sane(amount))
        return fail(kBadAmountText);
    // Raises the run number and drops the previous order's context before the new order takes
    // their place.
    stopPayment();
    Order order = pending;
    order.orderId = answer.value().orderId;
    order.orderNo = answer.value().orderNo;
    // An order amount of 0 keeps the price shown when the user chose.
    if (amount > 0)
        order.amount = amount;
    m_order = order;
    m_handled = false;
    m_orderContext = std::make_unique<QObject>();
    prepay(false);
}

void PaymentController::prepay(bool refreshing) {
    m_pollTimer->stop();
    m_expiryTimer->stop();
    // Remembered so that the answer can tell whether its order was left meanwhile. A refresh keeps
    // the number, because it is still the same order.
    const quint64 run = m_orderRun;
    m_busy = true;
    m_qrError.clear();
    m_qrUrl.clear();
    m_state = State::Paying;
    emit changed();
    BillingApi(m_client).prepayOrder(
        m_order->orderId, m_order->origin, m_orderContext.get(),
        [this, run, refreshing](Result<QString> answer) {
            if (run != m_orderRun || !m_order)
                return;
            m_busy = false;
            if (!answer.ok()) {
                const QString text =
                    orFallback(answer.error(), refreshing ? kRefreshFailedText : kSubmitFailedText);
                // Only the first attempt shows a toast and drops the membership choice; a failed
                // refresh just sets the text. Either way the state stays Paying without timers,
                // and refreshQr() can try again.
                if (!refreshing) {
                    ToastService::instance()->error(text);
                    m_chosenOption = -1;
                }
                m_qrError = text;
                emit changed();
                return;
            }
            if (answer.value().isEmpty()) {
                m_qrError = kNoQrText;
                emit changed();
                return;
            }
            m_qrUrl = answer.value();
            emit changed();
            // Started only once there is an address, so the time limit does not include the wait
            // for it. 60 s at one poll every 2 s allows about 30 polls.
            m_pollTimer->start(kPollIntervalMs);
            m_expiryTimer->start(kQrLifetimeMs);
        });
}

void PaymentController::poll() {
    if (!m_order || m_handled || !m_orderContext)
        return;
    const quint64 run = m_orderRun;
    // Answers are not awaited: a slow one overlaps the next poll, and the handled mark lets
    // only the first paid answer count.
    BillingApi(m_client).getRechargePayResult(
        m_order->orderId, m_order->origin, m_orderContext.get(),
        [this, run](Result<PayResult> answer) {
            // Failed and unpaid answers are ignored; the next tick asks again.
            if (run == m_orderRun && m_order && !m_handled && answer.ok() && answer.value().paid)
                paid();
        });
}

// Stops new polls only. The run number and context stay, so a paid answer already on its way still
// completes the order.
void PaymentController::expire() {
    m_pollTimer->stop();
    if (m_state == State::Paying && !m_handled)
        setState(State::Expired);
}

void PaymentController::paid() {
    // Set before anything else, so overlapping poll answers cannot complete the order twice.
    m_handled = true;
    m_pollTimer->stop();
    m_expiryTimer->stop();
    const bool membership = m_order->origin == OrderOrigin::Membership;
    const quint64 run = m_orderRun;
    // The user refresh may outlast this object or the order, hence the guarded pointer and run
    // number. The toast appears regardless, while closing is requested only if the same order is
    // still current.
    auto done = [self = QPointer(this), run, membership] {
        ToastService::instance()->success(membership ? AppTexts::membershipOpened()
                                                     : AppTexts::rechargeSucceeded());
        if (self && run == self->m_orderRun)
            emit self->closeRequested();
    };
    if (m_auth)
        m_auth->refreshUserInfo(done);
    else
        done();
}

void PaymentController::refreshQr() {
    // The busy check matters because two prepays of one order share a run number, so their answers
    // could not be told apart.
    if (!m_order || m_handled || m_busy)
        return;
    prepay(true);
}

void PaymentController::back() {
    if (m_state != State::Paying && m_state != State::Expired)
        return;
    stopPayment();
    m_order.reset();
    m_qrUrl.clear();
    m_qrError.clear();
    m_handled = false;
    // A prepay may still be running; its answer will be ignored because of the new run number and
    // would not clear this flag.
    m_busy = false;
    setState(State::Choosing);
}

void PaymentController::qrPictureFailed() {
    if (m_qrUrl.isEmpty())
        return;
    m_pollTimer->stop();
    m_expiryTimer->stop();
    m_qrUrl.clear();
    m_qrError = kBadPictureText;
    // A picture that fails after the time limit turns Expired back into Paying. The timers stay
    // stopped until refreshQr() fetches a new address.
    if (m_state == State::Expired)
        m_state = State::Paying;
    emit changed();
}

void PaymentController::stopPayment() {
    m_pollTimer->stop();
    m_expiryTimer->stop();
    // The context lives on until its deferred deletion, so the new number is what makes callbacks
    // arriving before then ignore themselves.
    ++m_orderRun;
    // Deferred: this may run inside an answer delivered on that very context.
    if (m_orderContext)
        m_orderContext.release()->deleteLater();
}
