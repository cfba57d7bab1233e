/*
 * Asks the desktop host for a newer release and drives the dialog that downloads and installs it.
 * Automatic checks come from activation, a timer and window attention, and stay silent when they
 * fail; checkNow tells the user the outcome. Both store what they find in m_update, which version
 * and notes read from. A download takes the phase from "idle" to "downloading" and on to "done",
 * or back to "idle" when it fails.
 */
#include "UpdateController.h"

#include "AppTexts.h"
#include "Clock.h"
#include "HostServices.h"
#include "ToastService.h"

#include <cmath>

namespace {

// Drops a single leading lower-case "v", so "v1.2.0" becomes "1.2.0".
QString withoutV(QString version) {
    if (version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    return version;
}

void showError(const QString &text, const QString &fallback) {
    ToastService::instance()->error(text.isEmpty() ? fallback : text);
}

} // namespace

UpdateController::UpdateController(QObject *parent)
    : UpdateController(HostServices::instance(), Clock::system(), parent) {}

// A host that is not a desktop host is stored as null, so the null checks in the methods also turn
// checks and downloads off there.
UpdateController::UpdateController(HostServices *host, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_host(host && host->isDesktopHost() ? host : nullptr)
    , m_clock(clock)
    , m_timer(clock.createTimer(this)) {
    connect(m_timer, &ClockTimer::timeout, this, &UpdateController::automaticCheck);
}

UpdateController::~UpdateController() = default;

void UpdateController::setAutomatic(bool automatic) {
    if (automatic == m_automatic)
        return;
    m_automatic = automatic;
    emit automaticChanged();
}

void UpdateController::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    if (!m_automatic || !m_host)
        return;
    if (active) {
        // The session is the receiver context of the automatic checks' replies. Destroying it on
        // deactivation disconnects them, so a late answer cannot open the dialog.
        m_session = std::make_unique<QObject>();
        m_timer->start(kIntervalMs);
        // The timer first fires after a whole interval, so the first check is made directly.
        automaticCheck();
    } else {
        m_timer->stop();
        m_session.reset();
    }
}

QString UpdateController::version() const {
    return withoutV(m_update.value(QStringLiteral("version")).toString());
}

QString UpdateController::notes() const {
    return m_update.value(QStringLiteral("body")).toString();
}

QString UpdateController::currentVersion() const {
    return withoutV(m_host ? m_host->appVersion() : QString::fromLatin1(kBuiltInVersion));
}

void UpdateController::windowAttention() {
    // The gap counts from the start of the last automatic check, whether or not it has been
    // answered; checkNow does not move it.
    if (m_automatic && m_active && m_host && m_clock.nowMs() - m_lastCheckStartMs > kAttentionGapMs)
        automaticCheck();
}

void UpdateController::automaticCheck() {
    if (!m_session || !m_host)
        return;
    m_lastCheckStartMs = m_clock.nowMs();
    HostReply *reply = m_host->checkForUpdate();
    // A failed automatic check says nothing; no update keeps what was found before.
    connect(reply, &HostReply::finished, m_session.get(), [this](const QVariant &result) {
        const QVariantMap found = result.toMap();
        if (found.isEmpty())
            return;
        m_update = found;
        emit updateChanged();
        // The dialog opens on its own once in the controller's lifetime; later automatic finds
        // only refresh the stored update.
        if (!m_openedByItself) {
            m_openedByItself = true;
            setDialogOpen(true);
        }
    });
}

void UpdateController::checkNow() {
    // One manual check at a time; both reply handlers clear the flag before doing anything else.
    if (m_checking || !m_host)
        return;
    m_checking = true;
    emit checkingChanged();
    HostReply *reply = m_host->checkForUpdate();
    connect(reply, &HostReply::finished, this, [this](const QVariant &result) {
        m_checking = false;
        emit checkingChanged();
        const QVariantMap found = result.toMap();
        if (found.isEmpty()) {
            ToastService::instance()->success(AppTexts::alreadyLatestVersion());
            return;
        }
        m_update = found;
        emit updateChanged();
        // Clears the phase and percentage left by an earlier download before the dialog shows the
        // new find.
        setProgress(QStringLiteral("idle"), 0);
        setDialogOpen(true);
    });
    connect(reply, &HostReply::failed, this, [this](const QString &error) {
        m_checking = false;
        emit checkingChanged();
        showError(error, AppTexts::updateCheckFailed());
    });
}

void UpdateController::openDialog() {
    if (hasUpdate())
        setDialogOpen(true);
}

void UpdateController::closeDialog() {
    // The dialog cannot be dismissed during a download, but it can once the phase is "done" or
    // back to "idle".
    if (m_phase != QLatin1String("downloading"))
        setDialogOpen(false);
}

void UpdateController::download() {
    if (!hasUpdate() || m_phase == QLatin1String("downloading") || !m_host)
        return;
    // Byte counts start over for each attempt; otherwise a second try would add to the bytes of
    // the first.
    m_total = 0;
    m_received = 0;
    setProgress(QStringLiteral("downloading"), 0);
    HostReply *reply = m_host->downloadAndInstall();
    connect(reply, &HostReply::progress, this, &UpdateController::onProgress);
    // The last percentage is kept, which may still be 0 if the host reported no length and no
    // "Finished" event.
    connect(reply, &HostReply::finished, this,
            [this] { setProgress(QStringLiteral("done"), m_percent); });
    connect(reply, &HostReply::failed, this, [this](const QString &error) {
        setProgress(QStringLiteral("idle"), m_percent);
        showError(error, AppTexts::updateDownloadFailed());
    });
}

void UpdateController::onProgress(const QVariantMap &event) {
    const QString kind = event.value(QStringLiteral("event")).toString();
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    if (kind == QLatin1String("Started")) {
        m_total = data.value(QStringLiteral("contentLength")).toLongLong();
    } else if (kind == QLatin1String("Progress")) {
        // Each event carries the size of its own chunk, not a running total, so the sizes are
        // summed.
        m_received += data.value(QStringLiteral("chunkLength")).toLongLong();
        // Without a known length the percentage stays where it is. With a total of 2000, 500 bytes
        // give 25, and 2100 bytes would give 105 but are capped at 100.
        if (m_total > 0)
            setProgress(m_phase, int(std::min<double>(
                                     100, std::round(double(m_received) / double(m_total) * 100))));
    } else if (kind == QLatin1String("Finished")) {
        // Only the percentage moves here; the phase becomes "done" when the reply itself finishes.
        setProgress(m_phase, 100);
    }
}

void UpdateController::restart() {
    if (!m_host)
        return;
    // An empty string means there is no error to show.
    const QString error = m_host->restart();
    if (!error.isEmpty())
        showError(error, AppTexts::restartFailedManually());
}

void UpdateController::setDialogOpen(bool open) {
    if (open == m_dialogOpen)
        return;
    m_dialogOpen = open;
    emit dialogOpenChanged();
}

void UpdateController::setProgress(const QString &phase, int percent) {
    // Many small chunks round to the same percentage, and these repeats send no signal.
    if (phase == m_phase && percent == m_percent)
        return;
    m_phase = phase;
    m_percent = percent;
    emit progressChanged();
}
