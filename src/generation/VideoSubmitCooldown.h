#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ClockTimer;
class VideoCooldownStore;

// The video submit cooldown for a page: whether it is running and how long it has left,
// re-evaluated every 500 ms while it runs and whenever a submission is recorded.
class VideoSubmitCooldown : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool cooling READ cooling NOTIFY changed)
    Q_PROPERTY(qint64 remainingMs READ remainingMs NOTIFY changed)
    /// Whole seconds left, rounded up.
    Q_PROPERTY(int remainingSec READ remainingSec NOTIFY changed)
    /// "请等待 <s>s 后再提交视频" while cooling, else empty.
    Q_PROPERTY(QString waitText READ waitText NOTIFY changed)

public:
    static constexpr int kRefreshMs = 500;

    /// Follows `store`, or the program's store when none is given.
    explicit VideoSubmitCooldown(QObject *parent = nullptr);
    VideoSubmitCooldown(VideoCooldownStore *store, QObject *parent);

    bool cooling() const { return m_remainingMs > 0; }
    qint64 remainingMs() const { return m_remainingMs; }
    int remainingSec() const { return int((m_remainingMs + 999) / 1000); }
    QString waitText() const;

signals:
    void changed();

private:
    void evaluate();

    QPointer<VideoCooldownStore> m_store;
    ClockTimer *m_timer = nullptr;
    qint64 m_remainingMs = 0;
};
