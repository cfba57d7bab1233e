#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A yunque-service of its own for one test: started on a free loopback port with a fresh
// data folder, stopped when the object goes. Collects what the service prints, so tests can
// open the "scan" and "pay" addresses as a person would.
//
//     ServiceProcess service;
//     QVERIFY2(service.start(), qPrintable(service.failure()));
//     client.baseUrl() == service.baseUrl();
class ServiceProcess {
public:
    /// The admin token every ServiceProcess is started with.
    static inline const QString kAdminToken = QStringLiteral("test-admin-token");

    ServiceProcess() = default;
    ~ServiceProcess() { stop(); }
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    /// Starts the service with `extraArguments` and waits for its address. Starting again
    /// after stop() keeps the data folder.
    bool start(const QStringList &extraArguments = {}) {
        if (!m_dataDir.isValid()) {
            m_failure = QStringLiteral("no temporary folder");
            return false;
        }
        QStringList arguments{QStringLiteral("--port"),        QStringLiteral("0"),
                              QStringLiteral("--data-dir"),    m_dataDir.path(),
                              QStringLiteral("--admin-token"), kAdminToken};
        arguments += extraArguments;
        m_lines.clear();
        m_pending.clear();
        m_consumed = 0;
        m_process.setProgram(QStringLiteral(YUNQUE_SERVICE_BINARY));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            m_failure = m_process.errorString();
            return false;
        }
        const QString prefix = QStringLiteral("yunque-service listening on ");
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            readOutput();
            for (const QString &line : std::as_const(m_lines)) {
                if (line.startsWith(prefix)) {
                    m_baseUrl = QUrl(line.mid(prefix.size()));
                    return true;
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                break;
            m_process.waitForReadyRead(100);
        }
        m_failure = QStringLiteral("the service did not start: ") +
                    QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }

    /// Ends the service (SIGTERM, then kill) and waits for it.
    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QUrl baseUrl() const { return m_baseUrl; }
    QUrl url(const QString &path) const { return QUrl(m_baseUrl.toString() + path); }
    QString dataDir() const { return m_dataDir.path(); }
    QString failure() const { return m_failure; }
    QProcess &process() { return m_process; }

    /// Every line printed to standard output so far.
    QStringList lines() {
        readOutput();
        return m_lines;
    }

    /// The last address printed with `label` ("scan" or "pay"), waiting up to 5 s for one
    /// that was not returned before.
    QString nextPrintedAddress(const QString &label) {
        QDeadlineTimer deadline(5000);
        const QString prefix = label + QLatin1Char(' ');
        while (!deadline.hasExpired()) {
            readOutput();
            for (qsizetype i = m_consumed; i < m_lines.size(); ++i) {
                if (m_lines.at(i).startsWith(prefix)) {
                    m_consumed = i + 1;
                    return m_lines.at(i).mid(prefix.size());
                }
            }
            m_process.waitForReadyRead(50);
        }
        return {};
    }

private:
    void readOutput() {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)).trimmed());
            m_pending.remove(0, end + 1);
        }
    }

    QTemporaryDir m_dataDir;
    QProcess m_process;
    QUrl m_baseUrl;
    QString m_failure;
    QByteArray m_pending;
    QStringList m_lines;
    qsizetype m_consumed = 0;
};
