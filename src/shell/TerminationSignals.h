#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop with code 0 when the system asks the program to stop (SIGTERM when the
// desktop session ends, SIGINT, SIGHUP), so the pending writes are flushed on the way out as
// after "退出". A signal handler may do almost nothing, so it only writes a byte to a pipe that
// the event loop reads.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};
