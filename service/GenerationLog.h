#pragma once

#include "Clock.h"

#include <QJsonObject>
#include <QString>

class ServiceDatabase;
class AccountStore;

// The generations the service has run, by whom and how they ended: the records the
// dashboard is computed from. The generation gateway writes them.
class GenerationLog {
public:
    static inline const QString kQueued = QStringLiteral("queued");
    static inline const QString kProcessing = QStringLiteral("processing");
    static inline const QString kSuccess = QStringLiteral("success");
    static inline const QString kFailed = QStringLiteral("failed");

    GenerationLog(ServiceDatabase &db, AccountStore &accounts, Clock clock);

    /// Records a new generation of `kind` ("image" or "video"); gives its id. A processing
    /// generation with `queuedMs` counts as queued for that long.
    qint64 start(qint64 userId, const QString &kind, const QString &model,
                 const QString &status = kQueued, qint64 queuedMs = 0);
    /// Moves a generation on; success and failure also set the time it finished.
    void setStatus(qint64 id, const QString &status);

    /// The dashboard for `userId` (0 for nobody): today's totals, the user's figures, the
    /// queue and the two leaderboards. "Today" starts at `dayStartMs`.
    QJsonObject dashboard(qint64 userId, qint64 dayStartMs);

    static bool isKnownStatus(const QString &status);

private:
    QJsonObject overview(qint64 sinceMs);
    QJsonObject queue(qint64 userId);
    QJsonArray leaderboard(qint64 sinceMs, int limit);

    ServiceDatabase &m_db;
    AccountStore &m_accounts;
    Clock m_clock;
};
