/*
 * Funnels the store's signal and the timer's ticks into evaluate, which rereads the remaining
 * time, starts or stops the timer to match, and emits changed only when the value differs from the
 * last reading.
 */
#include "VideoSubmitCooldown.h"

#include "Clock.h"
#include "GenerationTexts.h"
#include "VideoCooldownStore.h"

VideoSubmitCooldown::VideoSubmitCooldown(QObject *parent)
    : VideoSubmitCooldown(VideoCooldownStore::instance(), parent) {}

VideoSubmitCooldown::VideoSubmitCooldown(VideoCooldownStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store) {
    if (!m_store)
        return;
    m_timer = m_store->clock().createTimer(this);
    connect(m_timer, &ClockTimer::timeout, this, &VideoSubmitCooldown::evaluate);
    connect(m_store, &VideoCooldownStore::lastVideoSubmitAtChanged, this,
            &VideoSubmitCooldown::evaluate);
    evaluate();
}

QString VideoSubmitCooldown::waitText() const {
    return cooling() ? GenerationTexts::videoCooldown().arg(remainingSec()) : QString();
}

void VideoSubmitCooldown::evaluate() {
    const qint64 remaining = m_store ? m_store->videoCooldownRemainingMs() : 0;
    // Without a store, remaining is 0 and m_timer stays null, so this branch cannot reach the
    // pointer; the one below tests it.
    if (remaining > 0 && !m_timer->isActive())
        m_timer->start(kRefreshMs);
    else if (remaining == 0 && m_timer)
        m_timer->stop();
    if (remaining == m_remainingMs)
        return;
    m_remainingMs = remaining;
    emit changed();
}
