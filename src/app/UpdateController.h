#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class Clock;
class ClockTimer;
class HostServices;

// The page side of one update control (the header's badge or the user centre's row): the
// pending update, the dialog's state and the download's progress. The badge (`automatic`)
// checks by itself while active: at once, every 300 s, and when the window comes back after
// more than 60 s; it opens the dialog by itself once. The row checks when asked and says
// what it found. Both exist only inside the desktop host.
class UpdateController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QVariantMap update READ update NOTIFY updateChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY updateChanged)
    /// The pending version without its leading "v".
    Q_PROPERTY(QString version READ version NOTIFY updateChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY updateChanged)
    /// The running version without a leading "v".
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogOpenChanged)
    /// "idle", "downloading" or "done".
    Q_PROPERTY(QString phase READ phase NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)

public:
    static constexpr int kIntervalMs = 300'000;
    static constexpr int kAttentionGapMs = 60'000;
    /// The pages' own version, shown until the host tells the running one.
    static constexpr const char *kBuiltInVersion = "v0.4.0";

    explicit UpdateController(QObject *parent = nullptr);
    UpdateController(HostServices *host, Clock &clock, QObject *parent = nullptr);
    ~UpdateController() override;

    bool available() const { return m_host; }
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool automatic);
    bool active() const { return m_active; }
    void setActive(bool active);
    QVariantMap update() const { return m_update; }
    bool hasUpdate() const { return !m_update.isEmpty(); }
    QString version() const;
    QString notes() const;
    QString currentVersion() const;
    bool checking() const { return m_checking; }
    bool dialogOpen() const { return m_dialogOpen; }
    QString phase() const { return m_phase; }
    int percent() const { return m_percent; }

    /// The row's "检查更新".
    Q_INVOKABLE void checkNow();
    /// The window gained focus or became visible.
    Q_INVOKABLE void windowAttention();
    Q_INVOKABLE void openDialog();
    /// Refused while downloading.
    Q_INVOKABLE void closeDialog();
    /// "立即更新".
    Q_INVOKABLE void download();
    /// "立即重启".
    Q_INVOKABLE void restart();

signals:
    void automaticChanged();
    void activeChanged();
    void updateChanged();
    void checkingChanged();
    void dialogOpenChanged();
    void progressChanged();

private:
    void automaticCheck();
    void setDialogOpen(bool open);
    void setProgress(const QString &phase, int percent);
    void onProgress(const QVariantMap &event);

    QPointer<HostServices> m_host;
    Clock &m_clock;
    ClockTimer *m_timer;
    // Replies of an automatic check answer into this session; stopping drops it.
    std::unique_ptr<QObject> m_session;
    bool m_automatic = false;
    bool m_active = false;
    bool m_openedByItself = false;
    qint64 m_lastCheckStartMs = 0;
    QVariantMap m_update;
    bool m_checking = false;
    bool m_dialogOpen = false;
    QString m_phase = QStringLiteral("idle");
    int m_percent = 0;
    qint64 m_total = 0;
    qint64 m_received = 0;
};
