/*
 * Runs a scan as a state machine driven by two timers and the service's answers. start() opens a
 * numbered run with its own context object and requests a code; once it arrives, one timer polls
 * its status and the other ends the run at expiry. Answers are checked against the run number and
 * the cancelled flag before they change anything. Expiry, refusal and success go through cancel()
 * before the final state is set, so neither a timer nor a late answer can disturb it.
 */
#include "WechatQrFlow.h"

#include "AccountApi.h"
#include "AppTexts.h"
#include "AuthStore.h"
#include "Clock.h"
#include "ToastService.h"

namespace {

// Judges by the message text: "超时" means timed out, "过期" expired. Other failures don't stop the
// polling.
bool endsTheRun(const QString &failure) {
    return failure.contains(QStringLiteral("超时")) || failure.contains(QStringLiteral("过期"));
}

} // namespace

WechatQrFlow::WechatQrFlow(QObject *parent)
    : WechatQrFlow(ServiceClient::instance(), AuthStore::instance(), Clock::system(), parent) {}

WechatQrFlow::WechatQrFlow(ServiceClient &client, AuthStore *auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_auth(auth)
    , m_expiryTimer(clock.createTimer(this))
    , m_pollTimer(clock.createTimer(this)) {
    m_expiryTimer->setSingleShot(true);
    connect(m_expiryTimer, &ClockTimer::timeout, this, &WechatQrFlow::expire);
    connect(m_pollTimer, &ClockTimer::timeout, this, &WechatQrFlow::poll);
}

WechatQrFlow::~WechatQrFlow() {
    cancel();
}

void WechatQrFlow::setVariant(Variant variant) {
    if (variant == m_variant)
        return;
    m_variant = variant;
    emit variantChanged();
    // The status and hint texts depend on the variant but notify through stateChanged, so it is
    // emitted although the state is the same.
    emit stateChanged();
}

QString WechatQrFlow::pictureDescription() const {
    return m_variant == Variant::SignIn ? AppTexts::wechatSignInQr() : AppTexts::wechatLinkQr();
}

QString WechatQrFlow::statusText() const {
    if (m_state == State::Scanned)
        return m_variant == Variant::SignIn ? AppTexts::wechatScannedSignIn()
                                            : AppTexts::wechatScannedLink();
    return m_variant == Variant::SignIn ? AppTexts::wechatScanSignIn() : AppTexts::wechatScanLink();
}

QString WechatQrFlow::hintText() const {
    if (m_state == State::Scanned)
        return {};
    return m_variant == Variant::SignIn ? AppTexts::wechatHintSignIn() : AppTexts::wechatHintLink();
}

void WechatQrFlow::setState(State state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void WechatQrFlow::cancel() {
    m_cancelled = true;
    m_expiryTimer->stop();
    m_pollTimer->stop();
    // Deferred: cancel() may run inside an answer delivered on this very context. Answers that
    // still arrive meanwhile fail the run check.
    if (m_runContext)
        m_runContext.release()->deleteLater();
}

void WechatQrFlow::start() {
    cancel();
    // A new number makes older answers fail isLive(): one requested in run 1 is dropped once m_run
    // is 2, even though m_cancelled is false again.
    const quint64 run = ++m_run;
    m_cancelled = false;
    m_key.clear();
    m_qrUrl.clear();
    m_runContext = std::make_unique<QObject>();
    // Set directly, not through setState(), so that the signal goes out even when the state was
    // Loading already; the cleared qrUrl is announced by it too.
    m_state = State::Loading;
    emit stateChanged();

    AccountApi(m_client).getWechatQrcode(
        kRequestedSeconds, m_runContext.get(),
        [this, self = QPointer(this), run](Result<WechatQrcode> answer) {
            if (!self || !isLive(run))
                return;
            if (!answer.ok()) {
                ToastService::instance()->error(answer.error().isEmpty() ? AppTexts::qrFetchFailed()
                                                                         : answer.error());
                setState(State::NoCode);
                return;
            }
            // Stored before the state changes, because stateChanged also tells the page to read
            // qrUrl.
            m_qrUrl = answer.value().url;
            m_key = answer.value().key;
            setState(State::Waiting);
            // Falls back to 60 s when the answer gives no positive lifetime; 120 gives a timer of
            // 120000 ms.
            const int seconds =
                answer.value().expireSeconds > 0 ? answer.value().expireSeconds : 60;
            m_expiryTimer->start(seconds * 1000);
            m_pollTimer->start(kPollIntervalMs);
        });
}

void WechatQrFlow::poll() {
    if (m_cancelled || !m_runContext)
        return;
    const quint64 run = m_run;
    auto done = [self = QPointer(this), run](const Result<WechatScanStatus> &answer) {
        if (self)
            self->onStatus(run, answer);
    };
    AccountApi api(m_client);
    if (m_variant == Variant::SignIn)
        api.getWechatQrcodeStatus(m_key, m_runContext.get(), done);
    else
        api.getWechatQrcodeBindStatus(m_key, m_runContext.get(), done);
}

void WechatQrFlow::onStatus(quint64 run, const Result<WechatScanStatus> &answer) {
    if (!isLive(run))
        return;
    if (!answer.ok()) {
        // A failure that doesn't mean expiry leaves the run alone, and the next poll tries again.
        if (endsTheRun(answer.error()))
            expire();
        return;
    }
    const WechatScanStatus &status = answer.value();
    if (status.error) {
        cancel();
        ToastService::instance()->error(*status.error);
        setState(State::Expired);
        return;
    }
    if (m_variant == Variant::SignIn ? status.signedIn() : status.linked()) {
        // Polls overlap, so a second confirmed answer may be on its way; cancelling first keeps
        // the success action from running twice.
        cancel();
        succeed(status);
        return;
    }
    // Nothing here goes back to Waiting, so an answer with neither flag leaves a scanned code
    // scanned.
    if (status.isScan || status.isProcessing)
        setState(State::Scanned);
}

void WechatQrFlow::expire() {
    cancel();
    setState(State::Expired);
}

void WechatQrFlow::succeed(const WechatScanStatus &status) {
    if (m_variant == Variant::SignIn) {
        // Dereferences the user, so signedIn() must hold only when one is set.
        if (m_auth)
            m_auth->setAuth(status.token, *status.user);
        ToastService::instance()->success(AppTexts::signedIn());
    } else {
        ToastService::instance()->success(AppTexts::wechatLinked());
        if (m_auth)
            m_auth->refreshUserInfo();
    }
    setState(State::Done);
    emit finished();
}
