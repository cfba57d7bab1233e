/*
 * Holds the fixed lists that decide which native operations a page may call. program() fills two
 * sets, the granted operations and the wider set of offered ones, and check() tests a call against
 * both. The wider set serves only to tell an unknown operation from a forbidden one, so the caller
 * gets the fitting message. A default-constructed table has empty sets and refuses every call as
 * not found.
 */
#include "PermissionTable.h"

#include "ShellTexts.h"

PermissionTable PermissionTable::program() {
    PermissionTable table;
    table.m_window = QStringLiteral("main");
    table.m_granted = {
        QStringLiteral("link.open"),
        QStringLiteral("autostart.enable"),
        QStringLiteral("autostart.disable"),
        QStringLiteral("autostart.isEnabled"),
        QStringLiteral("dialog.open"),
        QStringLiteral("dialog.save"),
        QStringLiteral("file.open"),
        QStringLiteral("file.readFile"),
        QStringLiteral("file.write"),
        QStringLiteral("file.writeFile"),
        QStringLiteral("http.fetch"),
        QStringLiteral("http.send"),
        QStringLiteral("http.readBody"),
        QStringLiteral("http.cancel"),
        QStringLiteral("http.cancelBody"),
        QStringLiteral("updater.check"),
        QStringLiteral("updater.download"),
        QStringLiteral("updater.install"),
        QStringLiteral("updater.downloadAndInstall"),
        QStringLiteral("process.exit"),
        QStringLiteral("process.restart"),
        QStringLiteral("app.version"),
        QStringLiteral("app.name"),
        QStringLiteral("app.identifier"),
    };
    // Starting from the granted set keeps it a subset of the offered one. check() looks at the
    // offered set first, so a granted name missing there would be refused as not found.
    table.m_offered = table.m_granted;
    // Offered by the services but kept from the pages.
    table.m_offered += {
        QStringLiteral("dialog.message"),  QStringLiteral("dialog.confirm"),
        QStringLiteral("file.read"),       QStringLiteral("file.seek"),
        QStringLiteral("file.stat"),       QStringLiteral("file.truncate"),
        QStringLiteral("file.readDir"),    QStringLiteral("file.remove"),
        QStringLiteral("file.rename"),     QStringLiteral("file.copyFile"),
        QStringLiteral("file.exists"),     QStringLiteral("window.show"),
        QStringLiteral("window.hide"),     QStringLiteral("window.close"),
        QStringLiteral("window.setTitle"), QStringLiteral("process.spawn"),
    };
    return table;
}

Result<void> PermissionTable::check(const PageOrigin &origin, const QString &operation) const {
    if (!m_offered.contains(operation))
        return Result<void>::failure(ShellTexts::operationNotFound().arg(operation));
    // All three conditions must hold, and failing any of them gives the same message. From window
    // "main" on a qrc: page, "file.open" passes, "file.stat" is offered but not allowed, and a
    // name in neither set has already failed above.
    const bool embeddedPage = origin.page.scheme() == QLatin1String("qrc");
    if (origin.window != m_window || !embeddedPage || !m_granted.contains(operation))
        return Result<void>::failure(ShellTexts::operationNotAllowed().arg(operation));
    return Result<void>::success();
}
