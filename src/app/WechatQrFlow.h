#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AuthStore;
class Clock;
class ClockTimer;
class ServiceClient;
struct WechatScanStatus;
template <typename T> class Result;

// One WeChat QR code scan, for signing in or for linking WeChat to the signed-in account.
// start() asks for a code, shows it, polls its status every 2 s (without waiting for the
// previous answer) until the code is confirmed, refused or expired. A new run, cancel() or
// destroying the flow ends the current run; answers that arrive afterwards are ignored.
class WechatQrFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// SignIn ("微信登录" tab) or Link (dialog "关联微信"); set before start().
    Q_PROPERTY(Variant variant READ variant WRITE setVariant NOTIFY variantChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    /// Address of the QR picture; empty before a code arrived or when none could be had.
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY stateChanged)
    /// Accessible description of the picture.
    Q_PROPERTY(QString pictureDescription READ pictureDescription NOTIFY variantChanged)
    /// The line under the picture: the waiting text, or the after-scan text once scanned.
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    /// The small line under the waiting text; empty once scanned.
    Q_PROPERTY(QString hintText READ hintText NOTIFY stateChanged)

public:
    enum class Variant { SignIn, Link };
    Q_ENUM(Variant)
    /// Loading: spinner. Waiting, Scanned: the picture. Expired: the picture under
    /// "二维码已过期". NoCode: "重新获取". Done: signed in or linked.
    enum class State { Idle, Loading, Waiting, Scanned, Expired, NoCode, Done };
    Q_ENUM(State)

    static constexpr int kPollIntervalMs = 2000;
    static constexpr int kRequestedSeconds = 60;

    /// The program's service client, sign-in store and clock.
    explicit WechatQrFlow(QObject *parent = nullptr);
    WechatQrFlow(ServiceClient &client, AuthStore *auth, Clock &clock, QObject *parent = nullptr);
    ~WechatQrFlow() override;

    Variant variant() const { return m_variant; }
    void setVariant(Variant variant);
    State state() const { return m_state; }
    QString qrUrl() const { return m_qrUrl; }
    QString pictureDescription() const;
    QString statusText() const;
    QString hintText() const;

    /// Ends any current run and starts a new one ("刷新二维码", "重新获取").
    Q_INVOKABLE void start();
    /// Ends the current run; its timers stop and late answers are dropped.
    Q_INVOKABLE void cancel();

signals:
    void variantChanged();
    void stateChanged();
    /// The variant's success action has run (signed in, or linked).
    void finished();

private:
    void setState(State state);
    void poll();
    void onStatus(quint64 run, const Result<WechatScanStatus> &answer);
    void expire();
    void succeed(const WechatScanStatus &status);
    bool isLive(quint64 run) const { return run == m_run && !m_cancelled; }

    ServiceClient &m_client;
    QPointer<AuthStore> m_auth;
    Variant m_variant = Variant::SignIn;
    State m_state = State::Idle;
    QString m_qrUrl;
    QString m_key;
    ClockTimer *m_expiryTimer;
    ClockTimer *m_pollTimer;
    // The calls of the current run belong to this object; dropping it aborts them.
    std::unique_ptr<QObject> m_runContext;
    quint64 m_run = 0;
    bool m_cancelled = true;
};
