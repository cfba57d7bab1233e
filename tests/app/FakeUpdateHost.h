/*
 * Plays the desktop host in update tests: a check or download request creates an unanswered
 * HostReply and appends it to a list, where the test picks it up and decides its outcome. The
 * other services give fixed results or a reply that this class leaves pending.
 */
#pragma once

#include "HostServices.h"

#include <QList>
#include <QPointer>

// A desktop host whose update answers the test gives by hand.
class FakeUpdateHost : public HostServices {
public:
    bool desktop = true;
    // The newest request is last. An entry turns null once its reply is deleted, so a test can
    // still look at it then.
    QList<QPointer<HostReply>> checks;
    QList<QPointer<HostReply>> downloads;
    QString restartError;
    int restarts = 0;

    bool isDesktopHost() const override { return desktop; }
    QString appVersion() const override { return QStringLiteral("0.9.3"); }
    QString openLink(const QString &) override { return {}; }
    QString enableAutostart() override { return {}; }
    QString disableAutostart() override { return {}; }
    bool isAutostartEnabled() override { return false; }
    HostReply *openDialog(const QVariantMap &) override { return new HostReply(this); }
    HostReply *saveDialog(const QVariantMap &) override { return new HostReply(this); }
    HostReply *writeFile(const QString &, const QByteArray &) override {
        return new HostReply(this);
    }
    HostReply *readFile(const QString &) override { return new HostReply(this); }
    HostReply *checkForUpdate() override {
        checks.append(new HostReply(this));
        return checks.constLast();
    }
    HostReply *downloadAndInstall() override {
        downloads.append(new HostReply(this));
        return downloads.constLast();
    }
    QString restart() override {
        // The call is counted whatever restartError holds; that text is empty unless the test sets
        // it.
        ++restarts;
        return restartError;
    }
};
