/*
 * Matches preference lists against the installed font families, for the interface font and for the
 * emoji fonts behind it. The matching functions take the installed list as an argument;
 * installFallbacks() and resolveInstalled() query the system and so need a running
 * QGuiApplication.
 */
#include "FontStack.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace FontStack {

QStringList preferred() {
    return {QStringLiteral("SF Pro Display"), QStringLiteral("SF Pro Text"),
            QStringLiteral("PingFang SC"),    QStringLiteral("Microsoft YaHei"),
            QStringLiteral("Helvetica Neue"), QStringLiteral("Noto Sans CJK SC")};
}

QString resolve(const QStringList &wanted, const QStringList &installed, const QString &fallback) {
    // The order of `wanted` decides, and its spelling is returned even if the installed name
    // differs in case.
    for (const QString &family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    return fallback;
}

QStringList emojiFamilies() {
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"),
            QStringLiteral("Segoe UI Emoji")};
}

QStringList fallbacks(const QStringList &installed) {
    QStringList chain;
    for (const QString &family : emojiFamilies()) {
        if (installed.contains(family, Qt::CaseInsensitive))
            chain.append(family);
    }
    return chain;
}

void installFallbacks(const QString &family) {
    const QStringList chain = fallbacks(QFontDatabase::families());
    // Substitutions are global to the program and add to those already registered for the family.
    if (!chain.isEmpty())
        QFont::insertSubstitutions(family, chain);
}

QString resolveInstalled() {
    QFont sans;
    sans.setStyleHint(QFont::SansSerif);
    // QFontInfo reports the family the system really picks for the sans hint, not the one
    // requested.
    return resolve(preferred(), QFontDatabase::families(), QFontInfo(sans).family());
}

} // namespace FontStack
