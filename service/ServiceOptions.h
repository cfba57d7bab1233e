#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

// The service's settings, from its command line.
struct ServiceOptions {
    QString bind = QStringLiteral("127.0.0.1");
    /// 0 picks a free port.
    int port = 8790;
    QString dataDir;
    /// Empty: one is generated at start and written to <data dir>/admin-token.
    QString adminToken;
    qint64 initialPoints = 200;
    qint64 uploadLimitBytes = 50LL * 1024 * 1024;
    /// The address put into QR codes and upload addresses; empty: http://<bind>:<port>, with
    /// 127.0.0.1 for a wildcard bind.
    QString publicUrl;
    /// Picture requests painting more pixels than this answer with a task (0: every one).
    qint64 imageTaskPixels = 2048LL * 2048;
    /// The least time a picture task takes.
    int imageTaskMs = 3000;
    /// Time a video task spends queued, and again generating.
    int videoPhaseMs = 4000;
    /// Pause between the pieces of a streamed chat answer.
    int chatPieceDelayMs = 40;
    /// A folder with a release manifest (latest.json) and its packages, served under
    /// /projects/yunque/releases/; empty: no releases.
    QString releaseDir;
    /// Most generation requests one account may send within a minute.
    int gatewayRequestsPerMinute = 30;

    /// The options of `arguments` (program name first). A failure's text is the message to
    /// print; `helpRequested` is set for --help, with the help text as the failure.
    static Result<ServiceOptions> parse(const QStringList &arguments, bool *helpRequested);
    /// The default data folder: <XDG data home>/cn.yunque.canvas-service.
    static QString defaultDataDir();
};
