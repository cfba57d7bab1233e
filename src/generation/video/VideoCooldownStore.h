#pragma once

#include <QObject>
#include <memory>

class Clock;
class PersistedStore;
class StateStorage;

// When a video was last submitted, shared by every surface that submits videos: a successful
// submission starts a 60-second cooldown that survives restarts ("yunque:video-cooldown").
class VideoCooldownStore : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("yunque:video-cooldown");
    static constexpr qint64 kCooldownMs = 60000;

    /// Restores at once from a synchronous `storage`.
    VideoCooldownStore(StateStorage *storage, Clock &clock, QObject *parent = nullptr);
    ~VideoCooldownStore() override;

    /// The store the shell created, or null.
    static VideoCooldownStore *instance();

    /// Milliseconds since 1970 of the last accepted submission; 0 for none.
    qint64 lastVideoSubmitAt() const { return m_lastSubmitAt; }
    /// Starts the cooldown now.
    void markVideoSubmitted();
    /// max(0, 60000 − (now − lastVideoSubmitAt)).
    qint64 videoCooldownRemainingMs() const;
    Clock &clock() const { return m_clock; }

signals:
    void lastVideoSubmitAtChanged();

private:
    Clock &m_clock;
    qint64 m_lastSubmitAt = 0;
    std::unique_ptr<PersistedStore> m_persisted;
};
