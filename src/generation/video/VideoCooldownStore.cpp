/*
 * Keeps the time of the last video submission in persisted state and derives the remaining wait
 * from it and the clock. No timer runs here: the signal reports a new submission or a restore, not
 * the end of the wait.
 */
#include "VideoCooldownStore.h"

#include "Clock.h"
#include "PersistedStore.h"

#include <QJsonObject>
#include <algorithm>

namespace {

VideoCooldownStore *s_instance = nullptr;
const QString kLastSubmitAt = QStringLiteral("lastVideoSubmitAt");

} // namespace

VideoCooldownStore::VideoCooldownStore(StateStorage *storage, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock) {
    s_instance = this;
    PersistedStoreOptions options;
    options.key = storageKey;
    options.storage = storage;
    options.fields = {kLastSubmitAt};
    m_persisted = std::make_unique<PersistedStore>(
        options,
        [this] {
            // A double holds whole milliseconds exactly up to 2^53, so the time survives JSON
            // unchanged.
            return QJsonObject{{kLastSubmitAt, double(m_lastSubmitAt)}};
        },
        [this](const QJsonObject &state) {
            // A stored value that is not a number (a damaged record) counts as no submission.
            const QJsonValue stored = state.value(kLastSubmitAt);
            m_lastSubmitAt = stored.isDouble() ? qint64(stored.toDouble()) : 0;
            emit lastVideoSubmitAtChanged();
        });
    m_persisted->restore();
}

VideoCooldownStore::~VideoCooldownStore() {
    // A newer store may have taken the place; destroying an older one must not unregister it.
    if (s_instance == this)
        s_instance = nullptr;
}

VideoCooldownStore *VideoCooldownStore::instance() {
    return s_instance;
}

void VideoCooldownStore::markVideoSubmitted() {
    m_lastSubmitAt = m_clock.nowMs();
    m_persisted->write();
    emit lastVideoSubmitAtChanged();
}

// 15 seconds after a submission this gives 60000 - 15000 = 45000.
qint64 VideoCooldownStore::videoCooldownRemainingMs() const {
    // A clock set back must not stretch the wait beyond one cooldown.
    return std::clamp<qint64>(kCooldownMs - (m_clock.nowMs() - m_lastSubmitAt), 0, kCooldownMs);
}
