#pragma once

#include <QDate>
#include <QObject>

// A timer made by a Clock: repeating unless set single-shot; start() restarts it.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;

signals:
    void timeout();
};

// Where time comes from for the refresh loops, polls and date checks, so that tests move time
// forward by hand instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;

    /// Milliseconds since 1970.
    virtual qint64 nowMs() const = 0;
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    /// Today's local calendar date.
    QDate today() const;

    /// Wall-clock time and QTimer.
    static Clock &system();
};
